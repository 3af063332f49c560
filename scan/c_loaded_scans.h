#pragma once
// The saved scans opened in the window: each a file-information tree read from
// its file (export/c_ncdu_reader.h), shown as a read-only drive under the
// computer, and the virtual shell's source for their folders
// (platform/c_loaded_source.h), so that what they list comes from the trees
// and never from the disk.
//
// They are kept apart from the scanned roots (c_finfmain_list owns this list
// beside them): a saved scan's `path` is the scanned machine's and may name a
// folder of this machine too, so a tree here is found only by its own parsing
// path (`loaded_root`, "::{...}/N/"), never by a local path. Scans stay open
// until the program ends; nothing reads, refreshes or watches them.
//
// Threads: main thread only.

#include "platform/c_loaded_source.h"

#include <QString>

#include <sys/types.h>

#include <memory>
#include <vector>

class c_finf;
class c_finf_main;

class c_loaded_scans final : public c_loaded_source {
public:
    // Installs itself as the virtual shell's source, and takes itself out
    // again when it goes.
    c_loaded_scans();
    ~c_loaded_scans() override;
    c_loaded_scans(const c_loaded_scans&) = delete;
    c_loaded_scans& operator=(const c_loaded_scans&) = delete;

    // Takes a tree read from a saved scan (its `loaded_from` names the file)
    // and shows it: its id, the number in its parsing path. 0 for no tree.
    int m_add(std::unique_ptr<c_finf_main> tree);
    // The id of the scan opened from that file, also when it is named
    // another way (a link, another path to the same file); 0 when none is.
    int m_find_file(const QString& file) const;
    c_finf_main* m_tree(int id) const;
    // The tree that a parsing path of a saved scan lies on; null for any
    // other path.
    c_finf_main* m_tree_of(const QString& path) const;
    int m_count() const { return static_cast<int>(scans_.size()); }

    // c_loaded_source.
    std::vector<int> m_ids() const override;
    QString m_label(int id) const override;
    QString m_scanned_path(int id, const QByteArray& rel) const override;
    bool m_list(int id, const QByteArray& rel, std::vector<c_loaded_entry>& out) const override;
    bool m_stat(int id, const QByteArray& rel, c_pidl_stat& out) const override;

private:
    struct c_scan {
        int id = 0;
        std::unique_ptr<c_finf_main> tree;
        QString label;     // the file's name, numbered when another open file has the same
        QString canonical; // the file with links resolved; empty when it could not be told
        dev_t dev = 0;     // the file's identity when it was opened (0/0: unknown)
        ino_t ino = 0;
    };
    const c_scan* m_scan(int id) const;
    // The node at `rel` below scan `id`'s top; null when there is none.
    const c_finf* m_node(int id, const QByteArray& rel) const;

    std::vector<c_scan> scans_;
    int next_id_ = 1;
};
