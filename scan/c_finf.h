#pragma once
// One file or folder of a file-information tree.
//
// There may be tens of millions of these, so a node is a small fixed record with
// its name stored right behind it, in memory of its tree's arena:
//
//   offset  size  field
//        0     8  next (atomic), parent            32-bit references (c_finf_arena)
//        8     8  size                             bytes as listed
//       16    12  write, access, creation time     whole seconds since 1970 UTC
//       28     4  the attribute word (atomic):     attributes (8 bits), read state
//                                                  (2), has a folder part (1),
//                                                  the write time's milliseconds
//                                                  (10), long name (1), name
//                                                  length (8)
//       32    32  folder part, folders only:       size_total, size_cluster,
//                                                  file count, folder count,
//                                                  first child (atomic reference)
//   32 or 64    n name bytes as listed (raw: not always UTF-8, no terminator:
//                 c_finf_cname makes one for the kernel's calls); a name of
//                 255 bytes or more (the root's, a path) has its length in
//                 the two bytes before it
//
// Files have no folder part and no child link; their record ends at the name.
// The tree is found from the node's address (c_finf_arena), not from a pointer
// in the node.
//
// Times: the write time keeps its milliseconds (the order by time compares
// them); the access and creation times are kept to the second, which is all
// that is ever shown or compared of them. A time before 1970 or after 2106
// does not fit its 32 bits and is kept whole in the tree's table of far times.
//
// Threads: the scan thread creates and fills nodes and links each only once it is
// filled; another thread may read everything reachable. A folder's sums and
// counts are stored before its state becomes complete (release), so a reader that
// sees complete (acquire) sees the final figures. Only the thread that writes the
// tree may reset or clear nodes. An entry that changes on disk is updated in
// place while the window reads it: its size, times and attributes are relaxed
// atomics (a reader may see a write time's seconds and milliseconds from two
// updates in a row).

#include "core/c_relaxed.h"
#include "core/c_tree.h"
#include "platform/f_stamp.h"
#include "scan/c_finf_arena.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

class c_finf;
class c_finf_main;
class c_flthread;
class c_prefetch_reader;
struct c_dirent_info;

// The links of a file-information node: 32-bit references into the nodes'
// region; the first-child link only in a folder's part.
class c_finf_links {
protected:
    ~c_finf_links() = default;

    c_finf* m_link_next(std::memory_order o) const { return f_node(next_.load(o)); }
    void m_link_set_next(c_finf* n, std::memory_order o) { next_.store(c_finf_arena::f_ref(n), o); }
    inline c_finf* m_link_child(std::memory_order o) const;
    inline void m_link_set_child(c_finf* n, std::memory_order o);
    c_finf* m_link_parent() const { return f_node(parent_); }
    void m_link_set_parent(c_finf* p) { parent_ = c_finf_arena::f_ref(p); }

    static c_finf* f_node(std::uint32_t ref) { return static_cast<c_finf*>(c_finf_arena::f_at(ref)); }

private:
    std::atomic<std::uint32_t> next_{0};
    std::uint32_t parent_ = 0;
};

class c_finf : public c_tree<c_finf, c_finf_links> {
public:
    enum : int { st_unread = 0, st_listed = 1, st_complete = 2, st_failed = 3 };
    enum : std::uint32_t { attr_dir = 0x10, attr_reparse = 0x400, attr_compressed = 0x800 };

    // --- the record ---------------------------------------------------------
    c_relaxed<qint64> size{0};

    // Milliseconds since 1970 UTC, or time_none (platform/f_stamp.h).
    qint64 m_t_write() const
    {
        const std::uint32_t s = t_write_.load(std::memory_order_relaxed);
        if (s < sec_far)
            return qint64(s) * 1000 + ((word_.load(std::memory_order_relaxed) >> w_ms_shift) & w_ms_mask);
        return s == sec_none ? time_none : m_far_time(0);
    }
    qint64 m_t_access() const { return m_time_s(t_access_, 1); }
    qint64 m_t_create() const { return m_time_s(t_create_, 2); }
    void m_set_t_write(qint64 ms) { m_word_set(w_ms_mask << w_ms_shift, m_set_time_s(t_write_, 0, ms) << w_ms_shift); }
    void m_set_t_access(qint64 ms) { m_set_time_s(t_access_, 1, ms); }
    void m_set_t_create(qint64 ms) { m_set_time_s(t_create_, 2, ms); }

    // The attribute word's attributes: read-only, hidden, system, folder,
    // archive, reparse point, compressed (the others are not kept).
    std::uint32_t m_attr() const { return f_attr_wide(word_.load(std::memory_order_relaxed) & w_attr_mask); }
    void m_set_attr(std::uint32_t a) { m_word_set(w_attr_mask, f_attr_narrow(a)); }

    std::string_view m_name_bytes() const { return {m_name_ptr(), m_name_len()}; }
    // The name as text, its bytes kept (core/f_name.h). The root's name is its
    // tree's path.
    QString m_name() const;

    int m_state() const { return static_cast<int>((word_.load(std::memory_order_acquire) >> w_state_shift) & 3); }
    void m_set_state(int s) { m_word_set(3u << w_state_shift, std::uint32_t(s & 3) << w_state_shift, std::memory_order_release); }

    // Date-time values (days since 1899-12-30, local time; 0 = none).
    double m_time_write() const;
    double m_time_create() const;
    double m_time_access() const;

    // Folder figures: valid once the state is complete; 0 for a file record.
    qint64 m_size_total() const { return m_has_dir() ? m_dir()->size_total.load(std::memory_order_relaxed) : 0; }
    qint64 m_size_cluster_total() const
    {
        return m_has_dir() ? m_dir()->size_cluster.load(std::memory_order_relaxed) : 0;
    }

    // --- operations ------------------------------------------------------------
    c_finf_main* m_owner() const;
    // A folder: the root always, any other node by its attribute.
    bool m_dirchk() const { return !m_parent() || (m_attr() & attr_dir); }
    // Root: its name (the tree's path); folder: parent's path + name + '/';
    // file: parent's path + name.
    QString m_fullpath() const;
    // Folder: its total; file: its size.
    qint64 m_size_real() const { return m_has_dir() ? m_size_total() : size; }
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
    friend class c_finf_links;
    struct dir_part {
        std::atomic<qint64> size_total{0};
        std::atomic<qint64> size_cluster{0};
        std::atomic<int> files{0};
        std::atomic<int> folders{0};
        std::atomic<std::uint32_t> child{0};
        std::uint32_t unused = 0;
    };

    // The attribute word.
    static constexpr std::uint32_t w_attr_mask = 0xFF;
    static constexpr int w_state_shift = 8;
    static constexpr std::uint32_t w_has_dir = 1u << 10;
    static constexpr int w_ms_shift = 11;
    static constexpr std::uint32_t w_ms_mask = 0x3FF;
    static constexpr std::uint32_t w_long_name = 1u << 21;
    static constexpr int w_len_shift = 24;
    // Seconds that do not fit: no time, or a time in the far table.
    static constexpr std::uint32_t sec_none = 0xFFFFFFFF;
    static constexpr std::uint32_t sec_far = 0xFFFFFFFE;

    static constexpr std::uint32_t f_attr_narrow(std::uint32_t a)
    {
        return (a & 0x1F) | ((a & 0x20) << 2) | ((a & 0xC00) >> 5);
    }
    static constexpr std::uint32_t f_attr_wide(std::uint32_t n)
    {
        return (n & 0x1F) | ((n & 0x80) >> 2) | ((n & 0x60) << 5);
    }

    c_finf(bool with_dir, std::size_t name_len)
    {
        std::uint32_t w = with_dir ? w_has_dir : 0;
        w |= name_len >= 255 ? (w_long_name | (255u << w_len_shift)) : std::uint32_t(name_len) << w_len_shift;
        word_.store(w, std::memory_order_relaxed);
    }
    ~c_finf() = default;

    // The checks and the clearing before a folder is listed; the state after.
    bool m_sublvl_check(c_flthread* th);
    int m_sublvl_end(c_flthread* th, int err);

    static std::size_t f_record_size(bool with_dir, std::size_t name_len)
    {
        return sizeof(c_finf) + (with_dir ? sizeof(dir_part) : 0) + (name_len >= 255 ? 2 : 0) + name_len;
    }
    std::size_t m_record_size() const { return f_record_size(m_has_dir(), m_name_len()); }
    bool m_has_dir() const { return word_.load(std::memory_order_relaxed) & w_has_dir; }
    dir_part* m_dir() const { return reinterpret_cast<dir_part*>(const_cast<c_finf*>(this) + 1); }
    char* m_name_area() const
    {
        return reinterpret_cast<char*>(const_cast<c_finf*>(this) + 1) + (m_has_dir() ? sizeof(dir_part) : 0);
    }
    std::size_t m_name_len() const
    {
        const std::uint32_t w = word_.load(std::memory_order_relaxed);
        if (!(w & w_long_name))
            return w >> w_len_shift;
        std::uint16_t len;
        std::memcpy(&len, m_name_area(), sizeof len);
        return len;
    }
    char* m_name_ptr() const
    {
        return m_name_area() + ((word_.load(std::memory_order_relaxed) & w_long_name) ? 2 : 0);
    }

    // Sets the bits of `mask` in the attribute word to `bits`. A compare and
    // exchange: the state may be set from another thread than the one that
    // updates a changed entry.
    void m_word_set(std::uint32_t mask, std::uint32_t bits, std::memory_order o = std::memory_order_relaxed)
    {
        std::uint32_t w = word_.load(std::memory_order_relaxed);
        while (!word_.compare_exchange_weak(w, (w & ~mask) | bits, o, std::memory_order_relaxed)) {
        }
    }

    qint64 m_time_s(const std::atomic<std::uint32_t>& f, int which) const
    {
        const std::uint32_t s = f.load(std::memory_order_relaxed);
        if (s < sec_far)
            return qint64(s) * 1000;
        return s == sec_none ? time_none : m_far_time(which);
    }
    // Writes the seconds field (or the far table); returns the milliseconds
    // that the field does not keep (0 for a far time, kept whole).
    std::uint32_t m_set_time_s(std::atomic<std::uint32_t>& f, int which, qint64 ms);
    // The far table's time; `which` 0 write, 1 access, 2 creation.
    qint64 m_far_time(int which) const;
    // The seconds field for `ms` (sec_none, sec_far, or the seconds, their
    // milliseconds in *ms_part).
    static std::uint32_t f_seconds(qint64 ms, std::uint32_t* ms_part);

    std::atomic<std::uint32_t> t_write_{sec_none};
    std::atomic<std::uint32_t> t_access_{sec_none};
    std::atomic<std::uint32_t> t_create_{sec_none};
    std::atomic<std::uint32_t> word_{0};
};

static_assert(sizeof(c_finf) == 32, "the node record is documented as 32 bytes");

c_finf* c_finf_links::m_link_child(std::memory_order o) const
{
    const auto* self = static_cast<const c_finf*>(this);
    return self->m_has_dir() ? f_node(self->m_dir()->child.load(o)) : nullptr;
}

void c_finf_links::m_link_set_child(c_finf* n, std::memory_order o)
{
    auto* self = static_cast<c_finf*>(this);
    if (self->m_has_dir())
        self->m_dir()->child.store(c_finf_arena::f_ref(n), o);
    else if (n)
        f_interr(QStringLiteral("c_finf_links::m_link_set_child"), 0, 0);
}

// A node's name, NUL-terminated, for the calls that take a name relative to
// a folder (a name that has a NUL byte, as only a saved scan can give, ends
// there, as the kernel would read it).
class c_finf_cname {
public:
    explicit c_finf_cname(const c_finf* n)
    {
        const std::string_view b = n->m_name_bytes();
        if (b.size() < sizeof short_) {
            std::memcpy(short_, b.data(), b.size());
            short_[b.size()] = '\0';
            p_ = short_;
        } else {
            long_.assign(b);
            p_ = long_.c_str();
        }
    }
    c_finf_cname(const c_finf_cname&) = delete;
    c_finf_cname& operator=(const c_finf_cname&) = delete;

    const char* c_str() const { return p_; }

private:
    char short_[256];
    std::string long_;
    const char* p_;
};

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
