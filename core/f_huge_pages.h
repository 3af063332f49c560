#pragma once
// Big working buffers in huge pages. A buffer of a million rows (a sort's
// keys, a folder's rows, a block of names) is written from one end to the
// other right after it is made, and memory fresh from the system costs one
// fault per 4 KiB page on its first write: some microseconds each in a virtual
// machine, which for a million rows is most of the time of a sort. Asked for
// in huge pages (2 MiB), the same buffer costs a fault per 512 pages. Where the
// system gives huge pages only on request (the usual setting), this asks; where
// it gives none, nothing changes.
//
// Threads: any; it touches nothing but the advice of the range.

#include <cstddef>
#include <vector>

// Asks for huge pages for the whole 2 MiB pages inside [p, p + bytes); a
// buffer smaller than a few of them is left as it is.
void f_huge_pages(void* p, std::size_t bytes);

// A vector's room, from its start to its capacity.
template <class T, class A>
void f_huge_pages(std::vector<T, A>& v)
{
    f_huge_pages(v.data(), v.capacity() * sizeof(T));
}
