#pragma once
// Changes on a whole file system through one fanotify mark: entries created,
// deleted, moved in or out, written or truncated, each reported with the
// folder it happened in. One mark watches every folder of the drive, so there
// is no watch per folder, no walk at the start and no watch limit.
//
// It needs what an ordinary user has not got: CAP_SYS_ADMIN for a file-system
// mark with folder handles and names (Linux 5.9+), and CAP_DAC_READ_SEARCH to
// turn a folder handle back into its path. Where either is missing m_start
// fails (EPERM, EINVAL) and the caller watches folder by folder instead.
//
// The root is opened only while a batch of events is turned into paths, so the
// watch never keeps the drive busy: it can be unmounted while watched (the mark
// goes with it, and the next wait reports ENODEV).
//
// A c_fanotify_fs belongs to one thread, except m_wake, which any thread may call.

#include "platform/c_wake_poll.h"

#include <QByteArray>

#include <string>
#include <unordered_map>
#include <vector>

class c_fanotify_fs {
public:
    c_fanotify_fs();
    ~c_fanotify_fs();
    c_fanotify_fs(const c_fanotify_fs&) = delete;
    c_fanotify_fs& operator=(const c_fanotify_fs&) = delete;

    // Marks the file system of `root` (a mount point, with or without its
    // trailing '/'). 0, or the errno that stopped it: EPERM without the
    // capabilities, EINVAL or ENODEV where the kernel or the file system gives
    // no folder handles, ENOENT for a root that is not there.
    // The kernel's queue has no limit: a busy disk (a build, a browser cache)
    // fills the usual 16,384 events within a second, and each overflow would
    // read the whole drive again. The events are read all the time and fold
    // into one path per folder. `bounded` keeps the usual limit (for the tests).
    int m_start(const QByteArray& root, bool bounded = false);

    // Waits at most timeout_ms. 1: something changed below the root; the
    // folders it changed in (local paths at or below the root, no trailing '/'
    // but for "/", each once) are appended to `folders`, and *lost is set when
    // the kernel's queue overflowed (events are missing: read the root again).
    // 0: nothing there (timeout, m_wake, or changes elsewhere on the file
    // system). -1: failed, *err is the errno (ENODEV: the root was unmounted).
    int m_wait(int timeout_ms, std::vector<QByteArray>& folders, bool* lost, int* err);

    // Ends a wait at once. Any thread.
    void m_wake();
    void m_close();

    bool m_active() const { return fd_ >= 0; }

private:
    // The path of a folder handle, through the root's mount; empty when the
    // folder is gone.
    QByteArray m_path_of(int mount_fd, const std::string& handle);

    int fd_ = -1;
    c_wake_poll waker_;
    QByteArray root_; // without the trailing '/' but for "/"
    // Folder handles already turned into paths; dropped whenever a folder
    // moves, since its handle then names another path.
    std::unordered_map<std::string, QByteArray> paths_;
};
