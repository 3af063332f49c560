#pragma once
// The file-information tree of one scanned root: a drive root such as "/" or
// "/home/", or a network share "//host/share/". Its nodes are c_finf records in
// the tree's own arena; its root node stands for the root folder itself.
//
// Threads: the main thread makes the tree, starts scans (m_read_all), marks
// folders for re-reading (m_reset) and frees the tree, but only while no scan
// thread works on it (`reading`). While a scan runs, the scan thread alone writes
// nodes, `entry_count` and `wait_time`; the main thread may read nodes (see
// c_finf). `failed` and `reading` are the main thread's.

#include "core/c_tree.h"
#include "scan/c_finf.h"
#include "scan/c_finf_arena.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class c_dinf;
class c_nmsp;
class c_flthread;
class c_scan_host;

class c_finf_main : public c_tree_main<c_finf> {
public:
    // `path` with its trailing '/'; `nmsp` is the namespace node the tree was
    // made for (not owned, may be null).
    c_finf_main(const QString& path, c_nmsp* nmsp);
    // A tree read from a saved scan: `path` is the folder the file says was
    // scanned (with its trailing '/'), `file` the file it came from. It has no
    // drive here (m_dinf is null): nothing reads, refreshes or watches it
    // (m_read_all and m_reset refuse it), and the reader leaves its root
    // complete. `path` is the scanned machine's and may name a folder here
    // too: the namespace reaches such a tree by its `loaded_root` instead.
    struct loaded_tag {};
    c_finf_main(const QString& path, const QString& file, loaded_tag);
    ~c_finf_main() override;

    bool failed = false;
    bool reading = false;
    const QString path;
    c_nmsp* const nmsp;
    int entry_count = 0;
    std::chrono::steady_clock::time_point wait_time;
    // Read from a saved scan, and which file it came from (empty otherwise).
    const bool loaded = false;
    const QString loaded_from;
    // The parsing path the namespace reaches a loaded tree by (a virtual
    // path of platform/c_loaded_source.h, with its trailing '/'); set once
    // the tree is shown. Lookups by full path take it for `path`.
    QString loaded_root;

    // The drive information; null for a loaded tree, which has no drive here.
    c_dinf* m_dinf() const { return loaded ? nullptr : dinf_.get(); }

    // The root node, named with `path`; a second call is an internal error.
    c_finf* m_root_create();
    // A new folder-sized node linked at `ref` / `position` (c_tree codes).
    c_finf* m_node_new(c_finf* ref, int position);
    // A node for one listing entry, linked as the first child of `parent` when
    // `after` is null, else right after `after`; null when memory ran out.
    c_finf* m_node_add(c_finf* parent, c_finf* after, const struct c_dirent_info& e);

    // The part of a full path below the root (for a loaded tree, below
    // `path` or `loaded_root`); an internal error and an empty text for a
    // path on another root.
    QString m_path_rel(const QString& fullpath) const;
    // The node for a full path; null when a folder on the way is not listed or
    // has no such child.
    c_finf* m_find_node(const QString& fullpath) const;
    // Marks the folder at `fullpath` for re-reading: unread, children gone,
    // complete ancestors back to listed, drive details to be fetched again.
    // A loaded tree is never re-read: nothing happens.
    void m_reset(const QString& fullpath);

    // The root is a drive root (a mount point), not a share.
    bool m_is_drive() const;
    // The root is complete or failed.
    bool m_root_done() const;
    // The cluster size used for rounding: the drive's when known, else the
    // DefaultClusterSize setting.
    qint64 m_cluster() const;

    // Starts a scan of this tree with the folder `fullpath` first; returns the
    // scan thread, or null when nothing was started. With `stop_after_target`
    // the scan ends when that folder is complete. A loaded tree is never
    // scanned: null. Main thread.
    c_flthread* m_read_all(const QString& fullpath, std::function<void()> on_progress, c_scan_host* host,
                           bool stop_after_target = false);

    // Counts one more entry; every 4096th, calls back if the window asked
    // (c_flthread::m_step_within); every tenth, rests as the WaitCoefficient
    // setting asks. Scan thread.
    void m_pause();

    // Nodes that a re-listing took out of the tree (c_finf::m_relist): the scan
    // thread puts them here, still valid for a reader that stood on them, and
    // the main thread destroys them once no scan runs and no view reads them
    // (m_bury). Scan thread while a scan runs; main thread otherwise.
    void m_graveyard_add(c_finf* unlinked) { graveyard_.push_back(unlinked); }
    // Destroys what a re-listing took out; the generation changes. Main thread,
    // no scan running.
    void m_bury();
    bool m_graveyard_empty() const { return graveyard_.empty(); }

    // Changes whenever a file-information node of any tree may have been freed
    // (a re-read mark, a tree destroyed). Whoever keeps a c_finf* across main
    // thread events keeps this value with it and looks the node up again when
    // it changed. Main thread.
    static std::uint64_t f_generation();
    // Says that nodes may have been freed or taken out (a re-listing of the
    // scan thread, which the main thread learns of): every cache looks again.
    static void f_generation_bump();

    // Memory the nodes take, for the benchmarks.
    std::size_t m_reserved_bytes() const { return arena_.m_reserved(); }

private:
    friend class c_finf;
    friend class c_finfmain_list;
    c_finf* m_make(bool with_dir, std::string_view name);

    // Times that do not fit a node's 32-bit seconds, by node and which time
    // (0 write, 1 access, 2 creation). The scan thread writes, any reads.
    qint64 m_far_get(const c_finf* n, int which) const;
    void m_far_set(const c_finf* n, int which, qint64 ms);
    // `which` -1: all three.
    void m_far_drop(const c_finf* n, int which);
    static std::uintptr_t f_far_key(const c_finf* n, int which)
    {
        return reinterpret_cast<std::uintptr_t>(n) | static_cast<std::uintptr_t>(which);
    }

    mutable std::mutex far_mutex_;
    std::unordered_map<std::uintptr_t, qint64> far_;
    std::vector<c_finf*> graveyard_;
    c_finf_arena arena_;
    std::unique_ptr<c_dinf> dinf_;
};
