#pragma once
// The namespace tree: the program's lazily built copy of the virtual shell's
// namespace, with the desktop as its single root. One per process, made by
// f_nmspmain_create and reached through f_nmspmain().
//
// Threads: main thread only.

#include "core/c_tree.h"
#include "platform/c_icon_registry.h"
#include "platform/c_shfolder.h"
#include "shell/c_nmsp.h"

#include <cstddef>
#include <memory>
#include <vector>

class c_nmsp_main : public c_tree_main<c_nmsp> {
public:
    c_nmsp_main() = default;
    ~c_nmsp_main() override = default;

    c_imagelist* imagelist_small = nullptr;
    c_imagelist* imagelist_large = nullptr;
    std::shared_ptr<c_shfolder> desktop_shf;

    bool m_init_image();
    bool m_desktop_create();
    // The start-up reading: the desktop, the computer and, with
    // CheckNetworkSharedFolder, the network and each of its hosts.
    void m_init_readsub();
    // The first node in pre-order whose m_path is the path exactly.
    c_nmsp* m_find_nmsp(const QString& path) const;
    // The first node of depth 1 to 3 with that special kind.
    c_nmsp* m_find_special(int special) const;
    // The host node of a //host/share/... path, found or added; null when the
    // host cannot be reached (message 11057).
    c_nmsp* m_add_nethost(const QString& unc);
    c_imagelist* m_imagelist(bool small) const { return small ? imagelist_small : imagelist_large; }

    // Links as the container does, and gives the parent a new stamp
    // (c_nmsp::m_touch): every child is linked here.
    c_nmsp* m_link(c_nmsp* node, c_nmsp* ref, int position);

    // Sibling order: negative when a comes first.
    static int m_compare_name(c_nmsp* a, c_nmsp* b);
    // Honours the Sort setting inside scan roots.
    static int m_compare(c_nmsp* a, c_nmsp* b);
    // The positions of the nodes in the order a stable sort by m_compare puts
    // them in, ties keeping their order. Siblings (the usual case: the children
    // of one node) are sorted on a key taken once per node, since comparing a
    // folder of 100,000 entries pairwise would upper-case two names some 1.7
    // million times; the Sort setting, and whether the parent is finished, are
    // read once at the start. Other mixes are sorted with m_compare itself.
    static std::vector<std::size_t> m_sorted_order(const std::vector<c_nmsp*>& nodes);

    // The children of a node in the order they are linked, and in the order
    // m_sorted_order gives that list. Both are remembered for the last few
    // nodes asked and hold while the node's stamp (c_nmsp::m_stamp) is the
    // one they were made with: showing a folder of a million entries again,
    // or refreshing it, then neither walks its children nor sorts them. An
    // order that the figures of the scan decide (the Sort setting's size
    // rule once the folder is finished) is made again at every ask; so is
    // either after the Sort setting changed. A reference stays valid until
    // the next call of any of the three.
    static const std::vector<c_nmsp*>& m_children(c_nmsp* parent);
    static const std::vector<c_nmsp*>& m_children_sorted(c_nmsp* parent);
    // Remembers the node's children as they now are, in the order they are
    // linked, for one who just linked them all: a folder of a million entries
    // is then not walked again when it is first shown. Folders of a few
    // thousand entries or fewer are not remembered this way.
    static void m_remember_children(c_nmsp* parent, std::vector<c_nmsp*>&& listed);
    // The remembered namespace order of the node's children when it still
    // holds, without making it; null otherwise.
    static const std::vector<c_nmsp*>* m_children_sorted_known(c_nmsp* parent);
};

// The program's tree, or null.
c_nmsp_main* f_nmspmain();
void f_nmspmain_create();
// Forgets what was listed at and below a folder, by every route that reaches
// it (m_clear_entries of each node whose real folder is the path or lies below
// it on the same tree); an empty path empties everything below the desktop.
// The nodes stay and are enumerated again when next needed; every tree view
// item and grid row that pointed below them must be re-synchronised.
void f_nmspmain_free(const QString& path);
void f_nmspmain_close();
