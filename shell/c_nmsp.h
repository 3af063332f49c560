#pragma once
// One node of the namespace tree: an item of the virtual shell (c_shfolder) as
// the user browses it, with what the shell says about it (names, parsing path,
// attributes, find data, type text, icons, network data, special kind) and the
// bridge to the scanned sizes: a drive root or a file-system share is a scan
// root and points at its file-information tree; every node below finds its
// matching file-information node by name or path and caches it.
//
// Children are enumerated once, when first needed (m_readsub_once), in the
// shell's order; display order is the comparators' business.
//
// Threads: main thread only. The file-information trees read by m_finf,
// m_size and m_count may grow on the scan thread meanwhile (c_finf's rules).

#include "core/c_tree.h"
#include "platform/c_shfolder.h"
#include "platform/f_pidl.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <string_view>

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

    std::uint32_t attrs = 0;
    int icon_small = 0;
    int icon_small_open = 0;
    int icon_large = 0;
    int icon_large_open = 0;
    QString nmspname;
    QString nmspname_parsing;
    QString find_name;
    QString path; // cache of m_path
    QString type_name;
    bool readsub_done = false;
    qint64 size_real = -1;
    qint64 size_cluster = -1;
    std::uint32_t file_attr = 0;
    bool has_finddata = false;
    int special = special_none;
    std::uint32_t net_type = 0;
    std::uint32_t net_display_type = 0;
    QString net_remote;
    QString net_comment;
    int kind = kind_other;
    double time_create = 0;
    double time_access = 0;
    double time_write = 0;
    std::shared_ptr<c_shfolder> shf;
    c_pidl* pidl_rel = nullptr; // the item below the parent (a one-item list)
    c_finf_main* finf_main = nullptr; // kind 1 only; owned by the scan-root list
    c_finf* finf = nullptr;           // cache, not owned
    c_nmsp_main* const owner;

    c_nmsp_main* m_owner() const { return owner; }

    // --- building --------------------------------------------------------------
    bool m_readsub();
    bool m_readsub_once();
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
    c_finf* m_finf();
    c_dinf* m_dinf();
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
    double m_percent_of(c_ref ref, bool cluster);
    void m_forget_children();
    // m_addchild taking the one-item list over (freed here on every path).
    c_nmsp* m_addchild_own(c_pidl* item);
    // m_init_pidl once pidl_rel is set.
    bool m_init_rel();

    // The file-information node of this node's child of that raw name, through
    // finf_index_; null when this folder's node is not listed or has no such child.
    c_finf* m_finf_child(std::string_view raw);

    c_pidl* pidl_abs_ = nullptr; // cache of m_pidl_abs
    // Enumeration helpers: the last child (O(1) appends) and the children by
    // item identity (O(1) duplicate checks), kept while children exist.
    c_nmsp* lastchild_ = nullptr;
    std::unique_ptr<QHash<c_item_key, c_nmsp*>> child_index_;
    // The children of this folder's file-information node by name, so that the
    // children of a folder of 100,000 entries find theirs in one pass rather
    // than one search each. Built on the first child's question once that node
    // is listed: from then on its children do not change until the folder is
    // read again, and whoever has it read again empties this node first
    // (m_clear, the same rule that keeps the children's `finf` caches valid),
    // which drops the index. Main thread, like the rest of the node.
    struct c_finf_index;
    std::unique_ptr<c_finf_index> finf_index_;
};
