/*
 * Builds, walks and takes apart packed item lists. A walk adds each item's byte count to the
 * pointer until it meets a count of zero, so every list passed in must be terminated. New lists
 * are copied into zero-filled blocks two bytes longer than their items, and those bytes serve as
 * the terminator without being written. Functions that look inside an item check its count before
 * they touch the bytes behind it.
 */
#include "platform/f_pidl.h"

#include <cstdlib>
#include <cstring>

namespace {

std::uint16_t get16(const c_pidl* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

void put16(c_pidl* p, std::size_t v)
{
    p[0] = static_cast<c_pidl>(v & 0xff);
    p[1] = static_cast<c_pidl>((v >> 8) & 0xff);
}

// Item layout after the count: kind, flags, [stat], name.
constexpr std::size_t head = 4;
constexpr std::uint8_t flag_stat = 1;
constexpr std::uint8_t flag_no_subfolders = 2;
// 44 bytes: the 32-bit attribute word, then five 64-bit values at offsets 4, 12, 20, 28 and 36.
constexpr std::size_t stat_bytes = 4 + 5 * 8;

} // namespace

c_pidl* f_pidl_alloc(std::size_t size)
{
    // calloc may return null for size 0, which callers would take for memory having run out.
    return static_cast<c_pidl*>(std::calloc(1, size ? size : 1));
}

void f_pidl_free(c_pidl* pidl) { std::free(pidl); }

std::size_t f_pidl_size(const c_pidl* pidl)
{
    if (!pidl)
        return 0;
    // Starts with the terminator: items of 6 and 10 bytes give 18.
    std::size_t size = 2;
    for (std::uint16_t cb; (cb = get16(pidl)) != 0; pidl += cb)
        size += cb;
    return size;
}

bool f_pidl_empty(const c_pidl* pidl) { return f_pidl_size(pidl) == 2; }

// At the terminator the count is 0, so the position stays where it is.
const c_pidl* f_pidl_next(const c_pidl* pidl) { return pidl + get16(pidl); }

c_pidl* f_pidl_first(const c_pidl* pidl)
{
    std::size_t n = pidl ? get16(pidl) : 0;
    c_pidl* out = f_pidl_alloc(n + 2);
    if (out && n)
        std::memcpy(out, pidl, n);
    return out;
}

c_pidl* f_pidl_join(const c_pidl* first, const c_pidl* second)
{
    // The first list's terminator is dropped: lists of 8 and 12 bytes join to 6 + 12 = 18. A null
    // second list adds just a terminator.
    std::size_t a = first ? f_pidl_size(first) - 2 : 0;
    std::size_t b = f_pidl_size(second);
    c_pidl* out = f_pidl_alloc(a + (b ? b : 2));
    if (!out)
        return nullptr;
    if (a)
        std::memcpy(out, first, a);
    if (b)
        std::memcpy(out + a, second, b);
    return out;
}

c_pidl* f_pidl_item_make(std::uint8_t kind, const char* name, std::size_t name_len, const c_pidl_stat* st)
{
    std::size_t cb = head + (st ? stat_bytes : 0) + name_len;
    // The count field has 16 bits, which leaves a name at most 65535 - 4 - 44 = 65487 bytes beside
    // metadata.
    if (cb > 0xffff)
        return nullptr;
    c_pidl* out = f_pidl_alloc(cb + 2);
    if (!out)
        return nullptr;
    put16(out, cb);
    out[2] = kind;
    out[3] = st ? static_cast<c_pidl>(flag_stat | (st->no_subfolders ? flag_no_subfolders : 0)) : 0;
    c_pidl* p = out + head;
    if (st) {
        // memcpy because names of any length can leave an item, and so these fields, at an
        // unaligned address.
        std::memcpy(p, &st->attr, 4);
        std::memcpy(p + 4, &st->size, 8);
        std::memcpy(p + 12, &st->allocated, 8);
        std::memcpy(p + 20, &st->t_write, 8);
        std::memcpy(p + 28, &st->t_access, 8);
        std::memcpy(p + 36, &st->t_create, 8);
        p += stat_bytes;
    }
    if (name_len)
        std::memcpy(p, name, name_len);
    return out;
}

namespace {

// The name's bounds in a well-formed item; false for a damaged one.
bool item_name(const c_pidl* pidl, const c_pidl*& name, std::size_t& len)
{
    if (!pidl)
        return false;
    std::size_t cb = get16(pidl);
    if (cb < head)
        return false;
    // The name has no length or end mark of its own: it is whatever follows the metadata. A count
    // of 53 with metadata puts it at offset 48 with 5 bytes.
    std::size_t off = head + ((pidl[3] & flag_stat) ? stat_bytes : 0);
    if (cb < off)
        return false;
    name = pidl + off;
    len = cb - off;
    return true;
}

} // namespace

std::uint8_t f_pidl_item_kind(const c_pidl* pidl)
{
    if (!pidl || get16(pidl) < head)
        return 0;
    return pidl[2];
}

QByteArray f_pidl_item_name(const c_pidl* pidl)
{
    std::string_view v = f_pidl_item_name_view(pidl);
    return QByteArray(v.data(), static_cast<qsizetype>(v.size()));
}

std::string_view f_pidl_item_name_view(const c_pidl* pidl)
{
    const c_pidl* name;
    std::size_t len;
    if (!item_name(pidl, name, len))
        return {};
    return std::string_view(reinterpret_cast<const char*>(name), len);
}

bool f_pidl_item_stat(const c_pidl* pidl, c_pidl_stat& out)
{
    // On false, out is left untouched.
    if (!pidl || get16(pidl) < head + stat_bytes || !(pidl[3] & flag_stat))
        return false;
    const c_pidl* p = pidl + head;
    std::memcpy(&out.attr, p, 4);
    std::memcpy(&out.size, p + 4, 8);
    std::memcpy(&out.allocated, p + 12, 8);
    std::memcpy(&out.t_write, p + 20, 8);
    std::memcpy(&out.t_access, p + 28, 8);
    std::memcpy(&out.t_create, p + 36, 8);
    out.no_subfolders = (pidl[3] & flag_no_subfolders) != 0;
    return true;
}

QByteArray f_pidl_item_key(const c_pidl* pidl)
{
    // The leading kind byte keeps items of equal name but different kind apart.
    QByteArray key(1, static_cast<char>(f_pidl_item_kind(pidl)));
    key += f_pidl_item_name(pidl);
    return key;
}

int f_pidl_count(const c_pidl* pidl)
{
    int n = 0;
    if (pidl)
        for (; get16(pidl) != 0; pidl = f_pidl_next(pidl))
            ++n;
    return n;
}

const c_pidl* f_pidl_last(const c_pidl* pidl)
{
    const c_pidl* last = pidl;
    if (pidl)
        for (; get16(pidl) != 0; pidl = f_pidl_next(pidl))
            last = pidl;
    return last;
}

c_pidl* f_pidl_prefix(const c_pidl* pidl, int n)
{
    const c_pidl* p = pidl;
    // Stops at the terminator, so an n beyond the count copies the whole list; n of 0 or less
    // gives an empty one.
    for (int i = 0; i < n && p && get16(p) != 0; ++i)
        p = f_pidl_next(p);
    std::size_t a = pidl ? static_cast<std::size_t>(p - pidl) : 0;
    c_pidl* out = f_pidl_alloc(a + 2);
    if (out && a)
        std::memcpy(out, pidl, a);
    return out;
}
