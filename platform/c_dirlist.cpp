/*
 * Reads a folder in batches: f_dents_batch fills the scratch buffer with raw records, m_fill_batch
 * fetches the metadata of the whole batch, and m_next hands the entries out one at a time,
 * refilling once they are used up. The names are pointers into the scratch buffer, which the next
 * batch overwrites, so two listings in progress must not share one scratch. Once the end or an
 * error is met it is remembered, and later calls give the same answer without reading again.
 */
#include "platform/c_dirlist.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

int f_listing_code(int err)
{
    switch (err) {
    case 0: return list_ok;
    case ENOENT: return list_not_found;
    case ENOTDIR: return list_not_folder;
    case EACCES:
    case EPERM: return list_denied;
    case ENOMEDIUM: return list_no_medium;
    default: return err;
    }
}

bool f_listing_ok(int err)
{
    return err == 0 || err == ENOENT || err == ENOTDIR || err == ENOMEDIUM;
}

bool f_listing_denied(int err)
{
    return err == EACCES || err == EPERM;
}

int f_dir_open(int parent_fd, const char* name, int* err)
{
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;
    // With AT_FDCWD the flag stays off, so a root path that is itself a link to a folder opens
    // that folder.
    if (parent_fd != AT_FDCWD)
        flags |= O_NOFOLLOW;
    int fd;
    do
        fd = ::openat(parent_fd, name, flags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // A folder replaced by a symbolic link since it was listed is no folder
        // any more, like one replaced by a file.
        *err = errno == ELOOP ? ENOTDIR : errno;
        return -1;
    }
    *err = 0;
    return fd;
}

bool f_dir_links_count_subdirs(int fd)
{
    struct statfs sf{};
    if (::fstatfs(fd, &sf) != 0)
        return false;
    // The magic numbers of <linux/magic.h>: ext2/3/4 share one.
    switch (static_cast<unsigned long>(sf.f_type)) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x58465342: // xfs
    case 0x01021994: // tmpfs
        return true;
    default: return false;
    }
}

dev_t f_dir_dev(int fd, int* err)
{
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        *err = errno;
        return 0;
    }
    *err = 0;
    return st.st_dev;
}

ssize_t f_dents_batch(int fd, std::vector<char>& dents, std::vector<const char*>& names)
{
    ssize_t n;
    do
        n = ::getdents64(fd, dents.data(), dents.size());
    while (n < 0 && errno == EINTR);
    names.clear();
    if (n < 0)
        return -errno;
    // Records vary in length, so each one's d_reclen leads to the next: lengths 24 and 32 put
    // records at offsets 0 and 24, and the loop stops at 56.
    for (ssize_t off = 0; off < n;) {
        const auto* d = reinterpret_cast<const struct dirent64*>(dents.data() + off);
        off += d->d_reclen;
        const char* name = d->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        names.push_back(name);
    }
    // A batch of only "." and ".." returns a positive count with `names` empty, so the end must be
    // judged by the return value, not by `names`.
    return n;
}

c_dirlist::c_dirlist(int fd, c_dirlist_scratch& scratch, c_stat_pool* pool, const std::vector<std::string>* mount_names)
    : fd_(fd), s_(scratch), pool_(pool), mount_names_(mount_names && !mount_names->empty() ? mount_names : nullptr)
{
}

bool c_dirlist::m_fill_batch()
{
    pos_ = count_ = 0;
    if (eof_ || error_)
        return false;
    const ssize_t n = f_dents_batch(fd_, s_.dents, s_.names);
    if (n < 0) {
        error_ = static_cast<int>(-n);
        return false;
    }
    if (n == 0) {
        eof_ = true;
        return false;
    }
    count_ = s_.names.size();
    // The slots only grow; after a smaller batch those past count_ still hold older entries, so
    // count_ is the limit, not the vector's size.
    if (s_.stats.size() < count_)
        s_.stats.resize(count_);
    const int count = static_cast<int>(count_);
    if (pool_)
        pool_->m_run(fd_, s_.names.data(), s_.stats.data(), count);
    else
        for (int i = 0; i < count; ++i)
            f_stat_entry(fd_, s_.names[static_cast<std::size_t>(i)], s_.stats[static_cast<std::size_t>(i)]);
    return true;
}

int c_dirlist::m_next(c_dirent_info& out)
{
    for (;;) {
        if (pos_ >= count_) {
            if (!m_fill_batch())
                return error_ ? -1 : 0;
            // Checks again rather than reading on, since the new batch may hold no names at all.
            continue;
        }
        const std::size_t i = pos_++;
        const char* name = s_.names[i];
        const c_stat_slot& st = s_.stats[i];
        if (st.err == ENOENT)
            continue; // gone between the listing and its statx
        if (st.err != 0) {
            // The listing ends here, as it would have if read one by one.
            error_ = st.err;
            // With no entries left, the next call goes to m_fill_batch, which sees error_ and
            // stops, so -1 is returned again.
            count_ = 0;
            return -1;
        }

        f_dirent_fill(name, st, mount_names_, out);
        return 1;
    }
}

std::uint32_t f_dirent_attr(const char* name, const c_stat_slot& st, const std::vector<std::string>* mount_names)
{
    // The bits add up: a folder ".cache" with mode 0755 gives 0x10 | 0x2 = 0x12, and 0x412 if it
    // is a mount root.
    std::uint32_t attr = 0;
    const mode_t type = st.mode & S_IFMT;
    if (type == S_IFDIR) {
        attr |= attr_directory;
        if (st.mount_root
            || (mount_names && std::find(mount_names->begin(), mount_names->end(), name) != mount_names->end()))
            attr |= attr_reparse;
    } else if (type == S_IFLNK) {
        attr |= attr_reparse;
    }
    if (name[0] == '.')
        attr |= attr_hidden;
    if (!(st.mode & S_IWUSR))
        attr |= attr_readonly;
    if (st.attr_compressed)
        attr |= attr_compressed;
    return attr;
}

bool f_dirent_descends(const char* name, const c_stat_slot& st, const std::vector<std::string>* mount_names)
{
    // Both bits are masked so that a plain folder (0x10) passes, while a mount root (0x410) and a
    // symbolic link (0x400) do not.
    return st.err == 0 && (f_dirent_attr(name, st, mount_names) & (attr_directory | attr_reparse)) == attr_directory;
}

void f_dirent_fill(const char* name, const c_stat_slot& st, const std::vector<std::string>* mount_names,
                   c_dirent_info& out)
{
    out.name = name;
    out.name_len = std::strlen(name);
    out.attr = f_dirent_attr(name, st, mount_names);
    out.size = st.size;
    out.allocated = st.blocks * 512;
    out.t_write = f_stamp_ms(st.mtime_s, st.mtime_ns);
    out.t_access = f_stamp_ms(st.atime_s, st.atime_ns);
    // Without the mask bit the field holds no real time, and converting it would pass off a
    // meaningless stamp as a date.
    out.t_create = (st.mask & STATX_BTIME) ? f_stamp_ms(st.btime_s, st.btime_ns) : time_none;
    out.nlink = (st.mask & STATX_NLINK) ? st.nlink : 0;
}

std::int64_t f_size_allocated(const char* path, std::int64_t size)
{
    struct stat st;
    if (!path || ::lstat(path, &st) != 0)
        return size;
    // st_blocks counts 512-byte units whatever the file system's block size: a sparse 1 MiB file
    // with 8 blocks takes 4096 bytes.
    return static_cast<std::int64_t>(st.st_blocks) * 512;
}
