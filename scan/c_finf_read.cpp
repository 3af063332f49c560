// Reading folders into a file-information tree: the folder reader (one folder's
// entries) and the walk below a folder that the scan thread runs.

#include "core/c_options.h"
#include "core/f_name.h"
#include "platform/c_dirlist.h"
#include "scan/c_finf.h"
#include "scan/c_finf_main.h"
#include "scan/c_flthread.h"
#include "scan/c_prefetch.h"
#include "scan/f_scan_path.h"


#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

namespace {

std::atomic<long> listings{0};

} // namespace

long f_finf_listings() { return listings.load(std::memory_order_relaxed); }
void f_listing_counted() { listings.fetch_add(1, std::memory_order_relaxed); }

void c_finf::m_fill(const c_dirent_info& e)
{
    // A fresh node that no other thread can reach yet: the setters' far
    // times aside, the attribute word is written once.
    const std::uint32_t part = m_set_time_s(t_write_, 0, e.t_write);
    m_set_t_access(e.t_access);
    m_set_t_create(e.t_create);
    const std::uint32_t keep = word_.load(std::memory_order_relaxed) & ~(w_attr_mask | (w_ms_mask << w_ms_shift));
    word_.store(keep | f_attr_narrow(e.attr) | (part << w_ms_shift), std::memory_order_relaxed);
    size = e.size;
    // The allocated size comes with the listing; no second look at the file.
    if ((e.attr & attr_compressed) && opt::GetCompressedFileSize.load(std::memory_order_relaxed))
        size = e.allocated;
    if (!m_dirchk())
        m_set_state(st_complete);
}

int c_finf::m_read_sublvl(c_flthread* th)
{
    // Not reached through a walk: the folder is opened by its path.
    int err = 0;
    int fd = -1;
    if (m_state() == st_unread && m_dirchk())
        fd = f_dir_open(AT_FDCWD, f_scan_local_path(m_fullpath()).constData(), &err);
    const std::vector<std::string>* mounts = nullptr;
    if (!th->m_junctions().m_empty()) {
        QByteArray rel = f_name_encode(m_owner()->m_path_rel(m_fullpath()));
        while (rel.endsWith('/'))
            rel.chop(1);
        mounts = th->m_junctions().m_names(std::string_view(rel.constData(), static_cast<std::size_t>(rel.size())));
    }
    int r = m_read_sublvl_at(th, fd, err, mounts);
    if (fd >= 0)
        ::close(fd);
    return r;
}

namespace {

// The entries of a listing (c_dirlist, or one read ahead) as the folder's
// children, in listing order; 0 or the errno that ended the listing. The
// folders that a walk enters are collected in `subfolders` when asked.
template <class t_listing>
int add_children(c_finf* folder, t_listing& list, std::vector<c_finf*>* subfolders)
{
    c_finf_main* tree = folder->m_owner();
    c_dirent_info e;
    c_finf* last = nullptr;
    int r;
    while ((r = list.m_next(e)) > 0) {
        c_finf* n = tree->m_node_add(folder, last, e);
        if (!n)
            return ENOMEM;
        last = n;
        if (subfolders && (e.attr & (attr_directory | attr_reparse)) == attr_directory)
            subfolders->push_back(n);
        tree->m_pause();
    }
    return r < 0 ? list.m_error() : 0;
}

} // namespace

bool c_finf::m_sublvl_check(c_flthread* th)
{
    if (m_state() != st_unread) {
        th->m_interr(QStringLiteral("c_finf::m_read_sublvl"), 0, 0);
        return false;
    }
    if (!m_dirchk()) {
        th->m_interr(QStringLiteral("c_finf::m_read_sublvl 2"), 0, 0);
        return false;
    }
    m_clear();
    return true;
}

int c_finf::m_read_sublvl_at(c_flthread* th, int fd, int open_err, const std::vector<std::string>* mount_names)
{
    if (!m_sublvl_check(th))
        return -1;
    int err = open_err;
    if (fd >= 0) {
        f_listing_counted();
        c_dirlist list(fd, th->m_scratch(), &c_stat_pool::f_get(), mount_names);
        err = add_children(this, list, nullptr);
    }
    return m_sublvl_end(th, err);
}

int c_finf::m_read_sublvl_ahead(c_flthread* th, c_prefetch_reader& reader)
{
    if (!m_sublvl_check(th))
        return -1;
    int err = 0;
    if (reader.m_opened()) {
        f_listing_counted();
        std::vector<c_finf*> subfolders;
        err = add_children(this, reader, &subfolders);
        reader.m_done(subfolders);
    } else {
        err = reader.m_open_error();
        reader.m_done({});
    }
    return m_sublvl_end(th, err);
}

int c_finf::m_sublvl_end(c_flthread* th, int err)
{
    // An empty folder, one that vanished, one that is no folder any more and a
    // drive without medium all end listed; access denied fails silently.
    if (f_listing_ok(err)) {
        m_set_state(st_listed);
        return 0;
    }
    th->list_err = err;
    // The path is followed by the system's own words for the failure.
    if (!f_listing_denied(err) && opt::ShowFileScanError.load(std::memory_order_relaxed))
        th->m_msg(11017, m_fullpath() + QStringLiteral(" (") + f_errno_text(err) + u')', f_listing_code(err));
    m_set_state(st_failed);
    return -1;
}

namespace {

// One folder of the walk: what the recursive reading of a folder would keep on
// its stack frame. Kept in a vector so that a tree 10,000 folders deep costs
// memory, not stack.
struct walk_frame {
    c_finf* node;
    int rel = -1;             // index of the next item of the path read first, or -1
    c_finf* cursor = nullptr; // child being read or to look at next
    int phase = 0;
    int fd = -1;              // open folder, or -1
    bool target = false;      // the folder read first
    std::size_t path_len = 0; // length of this folder's path below the root in c_walk::rel_
    bool path_only = false;   // fd may be searched but not listed (x without r)
    bool through = false;     // failed, only passed through towards the target
};

enum : int { ph_enter, ph_after_rel, ph_children, ph_after_child };

// Open folders along the walk. Each frame may keep its folder open so its
// children are opened relative to it; past max_open the shallowest are closed
// and opened again from the nearest open ancestor when needed, so a deep tree
// never runs out of descriptors.
class c_walk {
public:
    c_walk() = default;
    ~c_walk()
    {
        for (walk_frame& f : frames_)
            m_close(f);
    }

    std::vector<walk_frame> frames_;
    // The path below the root of the frames on the stack, as bytes joined by
    // '/', kept only while the mount table names mount points below the root:
    // the walk then asks for the mount points inside each folder it lists.
    std::string rel_;
    bool track_ = false;

    // Pushes a frame for `child`, read from the frame on top.
    void m_push(c_finf* child, int rel_item, bool target)
    {
        std::size_t len = 0;
        if (track_) {
            rel_.resize(frames_.back().path_len);
            if (!rel_.empty())
                rel_ += '/';
            rel_.append(child->m_name_bytes());
            len = rel_.size();
        }
        frames_.push_back({child, rel_item});
        frames_.back().target = target;
        frames_.back().path_len = len;
    }

    // The mount points right inside the frame's folder, by the mount table.
    const std::vector<std::string>* m_mounts(std::size_t i, const c_mount_junctions& j)
    {
        if (!track_)
            return nullptr;
        rel_.resize(frames_[i].path_len);
        return j.m_names(rel_);
    }

    // The frame's folder, opened relative to its parent's; -1 and *err.
    int m_fd(std::size_t i, int* err)
    {
        if (frames_[i].fd >= 0)
            return frames_[i].path_only ? (*err = EACCES, -1) : frames_[i].fd;
        std::size_t j = i;
        while (j > 0 && frames_[j - 1].fd < 0)
            --j;
        // frames_[j] is the first closed one on the way down from an open folder.
        for (std::size_t k = j; k <= i; ++k) {
            walk_frame& f = frames_[k];
            const QByteArray root = k == 0 ? f_scan_local_path(f.node->m_fullpath()) : QByteArray();
            const int at = k == 0 ? AT_FDCWD : frames_[k - 1].fd;
            const c_finf_cname own(f.node);
            const char* name = k == 0 ? root.constData() : own.c_str();
            int fd = f_dir_open(at, name, err);
            if (fd < 0 && *err == EACCES) {
                // A folder that may be searched but not listed (x without r)
                // still leads to the folders below it, as du finds them.
                fd = ::openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC | (k == 0 ? 0 : O_NOFOLLOW));
                if (fd < 0) {
                    *err = EACCES;
                    return -1;
                }
                f.path_only = true;
            }
            if (fd < 0)
                return -1;
            f.fd = fd;
            ++open_;
            // A long way down (the read-ahead read the folders above, so
            // the walk holds none of them) opens no more than max_open.
            m_trim(k);
        }
        if (frames_[i].path_only) {
            *err = EACCES;
            return -1;
        }
        return frames_[i].fd;
    }

    // The folder `name` below frame i's folder, which could not be listed, as
    // a node of that folder: only a folder on the same file system is reached
    // this way. Null when there is none to reach.
    c_finf* m_reach(std::size_t i, const QByteArray& raw)
    {
        walk_frame& f = frames_[i];
        int err = 0;
        if (f.fd < 0 && m_fd(i, &err) < 0 && !f.path_only)
            return nullptr;
        if (f.fd < 0)
            return nullptr;
        struct stat parent, st;
        if (::fstat(f.fd, &parent) != 0 || ::fstatat(f.fd, raw.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISDIR(st.st_mode) || st.st_dev != parent.st_dev)
            return nullptr;
        c_dirent_info e;
        e.name = raw.constData();
        e.name_len = static_cast<std::size_t>(raw.size());
        e.attr = attr_directory | (raw.startsWith('.') ? std::uint32_t(attr_hidden) : 0u)
                 | ((st.st_mode & S_IWUSR) ? 0u : std::uint32_t(attr_readonly));
        e.size = st.st_size;
        e.allocated = static_cast<std::int64_t>(st.st_blocks) * 512;
        e.t_write = f_stamp_ms(st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec));
        e.t_access = f_stamp_ms(st.st_atim.tv_sec, static_cast<std::uint32_t>(st.st_atim.tv_nsec));
        c_finf* node = f.node;
        return node->m_owner()->m_node_add(node, node->m_lastchild(), e);
    }

    void m_close(walk_frame& f)
    {
        if (f.fd >= 0) {
            ::close(f.fd);
            f.fd = -1;
            --open_;
        }
    }

private:
    static constexpr int max_open = 128;

    void m_trim(std::size_t keep)
    {
        for (std::size_t k = 0; open_ > max_open && k < keep; ++k)
            m_close(frames_[k]);
    }

    int open_ = 0;
};

bool short_of_descriptors(int err)
{
    return err == EMFILE || err == ENFILE;
}

// The walk's own descriptor of a frame's folder. The folders the read-ahead
// holds open are let go when none is left, so that no folder comes out
// unreadable for the read-ahead's sake.
int walk_fd(c_flthread* th, c_walk& walk, std::size_t top, int* err)
{
    int fd = walk.m_fd(top, err);
    if (fd < 0 && short_of_descriptors(*err))
        if (c_prefetch* ahead = th->m_prefetch_if_any()) {
            ahead->m_let_go();
            fd = walk.m_fd(top, err);
        }
    return fd;
}

int read_here(c_flthread* th, c_walk& walk, std::size_t top)
{
    int err = 0;
    int fd = walk_fd(th, walk, top, &err);
    return walk.frames_[top].node->m_read_sublvl_at(th, fd, err, walk.m_mounts(top, th->m_junctions()));
}

// The frame's folder from the read-ahead: its record when the read-ahead
// guessed it, else a new sequence from it, opened here as the walk opens it.
int read_ahead(c_flthread* th, c_walk& walk, std::size_t top)
{
    c_finf* node = walk.frames_[top].node;
    c_prefetch& ahead = th->m_prefetch();
    c_prefetch::c_rec* rec = ahead.m_take(node);
    const std::vector<std::string>* mounts = walk.m_mounts(top, th->m_junctions());
    if (!rec) {
        int err = 0;
        const int fd = walk_fd(th, walk, top, &err);
        const int own = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
        if (own < 0) {
            ahead.m_clear();
            return node->m_read_sublvl_at(th, fd, err, mounts);
        }
        // m_mounts left the tracked path at this folder's.
        rec = ahead.m_seed(node, own, walk.track_ ? walk.rel_ : std::string());
    }
    c_prefetch_reader reader(ahead, rec, mounts);
    if (!reader.m_opened() && short_of_descriptors(reader.m_open_error())) {
        // The read-ahead took the last descriptors: the folder is read here,
        // as the walk opens it, not reported as one that cannot be.
        reader.m_done({});
        return read_here(th, walk, top);
    }
    return node->m_read_sublvl_ahead(th, reader);
}

bool needs_reading(const c_finf* n)
{
    return n->m_dirchk() && !n->m_done(true);
}

// The items of the path read first, as the bytes of each name. Split once:
// each folder on that path then names its item by index, and a path of a
// megabyte costs a megabyte, not a copy of its rest per level.
std::vector<QByteArray> split_rel(const QString& rel)
{
    // The path is relative to the root, so its items are its names.
    std::vector<QByteArray> items;
    for (QStringView item : QStringView(rel).tokenize(u'/', Qt::SkipEmptyParts))
        items.push_back(f_name_encode(item));
    return items;
}

} // namespace

int c_finf::m_read_below_thread(c_flthread* th, const QString& relpath)
{
    c_walk walk;
    auto& frames = walk.frames_;
    const std::vector<QByteArray> items = split_rel(relpath);
    const int item_count = static_cast<int>(items.size());
    frames.push_back({this, item_count == 0 ? -1 : 0});
    frames.back().target = item_count == 0;
    if (!th->m_junctions().m_empty()) {
        // This folder's own path below the root starts the tracked path.
        QByteArray own = f_name_encode(m_owner()->m_path_rel(m_fullpath()));
        while (own.endsWith('/'))
            own.chop(1);
        walk.track_ = true;
        walk.rel_ = own.toStdString();
        frames.back().path_len = walk.rel_.size();
    }
    int result = 0;

    // Each pass runs one frame until it pushes a child or ends; an ending frame
    // hands its result to the frame below it.
    while (!frames.empty()) {
        std::size_t top = frames.size() - 1;
        walk_frame* f = &frames[top];
        c_finf* node = f->node;
        bool ended = false;

        switch (f->phase) {
        case ph_enter: {
            th->curnode = node;
            if (node->m_state() == st_complete) {
                th->m_interr(QStringLiteral("c_finf::m_read_below_thread"), 0, 0);
                result = -1;
                ended = true;
                break;
            }
            if (node->m_attr() & attr_reparse) {
                node->m_set_state(st_complete);
                result = 0;
                ended = true;
                // The folder asked for lies beyond a mount point or a link that
                // the scan does not follow: said at once, not after the rest of
                // the drive.
                if (f->rel >= 0 || f->target) {
                    th->m_msg(11059,
                              th->m_target() + QStringLiteral(" (") + node->m_fullpath() + QStringLiteral(": ")
                                  + QString::fromUtf8((node->m_attr() & attr_dir) ? "別のファイルシステムのマウントポイントです"
                                                                               : "シンボリックリンクです")
                                  + u')',
                              0);
                    if (th->m_stop_after_target())
                        th->m_terminate();
                }
                break;
            }
            // Only a listing made here tells why this folder failed.
            th->list_err = 0;
            if (node->m_state() == st_unread) {
                // The way to the folder asked for is read as it goes; the
                // rest is read ahead.
                int r = f->rel < 0 && c_prefetch::f_enabled() ? read_ahead(th, walk, top)
                                                               : read_here(th, walk, top);
                if (r != 0 && node->m_state() != st_failed) {
                    result = r; // an internal error, recorded
                    ended = true;
                    break;
                }
            }
            if (node->m_state() == st_failed) {
                // On the way to the folder asked for, a folder that may only be
                // searched is passed through to the next one; the way ends at
                // one that cannot be reached, and at the folder asked for.
                c_finf* next = nullptr;
                if (f->rel >= 0 && !f->through && f_listing_denied(th->list_err)) {
                    const QByteArray& want = items[static_cast<std::size_t>(f->rel)];
                    next = node->m_find_child_bytes(std::string_view(want.constData(), static_cast<std::size_t>(want.size())));
                    if (!next)
                        next = walk.m_reach(top, want);
                }
                if (next && needs_reading(next)) {
                    f->through = true;
                    f->phase = ph_after_rel;
                    const int after = f->rel + 1 < item_count ? f->rel + 1 : -1;
                    walk.m_push(next, after, after < 0);
                    continue;
                }
                result = -1;
                ended = true;
                if (!f->through && (f->rel >= 0 || f->target)) {
                    // The reader says nothing of a folder it may not list;
                    // the folder asked for is another matter.
                    if (f_listing_denied(th->list_err) && opt::ShowFileScanError.load(std::memory_order_relaxed))
                        th->m_msg(11017, node->m_fullpath() + QStringLiteral(" (") + f_errno_text(th->list_err) + u')',
                                  f_listing_code(th->list_err));
                    if (th->m_stop_after_target())
                        th->m_terminate();
                }
                break;
            }
            if (th->m_terminated()) {
                result = 1;
                ended = true;
                break;
            }
            th->m_step();
            f->phase = ph_after_rel;
            if (f->rel >= 0) {
                const int next = f->rel + 1 < item_count ? f->rel + 1 : -1;
                const bool target = next < 0;
                const QByteArray& want = items[static_cast<std::size_t>(f->rel)];
                c_finf* child = node->m_find_child_bytes(
                    std::string_view(want.constData(), static_cast<std::size_t>(want.size())));
                if (!child) {
                    th->m_msg(11018, 0, 0);
                    if (th->m_stop_after_target())
                        th->m_terminate();
                    result = -1;
                    ended = true;
                    break;
                }
                if (needs_reading(child)) {
                    walk.m_push(child, next, target);
                    continue;
                }
                if (target && th->m_stop_after_target() && child->m_done(true))
                    th->m_terminate();
            }
            [[fallthrough]];
        }
        case ph_after_rel:
            if (f->through) {
                // Passed through: what lies beside the way is not known.
                result = -1;
                ended = true;
                break;
            }
            if (th->m_terminated()) {
                result = 1;
                ended = true;
                break;
            }
            f->cursor = node->m_child();
            f->phase = ph_children;
            [[fallthrough]];
        case ph_children:
        case ph_after_child:
            while (f->cursor) {
                c_finf* c = f->cursor;
                if (f->phase == ph_children && needs_reading(c)) {
                    f->phase = ph_after_child;
                    walk.m_push(c, -1, false);
                    break;
                }
                f->phase = ph_children;
                if (th->m_terminated()) {
                    result = 1;
                    ended = true;
                    break;
                }
                if (needs_reading(c))
                    th->m_interr(QStringLiteral("c_finf::m_read_below_thread 2"), 0, 0);
                f->cursor = c->m_next();
            }
            if (ended || frames.size() - 1 != top)
                break;
            node->m_sum();
            node->m_set_state(st_complete);
            result = 0;
            ended = true;
            break;
        }

        if (!ended)
            continue;
        // A scan that stops after its target stops too when the target, or a
        // folder on the way to it, cannot be read: nothing else was asked for.
        if (th->m_stop_after_target() && (f->target ? result != 1 : f->rel >= 0 && result == -1))
            th->m_terminate();
        walk.m_close(*f);
        frames.pop_back();
        // The frame below goes on; a child's own result is not its parent's.
    }
    // Nothing more of this walk is read ahead.
    if (c_prefetch* ahead = th->m_prefetch_if_any())
        ahead->m_clear();
    return result;
}
