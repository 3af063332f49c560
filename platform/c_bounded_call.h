#pragma once
// Calls that may block on a file system that stopped answering (a network
// mount whose server is gone, a FUSE daemon that hangs): each runs on a thread
// of its own, and the caller waits for it at most a bound. A call that has not
// returned by then goes on alone; its drive counts as not ready, and asking
// again later is the caller's business.
//
// Calls are grouped by a key, the mount point they touch: while one call of a
// key is still stuck, further calls of that key fail at once without a thread
// of their own, so a hung drive holds one thread, not one per question. The key
// counts as ready again as soon as the stuck call returns.
//
// The function runs on another thread and may outlive the caller's wait: it
// must own everything it touches (capture by value or through a shared_ptr)
// and do nothing but its system calls and writes into what it owns.
//
// Threads: any thread may call these.

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

// How long the window waits for a drive before it shows it as not ready.
inline constexpr std::chrono::milliseconds bounded_wait_default{2000};

// Runs fn and waits for it; true when fn returned within `bound` (what it wrote
// is then visible to the caller), false when it did not, or when an earlier
// call of the same key is still stuck (fn is then not run at all).
//
// With `progress`, a counter that fn moves on as it gets answers, the bound
// is on the silence instead: the caller waits as long as the counter moved
// within the last bound, so a listing of a million entries that takes longer
// than the bound is not taken for a drive that does not answer.
bool f_bounded_call(const QString& key, std::function<void()> fn,
                    std::chrono::milliseconds bound = bounded_wait_default,
                    std::shared_ptr<const std::atomic<std::uint64_t>> progress = nullptr);

// A bounded call started now and waited for later, so that the main thread
// can go on turning its event loop while a slow folder answers: the call of
// f_bounded_call in two halves. Threads: the thread that started it.
class c_bounded_job {
public:
    enum class c_poll { running, done, given_up };

    // True when fn has returned (what it wrote is then visible to the caller).
    bool m_done() const;
    // Waits as f_bounded_call waits: true when fn returned within the bound
    // of silence, false when the job is given up (its key then counts as
    // stuck until fn returns). Once given up it stays given up. The silence
    // is counted from the job's start or its last progress, across the calls
    // below.
    bool m_wait(std::chrono::milliseconds bound = bounded_wait_default);
    // The same without waiting.
    c_poll m_poll(std::chrono::milliseconds bound = bounded_wait_default);
    // The same, waiting at most `ms`: true when fn returned by then.
    bool m_done_within(std::chrono::milliseconds ms, std::chrono::milliseconds bound = bounded_wait_default);

    struct c_state;
    explicit c_bounded_job(std::shared_ptr<c_state> state);

private:
    // Waits until fn returns, `until` comes, or the job is given up.
    c_poll m_settle(std::chrono::steady_clock::time_point until, std::chrono::milliseconds bound);
    void m_give_up();
    std::shared_ptr<c_state> state_;
};

// Starts fn on a thread of its own; null when a call of the key is stuck or no
// thread is to be had (fn is then not run).
std::shared_ptr<c_bounded_job> f_bounded_start(const QString& key, std::function<void()> fn,
                                               std::shared_ptr<const std::atomic<std::uint64_t>> progress = nullptr);

// A call of this key has not returned yet after its caller gave up on it.
bool f_bounded_stuck(const QString& key);

// The key of a local path: the mount point of the file system that holds it
// (the path itself when the mount table knows nothing of it).
QString f_bounded_key(const QString& local_path);
