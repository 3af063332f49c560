#include "tests/support/c_tempdir.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what, const std::string& path)
{
    std::perror((std::string(what) + " " + path).c_str());
    std::abort();
}

int remove_entry(const char* path, const struct stat*, int, struct FTW*)
{
    // A test may have taken the access bits away; give them back before removing.
    ::chmod(path, 0700);
    ::remove(path);
    return 0;
}

int unlock_entry(const char* path, const struct stat* st, int type, struct FTW*)
{
    if (type == FTW_D || type == FTW_DNR)
        ::chmod(path, 0700);
    (void)st;
    return 0;
}

} // namespace

c_tempdir::c_tempdir()
{
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/dravimo-test.XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
        fail("mkdtemp", tmpl);
    path_ = buf.data();
}

c_tempdir::~c_tempdir()
{
    ::nftw(path_.c_str(), unlock_entry, 64, FTW_PHYS);
    ::nftw(path_.c_str(), remove_entry, 64, FTW_DEPTH | FTW_PHYS);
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
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        fail("open", p);
    std::vector<char> data(bytes, 'x');
    if (bytes && ::write(fd, data.data(), data.size()) != static_cast<ssize_t>(bytes))
        fail("write", p);
    ::close(fd);
}
