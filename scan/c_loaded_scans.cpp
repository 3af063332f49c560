/*
 * Keeps the opened trees in a list and answers the virtual shell's questions from them. A tree
 * enters through m_add, which gives it an id and a label of its own. Ids count up from 1, so 0 can
 * mean "none". Queries then go by id: m_scan finds the record, and m_node walks a byte path down
 * from the tree's top to the node that m_list and m_stat turn into attributes.
 */
#include "scan/c_loaded_scans.h"

#include "core/f_name.h"
#include "platform/c_dirlist.h"
#include "scan/c_finf.h"
#include "scan/c_finf_main.h"

#include <QFileInfo>

#include <sys/stat.h>

#include <string_view>

c_loaded_scans::c_loaded_scans() { f_loaded_source_set(this); }

c_loaded_scans::~c_loaded_scans()
{
    // A source installed later by someone else is left in place.
    if (f_loaded_source() == this)
        f_loaded_source_set(nullptr);
}

int c_loaded_scans::m_add(std::unique_ptr<c_finf_main> tree)
{
    if (!tree || !tree->m_top())
        return 0;
    c_scan s;
    s.id = next_id_++;
    const QString& file = tree->loaded_from;
    const QFileInfo info(file);
    s.canonical = info.canonicalFilePath();
    struct stat st;
    // This follows links, so the numbers are the target file's. On failure they stay 0/0, which
    // m_find_file does not compare.
    if (!file.isEmpty() && ::stat(f_name_encode(file).constData(), &st) == 0) {
        s.dev = st.st_dev;
        s.ino = st.st_ino;
    }
    // Two files of one name (two servers' "scan.json") are told apart by a
    // number, so that no two drives of the computer have the same name.
    const QString base = f_name_display(info.fileName().isEmpty() ? file : info.fileName());
    s.label = base;
    // With "scan.json" and "scan.json [2]" open, a third becomes "scan.json [3]". Each candidate
    // is checked against the whole list, so a file really named "scan.json [2]" is not doubled
    // either.
    for (int n = 2;; ++n) {
        bool taken = false;
        for (const c_scan& o : scans_)
            taken = taken || o.label == s.label;
        if (!taken)
            break;
        s.label = base + QStringLiteral(" [%1]").arg(n);
    }
    // Has to come before the move below, which leaves `tree` null.
    tree->loaded_root = f_loaded_root_path(s.id);
    s.tree = std::move(tree);
    scans_.push_back(std::move(s));
    return scans_.back().id;
}

int c_loaded_scans::m_find_file(const QString& file) const
{
    if (file.isEmpty())
        return 0;
    const QString canonical = QFileInfo(file).canonicalFilePath();
    struct stat st;
    const bool known = ::stat(f_name_encode(file).constData(), &st) == 0;
    for (const c_scan& s : scans_) {
        // Device and inode also match a hard link. The two tests below still find a file that was
        // replaced under the same path, and the last one a file that is gone.
        if (known && (s.dev || s.ino) && s.dev == st.st_dev && s.ino == st.st_ino)
            return s.id;
        if (!canonical.isEmpty() && s.canonical == canonical)
            return s.id;
        if (s.tree->loaded_from == file)
            return s.id;
    }
    return 0;
}

// The pointer goes into scans_, so it holds only until the next m_add, which may move the records.
// The trees themselves stay where they are.
const c_loaded_scans::c_scan* c_loaded_scans::m_scan(int id) const
{
    for (const c_scan& s : scans_)
        if (s.id == id)
            return &s;
    return nullptr;
}

c_finf_main* c_loaded_scans::m_tree(int id) const
{
    const c_scan* s = m_scan(id);
    return s ? s->tree.get() : nullptr;
}

c_finf_main* c_loaded_scans::m_tree_of(const QString& path) const
{
    int id = 0;
    return f_loaded_path_split(path, &id, nullptr, nullptr) ? m_tree(id) : nullptr;
}

std::vector<int> c_loaded_scans::m_ids() const
{
    std::vector<int> ids;
    ids.reserve(scans_.size());
    for (const c_scan& s : scans_)
        ids.push_back(s.id);
    return ids;
}

QString c_loaded_scans::m_label(int id) const
{
    const c_scan* s = m_scan(id);
    return s ? s->label : QString();
}

QString c_loaded_scans::m_scanned_path(int id, const QByteArray& rel) const
{
    const c_scan* s = m_scan(id);
    if (!s)
        return QString();
    // Joined with exactly one slash: "/" and "usr/lib" give "/usr/lib". With an empty `rel`,
    // "/data/" gives "/data", while "/" alone is kept.
    QString p = s->tree->path;
    if (!rel.isEmpty()) {
        if (!p.endsWith(u'/'))
            p += u'/';
        p += f_name_decode(rel);
    }
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p;
}

const c_finf* c_loaded_scans::m_node(int id, const QByteArray& rel) const
{
    const c_finf_main* t = m_tree(id);
    const c_finf* n = t ? t->m_top() : nullptr;
    std::string_view rest(rel.constData(), static_cast<std::size_t>(rel.size()));
    while (n && !rest.empty()) {
        const std::size_t cut = rest.find('/');
        // Without a further slash, `cut` is npos and the item is all that remains. Empty items are
        // skipped, so "a//b/" reaches the same node as "a/b", and an empty `rel` gives the top
        // itself.
        const std::string_view item = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        if (!item.empty())
            n = n->m_find_child_bytes(item);
    }
    return n;
}

namespace {

c_pidl_stat stat_of(const c_finf* n)
{
    c_pidl_stat st;
    st.attr = n->m_attr();
    // The top has no parent and counts as a folder whatever its stored attributes say.
    if (!n->m_parent())
        st.attr |= attr_directory;
    const bool dir = (st.attr & attr_directory) != 0;
    st.size = n->size;
    st.allocated = dir ? 0 : n->m_size_cluster();
    st.t_write = n->m_t_write();
    st.t_access = n->m_t_access();
    st.t_create = n->m_t_create();
    // The tree knows whether a folder holds folders: the tree view need not
    // offer to open one that has none.
    st.no_subfolders = dir && n->m_state() == c_finf::st_complete && n->m_count_folders() == 0;
    return st;
}

} // namespace

bool c_loaded_scans::m_list(int id, const QByteArray& rel, std::vector<c_loaded_entry>& out) const
{
    out.clear();
    const c_finf* folder = m_node(id, rel);
    // False means there is no such folder; an empty folder gives true with an empty list.
    if (!folder || !folder->m_dirchk())
        return false;
    for (const c_finf* c = folder->m_child(); c; c = c->m_next()) {
        const std::string_view name = c->m_name_bytes();
        out.push_back({QByteArray(name.data(), static_cast<qsizetype>(name.size())), stat_of(c)});
    }
    return true;
}

bool c_loaded_scans::m_stat(int id, const QByteArray& rel, c_pidl_stat& out) const
{
    const c_finf* n = m_node(id, rel);
    // Here `out` keeps its old value on failure, whereas m_list clears its own first.
    if (!n)
        return false;
    out = stat_of(n);
    return true;
}
