#pragma once
// One node of the namespace tree: an item of the virtual shell (c_shfolder) as
// the user browses it, with what the shell says about it (names, parsing path,
// attributes, find data, type text, icons, network data, special kind) and the
// bridge to the scanned sizes.
//
// One folder, one set of figures. A folder may be reached by several routes
// (the home item, the desktop, the trash, a drive under the computer, a mount
// point seen from its parent drive). Whatever the route, a node whose item is
// a real folder finds that folder through m_folder_path in the tree of the
// drive it lies on (m_tree, m_folder_finf): its figures, background read and
// refresh are the same as the folder's reached through the computer. Its row
// in its parent's grid (m_finf, m_size, ...) shows the entry as its parent
// folder lists it, so a mount point keeps the junction's 0 there while the
// drive mounted on it shows when it is opened.
//
// The file-information nodes found are cached, and every cache remembers the
// trees' generation (c_finf_main::f_generation): once any node of any tree may
// have been freed, each cache is looked up again on its next use, so nothing
// here reads a freed record.
//
// Children are enumerated once, when first needed (m_readsub_once), in the
// shell's order; display order is the comparators' business. A folder that
// the scan has already listed gives its children from its file information
// (the same items the listing would give), so showing a folder of 100,000
// files does not list and stat it a second time.
//
// Threads: main thread only. The file-information trees read here may grow on
// the scan thread meanwhile (c_finf's rules).

#include "core/c_tree.h"
#include "platform/c_shfolder.h"
#include "platform/f_pidl.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class c_nmsp_main;
class c_finf;
class c_finf_main;
class c_dinf;

enum : std::uint32_t {
    FILE_ATTRIBUTE_READONLY = 0x1,
    FILE_ATTRIBUTE_HIDDEN = 0x2,
    FILE_ATTRIBUTE_SYSTEM = 0x4,
    FILE_ATTRIBUTE_DIRECTORY = 0x10,
    FILE_ATTRIBUTE_ARCHIVE = 0x20,
    FILE_ATTRIBUTE_COMPRESSED = 0x800,
};

class c_nmsp : public c_tree<c_nmsp> {
public:
    // special: the kind of special folder.
    enum : int { special_none = 0, special_desktop = 1, special_computer = 2, special_network = 3, special_trash = 5 };
    // kind: what the node is to the scan.
    enum : int { kind_other = 0, kind_scanroot = 1, kind_host = 2, kind_special = 3 };
    // m_count's question; m_percent's reference.
    enum class c_count { folders, files };
    enum class c_ref { drive, parent };

    explicit c_nmsp(c_nmsp_main* owner);
    ~c_nmsp();

    // First the fields that showing and sorting a folder read of every child
    // (the order, the folder test, the row's file information): they share
    // the node's first two cache lines, so a pass over a million children
    // reads two lines of each rather than six.
    std::uint32_t attrs = 0;
    int kind = kind_other;
    std::uint32_t file_attr = 0;
    bool has_finddata = false;
    bool readsub_done = false;
    int special = special_none;
    c_nmsp_main* const owner;
    c_finf* finf = nullptr; // cache of m_finf, not owned (see finf_gen_)

private:
    std::uint64_t finf_gen_ = 0; // the trees' generation the caches belong to

public:
    double time_write = 0;
    QString nmspname;
    QString nmspname_parsing;

    int icon_small = 0;
    int icon_small_open = 0;
    int icon_large = 0;
    int icon_large_open = 0;
    QString find_name;
    QString path; // cache of m_path
    QString type_name;
    qint64 size_real = -1;
    qint64 size_cluster = -1;
    std::uint32_t net_type = 0;
    std::uint32_t net_display_type = 0;
    QString net_remote;
    QString net_comment;
    double time_create = 0;
    double time_access = 0;
    std::shared_ptr<c_shfolder> shf;
    c_pidl* pidl_rel = nullptr; // the item below the parent (a one-item list)
    c_finf_main* finf_main = nullptr; // kind 1 only; owned by the scan-root list

    c_nmsp_main* m_owner() const { return owner; }

    // Asks for the first two cache lines of a node (the fields a pass over a
    // folder's children reads) some nodes ahead of the one being read: a
    // million children then cost a stream of reads, not a million waits.
    // Any address will do (a guess included): an ask never faults.
    static void f_prefetch(const void* n)
    {
        const auto at = reinterpret_cast<std::uintptr_t>(n);
        __builtin_prefetch(reinterpret_cast<const void*>(at));
        __builtin_prefetch(reinterpret_cast<const void*>(at + 64));
    }
    // The same for the text of the display name, once the node is at hand.
    static void f_prefetch_name(const c_nmsp* n) { __builtin_prefetch(n->nmspname.constData()); }

    // --- building --------------------------------------------------------------
    bool m_readsub();
    bool m_readsub_once();
    // Starts, on a thread, the listing that m_readsub would wait for, and
    // returns at once: the next m_readsub takes it while it is held. Null when
    // m_readsub has nothing to wait for (children read already, taken from
    // the file information, a virtual folder) or the drive does not answer.
    std::shared_ptr<c_enum_ahead> m_readsub_start();
    // A child for a one-item id list (not taken over): the existing child for the
    // same item, else a new last child initialised from it; null on failure.
    c_nmsp* m_addchild(const c_pidl* item);
    // Walks a list of any length down from this node; the last node or null.
    c_nmsp* m_addchildren(const c_pidl* list);
    // Takes a copy of the first item of the list as the node's own.
    bool m_init_pidl(const c_pidl* list);
    void m_read_info();
    bool m_read_names();
    void m_special_chk();
    void m_read_netres();

    bool m_set_shf();
    c_shfolder* m_parent_shf();

    // --- questions -------------------------------------------------------------
    bool m_folderchk() const;
    bool m_is_dir() const { return kind != kind_other || (file_attr & FILE_ATTRIBUTE_DIRECTORY); }
    bool m_is_link() const { return attrs & SFGAO_LINK; }
    const QString& m_path();
    QString m_path_disp();
    c_nmsp* m_root();
    int m_netkind() const;
    // The entry this node is in its parent folder's listing (a mount point:
    // the junction there), or for an item that is no entry of its parent (the
    // home item, a drive, the trash) its own folder's file information; null
    // while not read.
    c_finf* m_finf();
    // The drive information of m_tree(); null when there is no tree.
    c_dinf* m_dinf();

    // --- the folder behind the node ------------------------------------------
    // The real folder the node stands for (see c_shfolder::m_real_folder), as a
    // path of core/f_name.h; empty for virtual folders and for files.
    const QString& m_folder_path();
    // The file-information tree that holds m_folder_path (a file: its folder's
    // tree); made with its root when first needed; null when none does (a
    // virtual folder, a folder on a mount that is no drive).
    c_finf_main* m_tree();
    // The folder's own file information in m_tree() (a mount point: the root
    // of the drive mounted there); null while not read or for no folder.
    c_finf* m_folder_finf();
    // The folder's total size, when its figures are final; else -1.
    qint64 m_folder_size();
    qint64 m_folder_size_cluster();

    // Drops the children that stand for entries of the folder (the home item,
    // the computer, the network and the trash of the desktop stay), so that
    // the next need lists the folder again. The refresh's way of forgetting.
    void m_clear_entries();

    // A listed folder whose entries changed on disk, followed in place: it is
    // listed again, children still there are kept (their item data brought up
    // to date), new ones are appended, and the entries no longer there are
    // put in `gone`, still linked: whoever shows them lets go of them, then
    // m_drop_children destroys them. False when the folder could not be
    // listed (nothing changed) or was never listed.
    bool m_resync(std::vector<c_nmsp*>& gone);
    void m_drop_children(const std::vector<c_nmsp*>& gone);
    // The first child whose display name equals the name (exactly; a trailing
    // '/' ignored).
    c_nmsp* m_find_child(const QString& name) const;
    // The absolute id list (the parent's followed by pidl_rel), built on first
    // need and kept: a listing of 100,000 files never needs theirs.
    const c_pidl* m_pidl_abs();
    // The entry's name as the file system spells it (not always UTF-8).
    QByteArray m_raw_name() const;

    // --- values for the grid and the status bar (-1: not known yet) ------------
    qint64 m_size();
    qint64 m_size_cluster();
    int m_count(c_count what);
    double m_percent(c_ref ref);
    double m_percent_cluster(c_ref ref);
    QString m_attr_text() const;
    double m_time_create();
    double m_time_access();

    // --- tree container hooks ------------------------------------------------
    static void f_dispose(c_nmsp* n) { delete n; }
    void m_clear();
    // The container's own ways of dropping children, which say so (m_touch)
    // first; c_nmsp_main::m_link does the same for a child linked.
    template <class Pred>
    int m_clear_if(Pred drop)
    {
        m_touch();
        return c_tree::m_clear_if(drop);
    }
    void m_unlink_child(c_nmsp* prev, c_nmsp* child)
    {
        m_touch();
        c_tree::m_unlink_child(prev, child);
    }

    // --- what the children's order is made of --------------------------------
    // A value that changes whenever a child is linked or dropped, or a child
    // reads what it shows of itself again (names, attributes, times, type,
    // kind); no other node ever has had or will have it. Whoever keeps
    // something made of the children (their list, their order) keeps the
    // stamp with it, and it holds while the stamp is the same. The figures of
    // the scan are not covered: they change on the scan's side.
    std::uint64_t m_stamp() const { return stamp_; }
    // The children, or what one of them shows, changed: a new stamp. Every
    // member here that changes either calls it; code that writes a child's
    // fields itself calls it on the parent.
    void m_touch();

    // A child's identity within its parent: the item's kind and raw name, a
    // view into that child's own pidl_rel (which lives as long as the child).
    struct c_item_key {
        std::uint8_t kind = 0;
        std::string_view name;
        friend bool operator==(const c_item_key& a, const c_item_key& b)
        {
            return a.kind == b.kind && a.name == b.name;
        }
        friend size_t qHash(const c_item_key& k, size_t seed = 0)
        {
            return qHashMulti(seed, k.kind, QByteArrayView(k.name.data(), static_cast<qsizetype>(k.name.size())));
        }
    };

private:
    // m_readsub from the file-information tree: `unused` when the tree cannot
    // stand in for the listing (not listed yet, marked for reading again, a
    // virtual or saved-scan folder, a mount point the tree does not enter),
    // and the caller lists the folder.
    enum class c_tree_read { done, failed, unused };
    c_tree_read m_readsub_from_tree();
    // The file-information folder that stands in for the listing; null when
    // the tree cannot (the cases of `unused` above).
    c_finf* m_tree_listing();
    double m_percent_of(c_ref ref, bool cluster);
    void m_forget_children();
    // m_addchild taking the one-item list over (freed here on every path).
    c_nmsp* m_addchild_own(c_pidl* item);
    // The same without looking for an existing child of that item, for the
    // entries of a folder that has no children yet; the children index is
    // made by the next m_addchild_own.
    c_nmsp* m_append_own(c_pidl* item);
    // A new last child holding the item, not yet initialised.
    c_nmsp* m_link_last(c_pidl* item);
    // m_init_pidl once pidl_rel is set.
    bool m_init_rel();
    // Takes a newer item of the same entry (its stat as listed now) over.
    void m_refresh_item(c_pidl* item);

    // The file-information node of this node's child of that raw name, through
    // finf_index_; null when this folder's node is not listed or has no such child.
    c_finf* m_finf_child(std::string_view raw);
    // Drops the file-information caches when a tree changed since they were made.
    void m_sync_gen();
    // The node is an entry of its parent's folder (a file-system item).
    bool m_is_entry() const;

    // The parent, if any, is told that what this child shows changed.
    void m_touch_parent();

    std::uint64_t stamp_ = 0;    // see m_stamp
    c_pidl* pidl_abs_ = nullptr; // cache of m_pidl_abs
    QString folder_path_;        // cache of m_folder_path
    bool folder_path_known_ = false;
    // File-information caches of the trees' generation finf_gen_.
    c_finf_main* tree_ = nullptr;
    bool tree_known_ = false;
    c_finf* folder_finf_ = nullptr;
    // Enumeration helpers: the last child (O(1) appends) and the children by
    // item identity (O(1) duplicate checks), kept while children exist.
    c_nmsp* lastchild_ = nullptr;
    std::unique_ptr<QHash<c_item_key, c_nmsp*>> child_index_;
    // The children of this folder's file-information node by name, so that the
    // children of a folder of 100,000 entries find theirs in one pass rather
    // than one search each. Built on the first child's question once that node
    // is listed: from then on its children do not change until the folder is
    // read again, which changes the trees' generation and drops the index.
    // Main thread, like the rest of the node.
    struct c_finf_index;
    std::unique_ptr<c_finf_index> finf_index_;
};
