#include "ui/treemap/c_tmap_worker.h"

#include <utility>

c_tmap_worker::c_tmap_worker() : thread_([this] { m_run(); }) {}

c_tmap_worker::~c_tmap_worker()
{
    {
        std::lock_guard lock(mu_);
        quit_ = true;
        has_next_ = false;
        cancel_.store(true, std::memory_order_relaxed);
    }
    wake_.notify_all();
    thread_.join();
}

void c_tmap_worker::m_submit(c_job job)
{
    c_job dropped;
    {
        std::lock_guard lock(mu_);
        dropped = std::exchange(next_, std::move(job));
        has_next_ = true;
        // The running job stops at its next look at the flag; the thread
        // clears the flag before it starts this one.
        if (running_)
            cancel_.store(true, std::memory_order_relaxed);
    }
    wake_.notify_one();
    // `dropped` never ran: destroying it here touches only what it captured.
}

void c_tmap_worker::m_cancel_wait()
{
    c_job dropped;
    std::unique_lock lock(mu_);
    dropped = std::exchange(next_, nullptr);
    has_next_ = false;
    if (running_) {
        cancel_.store(true, std::memory_order_relaxed);
        idle_.wait(lock, [this] { return !running_; });
    }
}

bool c_tmap_worker::m_idle()
{
    std::lock_guard lock(mu_);
    return !running_ && !has_next_;
}

void c_tmap_worker::m_run()
{
    for (;;) {
        c_job job;
        {
            std::unique_lock lock(mu_);
            wake_.wait(lock, [this] { return quit_ || has_next_; });
            if (quit_)
                return;
            job = std::exchange(next_, nullptr);
            has_next_ = false;
            running_ = true;
            cancel_.store(false, std::memory_order_relaxed);
        }
        job(cancel_);
        // What the job captured goes before it counts as returned: a capture
        // may point into the tree the waiting thread is about to free.
        job = nullptr;
        {
            std::lock_guard lock(mu_);
            running_ = false;
        }
        idle_.notify_all();
    }
}
