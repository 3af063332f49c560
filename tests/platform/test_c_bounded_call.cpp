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
