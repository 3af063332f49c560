#pragma once
// Name changes anywhere below a folder: files and folders created, deleted,
// renamed or moved in or out. Growth of a file in place is not a name change.
//
// inotify watches one folder per watch, so every folder below the root gets one,
// and folders that appear later get theirs as their creation is read. Folders are
// reached through descriptors (the watch is placed on /proc/self/fd/N), so no
// path length limit applies; symbolic links are not followed and other file
// systems are not entered, as in the scan.
//
// No descriptor on the watched file system is kept between events (watches do
// not hold a mount; an open folder would, and a watched USB stick could not be
// unmounted): the root is opened again by its path when a new folder has to be
// reached, and must then still be the same folder.
//
// A c_inotify_tree belongs to one thread, except m_wake, which any thread may
// call, and the stop flag, which any thread may raise.

#include "platform/c_wake_poll.h"

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class c_inotify_tree {
public:
    c_inotify_tree();
    ~c_inotify_tree();
    c_inotify_tree(const c_inotify_tree&) = delete;
    c_inotify_tree& operator=(const c_inotify_tree&) = delete;

    // Watches `root` and every folder below it. 0, or the errno that stopped it:
    // the root cannot be opened (ENOENT, ENOTDIR, ENOMEDIUM...), or the watches
    // ran out (ENOSPC) or the instances did (EMFILE), or the stop flag was
    // raised during the walk (ECANCELED, seen at every folder). A subfolder
    // that cannot be read is left unwatched. With ENOSPC the folders watched
    // so far stay watched (m_active), so a caller may go on with fewer.
    // With `contents`, files written, truncated or changed in their attributes
    // count as changes of their folder too (not only names).
    int m_start(const QByteArray& root, const std::atomic<bool>* stop = nullptr, bool contents = false);

    // The root itself went away (unmounted, deleted or moved): the events read
    // last said so, and nothing is watched any more.
    bool m_root_gone() const { return root_gone_; }

    // Waits at most timeout_ms (without watches, only for m_wake). 1: a name
    // changed (pending events are read, new folders watched); 0: nothing
    // (timeout, or m_wake); -1: failed, *err is errno (ENOSPC when a new folder
    // could not be watched).
    // With `folders`, the folders whose listing changed are appended, each
    // once, as paths below the root ("" for the root, no leading or trailing
    // '/'), and *lost tells that the kernel's queue overflowed (events are
    // missing: read the root again).
    int m_wait(int timeout_ms, int* err, std::vector<QByteArray>* folders = nullptr, bool* lost = nullptr);

    // Ends a wait at once. Any thread.
    void m_wake();

    void m_close();
    bool m_active() const { return ifd_ >= 0; }
    // Folders watched now (for the tests).
    int m_watch_count() const { return watches_; }

private:
    // Watches the folder open as `top` (named `name` in the folder of watch
    // `parent_wd`) and every folder below it.
    int m_add_tree(int top, int parent_wd, const std::string& name);
    // Opens the folder of a watch again, from the root down by names.
    int m_open_wd(int wd);
    // Opens the root by its path; -1 when it is gone or another folder now.
    int m_open_root() const;
    int m_read_events(bool* changed);
    // The folder of a watch as a path below the root; empty for the root and
    // for a watch no longer known.
    QByteArray m_folder_of(int wd) const;
    // Notes the folder of a watch as changed (while m_wait collects them).
    void m_note(int wd);
    void m_forget(int wd);

    int ifd_ = -1;
    c_wake_poll waker_;
    QByteArray root_;   // the root's path, opened again when needed
    int root_wd_ = -1;
    unsigned long long dev_ = 0;
    unsigned long long ino_ = 0;
    bool root_gone_ = false;
    const std::atomic<bool>* stop_ = nullptr;
    int watches_ = 0;
    bool contents_ = false;
    std::vector<QByteArray>* folders_ = nullptr; // during m_wait only
    bool lost_ = false;
    std::vector<char> buf_;
    // Where each watched folder is: its parent's watch and its name. inotify
    // names folders only by watch, so this is how a new subfolder is reached.
    std::unordered_map<int, std::pair<int, std::string>> where_;
    std::map<std::pair<int, std::string>, int> by_name_;
    // A folder moved away within the tree, until its arrival is read.
    std::unordered_map<std::uint32_t, std::pair<int, std::string>> moving_;
};
