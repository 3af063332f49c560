#pragma once
// Lists one folder through its directory descriptor: names from getdents64,
// metadata from statx relative to that descriptor. No entry is opened and no
// symbolic link is followed, so FIFOs, sockets and device nodes are safe to list
// and no path length limit applies (nothing is ever named by its full path).
//
// The entries of each getdents64 batch are statted together, spread over the
// stat pool's helpers; they come out in listing order all the same.
//
// A c_dirlist belongs to the thread that made it.

#include "platform/c_stat_pool.h"
#include "platform/f_stamp.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Attribute word of a listing entry.
enum : std::uint32_t {
    attr_readonly = 0x1,    // no write permission for the owner
    attr_hidden = 0x2,      // name starts with '.'
    attr_directory = 0x10,
    attr_reparse = 0x400,   // symbolic link, or a folder that is a mount root (never entered)
    attr_compressed = 0x800,
};

// Codes of a listing's end, in the classes the scan tells apart.
enum : int {
    list_ok = 0,
    list_not_found = 2,
    list_not_folder = 3,
    list_denied = 5,
    list_end = 18,
    list_no_medium = 21,
};

// The code for an errno: ENOENT 2, ENOTDIR 3, EACCES/EPERM 5, ENOMEDIUM 21,
// anything else its own errno value.
int f_listing_code(int err);

// True when a listing that ended with this errno still counts as listed (empty
// folder, folder gone, not a folder any more, no medium). Decided on the errno,
// not on the code: errno values such as EIO (5) or EXDEV (18) share a number
// with a code but are real failures.
bool f_listing_ok(int err);
// True when a failure is the silent kind (access denied).
bool f_listing_denied(int err);

struct c_dirent_info {
    const char* name = nullptr; // NUL-terminated, valid until the next m_next
    std::size_t name_len = 0;
    std::uint32_t attr = 0;
    std::int64_t size = 0;       // st_size of the entry itself
    std::int64_t allocated = 0;  // st_blocks * 512
    // Milliseconds since 1970-01-01 UTC; time_none when the file system does
    // not give that time (a creation time, mostly).
    std::int64_t t_write = time_none;
    std::int64_t t_access = time_none;
    std::int64_t t_create = time_none;
    // The link count. A folder's counts its subfolders plus 2 on the file
    // systems that f_dir_links_count_subdirs accepts.
    std::uint32_t nlink = 0;
};

// The attribute word of a listed entry whose statx succeeded: a folder that is
// the root of a mount (by the kernel, or named in `mount_names`, the mount
// table's mount points in the entry's folder) is a reparse folder.
std::uint32_t f_dirent_attr(const char* name, const c_stat_slot& st, const std::vector<std::string>* mount_names);
// The listing entry of a name and its statx (which succeeded).
void f_dirent_fill(const char* name, const c_stat_slot& st, const std::vector<std::string>* mount_names,
                   c_dirent_info& out);
// True for an entry that a walk enters: a folder that is no mount root, whose
// statx succeeded.
bool f_dirent_descends(const char* name, const c_stat_slot& st, const std::vector<std::string>* mount_names);

// Opens a folder for listing: `name` below the open folder `parent_fd`, or an
// absolute path with parent_fd = AT_FDCWD (the root of a scan). A symbolic link
// is not followed. Returns the descriptor, or -1 with *err set to errno.
int f_dir_open(int parent_fd, const char* name, int* err);

// One getdents64 call on the open folder `fd` into `dents`; `names` becomes
// the names it gave but "." and "..", pointing into `dents`. Returns the bytes
// listed (0 at the end of the folder), or -errno.
ssize_t f_dents_batch(int fd, std::vector<char>& dents, std::vector<const char*>& names);

// Buffers of a listing, kept by the thread that lists folders one after the
// other so that no folder allocates them again.
struct c_dirlist_scratch {
    std::vector<char> dents = std::vector<char>(64 * 1024);
    std::vector<const char*> names;
    std::vector<c_stat_slot> stats;
};

class c_dirlist {
public:
    // Lists the folder open as fd (not owned; it stays open). A folder entry that
    // is the root of a mount (the kernel's STATX_ATTR_MOUNT_ROOT, or a name in
    // `mount_names`, the mount table's mount points right below this folder) is
    // a reparse folder, never entered; a folder that merely has another st_dev
    // (a btrfs subvolume that is not mounted) is part of this one. `pool` may be
    // null: every statx on this thread.
    c_dirlist(int fd, c_dirlist_scratch& scratch, c_stat_pool* pool,
              const std::vector<std::string>* mount_names = nullptr);

    // 1: `out` holds the next entry ("." and ".." are skipped); 0: the end of
    // the listing; -1: the listing failed, m_error() tells why. An entry that
    // vanished between the listing and its statx is skipped.
    int m_next(c_dirent_info& out);
    int m_error() const { return error_; }

private:
    // Reads the next getdents64 batch and stats its entries; false at the end.
    bool m_fill_batch();

    int fd_;
    c_dirlist_scratch& s_;
    c_stat_pool* pool_;
    const std::vector<std::string>* mount_names_;
    std::size_t pos_ = 0;   // next entry of the batch
    std::size_t count_ = 0; // entries in the batch
    int error_ = 0;         // the listing's error, reported after the batch
    bool eof_ = false;
};

// The device of an open folder, or 0 with *err set.
dev_t f_dir_dev(int fd, int* err);

// Whether the file system of an open folder keeps the link count of a folder
// at 2 + its subfolders (ext2/3/4, xfs, tmpfs), so that 2 means no subfolder.
// False for the others (btrfs and many more say 1, or count otherwise) and
// when it cannot be told.
bool f_dir_links_count_subdirs(int fd);

// Allocated size on disk of the entry at `path` (st_blocks * 512), or `size`
// unchanged when it cannot be read.
std::int64_t f_size_allocated(const char* path, std::int64_t size);
