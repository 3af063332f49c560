#pragma once
// Metadata of many entries of one folder at once: the statx calls of one
// listing batch spread over a few helper threads, the calling thread working
// too. A warm scan spends most of its time in these calls, and they scale over
// the processor's cores; the tree itself is still written by the scan thread
// alone, in listing order, from the results.
//
// Threads: m_run may be called from any thread. One call at a time has the
// helpers; a call that finds them busy does its statx calls on its own thread
// instead of waiting (the window's listings never queue behind the scan's).
// The helpers only read the job (folder descriptor and names) and write their
// own result slots; the job is never changed while a helper is inside it.
// Every wait sleeps; no thread spins.

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// What the listing needs of one entry's statx, or the errno that it failed with.
struct c_stat_slot {
    int err = 0;
    std::uint32_t mode = 0;
    std::uint32_t dev_major = 0, dev_minor = 0;
    std::uint32_t mask = 0;
    std::uint32_t attr_compressed = 0;
    std::uint32_t mount_root = 0; // the entry is the root of a mount (a folder seen from its parent)
    std::uint32_t nlink = 0;
    std::int64_t size = 0;
    std::int64_t blocks = 0;
    std::int64_t mtime_s = 0, atime_s = 0, btime_s = 0;
    std::uint32_t mtime_ns = 0, atime_ns = 0, btime_ns = 0;
};

// statx of one name below dirfd, not following a symbolic link, into a slot.
void f_stat_entry(int dirfd, const char* name, c_stat_slot& out);

class c_stat_pool {
public:
    // The program's pool: one helper per core beyond the first (at most 3).
    static c_stat_pool& f_get();

    // `helpers` threads; 0 runs every call on the calling thread.
    explicit c_stat_pool(int helpers);
    ~c_stat_pool();
    c_stat_pool(const c_stat_pool&) = delete;
    c_stat_pool& operator=(const c_stat_pool&) = delete;

    // Fills results[i] with the statx of names[i] below dirfd, for i < n; returns
    // when all are done.
    void m_run(int dirfd, const char* const* names, c_stat_slot* results, int n);

    int m_helpers() const { return static_cast<int>(threads_.size()); }

private:
    void m_helper();
    void m_work();

    // The job: written only while no job is open and no helper is inside one.
    int fd_ = -1;
    const char* const* names_ = nullptr;
    c_stat_slot* slots_ = nullptr;
    int n_ = 0;

    // Odd while a job is open; helpers that entered it are counted in busy_.
    std::atomic<std::uint64_t> gen_{0};
    std::atomic<int> busy_{0};
    std::atomic<int> next_{0};
    std::atomic<int> done_{0};
    std::atomic<bool> stop_{false};

    std::mutex run_mutex_;   // the caller that has the helpers
    std::mutex sleep_mutex_; // helpers wait here for the next job
    std::condition_variable sleep_cv_;
    std::vector<std::thread> threads_;
};
