#include "platform/c_stat_pool.h"

#include "platform/f_cpu_count.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr unsigned statx_mask = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_SIZE | STATX_BLOCKS | STATX_ATIME
                                | STATX_MTIME | STATX_BTIME;

// Entries claimed at a time: few enough that both threads finish together,
// many enough that the claiming costs nothing.
constexpr int chunk = 8;

} // namespace

void f_stat_entry(int dirfd, const char* name, c_stat_slot& out)
{
    struct statx stx;
    int r;
    do
        r = ::statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, statx_mask, &stx);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        out.err = errno;
        return;
    }
    out.err = 0;
    out.mode = stx.stx_mode;
    out.dev_major = stx.stx_dev_major;
    out.dev_minor = stx.stx_dev_minor;
    out.mask = stx.stx_mask;
    out.attr_compressed = (stx.stx_attributes_mask & STATX_ATTR_COMPRESSED) && (stx.stx_attributes & STATX_ATTR_COMPRESSED);
    out.mount_root = (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    out.nlink = stx.stx_nlink;
    out.size = static_cast<std::int64_t>(stx.stx_size);
    out.blocks = static_cast<std::int64_t>(stx.stx_blocks);
    out.mtime_s = stx.stx_mtime.tv_sec;
    out.mtime_ns = stx.stx_mtime.tv_nsec;
    out.atime_s = stx.stx_atime.tv_sec;
    out.atime_ns = stx.stx_atime.tv_nsec;
    out.btime_s = stx.stx_btime.tv_sec;
    out.btime_ns = stx.stx_btime.tv_nsec;
}

c_stat_pool& c_stat_pool::f_get()
{
    // Never destroyed: a helper may sit in a statx on a file system that stopped
    // answering, and joining it at exit would keep the process alive with it.
    static c_stat_pool* pool = new c_stat_pool(std::min(f_cpu_count() - 1, 3));
    return *pool;
}

c_stat_pool::c_stat_pool(int helpers)
{
    for (int i = 0; i < helpers; ++i)
        threads_.emplace_back([this] { m_helper(); });
}

c_stat_pool::~c_stat_pool()
{
    stop_.store(true);
    {
        std::lock_guard<std::mutex> lock(sleep_mutex_);
        sleep_cv_.notify_all();
    }
    for (std::thread& t : threads_)
        t.join();
}

void c_stat_pool::m_work()
{
    for (;;) {
        int i = next_.fetch_add(chunk, std::memory_order_relaxed);
        if (i >= n_)
            return;
        int end = std::min(i + chunk, n_);
        for (int k = i; k < end; ++k)
            f_stat_entry(fd_, names_[k], slots_[k]);
        if (done_.fetch_add(end - i, std::memory_order_acq_rel) + (end - i) >= n_)
            done_.notify_all();
    }
}

void c_stat_pool::m_run(int dirfd, const char* const* names, c_stat_slot* results, int n)
{
    // Whoever finds the helpers busy does its own statx calls: a listing never
    // queues behind another one, which may be stuck on a file system that
    // stopped answering.
    std::unique_lock<std::mutex> run(run_mutex_, std::try_to_lock);
    if (threads_.empty() || n < 2 * chunk || !run.owns_lock()) {
        for (int k = 0; k < n; ++k)
            f_stat_entry(dirfd, names[k], results[k]);
        return;
    }
    // No job is open and no helper is inside the last one: the job is ours.
    fd_ = dirfd;
    names_ = names;
    slots_ = results;
    n_ = n;
    next_.store(0, std::memory_order_relaxed);
    done_.store(0, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(sleep_mutex_);
        gen_.fetch_add(1); // odd: open
    }
    sleep_cv_.notify_all();
    m_work();
    // Every wait sleeps (a futex through atomic wait): a helper stuck in a
    // statx must not cost the waiting thread a core.
    for (int d = done_.load(std::memory_order_acquire); d < n; d = done_.load(std::memory_order_acquire))
        done_.wait(d, std::memory_order_acquire);
    gen_.fetch_add(1); // even: closed
    // A helper that entered the job has seen it open after counting itself in;
    // wait until it has left before the job fields change again.
    for (int b = busy_.load(); b > 0; b = busy_.load())
        busy_.wait(b);
}

void c_stat_pool::m_helper()
{
    // The helpers work for the scan, which runs below normal priority.
    const pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), 5);

    std::uint64_t last = 0;
    auto open_job = [&] {
        std::uint64_t g = gen_.load();
        return (g & 1) && g != last ? g : std::uint64_t(0);
    };
    while (!stop_.load(std::memory_order_relaxed)) {
        std::uint64_t g = 0;
        {
            // The job is opened under this mutex, so a helper that found none
            // cannot miss the wake-up that comes with the next one.
            std::unique_lock<std::mutex> lock(sleep_mutex_);
            sleep_cv_.wait(lock, [&] { return stop_.load() || (g = open_job()) != 0; });
        }
        if (!g)
            continue;
        busy_.fetch_add(1);
        if (gen_.load() == g)
            m_work();
        last = g;
        if (busy_.fetch_sub(1) == 1)
            busy_.notify_all();
    }
}
