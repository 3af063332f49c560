/*
 * Runs a function on a detached thread while the caller waits on a state block that both sides own
 * through a shared_ptr, so either side may finish last. The worker sets done under the state's
 * mutex; the waiting calls all go through m_settle, which can give the job up and count its key in
 * a process-wide table. The worker takes that count back once the function returns. Where both
 * locks are held, the state's mutex is taken first and stuck_mutex second; the reverse order could
 * deadlock.
 */
#include "platform/c_bounded_call.h"

#include "platform/c_mounttab.h"

#include <QHash>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

std::mutex stuck_mutex;
// Keys with a call that its caller gave up on, and how many such calls.
QHash<QString, int>& stuck_keys()
{
    static auto* keys = new QHash<QString, int>; // never freed: stuck threads may still come back to it
    return *keys;
}

} // namespace

struct c_bounded_job::c_state {
    QString key;
    std::shared_ptr<const std::atomic<std::uint64_t>> progress;
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool abandoned = false; // the caller gave up; the key is stuck until done
    // The caller's side only: the progress last seen, and when it last moved.
    std::uint64_t seen = 0;
    std::chrono::steady_clock::time_point moved = std::chrono::steady_clock::now();
};

c_bounded_job::c_bounded_job(std::shared_ptr<c_state> state) : state_(std::move(state)) {}

bool c_bounded_job::m_done() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->done;
}

void c_bounded_job::m_give_up()
{
    // Under the state's lock: the call cannot finish unseen in between.
    if (!state_->abandoned) {
        state_->abandoned = true;
        std::lock_guard<std::mutex> stuck(stuck_mutex);
        // A count, not a flag: two jobs of one key can both be running before either is given up.
        // At 2, the first return leaves 1 and the key stays stuck.
        ++stuck_keys()[state_->key];
    }
}

c_bounded_job::c_poll c_bounded_job::m_settle(std::chrono::steady_clock::time_point until,
                                              std::chrono::milliseconds bound)
{
    c_state& s = *state_;
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        // Tested before the bound, so a result that came in late but before this look still counts
        // as done.
        if (s.done)
            return c_poll::done;
        if (s.abandoned)
            return c_poll::given_up;
        const auto now = std::chrono::steady_clock::now();
        // Without a counter p equals seen, so moved stays at the job's start. With one, a move is
        // dated when it is noticed: at a bound of 2000 ms, a step made at 1500 is seen on waking
        // at 2000, and the next deadline is 4000.
        if (const std::uint64_t p = s.progress ? s.progress->load(std::memory_order_relaxed) : s.seen; p != s.seen) {
            s.seen = p;
            s.moved = now;
        }
        if (now - s.moved >= bound) {
            m_give_up();
            return c_poll::given_up;
        }
        if (now >= until)
            return c_poll::running;
        // m_wait passes the largest time point as until, so the silence deadline is what ends the
        // sleep. An early wake does no harm, as the loop tests everything again.
        s.cv.wait_until(lock, std::min(until, s.moved + bound));
    }
}

bool c_bounded_job::m_wait(std::chrono::milliseconds bound)
{
    return m_settle(std::chrono::steady_clock::time_point::max(), bound) == c_poll::done;
}

c_bounded_job::c_poll c_bounded_job::m_poll(std::chrono::milliseconds bound)
{
    // The clock read inside m_settle is never before this one, so it returns before it would
    // sleep.
    return m_settle(std::chrono::steady_clock::now(), bound);
}

bool c_bounded_job::m_done_within(std::chrono::milliseconds ms, std::chrono::milliseconds bound)
{
    return m_settle(std::chrono::steady_clock::now() + ms, bound) == c_poll::done;
}

std::shared_ptr<c_bounded_job> f_bounded_start(const QString& key, std::function<void()> fn,
                                               std::shared_ptr<const std::atomic<std::uint64_t>> progress)
{
    if (f_bounded_stuck(key))
        return nullptr;
    auto state = std::make_shared<c_bounded_job::c_state>();
    state->key = key;
    state->progress = std::move(progress);
    // Read before the thread starts, so that even the function's first step shows as a move.
    state->seen = state->progress ? state->progress->load(std::memory_order_relaxed) : 0;
    try {
        std::thread([state, fn = std::move(fn)] {
            // An exception must not leave fn: out of a thread's function it would end the process.
            fn();
            std::lock_guard<std::mutex> lock(state->mutex);
            state->done = true;
            if (state->abandoned) {
                std::lock_guard<std::mutex> stuck(stuck_mutex);
                auto it = stuck_keys().find(state->key);
                if (it != stuck_keys().end() && --it.value() <= 0)
                    stuck_keys().erase(it);
            }
            state->cv.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return nullptr; // no thread to be had: as good as not ready
    }
    return std::make_shared<c_bounded_job>(std::move(state));
}

bool f_bounded_call(const QString& key, std::function<void()> fn, std::chrono::milliseconds bound,
                    std::shared_ptr<const std::atomic<std::uint64_t>> progress)
{
    std::shared_ptr<c_bounded_job> job = f_bounded_start(key, std::move(fn), std::move(progress));
    return job && job->m_wait(bound);
}

bool f_bounded_stuck(const QString& key)
{
    std::lock_guard<std::mutex> stuck(stuck_mutex);
    return stuck_keys().contains(key);
}

QString f_bounded_key(const QString& local_path)
{
    std::shared_ptr<const c_mounttab> tab = f_mounttab();
    if (const c_mountent* e = tab->m_mount_of(local_path))
        return e->mount_point;
    return local_path;
}
