#pragma once
// One file or folder of a file-information tree.
//
// There may be tens of millions of these, so a node is a small fixed record with
// its name stored right behind it, in memory of its tree's arena:
//
//   offset  size  field
//        0    24  next, child (atomic), parent          tree links
//       24     8  size                                 bytes as listed
//       32    24  t_write, t_create, t_access          ms since 1970 UTC, or time_none
//       56     4  attr                                 attribute word
//       60     1  state (atomic)                       read state
//       61     1  flag                                 has a folder part
//       62     2  name length                          bytes (the root's name is a path)
//       64    24  folder part, folders only:           size_total, size_cluster,
//                                                      file count, folder count
//   64 or 88  n+1 name bytes as listed, NUL-terminated (raw: not always UTF-8)
//
// Files have no folder part; their record ends at the name. The tree is found
// from the node's address (c_finf_arena), not from a pointer in the node.
//
// Threads: the scan thread creates and fills nodes and links each only once it is
// filled; another thread may read everything reachable. A folder's sums and
// counts are stored before its state becomes complete (release), so a reader that
// sees complete (acquire) sees the final figures. Only the thread that writes the
// tree may reset or clear nodes.

#include "core/c_relaxed.h"
#include "core/c_tree.h"
#include "platform/f_stamp.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class c_finf_main;
class c_flthread;
class c_prefetch_reader;
struct c_dirent_info;

class c_finf : public c_tree<c_finf> {
public:
    enum : int { st_unread = 0, st_listed = 1, st_complete = 2, st_failed = 3 };
    enum : std::uint32_t { attr_dir = 0x10, attr_reparse = 0x400, attr_compressed = 0x800 };

    // --- the record ---------------------------------------------------------
    // An entry that changes on disk is updated in place by the scan thread
    // while the window reads it: these fields are relaxed atomics.
    c_relaxed<qint64> size{0};
    c_relaxed<qint64> t_write{time_none};
    c_relaxed<qint64> t_create{time_none};
    c_relaxed<qint64> t_access{time_none};
    c_relaxed<std::uint32_t> attr{0};

    std::string_view m_name_bytes() const { return {m_name_ptr(), name_len_}; }
    const char* m_name_cstr() const { return m_name_ptr(); }
    // The name as text, its bytes kept (core/f_name.h). The root's name is its
    // tree's path.
    QString m_name() const;

    int m_state() const { return state_.load(std::memory_order_acquire); }
    void m_set_state(int s) { state_.store(static_cast<std::uint8_t>(s), std::memory_order_release); }

    // Date-time values (days since 1899-12-30, local time; 0 = none).
    double m_time_write() const;
    double m_time_create() const;
    double m_time_access() const;

    // Folder figures: valid once the state is complete; 0 for a file record.
    qint64 m_size_total() const { return dir_ ? m_dir()->size_total.load(std::memory_order_relaxed) : 0; }
    qint64 m_size_cluster_total() const
    {
        return dir_ ? m_dir()->size_cluster.load(std::memory_order_relaxed) : 0;
    }

    // --- operations ------------------------------------------------------------
    c_finf_main* m_owner() const;
    // A folder: the root always, any other node by its attribute.
    bool m_dirchk() const { return !m_parent() || (attr & attr_dir); }
    // Root: its name (the tree's path); folder: parent's path + name + '/';
    // file: parent's path + name.
    QString m_fullpath() const;
    // Folder: its total; file: its size.
    qint64 m_size_real() const { return dir_ ? m_size_total() : size; }
    // Folder: its cluster total; file: its size rounded up to whole clusters.
    qint64 m_size_cluster() const;
    // Complete, or (with the flag) failed.
    bool m_done(bool failed_as_done) const
    {
        int s = m_state();
        return s == st_complete || (failed_as_done && s == st_failed);
    }
    // The child of that name (a text of core/f_name.h, or the raw bytes),
    // compared exactly (Linux names are case-sensitive; a trailing '/' is
    // ignored); null while this folder is unread. A failed folder has the
    // children listed before it failed, or only the folder that a scan passed
    // through it to reach (a folder with x but no r).
    c_finf* m_find_child(const QString& name) const;
    c_finf* m_find_child_bytes(std::string_view name) const;
    // -1 for a folder that is not complete. A failed folder inside a complete one
    // counts as one folder with no files.
    int m_count_files() const;
    int m_count_folders() const;
    // Sums and counts of a folder from its children (the tree's cluster size now).
    void m_sum();

    // The scan (c_finf_read.cpp).
    // Lists this folder's entries as its children: 0 listed, -1 failed.
    int m_read_sublvl(c_flthread* th);
    // The same for a folder already opened as fd (or that failed to open with
    // open_err): the walk opens each folder relative to its parent.
    // `mount_names`: the mount table's mount points right inside this folder.
    int m_read_sublvl_at(c_flthread* th, int fd, int open_err,
                         const std::vector<std::string>* mount_names = nullptr);
    // The same from a listing read ahead (scan/c_prefetch.h).
    int m_read_sublvl_ahead(c_flthread* th, c_prefetch_reader& reader);
    int m_read_below_thread(c_flthread* th, const QString& relpath);
    // Lists this folder again and reconciles its children in place (new ones
    // added and read, gone ones taken out to the tree's graveyard, changed
    // ones updated), then sums it and its complete ancestors again. 0 done;
    // 1 done but something below still to be read (the folder and its
    // ancestors are listed again, for the walk); -1 the folder could not be
    // listed (nothing changed). Scan thread (c_finf_update.cpp).
    int m_relist(c_flthread* th);
    void m_fill(const c_dirent_info& e);

    static void f_dispose(c_finf* n);

private:
    friend class c_finf_main;
    struct dir_part {
        std::atomic<qint64> size_total{0};
        std::atomic<qint64> size_cluster{0};
        std::atomic<int> files{0};
        std::atomic<int> folders{0};
    };

    c_finf(bool with_dir, std::size_t name_len) : dir_(with_dir), name_len_(static_cast<std::uint16_t>(name_len)) {}
    ~c_finf() = default;

    // The checks and the clearing before a folder is listed; the state after.
    bool m_sublvl_check(c_flthread* th);
    int m_sublvl_end(c_flthread* th, int err);

    static std::size_t f_record_size(bool with_dir, std::size_t name_len)
    {
        return sizeof(c_finf) + (with_dir ? sizeof(dir_part) : 0) + name_len + 1;
    }
    std::size_t m_record_size() const { return f_record_size(dir_, name_len_); }
    dir_part* m_dir() const { return reinterpret_cast<dir_part*>(const_cast<c_finf*>(this) + 1); }
    char* m_name_ptr() const
    {
        return reinterpret_cast<char*>(const_cast<c_finf*>(this) + 1) + (dir_ ? sizeof(dir_part) : 0);
    }

    std::atomic<std::uint8_t> state_{st_unread};
    bool dir_;
    std::uint16_t name_len_;
};

static_assert(sizeof(c_finf) == 64, "the node record is documented as 64 bytes");

// Folders listed by every reading and re-listing of the run, for the tests
// that check how much a change costs. Any thread.
long f_finf_listings();
void f_listing_counted();

// Size rounded up to whole clusters (at most the largest 64-bit count); a
// folder's own entry is one cluster. A
// cluster size below 1 counts as 1 (no rounding) rather than dividing by zero.
qint64 f_size_cluster(std::uint32_t attr, qint64 cluster, qint64 size);

// Negative when a comes first among siblings, under the sort setting `sort`
// (bit 1 folders first; then 2 name, 4 size, 16 time, 8 type).
int f_finf_compare(const c_finf* a, const c_finf* b, int sort);
int f_finf_compare(const c_finf* a, const c_finf* b);
