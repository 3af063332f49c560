// Re-reading only a folder that changed: it is listed again and its children
// are reconciled with what the tree holds, in place, while the window reads
// the tree. New entries are added, entries gone are taken out (not freed: a
// reader may stand on one; c_finf_main::m_bury frees them later on the main
// thread), changed sizes, times and attributes are written over (relaxed
// atomics), unchanged subfolders keep their subtrees and sums. A new subfolder
// is read whole at once. Then the folder and its complete ancestors are summed
// again, up to the root.
//
// Scan thread only (c_flthread runs it between the folders of its walk).

#include "core/c_options.h"
#include "core/f_name.h"
#include "platform/c_dirlist.h"
#include "scan/c_finf.h"
#include "scan/c_finf_main.h"
#include "scan/c_flthread.h"
#include "scan/f_scan_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// One entry of the new listing, its name kept (the listing's buffer is reused).
struct c_listed {
    std::string name;
    c_dirent_info e;
};

// The entry is the same kind of thing as the node: a folder stays a folder,
// a mount root stays one. Otherwise the node is replaced.
bool same_kind(const c_finf* n, const c_dirent_info& e)
{
    const std::uint32_t mask = c_finf::attr_dir | c_finf::attr_reparse;
    return (n->m_attr() & mask) == (e.attr & mask);
}

// The path below the root, as the mount junctions name folders.
std::string rel_bytes(const c_finf* folder)
{
    QByteArray rel = f_name_encode(folder->m_owner()->m_path_rel(folder->m_fullpath()));
    while (rel.endsWith('/'))
        rel.chop(1);
    return rel.toStdString();
}

} // namespace

int c_finf::m_relist(c_flthread* th)
{
    if (!m_dirchk() || m_state() == st_unread || (m_attr() & attr_reparse))
        return 0;
    c_finf_main* tree = m_owner();
    int err = 0;
    const int fd = f_dir_open(AT_FDCWD, f_scan_local_path(m_fullpath()).constData(), &err);
    if (fd < 0) {
        // Gone (its parent has a change of its own) or shut: what the tree
        // holds stays until the parent is listed again.
        return -1;
    }
    f_listing_counted();

    std::vector<c_listed> listed;
    {
        const std::vector<std::string>* mounts =
            th->m_junctions().m_empty() ? nullptr : th->m_junctions().m_names(rel_bytes(this));
        c_dirlist list(fd, th->m_scratch(), &c_stat_pool::f_get(), mounts);
        c_dirent_info e;
        int r;
        while ((r = list.m_next(e)) > 0) {
            listed.push_back({std::string(e.name, e.name_len), e});
            listed.back().e.name = nullptr;
        }
        if (r < 0)
            err = list.m_error();
    }
    ::close(fd);
    if (err && !f_listing_ok(err))
        return -1; // a listing cut short says nothing of what is gone

    // The children as they stand, by name.
    std::unordered_map<std::string_view, c_finf*> have;
    for (c_finf* c = m_child(); c; c = c->m_next())
        have.try_emplace(c->m_name_bytes(), c);

    // Entries kept are updated in place; the others are marked for going.
    std::unordered_map<c_finf*, bool> keep;
    std::vector<c_listed*> added;
    for (c_listed& l : listed) {
        auto it = have.find(l.name);
        if (it == have.end() || !same_kind(it->second, l.e)) {
            added.push_back(&l);
            continue;
        }
        c_finf* n = it->second;
        keep[n] = true;
        l.e.name = l.name.c_str();
        l.e.name_len = l.name.size();
        // A folder's own entry changes when its contents do; its figures are
        // its children's, which an event of its own brings.
        n->m_set_t_write(l.e.t_write);
        n->m_set_t_access(l.e.t_access);
        n->m_set_t_create(l.e.t_create);
        n->m_set_attr(l.e.attr);
        if (!n->m_dirchk())
            n->size = ((n->m_attr() & attr_compressed) && opt::GetCompressedFileSize.load(std::memory_order_relaxed))
                          ? l.e.allocated
                          : l.e.size;
    }

    // Out of the chain go the entries no longer listed (and those replaced).
    c_finf* prev = nullptr;
    for (c_finf* c = m_child(); c;) {
        c_finf* next = c->m_next();
        if (!keep.count(c)) {
            m_unlink_child(prev, c);
            tree->m_graveyard_add(c);
        } else {
            prev = c;
        }
        c = next;
    }

    // New entries at the end; a new folder is read whole before the sums.
    c_finf* last = prev;
    std::vector<c_finf*> new_dirs;
    for (c_listed* l : added) {
        l->e.name = l->name.c_str();
        l->e.name_len = l->name.size();
        c_finf* n = tree->m_node_add(this, last, l->e);
        if (!n)
            break;
        last = n;
        if (n->m_dirchk() && !n->m_done(true))
            new_dirs.push_back(n);
    }
    bool whole = true;
    for (c_finf* d : new_dirs) {
        if (d->m_attr() & attr_reparse) {
            d->m_set_state(st_complete);
            continue;
        }
        d->m_read_below_thread(th, QString());
        whole = whole && d->m_done(true);
    }

    if (m_state() == st_complete && whole) {
        m_sum();
    } else {
        // Something below is not read yet (the scan was told to stop, or the
        // folder was never complete): the walk finishes it and sums it.
        if (m_state() != st_listed)
            m_set_state(st_listed);
        for (c_finf* p = m_parent(); p; p = p->m_parent())
            if (p->m_state() == st_complete)
                p->m_set_state(st_listed);
        return 1;
    }
    // The ancestors' sums and counts follow, up to the root.
    for (c_finf* p = m_parent(); p; p = p->m_parent()) {
        if (p->m_state() != st_complete)
            break;
        p->m_sum();
    }
    return 0;
}
