#pragma once
// The background scan: one thread that reads a file-information tree, the
// selected folder's path first, then the rest, summing each folder when its
// subtree is done. At most one exists at a time; `cur_flthread` points to it.
//
// Threads: the main thread makes it (c_finf_main::m_read_all), may ask it to stop
// (m_terminate), to call back soon (update_now), and reads m_target(). The scan
// thread owns every other field while it runs. What the user must see crosses to
// the main thread through the host (c_scan_host): the progress text without
// waiting; the progress callback and messages while the scan waits. When the body
// returns, m_on_end runs on the main thread and the object deletes itself.

#include "core/f_msg.h"
#include "platform/c_dirlist.h"
#include "scan/c_mount_junctions.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class c_finf;
class c_finf_main;
class c_prefetch;
class c_scan_host;

class c_flthread {
public:
    // Starts the thread at once. `relpath` is the path below the root to read
    // first; with `stop_after_target` the scan ends as soon as that folder is
    // complete (the headless scan).
    c_flthread(c_finf_main* tree, std::function<void()> on_progress, const QString& relpath, c_scan_host* host,
               bool stop_after_target = false, const QStringList& update_folders = {});
    c_flthread(const c_flthread&) = delete;
    c_flthread& operator=(const c_flthread&) = delete;

    // Main thread (the scan thread too, to end itself). Also ends a rest.
    void m_terminate();
    // Main thread: folders of this tree that changed on disk (full paths, the
    // one the user looks at first), listed again and reconciled between the
    // folders of the walk (a folder the walk is reading waits until it is
    // read), or when the walk is done. False once the scan has finished its
    // work: the caller starts another for them.
    bool m_request_update(const QStringList& folders);
    // Starts a scan that only lists these changed folders again, then goes on
    // reading whatever of the tree is not read yet.
    static c_flthread* f_update(c_finf_main* tree, const QStringList& folders, std::function<void()> on_progress,
                                c_scan_host* host);
    // The tree's path followed by the path read first.
    QString m_target() const;
    c_finf_main* m_tree() const { return tree_; }
    std::atomic<bool> update_now{false};

    // Scan thread.
    bool m_terminated() const { return terminated_.load(std::memory_order_relaxed); }
    // A message for the user; returns once the user has closed it.
    void m_msg(int id, const c_msgarg& v1, const c_msgarg& v2);
    // Records an internal error, shown only if the scan fails.
    void m_interr(const QString& func, int v1, int v2);
    // Once per folder: the progress text every 10th (if the host shows it and
    // has shown the last one), the callback every 50th or when update_now was set.
    void m_step();
    // Every few thousand entries of a folder: its progress text, and the
    // callback if update_now was set. The tree stands as it does between two
    // folders (the folder being listed is not listed yet), so the main thread
    // may read it meanwhile.
    void m_step_within();
    // The folder being read now, and its full path (made when it is shown).
    c_finf* curnode = nullptr;
    // The errno of the last folder whose listing failed.
    int list_err = 0;
    QString m_curpath() const;

    // Scan thread: sleeps `ms`, or less when the scan is told to stop meanwhile.
    void m_rest(long ms);
    // The scan whose thread this is; null on any other thread.
    static c_flthread* f_self();

    // The folder reader's buffers, reused for every folder.
    c_dirlist_scratch& m_scratch() { return scratch_; }
    // The mount points below the tree's root by the mount table at the start.
    const c_mount_junctions& m_junctions() const { return junctions_; }
    bool m_stop_after_target() const { return stop_after_target_; }
    // The read-ahead of the walk, made when first asked for; null before.
    c_prefetch& m_prefetch();
    c_prefetch* m_prefetch_if_any() const { return prefetch_.get(); }

private:
    ~c_flthread();
    void m_execute();
    void m_on_end();
    // Scan thread: lists again the changed folders asked for; with `all`
    // (the walk is over) also those the walk was still reading.
    void m_take_updates(bool all);
    // Hands the progress text of the folder being read to the main thread, if
    // the host shows it and has shown the last one.
    void m_post_progress();
    // The callback, waited for, when `due` or when update_now was set.
    void m_call_back(bool due);

    c_finf_main* tree_;
    QString relpath_;
    std::function<void()> on_progress_;
    c_scan_host* host_;
    std::atomic<bool> terminated_{false};
    std::mutex rest_mutex_;
    std::condition_variable rest_cv_;
    const bool stop_after_target_;
    c_dirlist_scratch scratch_;
    c_mount_junctions junctions_;

    // The message slot, or an internal error.
    QString errfunc_;
    int msgid_ = 0;
    c_msgarg value1_;
    c_msgarg value2_;
    bool interr_ = false;
    int result_ = 0;

    // Changed folders waiting to be listed again; closed_ once the scan has
    // taken its last look. Guarded by updates_mutex_ (main and scan thread).
    std::mutex updates_mutex_;
    QStringList updates_;
    bool closed_ = false;
    std::atomic<bool> updates_pending_{false};
    bool update_only_ = false;
    // Set while a progress text is on its way to the main thread: the path of
    // a deep folder is long to make and to lay out, and texts that pile up
    // behind a busy window would be shown only to be replaced. Shared with the
    // text in flight, which may arrive after this object is gone.
    std::shared_ptr<std::atomic<bool>> progress_posted_ = std::make_shared<std::atomic<bool>>(false);
    // Scan thread: asked for while the walk was reading them.
    QStringList updates_later_;

    // After the flag and the junctions it is given: destroyed before them.
    std::unique_ptr<c_prefetch> prefetch_;
    std::thread thread_;
};

// The running scan or null. Main thread.
extern c_flthread* cur_flthread;
// Folders stepped by every scan of the run, for the progress rhythm.
extern std::atomic<long> progress_count;
