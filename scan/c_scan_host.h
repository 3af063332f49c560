#pragma once
// What a scan needs from the program around it: a way to run code on the main
// thread, and the main window's hooks. The window implements it with Qt's queued
// calls; the headless program and the tests with c_main_queue.

#include "core/f_msg.h"

#include <QString>
#include <QStringList>

#include <functional>

class c_finf_main;

class c_scan_host {
public:
    virtual ~c_scan_host() = default;

    // Runs fn on the main thread and returns when it has run (the scan waits).
    // Called from the scan thread only.
    virtual void m_call_main(const std::function<void()>& fn) = 0;
    // Hands fn to the main thread without waiting.
    virtual void m_post_main(std::function<void()> fn) = 0;

    // Main thread. A scan of a drive root starts: watch it for changes.
    virtual void m_monitor_start(const QString& root) { (void)root; }
    // Main thread. The progress panel's text ("" clears it).
    virtual void m_progress(const QString& text) { (void)text; }
    // Any thread, fixed for the host's life. False when the progress text is
    // shown nowhere (a headless scan writing to a file): the scan then does
    // not make the texts nor wake the main thread for them.
    virtual bool m_shows_progress() const { return true; }
    // Main thread. A scan ended complete or stopped: refresh the views.
    virtual void m_thread_end() {}
    // Main thread, while the scan waits. These folders of the tree were listed
    // again and reconciled (c_finf::m_relist): the views follow them. Nothing
    // taken out of the tree is freed before m_before_bury.
    virtual void m_folders_updated(c_finf_main* tree, const QStringList& folders)
    {
        (void)tree;
        (void)folders;
    }
    // Main thread, the scan over. Nodes taken out of the tree are about to be
    // freed: whoever reads the tree outside the namespace's checked caches (a
    // worker laying out a picture) lets go of it now.
    virtual void m_before_bury(c_finf_main* tree) { (void)tree; }
    // Main thread, while the scan waits. A listing error for the user, through
    // the message keeper that can silence an id for the run.
    virtual void m_scan_msg(int id, const c_msgarg& v1, const c_msgarg& v2) { f_msg(id, v1, v2); }
};
