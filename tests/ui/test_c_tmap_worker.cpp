// The treemap's worker thread: the newest job wins, waiting jobs are dropped,
// m_cancel_wait returns only once no job is inside the tree; and layouts made
// on the worker while the scan thread fills the tree (run under ThreadSanitizer
// too).

#include "scan/c_finf.h"
#include "scan/c_finf_main.h"
#include "scan/c_flthread.h"
#include "scan/c_main_queue.h"
#include "tests/support/c_tempdir.h"
#include "ui/treemap/c_tmap_layout.h"
#include "ui/treemap/c_tmap_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Waits (a generous bound: it must not hang) until the condition holds.
template <class F>
bool wait_for(F done, std::chrono::milliseconds limit = 10s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// What the jobs did, in order.
struct c_log {
    std::mutex mu;
    std::vector<std::string> lines;
    void add(const std::string& s)
    {
        std::lock_guard lock(mu);
        lines.push_back(s);
    }
    std::vector<std::string> get()
    {
        std::lock_guard lock(mu);
        return lines;
    }
};

} // namespace

TEST(c_tmap_worker, the_newest_job_wins_and_waiting_ones_are_dropped)
{
    c_log log;
    std::atomic<bool> a_started{false};
    c_tmap_worker w;
    // A job that runs until it is asked to stop.
    w.m_submit([&](const std::atomic<bool>& cancel) {
        a_started = true;
        while (!cancel.load())
            std::this_thread::sleep_for(1ms);
        log.add("a stopped");
    });
    ASSERT_TRUE(wait_for([&] { return a_started.load(); }));
    w.m_submit([&](const std::atomic<bool>&) { log.add("b ran"); });
    w.m_submit([&](const std::atomic<bool>& cancel) { log.add(cancel.load() ? "c cancelled" : "c ran"); });
    ASSERT_TRUE(wait_for([&] { return w.m_idle(); }));
    EXPECT_EQ(log.get(), (std::vector<std::string>{"a stopped", "c ran"}));
}

TEST(c_tmap_worker, cancel_wait_returns_once_the_running_job_has_returned)
{
    std::atomic<bool> started{false};
    std::atomic<bool> returned{false};
    c_tmap_worker w;
    w.m_submit([&](const std::atomic<bool>& cancel) {
        started = true;
        while (!cancel.load())
            std::this_thread::sleep_for(1ms);
        // Still in the tree for a moment after the flag turned.
        std::this_thread::sleep_for(20ms);
        returned = true;
    });
    ASSERT_TRUE(wait_for([&] { return started.load(); }));
    bool ran_late = false;
    w.m_submit([&](const std::atomic<bool>&) { ran_late = true; });
    w.m_cancel_wait();
    EXPECT_TRUE(returned.load());
    EXPECT_TRUE(w.m_idle());
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(ran_late) << "the waiting job was dropped";
    // The worker goes on taking jobs.
    std::atomic<bool> next{false};
    w.m_submit([&](const std::atomic<bool>&) { next = true; });
    EXPECT_TRUE(wait_for([&] { return next.load(); }));
    // With nothing running it returns at once.
    w.m_cancel_wait();
}

TEST(c_tmap_worker, a_worker_with_a_running_job_ends_cleanly)
{
    std::atomic<bool> started{false};
    {
        c_tmap_worker w;
        w.m_submit([&](const std::atomic<bool>& cancel) {
            started = true;
            while (!cancel.load())
                std::this_thread::sleep_for(1ms);
        });
        ASSERT_TRUE(wait_for([&] { return started.load(); }));
    }
    SUCCEED();
}

TEST(c_tmap_worker, layouts_on_the_worker_while_the_scan_fills_the_tree)
{
    c_tempdir d;
    d.mkdir("w");
    for (int i = 0; i < 1200; ++i) {
        const std::string a = "w/d" + std::to_string(i % 12);
        if (i < 12)
            d.mkdir(a);
        const std::string dir = i < 12 ? a : a + "/s" + std::to_string(i);
        if (i >= 12)
            d.mkdir(dir);
        d.write(dir + "/f" + std::to_string(i) + ".txt", std::size_t(1 + i * 37 % 5000));
    }
    c_finf_main tree(QString::fromStdString(d / "w") + u'/', nullptr);
    c_finf* root = tree.m_root_create();
    c_main_queue host;
    cur_flthread = new c_flthread(&tree, {}, QString(), &host);

    c_tmap_worker w;
    std::atomic<int> built{0};
    std::atomic<long> seen{0};
    const auto job = [&](const std::atomic<bool>& cancel) {
        c_tmap_layout l;
        if (!l.m_build(root, 400, 300, c_tmap_params{}, &cancel))
            return;
        long n = 0;
        for (const c_tmap_item& it : l.m_items())
            n += it.size > 0;
        seen += n;
        ++built;
    };
    while (cur_flthread) {
        w.m_submit(job);
        host.m_pump(2);
    }
    w.m_cancel_wait();
    // Once the scan is over, a layout of the whole tree accounts for all of it.
    ASSERT_EQ(root->m_state(), c_finf::st_complete);
    w.m_submit(job);
    ASSERT_TRUE(wait_for([&] { return w.m_idle(); }));
    EXPECT_GT(built.load(), 0);
    c_tmap_layout l;
    ASSERT_TRUE(l.m_build(root, 400, 300, c_tmap_params{}));
    EXPECT_TRUE(l.m_final());
    qint64 top = 0;
    for (const c_tmap_item& it : l.m_items())
        if (it.parent == -1)
            top += it.size;
    EXPECT_EQ(top, root->m_size_real());
}
