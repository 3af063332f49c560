#pragma once
// One watcher thread per scanned drive root: it tells the main window which
// folders below the root changed (entries created, deleted, renamed, moved,
// written or truncated), so that only those are read again. Where the process
// may, one fanotify mark watches the whole file system (no watch per folder,
// no limit); otherwise inotify watches every folder. Events lost (a queue that
// overflowed) or watches run out make the change a refresh of the whole root,
// as before.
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

#include "platform/c_fanotify_fs.h"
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
    // For the tests: false makes new watches use inotify even where a
    // file-system mark would do.
    static std::atomic<bool> f_fs_marks;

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

    // One watch at a time: the whole file system where the process may
    // (fanotify), else folder by folder (inotify).
    int m_start_watch();
    int m_wait(int timeout_ms, QStringList& folders, bool* whole, int* err);
    void m_close_watch();
    bool m_root_same() const;

    c_mon_host* host_;
    c_inotify_tree tree_;
    c_fanotify_fs fs_;
    // Out of inotify watches: changes still come from the folders watched,
    // and each is a refresh of the whole root (told once).
    bool degraded_ = false;
    unsigned long long root_dev_ = 0; // the watched root's device at the start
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
