#pragma once
// The flat folders the benchmarks read: `files` files named file_<i> with ten
// different endings (so the type texts vary), made relative to the folder's
// descriptor. With `sized`, each file is sparse with a size that varies from
// 0 to about 1 MB, so the sizes differ without costing disk space.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

inline bool f_bench_folder(const std::string& dir, int files, bool sized)
{
    static const char* const endings[] = {".txt", ".png", ".jpg", ".c", ".h", ".pdf", ".zip", ".tar.gz", ".mkv", ""};
    if (::mkdir(dir.c_str(), 0755) != 0)
        return false;
    const int fd = ::open(dir.c_str(), O_DIRECTORY | O_RDONLY);
    if (fd < 0)
        return false;
    bool ok = true;
    for (int i = 0; i < files && ok; ++i) {
        const std::string name = "file_" + std::to_string(i) + endings[i % 10];
        const int f = ::openat(fd, name.c_str(), O_CREAT | O_WRONLY, 0644);
        if (f < 0) {
            ok = false;
            break;
        }
        if (sized)
            ok = ::ftruncate(f, static_cast<off_t>((static_cast<long long>(i) * 7919) % 1000003)) == 0;
        ::close(f);
    }
    ::close(fd);
    return ok;
}
