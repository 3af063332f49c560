#include "platform/c_dirlist.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::int64_t stamp_ms(const struct statx_timestamp& t)
{
    if (t.tv_sec == 0 && t.tv_nsec == 0)
        return 0;
    return t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

constexpr unsigned statx_mask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_BLOCKS | STATX_ATIME
                                | STATX_MTIME | STATX_BTIME;

} // namespace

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

c_dirlist::c_dirlist(int fd, dev_t dev, char* buffer, std::size_t buffer_size)
    : fd_(fd), dev_(dev), buf_(buffer), buf_size_(buffer_size)
{
}

int c_dirlist::m_next(c_dirent_info& out)
{
    for (;;) {
        if (pos_ >= len_) {
            if (eof_ || error_)
                return error_ ? -1 : 0;
            ssize_t n;
            do
                n = ::getdents64(fd_, buf_, buf_size_);
            while (n < 0 && errno == EINTR);
            if (n < 0) {
                error_ = errno;
                return -1;
            }
            if (n == 0) {
                eof_ = true;
                return 0;
            }
            len_ = static_cast<std::size_t>(n);
            pos_ = 0;
        }
        auto* d = reinterpret_cast<struct dirent64*>(buf_ + pos_);
        pos_ += d->d_reclen;
        const char* name = d->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;

        struct statx stx;
        int r;
        do
            r = ::statx(fd_, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC,
                        statx_mask, &stx);
        while (r != 0 && errno == EINTR);
        if (r != 0) {
            if (errno == ENOENT)
                continue; // gone between the listing and now
            error_ = errno;
            return -1;
        }

        std::uint32_t attr = 0;
        const mode_t type = stx.stx_mode & S_IFMT;
        if (type == S_IFDIR) {
            attr |= attr_directory;
            if (makedev(stx.stx_dev_major, stx.stx_dev_minor) != dev_)
                attr |= attr_reparse;
        } else if (type == S_IFLNK) {
            attr |= attr_reparse;
        }
        if (name[0] == '.')
            attr |= attr_hidden;
        if (!(stx.stx_mode & S_IWUSR))
            attr |= attr_readonly;
        if ((stx.stx_attributes_mask & STATX_ATTR_COMPRESSED) && (stx.stx_attributes & STATX_ATTR_COMPRESSED))
            attr |= attr_compressed;

        out.name = name;
        out.name_len = std::strlen(name);
        out.attr = attr;
        out.size = static_cast<std::int64_t>(stx.stx_size);
        out.allocated = static_cast<std::int64_t>(stx.stx_blocks) * 512;
        out.t_write = stamp_ms(stx.stx_mtime);
        out.t_access = stamp_ms(stx.stx_atime);
        out.t_create = (stx.stx_mask & STATX_BTIME) ? stamp_ms(stx.stx_btime) : 0;
        return 1;
    }
}

std::int64_t f_size_allocated(const char* path, std::int64_t size)
{
    struct stat st;
    if (!path || ::lstat(path, &st) != 0)
        return size;
    return static_cast<std::int64_t>(st.st_blocks) * 512;
}
