// dravimo_floor: the least work a scan of a tree can do, as the yardstick of
// bench/run_bench.sh. It lists every folder with getdents64 and asks fstatat
// about every entry, relative to the folder's descriptor, on one file system,
// and keeps nothing but the totals: no tree, no names, no times.
//
//   dravimo_floor [--threads N] DIR
//
// With N threads (default 1) the folders found go on one shared stack, and
// whichever thread is free lists the next one; the stack keeps the walk close
// to depth-first, so few folders wait open at a time. Prints the totals in the
// form `dravimo --scan` uses (files are all non-folder entries, bytes their
// sizes; folders do not count DIR itself). Exit 0, 1 when DIR cannot be
// listed, 2 usage.

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct c_totals {
    std::uint64_t files = 0;
    std::uint64_t folders = 0;
    std::uint64_t bytes = 0;
};

// Open folders waiting to be listed, shared by the threads.
class c_stack {
public:
    void m_push(int fd)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            fds_.push_back(fd);
        }
        cv_.notify_one();
    }

    // The next folder, or -1 when every folder has been listed.
    int m_pop()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ++idle_;
        for (;;) {
            if (!fds_.empty()) {
                --idle_;
                int fd = fds_.back();
                fds_.pop_back();
                return fd;
            }
            if (idle_ == threads_) {
                cv_.notify_all();
                return -1;
            }
            cv_.wait(lock);
        }
    }

    int threads_ = 1;

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<int> fds_;
    int idle_ = 0;
};

void list_folder(int fd, dev_t dev, c_stack& stack, c_totals& t, std::vector<char>& buf)
{
    for (;;) {
        const long n = ::getdents64(fd, buf.data(), buf.size());
        if (n <= 0)
            break;
        for (long off = 0; off < n;) {
            auto* d = reinterpret_cast<struct dirent64*>(buf.data() + off);
            off += d->d_reclen;
            const char* name = d->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            struct stat st;
            if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISDIR(st.st_mode)) {
                ++t.folders;
                if (st.st_dev != dev)
                    continue;
                const int sub = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub >= 0)
                    stack.m_push(sub);
            } else {
                ++t.files;
                t.bytes += static_cast<std::uint64_t>(st.st_size);
            }
        }
    }
    ::close(fd);
}

} // namespace

int main(int argc, char** argv)
{
    int threads = 1;
    const char* dir = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            const char* v = argv[++i];
            auto [p, ec] = std::from_chars(v, v + std::strlen(v), threads);
            if (ec != std::errc() || *p || threads < 1 || threads > 64) {
                std::fprintf(stderr, "dravimo_floor: bad --threads %s\n", v);
                return 2;
            }
        } else if (!dir) {
            dir = argv[i];
        } else {
            dir = nullptr;
            break;
        }
    }
    if (!dir) {
        std::fprintf(stderr, "usage: dravimo_floor [--threads N] DIR\n");
        return 2;
    }
    // Folders wait open on the stack: allow as many descriptors as we may.
    struct rlimit rl;
    if (::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
        rl.rlim_cur = rl.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &rl);
    }
    const int root = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (root < 0 || ::fstat(root, &st) != 0) {
        std::fprintf(stderr, "dravimo_floor: %s: %s\n", dir, std::strerror(errno));
        return 1;
    }
    c_stack stack;
    stack.threads_ = threads;
    stack.m_push(root);
    std::vector<c_totals> totals(static_cast<std::size_t>(threads));
    auto work = [&](int k) {
        std::vector<char> buf(64 * 1024);
        for (int fd; (fd = stack.m_pop()) >= 0;)
            list_folder(fd, st.st_dev, stack, totals[static_cast<std::size_t>(k)], buf);
    };
    std::vector<std::thread> pool;
    for (int k = 1; k < threads; ++k)
        pool.emplace_back(work, k);
    work(0);
    for (std::thread& t : pool)
        t.join();
    c_totals sum;
    for (const c_totals& t : totals) {
        sum.files += t.files;
        sum.folders += t.folders;
        sum.bytes += t.bytes;
    }
    std::printf("files=%llu folders=%llu bytes=%llu\n", static_cast<unsigned long long>(sum.files),
                static_cast<unsigned long long>(sum.folders), static_cast<unsigned long long>(sum.bytes));
    return 0;
}
