// Reading folders into a file-information tree: the folder reader (one folder's
// entries) and the walk below a folder that the scan thread runs.

#include "core/c_options.h"
#include "platform/c_dirlist.h"
#include "scan/c_finf.h"
#include "scan/c_finf_main.h"
#include "scan/c_flthread.h"
#include "scan/f_scan_path.h"

#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

void c_finf::m_fill(const c_dirent_info& e)
{
    t_create = e.t_create;
    t_access = e.t_access;
    t_write = e.t_write;
    size = e.size;
    attr = e.attr;
    // The allocated size comes with the listing; no second look at the file.
    if ((attr & attr_compressed) && opt::GetCompressedFileSize.load(std::memory_order_relaxed))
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
    int r = m_read_sublvl_at(th, fd, err);
    if (fd >= 0)
        ::close(fd);
    return r;
}

int c_finf::m_read_sublvl_at(c_flthread* th, int fd, int open_err)
{
    if (m_state() != st_unread) {
        th->m_interr(QStringLiteral("c_finf::m_read_sublvl"), 0, 0);
        return -1;
    }
    if (!m_dirchk()) {
        th->m_interr(QStringLiteral("c_finf::m_read_sublvl 2"), 0, 0);
        return -1;
    }
    m_clear();

    int err = open_err;
    if (fd >= 0) {
        c_finf_main* tree = m_owner();
        dev_t dev = f_dir_dev(fd, &err);
        if (err == 0) {
            c_dirlist list(fd, dev, th->m_scratch(), &c_stat_pool::f_get());
            c_dirent_info e;
            c_finf* last = nullptr;
            int r;
            while ((r = list.m_next(e)) > 0) {
                c_finf* n = tree->m_node_add(this, last, e);
                if (!n) {
                    err = ENOMEM;
                    break;
                }
                last = n;
                tree->m_pause();
            }
            if (r < 0)
                err = list.m_error();
        }
    }

    // An empty folder, one that vanished, one that is no folder any more and a
    // drive without medium all end listed; access denied fails silently.
    if (f_listing_ok(err)) {
        m_set_state(st_listed);
        return 0;
    }
    if (!f_listing_denied(err) && opt::ShowFileScanError.load(std::memory_order_relaxed))
        th->m_msg(11017, m_fullpath(), f_listing_code(err));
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

    // The frame's folder, opened relative to its parent's; -1 and *err.
    int m_fd(std::size_t i, int* err)
    {
        if (frames_[i].fd >= 0)
            return frames_[i].fd;
        std::size_t j = i;
        while (j > 0 && frames_[j - 1].fd < 0)
            --j;
        // frames_[j] is the first closed one on the way down from an open folder.
        for (std::size_t k = j; k <= i; ++k) {
            walk_frame& f = frames_[k];
            int fd = k == 0 ? f_dir_open(AT_FDCWD, f_scan_local_path(f.node->m_fullpath()).constData(), err)
                            : f_dir_open(frames_[k - 1].fd, f.node->m_name_cstr(), err);
            if (fd < 0)
                return -1;
            f.fd = fd;
            ++open_;
        }
        m_trim(i);
        return frames_[i].fd;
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

bool needs_reading(const c_finf* n)
{
    return n->m_dirchk() && !n->m_done(true);
}

// The items of the path read first. Split once: each folder on that path then
// names its item by index, and a path of a megabyte costs a megabyte, not a
// copy of its rest per level.
QStringList split_rel(const QString& rel)
{
    // The path is relative to the root, so its items are its names.
    return rel.split(u'/', Qt::SkipEmptyParts);
}

} // namespace

int c_finf::m_read_below_thread(c_flthread* th, const QString& relpath)
{
    c_walk walk;
    auto& frames = walk.frames_;
    const QStringList items = split_rel(relpath);
    frames.push_back({this, items.isEmpty() ? -1 : 0});
    frames.back().target = items.isEmpty();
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
            if (node->attr & attr_reparse) {
                node->m_set_state(st_complete);
                result = 0;
                ended = true;
                break;
            }
            if (node->m_state() == st_unread) {
                int err = 0;
                int fd = walk.m_fd(top, &err);
                int r = node->m_read_sublvl_at(th, fd, err);
                if (r != 0) {
                    result = r;
                    ended = true;
                    break;
                }
            }
            if (node->m_state() == st_failed) {
                result = -1;
                ended = true;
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
                const int next = f->rel + 1 < items.size() ? f->rel + 1 : -1;
                const bool target = next < 0;
                c_finf* child = node->m_find_child(items[f->rel]);
                if (!child) {
                    th->m_msg(11018, 0, 0);
                    result = -1;
                    ended = true;
                    break;
                }
                if (needs_reading(child)) {
                    frames.push_back({child, next});
                    frames.back().target = target;
                    continue;
                }
                if (target && th->m_stop_after_target() && child->m_done(true))
                    th->m_terminate();
            }
            [[fallthrough]];
        }
        case ph_after_rel:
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
                    frames.push_back({c, -1});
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
    return result;
}
