#pragma once
// Item id lists: the byte format the namespace keeps for every item. A list is
// a sequence of items, each starting with its 16-bit little-endian byte count
// (the two count bytes included), and ends with a 16-bit zero. An empty list is
// the terminator alone.
//
// The virtual shell (c_shfolder) writes and reads the inside of an item: one
// kind byte, one flag byte, optionally the entry's metadata as the listing saw
// it (so that a folder of 100,000 files is not statted a second time), then the
// raw name bytes as the file system spells them (not always UTF-8). Everything
// else handles items only through the functions below.
//
// Lists are plain heap blocks: f_pidl_alloc / f_pidl_free. Every list is freed
// by its owner. Threads: stateless; any thread.

#include "platform/f_stamp.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <string_view>

using c_pidl = std::uint8_t;

// New zero-filled block, or null when memory ran out.
c_pidl* f_pidl_alloc(std::size_t size);
void f_pidl_free(c_pidl* pidl);
// Total size including the terminator; 0 for null.
std::size_t f_pidl_size(const c_pidl* pidl);
// Size exactly 2 (a null list is not empty).
bool f_pidl_empty(const c_pidl* pidl);
// The position of the second item.
const c_pidl* f_pidl_next(const c_pidl* pidl);
// New list holding a copy of the first item; a copy of an empty list is empty.
c_pidl* f_pidl_first(const c_pidl* pidl);
// New list: the items of `first` (may be null) followed by the whole `second`.
c_pidl* f_pidl_join(const c_pidl* first, const c_pidl* second);

// --- the inside of an item (the virtual shell's business) --------------------

// What an item stands for.
enum : std::uint8_t {
    pidl_kind_home = 1,     // the user's home folder (below the desktop)
    pidl_kind_computer = 2, // the computer with the drives
    pidl_kind_network = 3,  // the network with the hosts
    pidl_kind_trash = 5,    // the trash
    pidl_kind_drive = 6,    // a mount point; the name is its path with '/'
    pidl_kind_host = 7,     // a network host; the name is the host
    pidl_kind_share = 8,    // a share of a host; the name is the share
    pidl_kind_fs = 9,       // a folder entry; the name is the entry's name
    pidl_kind_loaded = 10,  // a saved scan's drive (c_loaded_source.h); the name is its id in decimal
};

// The metadata of a folder entry carried in its item.
struct c_pidl_stat {
    std::uint32_t attr = 0;     // the attribute word of c_dirlist.h
    std::int64_t size = 0;
    std::int64_t allocated = 0; // bytes on disk
    std::int64_t t_write = time_none; // ms since 1970 UTC (f_stamp.h)
    std::int64_t t_access = time_none;
    std::int64_t t_create = time_none;
    // A folder that its file system says has no subfolder (carried in the
    // item's flags, not in the metadata bytes).
    bool no_subfolders = false;
};

// New one-item list of that kind and name, with the metadata when given.
c_pidl* f_pidl_item_make(std::uint8_t kind, const char* name, std::size_t name_len, const c_pidl_stat* st);
// The kind of the first item; 0 for an empty or null list or a damaged item.
std::uint8_t f_pidl_item_kind(const c_pidl* pidl);
// The raw name of the first item.
QByteArray f_pidl_item_name(const c_pidl* pidl);
// The same without a copy: a view into the list, valid while the list is; empty
// for a damaged item.
std::string_view f_pidl_item_name_view(const c_pidl* pidl);
// The metadata of the first item, when it carries them.
bool f_pidl_item_stat(const c_pidl* pidl, c_pidl_stat& out);
// The item's identity within its parent: kind and raw name, not the metadata.
QByteArray f_pidl_item_key(const c_pidl* pidl);
// The number of items.
int f_pidl_count(const c_pidl* pidl);
// The last item (the terminator for an empty list).
const c_pidl* f_pidl_last(const c_pidl* pidl);
// New list of the first n items.
c_pidl* f_pidl_prefix(const c_pidl* pidl, int n);
