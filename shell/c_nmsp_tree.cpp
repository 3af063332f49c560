// The children of a folder that the scan has already listed, taken from its
// file information instead of a second listing of the disk: the same items the
// listing gives (names as bytes, attributes, sizes, times, links), so the nodes
// made from them are the listing's. Main thread, like the rest of the node.

#include "shell/c_nmsp.h"

#include "core/f_name.h"
#include "platform/c_bounded_call.h"
#include "platform/c_dirlist.h"
#include "scan/c_finf.h"
#include "scan/c_finf_main.h"
#include "shell/c_nmsp_main.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// One entry of a listed folder as the tree holds it, and whether its item
// says the folder has no subfolder.
struct c_tree_entry {
    c_finf* node;
    bool no_subfolders = false;
    bool ask = false; // not known from the tree: its link count is asked
};

bool is_listed(const c_finf* f)
{
    const int s = f->m_state();
    return s == c_finf::st_listed || s == c_finf::st_complete;
}

// What the listing says of the folders that the tree cannot answer for: the
// folder's file system keeps link counts that count subfolders, and each
// asked folder's link count (0 when it could not be read).
struct c_link_answer {
    bool ok = false;
    bool counts_subdirs = false;
    std::vector<std::uint32_t> nlink;
};

} // namespace

c_finf* c_nmsp::m_tree_listing()
{
    // Only a file-system folder whose items are the listing's entries; the
    // desktop's, the trash's and a saved scan's folders have items of their own.
    if (!shf || shf->m_kind() != c_shfolder::c_kind::fs || shf->m_local().isEmpty())
        return nullptr;
    c_finf_main* t = m_tree();
    if (!t || t->loaded)
        return nullptr;
    c_finf* folder = m_folder_finf();
    // A mount point the tree does not enter (no drive of its own here) holds
    // another file system's entries that only the listing sees.
    if (!folder || (folder->m_parent() && (folder->m_attr() & c_finf::attr_reparse)) || !is_listed(folder))
        return nullptr;
    return folder;
}

c_nmsp::c_tree_read c_nmsp::m_readsub_from_tree()
{
    c_finf* folder = m_tree_listing();
    if (!folder)
        return c_tree_read::unused;

    // A folder's item says "no subfolder" when its link count is 2 on a file
    // system whose link counts count subfolders. A subfolder that the tree
    // has listed tells it by its own children; the others are asked.
    std::vector<c_tree_entry> entries;
    std::vector<std::string> ask_names;
    bool any_folder = false;
    for (c_finf* c = folder->m_child(); c; c = c->m_next()) {
        c_tree_entry e{c};
        const std::uint32_t a = c->m_attr();
        if ((a & c_finf::attr_dir) && !(a & c_finf::attr_reparse)) {
            any_folder = true;
            if (is_listed(c)) {
                e.no_subfolders = true;
                for (const c_finf* g = c->m_child(); g && e.no_subfolders; g = g->m_next())
                    e.no_subfolders = !(g->m_attr() & c_finf::attr_dir);
            } else {
                e.ask = true;
                ask_names.emplace_back(c->m_name_bytes());
            }
        }
        entries.push_back(e);
    }
    if (any_folder) {
        auto answer = std::make_shared<c_link_answer>();
        const QByteArray local = shf->m_local();
        const bool answered = f_bounded_call(f_bounded_key(f_name_decode(local)), [answer, local, ask_names] {
            int err = 0;
            const int fd = f_dir_open(AT_FDCWD, local.constData(), &err);
            if (fd < 0)
                return;
            answer->counts_subdirs = f_dir_links_count_subdirs(fd);
            if (answer->counts_subdirs) {
                answer->nlink.reserve(ask_names.size());
                for (const std::string& name : ask_names) {
                    struct stat st{};
                    const bool ok = ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
                    answer->nlink.push_back(ok ? static_cast<std::uint32_t>(st.st_nlink) : 0u);
                }
            }
            ::close(fd);
            answer->ok = true;
        });
        // A folder that cannot be opened now is the listing's to report.
        if (!answered || !answer->ok)
            return c_tree_read::unused;
        std::size_t asked = 0;
        for (c_tree_entry& e : entries) {
            if (!answer->counts_subdirs)
                e.no_subfolders = false;
            else if (e.ask)
                e.no_subfolders = answer->nlink[asked++] == 2;
        }
    }

    const std::uint64_t gen = c_finf_main::f_generation();
    // A folder's entries have distinct names: into a folder with no children
    // yet they go without the duplicate check (the index is made when a later
    // child is added).
    const bool fresh = !m_child();
    std::vector<c_nmsp*> made;
    if (fresh) {
        m_forget_children();
        made.reserve(entries.size());
    }
    for (const c_tree_entry& e : entries) {
        const c_finf* c = e.node;
        c_pidl_stat st;
        st.attr = c->m_attr();
        st.size = c->size;
        // The tree keeps the size that counts (the allocated one for a
        // compressed file when the settings ask for it), not both.
        st.allocated = st.size;
        st.t_write = c->m_t_write();
        st.t_access = c->m_t_access();
        st.t_create = c->m_t_create();
        st.no_subfolders = e.no_subfolders;
        const std::string_view name = c->m_name_bytes();
        c_pidl* item = f_pidl_item_make(pidl_kind_fs, name.data(), name.size(), &st);
        c_nmsp* child = fresh ? m_append_own(item) : m_addchild_own(item);
        if (!child)
            return c_tree_read::failed;
        // The entry is the one its row would find by name: kept for the
        // figures, under the trees' generation it was found in.
        child->m_sync_gen();
        if (child->finf_gen_ == gen)
            child->finf = e.node;
        if (fresh)
            made.push_back(child);
    }
    // A folder is listed to be shown: its children, just made, need not be
    // walked again for that.
    if (fresh)
        c_nmsp_main::m_remember_children(this, std::move(made));
    return c_tree_read::done;
}
