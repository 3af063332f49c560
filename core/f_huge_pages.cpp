/*
 * Advises the kernel to back a large buffer with huge pages.
 */
#include "core/f_huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

void f_huge_pages(void* p, std::size_t bytes)
{
    constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;
    if (!p || bytes < 2 * huge)
        return;
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    // The start rounds up and the end down, so memory sharing a 2 MiB page with the buffer gets no
    // advice.
    const std::uintptr_t from = (at + huge - 1) & ~(huge - 1);
    const std::uintptr_t to = (at + bytes) & ~(huge - 1);
#ifdef MADV_HUGEPAGE
    // Advice only: refused (no such support), it changes nothing.
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
}
