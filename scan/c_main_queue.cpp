/*
 * Hands functions to the thread that constructed the queue, which must also be the one that pumps
 * it. m_call_main posts a wrapper and sleeps until a pump has run it, so it blocks for as long as
 * nobody pumps.
 */
#include "scan/c_main_queue.h"

#include <chrono>

c_main_queue::c_main_queue() : main_(std::this_thread::get_id()) {}

void c_main_queue::m_call_main(const std::function<void()>& fn)
{
    if (std::this_thread::get_id() == main_) {
        fn();
        return;
    }
    std::mutex done_mutex;
    std::condition_variable done_cv;
    bool done = false;
    m_post_main([&] {
        fn();
        std::lock_guard<std::mutex> lock(done_mutex);
        done = true;
        // Notified under the lock, so the waiter cannot return and destroy done_cv during this
        // call.
        done_cv.notify_one();
    });
    std::unique_lock<std::mutex> lock(done_mutex);
    done_cv.wait(lock, [&] { return done; });
}

void c_main_queue::m_post_main(std::function<void()> fn)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(std::move(fn));
    }
    cv_.notify_one();
}

void c_main_queue::m_pump(int ms)
{
    std::deque<std::function<void()>> batch;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !calls_.empty(); });
        // Run outside the mutex, so a call may post another; that one waits for the next pump.
        batch.swap(calls_);
    }
    for (auto& fn : batch)
        fn();
}

void c_main_queue::m_pump_until(const std::function<bool()>& done)
{
    while (!done())
        m_pump(50);
}
