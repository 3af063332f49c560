#pragma once
// One watcher thread per scanned drive root: it signals the main window, with
// the root's path, whenever a file or folder is created, deleted, renamed or
// moved anywhere below the root (not when a file grows).
//
// A watcher that cannot watch for a passing reason (the root is gone, no
// medium) parks until the root is scanned again (m_resume), and so does one
// whose root goes while it watches (unmounted); one that meets any other error
// shows it once and ends. No descriptor on the drive is held between events,
// so a watched drive can be unmounted; a stop request ends even the first walk
// over the drive's folders within moments. With StopAutoUpdate on, notifications
// would change nothing, so the watcher places no watches and parks.
//
// Threads: the constructor, m_resume, m_terminate and the destructor run on the
// main thread; the thread body touches only its own members and reaches the
// rest of the program through the host, waiting until the main thread has run
// the call, or until it is told to stop (so closing the window never waits on a
// call the main thread will not run any more).

#include "platform/c_inotify_tree.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class c_mon_host;

class c_mon {
public:
    c_mon(const QString& path, c_mon_host* host);
    ~c_mon();
    c_mon(const c_mon&) = delete;
    c_mon& operator=(const c_mon&) = delete;

    const QString path;

    // A parked watcher watches again; a running one goes on; an ended one stays ended.
    void m_resume();
    // Asks the thread to end; it does within about a second, at once when parked.
    void m_terminate();

    // For the tests: parked (waiting for m_resume), ended, watching.
    bool m_parked() const { return parked_.load(); }
    bool m_ended() const { return ended_.load(); }
    bool m_watching() const { return watching_.load(); }

private:
    enum class watch_end { park, end };
    void m_execute();
    watch_end m_one_watch();
    // Runs fn on the main thread and waits until it has run or the watcher is told
    // to stop; fn is dropped if the watcher is gone by the time the main thread
    // gets to it.
    void m_call_main(std::function<void()> fn);
    void m_message(int id, int code);
    bool m_rest(int ms);

    c_mon_host* host_;
    c_inotify_tree tree_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> parked_{false};
    std::atomic<bool> ended_{false};
    std::atomic<bool> watching_{false};
    std::mutex mutex_;
    std::condition_variable cv_;
    bool resume_ = false;
    // Cleared by the destructor on the main thread, where the posted calls run.
    std::shared_ptr<c_mon*> self_;
    std::thread thread_;
};
