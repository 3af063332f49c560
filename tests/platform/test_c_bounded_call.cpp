// Calls bounded by the time a drive may stay silent: a call that keeps
// reporting progress is waited for however long it takes, one that goes
// quiet is given up on after the bound, and its key stays stuck until the
// call comes back.

#include "platform/c_bounded_call.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Works for `busy`, moving the counter on every few milliseconds, then stays
// silent for `silent`.
std::function<void()> worker(std::shared_ptr<std::atomic<std::uint64_t>> progress, std::chrono::milliseconds busy,
                             std::chrono::milliseconds silent)
{
    return [progress, busy, silent] {
        const auto end = std::chrono::steady_clock::now() + busy;
        while (std::chrono::steady_clock::now() < end) {
            progress->fetch_add(1, std::memory_order_relaxed);
            std::this_thread::sleep_for(5ms);
        }
        std::this_thread::sleep_for(silent);
    };
}

} // namespace

TEST(c_bounded_call, the_bound_is_on_silence_when_the_call_reports_progress)
{
    struct row {
        const char* what;
        std::chrono::milliseconds busy, silent;
        bool with_progress;
        bool returns;
    };
    // A bound of 300 ms; progress every 5 ms.
    const row cases[] = {
        {"busy three bounds long, reporting", 900ms, 0ms, true, true},
        {"busy three bounds long, not reporting", 900ms, 0ms, false, false},
        {"reporting, then silent past the bound", 300ms, 1500ms, true, false},
        {"quick", 0ms, 10ms, false, true},
    };
    int n = 0;
    for (const row& c : cases) {
        SCOPED_TRACE(c.what);
        const QString key = QStringLiteral("/bounded-test-%1").arg(++n);
        auto progress = std::make_shared<std::atomic<std::uint64_t>>(0);
        const bool returned =
            f_bounded_call(key, worker(progress, c.busy, c.silent), 300ms,
                           c.with_progress ? std::shared_ptr<const std::atomic<std::uint64_t>>(progress) : nullptr);
        EXPECT_EQ(returned, c.returns);
        if (!returned) {
            // Stuck until the call comes back; the next call of the key is
            // refused without running.
            EXPECT_TRUE(f_bounded_stuck(key));
            bool ran = false;
            EXPECT_FALSE(f_bounded_call(key, [&ran] { ran = true; }, 300ms));
            EXPECT_FALSE(ran);
            const auto until = std::chrono::steady_clock::now() + 10s;
            while (f_bounded_stuck(key) && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(10ms);
            EXPECT_FALSE(f_bounded_stuck(key));
        }
    }
}

// The same wait in two halves: started now, looked at without waiting while
// the window goes on, and waited for (or given up) later.
TEST(c_bounded_call, a_job_started_now_is_polled_without_waiting_and_given_up_only_on_silence)
{
    using c_poll = c_bounded_job::c_poll;
    const QString key = QStringLiteral("/bounded-job-test");
    auto progress = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::atomic<bool> release{false};
    const auto started = std::chrono::steady_clock::now();
    // Reports progress for 400 ms (longer than the bound), then stays silent
    // until released.
    std::shared_ptr<c_bounded_job> job = f_bounded_start(key,
                                                         [progress, &release] {
                                                             worker(progress, 400ms, 0ms)();
                                                             while (!release.load())
                                                                 std::this_thread::sleep_for(5ms);
                                                         },
                                                         progress);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->m_poll(200ms), c_poll::running);
    EXPECT_FALSE(job->m_done_within(20ms, 200ms));
    // Polled through its busy time it is never given up; once silent for the
    // bound it is, and its key is stuck: nothing more of it is started.
    c_poll p = c_poll::running;
    const auto until = std::chrono::steady_clock::now() + 10s;
    while ((p = job->m_poll(200ms)) == c_poll::running && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(p, c_poll::given_up);
    // Given up after its busy time and the bound of silence, not in it.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 550ms);
    EXPECT_TRUE(f_bounded_stuck(key));
    EXPECT_EQ(f_bounded_start(key, [] {}), nullptr);
    EXPECT_FALSE(job->m_wait(200ms));
    EXPECT_EQ(job->m_poll(200ms), c_poll::given_up);

    // Back: done, and the key is free again.
    release = true;
    const auto back_by = std::chrono::steady_clock::now() + 10s;
    while (!job->m_done() && std::chrono::steady_clock::now() < back_by)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(job->m_poll(200ms), c_poll::done);
    EXPECT_FALSE(f_bounded_stuck(key));

    // A quick job: done when waited for, and waiting again answers at once.
    std::shared_ptr<c_bounded_job> quick = f_bounded_start(key, [] {});
    ASSERT_NE(quick, nullptr);
    EXPECT_TRUE(quick->m_wait(2s));
    EXPECT_TRUE(quick->m_wait(0ms));
    EXPECT_EQ(quick->m_poll(0ms), c_poll::done);
}
