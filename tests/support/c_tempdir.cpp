/*
 * Makes a uniquely named folder for a test, fills it with fixtures and takes it away again. The
 * builders all work below path_, which the constructor sets. The destructor opens that folder and
 * hands the descriptor to remove_below, which empties it before the final rmdir. chain and
 * remove_below step from folder to folder by descriptor, since a tree may be too deep for a full
 * path.
 */
#include "tests/support/c_tempdir.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Prints the errno text, then aborts; abort runs no destructors, so the test's folder stays on
// disk.
[[noreturn]] void fail(const char* what, const std::string& path)
{
    std::perror((std::string(what) + " " + path).c_str());
    std::abort();
}

// Removes everything below the open folder `top_fd` without ever naming a full
// path, so fixtures deeper than PATH_MAX go too. One folder is open at a time
// (the way back up is ".."), so a chain of 10,000 folders needs neither 10,000
// descriptors nor 10,000 stack frames.
void remove_below(int top_fd)
{
    std::vector<std::string> names; // the way down from top_fd
    // closedir also closes the descriptor given to fdopendir, so the work starts on a duplicate
    // and top_fd stays open for the caller.
    int fd = ::dup(top_fd);
    while (fd >= 0) {
        DIR* d = ::fdopendir(fd);
        if (!d) {
            ::close(fd);
            return;
        }
        int sub = -1;
        while (struct dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            struct stat st;
            if (::fstatat(::dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (!S_ISDIR(st.st_mode)) {
                ::unlinkat(::dirfd(d), name.c_str(), 0);
                continue;
            }
            // A test may have taken the access bits away; give them back first.
            ::fchmodat(::dirfd(d), name.c_str(), 0700, 0);
            sub = ::openat(::dirfd(d), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                // The parent's listing is given up here; once the child is emptied, the parent is
                // opened anew through ".." and read from its start.
                names.push_back(name);
                break;
            }
            ::unlinkat(::dirfd(d), name.c_str(), AT_REMOVEDIR);
        }
        if (sub >= 0) {
            ::closedir(d);
            fd = sub;
            continue;
        }
        // This folder is empty now: go back up and remove it.
        if (names.empty()) {
            ::closedir(d);
            return;
        }
        // Opened before closedir, because dirfd(d) is not valid afterwards. The last entry of
        // names is the folder just emptied.
        int parent = ::openat(::dirfd(d), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::closedir(d);
        if (parent >= 0)
            ::unlinkat(parent, names.back().c_str(), AT_REMOVEDIR);
        names.pop_back();
        fd = parent;
    }
}

} // namespace

c_tempdir::c_tempdir()
{
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/dravimo-test.XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated buffer.
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
        fail("mkdtemp", tmpl);
    path_ = buf.data();
}

c_tempdir::~c_tempdir()
{
    ::chmod(path_.c_str(), 0700);
    int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        remove_below(fd);
        ::close(fd);
    }
    ::rmdir(path_.c_str());
}

void c_tempdir::mkdir(const std::string& rel) const
{
    std::string p = *this / rel;
    if (::mkdir(p.c_str(), 0755) != 0)
        fail("mkdir", p);
}

void c_tempdir::write(const std::string& rel, std::size_t bytes) const
{
    std::string p = *this / rel;
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        fail("open", p);
    std::vector<char> data(bytes, 'x');
    if (bytes && ::write(fd, data.data(), data.size()) != static_cast<ssize_t>(bytes))
        fail("write", p);
    ::close(fd);
}

std::string c_tempdir::chain(const std::string& rel, int depth, const std::string& name, std::size_t file_bytes) const
{
    std::string p = *this / rel;
    int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail("open", p);
    for (int i = 0; i < depth; ++i) {
        // With depth 2 and name "d" this makes rel/d and rel/d/d, with "f" in rel and in rel/d.
        if (::mkdirat(fd, name.c_str(), 0755) != 0)
            fail("mkdirat", name);
        if (file_bytes) {
            int f = ::openat(fd, "f", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (f < 0 || ::ftruncate(f, static_cast<off_t>(file_bytes)) != 0)
                fail("openat", "f");
            ::close(f);
        }
        int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        if (next < 0)
            fail("openat", name);
        fd = next;
    }
    ::close(fd);
    // The path of rel itself, not of the deepest folder, which may be too long to name.
    return p;
}
