#pragma once
// What a folder watcher needs from the program: a way onto the main thread, and
// the main window's change handler.

#include <QString>
#include <QStringList>

#include <functional>

class c_mon_host {
public:
    virtual ~c_mon_host() = default;
    // Hands fn to the main thread without waiting. Any thread.
    virtual void m_post_main(std::function<void()> fn) = 0;
    // Main thread: a name changed somewhere below the watched root.
    virtual void m_monitor_notify(const QString& root) = 0;
    // Main thread: entries changed in these folders (full paths, each once) of
    // the watched root; with `whole` the watcher cannot say where (events were
    // lost, or it ran out of watches) and the root is to be read again.
    virtual void m_monitor_folders(const QString& root, const QStringList& folders, bool whole)
    {
        (void)folders;
        (void)whole;
        m_monitor_notify(root);
    }
};
