#pragma once
// A main-thread call queue for programs without an event loop of Qt's: the
// headless scan and the tests. Other threads put calls in; the main thread runs
// them in m_pump.

#include "scan/c_scan_host.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

class c_main_queue : public c_scan_host {
public:
    c_main_queue();

    void m_call_main(const std::function<void()>& fn) override;
    void m_post_main(std::function<void()> fn) override;

    // Main thread: runs queued calls until `done` answers true (checked after
    // each call and on every wake-up). `done` runs on the main thread.
    void m_pump_until(const std::function<bool()>& done);
    // Main thread: runs what is queued now, waiting at most `ms` for a first call.
    void m_pump(int ms);

private:
    std::thread::id main_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> calls_;
};
