#pragma once
// One background thread that runs the treemap's jobs, newest first: a job given
// while another waits replaces it, and a job given while another runs asks that
// one to stop (through the flag every job receives). Giving a job never waits
// for the one that runs, so the event loop never stalls on a layout.
//
// A job reads the file-information tree. m_cancel_wait is the one call that
// waits: it drops the waiting job, stops the running one and returns once no
// job is inside the tree any more, which is what must happen before the tree is
// freed or reset. Jobs hand their results back on their own (through Qt's queued
// calls, see c_tmap_pane); whatever they capture lives in the job.
//
// Threads: m_submit, m_cancel_wait and m_idle from one owning thread (the main
// thread); the jobs on the worker's own thread. The mutex guards the waiting
// job and the running flag and is never held while a job runs.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class c_tmap_worker {
public:
    // The job's argument turns true when it should stop; it then returns soon
    // and hands nothing back.
    using c_job = std::function<void(const std::atomic<bool>& cancel)>;

    c_tmap_worker();
    // Cancels, waits for the running job and ends the thread.
    ~c_tmap_worker();
    c_tmap_worker(const c_tmap_worker&) = delete;
    c_tmap_worker& operator=(const c_tmap_worker&) = delete;

    // Runs the job after the one running now, which is asked to stop; a job
    // still waiting is dropped without running.
    void m_submit(c_job job);
    // Drops the waiting job, stops the running one and returns when it has
    // returned.
    void m_cancel_wait();
    // No job runs or waits.
    bool m_idle();

private:
    void m_run();

    std::mutex mu_;
    std::condition_variable wake_;  // a job waits, or the thread should end
    std::condition_variable idle_;  // the running job returned
    c_job next_;
    bool has_next_ = false;
    bool running_ = false;
    bool quit_ = false;
    std::atomic<bool> cancel_{false};
    std::thread thread_;
};
