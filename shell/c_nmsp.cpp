#include "shell/c_nmsp.h"

#include "core/c_options.h"
#include "core/f_msg.h"
#include "core/f_name.h"
#include "core/f_path.h"
#include "core/f_text.h"
#include "scan/c_dinf.h"
#include "scan/c_finf.h"
#include "scan/c_finf_main.h"
#include "scan/c_finfmain_list.h"
#include "scan/f_scan_path.h"
#include "shell/c_nmsp_main.h"
#include "shell/f_shell.h"
#include "platform/c_loaded_source.h"
#include "platform/f_shfileinfo.h"

#include <time.h>

#include <unordered_map>
#include <unordered_set>

namespace {

double local_time(std::int64_t ms)
{
    if (ms == time_none)
        return 0;
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ms / 1000);
    ts.tv_nsec = static_cast<long>((ms % 1000) * 1000000);
    if (ts.tv_nsec < 0) {
        ts.tv_sec -= 1;
        ts.tv_nsec += 1000000000;
    }
    return f_filetime_local(ts);
}

} // namespace

struct c_nmsp::c_finf_index {
    // The node the index was built from and its first child then: a folder
    // seen with another first child has been read again since.
    const c_finf* folder = nullptr;
    const c_finf* first = nullptr;
    // Views into the names stored in the nodes, which live as long as the nodes.
    std::unordered_map<std::string_view, c_finf*> by_name;
};

namespace {

// The last stamp given (main thread only, like the nodes).
std::uint64_t last_stamp = 0;

} // namespace

c_nmsp::c_nmsp(c_nmsp_main* o) : owner(o), stamp_(++last_stamp) {}

void c_nmsp::m_touch() { stamp_ = ++last_stamp; }

void c_nmsp::m_touch_parent()
{
    if (c_nmsp* p = m_parent())
        p->m_touch();
}

c_nmsp::~c_nmsp()
{
    shf.reset();
    f_pidl_free(pidl_rel);
    f_pidl_free(pidl_abs_);
}

void c_nmsp::m_forget_children()
{
    m_touch();
    lastchild_ = nullptr;
    child_index_.reset();
    finf_index_.reset();
}

void c_nmsp::m_clear()
{
    c_tree::m_clear();
    m_forget_children();
    readsub_done = false;
}

bool c_nmsp::m_is_entry() const
{
    return pidl_rel && f_pidl_item_kind(pidl_rel) == pidl_kind_fs;
}

void c_nmsp::m_clear_entries()
{
    m_clear_if([](c_nmsp* c) { return c->m_is_entry(); });
    m_forget_children();
    readsub_done = false;
}

// --- building --------------------------------------------------------------------

bool c_nmsp::m_readsub_once()
{
    if (readsub_done)
        return true;
    return m_readsub();
}

std::shared_ptr<c_enum_ahead> c_nmsp::m_readsub_start()
{
    if (readsub_done)
        return nullptr;
    // A drive's item reads its drive first (m_readsub): that one waits.
    if (kind == kind_scanroot)
        if (c_dinf* d = m_dinf(); d && !d->valid)
            return nullptr;
    if (!m_set_shf() || m_tree_listing())
        return nullptr;
    return shf->m_enum_start(SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN);
}

bool c_nmsp::m_readsub()
{
    if (kind == kind_scanroot) {
        c_dinf* d = m_dinf();
        if (d && !d->valid) {
            d->m_read(false);
            if (!d->valid)
                return false; // no medium, or gone: quietly, the next need tries again
        }
    }
    if (!m_set_shf())
        return false;
    switch (m_readsub_from_tree()) {
    case c_tree_read::done: readsub_done = true; return true;
    case c_tree_read::failed: return false;
    case c_tree_read::unused: break;
    }
    c_waitcursor wait;
    std::unique_ptr<c_shenum> en;
    int r = shf->m_enum(SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, en);
    if (r != vs_ok || !en) {
        if (!f_vs_result_is_win32(r))
            f_msg(11021, r);
        return false;
    }
    for (;;) {
        c_pidl* item = nullptr;
        r = en->m_next(&item);
        if (r == vs_ok) {
            c_nmsp* child = m_addchild_own(item);
            if (!child)
                return false;
            continue;
        }
        if (r == vs_false || r == vs_no_more_items) {
            readsub_done = true;
            return true;
        }
        // A folder that went away or shut its door while being listed fails
        // quietly like one that could not be opened; anything else is shown.
        if (!f_vs_result_is_win32(r))
            f_msg(11022, r);
        return false;
    }
}

void c_nmsp::m_refresh_item(c_pidl* item)
{
    f_pidl_free(pidl_rel);
    pidl_rel = item;
    f_pidl_free(pidl_abs_);
    pidl_abs_ = nullptr;
    m_read_info();
    m_read_names();
}

bool c_nmsp::m_resync(std::vector<c_nmsp*>& gone)
{
    gone.clear();
    if (!readsub_done || !m_set_shf())
        return false;
    std::unique_ptr<c_shenum> en;
    if (shf->m_enum(SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, en) != vs_ok || !en)
        return false;
    // Every child by its item's identity; the keys view the children's own
    // items, so a child whose item is replaced is taken out and put back.
    QHash<c_item_key, c_nmsp*> by_key;
    for (c_nmsp* c = m_child(); c; c = c->m_next())
        if (c->pidl_rel)
            by_key.insert({f_pidl_item_kind(c->pidl_rel), f_pidl_item_name_view(c->pidl_rel)}, c);
    std::unordered_set<c_nmsp*> seen;
    std::vector<c_pidl*> added;
    for (;;) {
        c_pidl* item = nullptr;
        const int r = en->m_next(&item);
        if (r == vs_ok) {
            const c_item_key key{f_pidl_item_kind(item), f_pidl_item_name_view(item)};
            auto it = by_key.find(key);
            if (it == by_key.end()) {
                added.push_back(item);
                continue;
            }
            c_nmsp* c = *it;
            by_key.erase(it);
            c->m_refresh_item(item);
            seen.insert(c);
            continue;
        }
        if (r == vs_false || r == vs_no_more_items)
            break;
        // The listing broke off: what it did not reach says nothing.
        for (c_pidl* p : added)
            f_pidl_free(p);
        return false;
    }
    // The indexes of the children view their items; built again when needed.
    m_forget_children();
    for (c_nmsp* c = m_child(); c; c = c->m_next())
        if (!seen.count(c) && c->m_is_entry())
            gone.push_back(c);
    for (c_pidl* item : added)
        m_addchild_own(item);
    return true;
}

void c_nmsp::m_drop_children(const std::vector<c_nmsp*>& gone)
{
    if (gone.empty())
        return;
    const std::unordered_set<c_nmsp*> set(gone.begin(), gone.end());
    m_clear_if([&set](c_nmsp* c) { return set.count(c) != 0; });
    m_forget_children();
}

c_nmsp* c_nmsp::m_addchild(const c_pidl* item)
{
    return item ? m_addchild_own(f_pidl_first(item)) : nullptr;
}

c_nmsp* c_nmsp::m_addchild_own(c_pidl* item)
{
    if (!item || !owner) {
        f_pidl_free(item);
        return nullptr;
    }
    // Existing children are matched by the item's identity (kind and raw name),
    // which is the display name for every valid name and also tells apart two
    // names that only differ in bytes that are not UTF-8.
    const c_item_key key{f_pidl_item_kind(item), f_pidl_item_name_view(item)};
    if (m_child()) {
        if (!child_index_) {
            child_index_ = std::make_unique<QHash<c_item_key, c_nmsp*>>();
            for (c_nmsp* c = m_child(); c; c = c->m_next()) {
                if (c->pidl_rel)
                    child_index_->insert({f_pidl_item_kind(c->pidl_rel), f_pidl_item_name_view(c->pidl_rel)}, c);
                lastchild_ = c;
            }
        }
        auto it = child_index_->constFind(key);
        if (it != child_index_->constEnd()) {
            f_pidl_free(item);
            return *it;
        }
    }
    if (!child_index_)
        child_index_ = std::make_unique<QHash<c_item_key, c_nmsp*>>();
    c_nmsp* n = m_link_last(item);
    child_index_->insert(key, n); // the key's bytes now belong to the child
    return n->m_init_rel() ? n : nullptr;
}

c_nmsp* c_nmsp::m_link_last(c_pidl* item)
{
    c_nmsp* n = new c_nmsp(owner);
    if (lastchild_)
        owner->m_link(n, lastchild_, c_tree::link_after);
    else
        owner->m_link(n, this, c_tree::link_last_child);
    lastchild_ = n;
    n->pidl_rel = item;
    return n;
}

c_nmsp* c_nmsp::m_append_own(c_pidl* item)
{
    if (!item || !owner) {
        f_pidl_free(item);
        return nullptr;
    }
    c_nmsp* n = m_link_last(item);
    return n->m_init_rel() ? n : nullptr;
}

c_nmsp* c_nmsp::m_addchildren(const c_pidl* list)
{
    c_nmsp* cur = this;
    const c_pidl* p = list;
    for (int i = 0, n = f_pidl_count(list); i < n; ++i, p = f_pidl_next(p)) {
        c_pidl* one = f_pidl_first(p);
        cur = one ? cur->m_addchild(one) : nullptr;
        f_pidl_free(one);
        if (!cur)
            return nullptr;
    }
    return cur;
}

bool c_nmsp::m_init_pidl(const c_pidl* list)
{
    f_pidl_free(pidl_rel);
    pidl_rel = f_pidl_first(list);
    return m_init_rel();
}

bool c_nmsp::m_init_rel()
{
    if (!pidl_rel)
        return false;
    m_read_info();
    if (!m_read_names())
        return false;
    m_special_chk();
    if (!m_folderchk())
        readsub_done = true;
    const QString& p = m_path();
    // Only a root ends with '/': the mount-table question is not asked for
    // every file of a listing. Only a path that starts with "//" may name a
    // share or a host: the entries of a listing skip both questions.
    // A saved scan opened as a drive is a scan root of its own.
    const bool unc = p.startsWith(QLatin1String("//"));
    if ((p.endsWith(u'/') && f_path_is_drive(p)) ||
        (unc && f_path_is_share(p) && !f_path_is_host(p) && (attrs & SFGAO_FILESYSTEM)) ||
        f_pidl_item_kind(pidl_rel) == pidl_kind_loaded)
        kind = kind_scanroot;
    else if (unc && f_path_is_host(p))
        kind = kind_host;
    else if (special != special_none)
        kind = kind_special;
    m_touch_parent();
    if (kind == kind_scanroot && finfmain_list)
        finf_main = finfmain_list->m_get(p, true, this);
    m_read_netres();
    return true;
}

void c_nmsp::m_read_info()
{
    m_touch_parent();
    // The registry's indices are the same in both image lists, and one question
    // gives the closed and the open icon and the type text. The item alone
    // decides them, so the relative list does: no absolute list is built.
    c_shfileinfo info;
    if (f_shgetfileinfo(pidl_rel, SHGFI_TYPENAME | SHGFI_SYSICONINDEX | SHGFI_PIDL, info)) {
        type_name = info.type_name;
        icon_small = icon_large = info.icon;
        icon_small_open = icon_large_open = info.icon_open;
    }
    c_shfolder* pshf = m_parent_shf();
    c_finddata fd;
    if (!pshf || !pshf->m_finddata(pidl_rel, fd)) {
        has_finddata = false;
        return;
    }
    has_finddata = true;
    // Most entries carry one time two or three times over: each is converted once.
    time_write = local_time(fd.t_write);
    time_create = fd.t_create == fd.t_write ? time_write : local_time(fd.t_create);
    time_access = fd.t_access == fd.t_write ? time_write : fd.t_access == fd.t_create ? time_create : local_time(fd.t_access);
    size_real = fd.size;
    file_attr = fd.attr;
    find_name = fd.name;
    if (opt::GetCompressedFileSize.load() && (file_attr & FILE_ATTRIBUTE_COMPRESSED))
        size_real = fd.allocated;
    // The folder the item is listed in gives the cluster: the node itself is
    // still being made, and a folder counts one cluster whatever it is.
    c_nmsp* parent = m_parent();
    c_dinf* d = parent ? parent->m_dinf() : nullptr;
    qint64 cluster = (d && d->valid) ? d->m_cluster_size() : opt::DefaultClusterSize.load();
    size_cluster = f_size_cluster(file_attr, cluster, size_real);
}

bool c_nmsp::m_read_names()
{
    m_touch_parent();
    c_shfolder* pshf = m_parent_shf();
    if (has_finddata && pshf && pshf->m_kind() == c_shfolder::c_kind::fs && f_pidl_item_kind(pidl_rel) == pidl_kind_fs) {
        // An entry of a file-system folder: the find data's name is the
        // entry's bytes as text, which both names are made of, so a folder of
        // 100,000 files decodes each name once rather than three times.
        nmspname = f_name_display(find_name);
        const QString& base = pshf->m_path();
        QString parsing;
        parsing.reserve(base.size() + 1 + find_name.size());
        parsing += base;
        if (!base.endsWith(u'/'))
            parsing += u'/';
        parsing += find_name;
        nmspname_parsing = std::move(parsing);
    } else {
        nmspname = f_shf_dispname(pshf, pidl_rel, SHGDN_NORMAL);
        nmspname_parsing = f_shf_dispname(pshf, pidl_rel, SHGDN_FORPARSING);
    }
    attrs = (has_finddata && !(file_attr & FILE_ATTRIBUTE_DIRECTORY)) ? 0x60010000u : 0xE0010000u;
    int r = pshf ? pshf->m_attrs(pidl_rel, attrs) : vs_e_fail;
    if (r != vs_ok) {
        f_msg(11023, r);
        return false;
    }
    return true;
}

void c_nmsp::m_special_chk()
{
    m_touch_parent();
    int level = m_level();
    if (level > 2 || m_path().isEmpty())
        return;
    const std::pair<int, int> specials[] = {{CSIDL_DESKTOP, special_desktop},
                                            {CSIDL_DRIVES, special_computer},
                                            {CSIDL_NETWORK, special_network},
                                            {CSIDL_BITBUCKET, special_trash}};
    for (auto [csidl, value] : specials) {
        // Only the root is the desktop: for a user without a desktop folder the
        // desktop's path is the home folder's, and the home folder is also one
        // of the desktop's children.
        if (csidl == CSIDL_DESKTOP && level != 1)
            continue;
        if (m_path() == f_special_path(csidl))
            special = value;
    }
}

void c_nmsp::m_read_netres()
{
    if (m_netkind() != 2)
        return;
    c_nmsp* root = m_root();
    if (root && root != this)
        return;
    c_shfolder* pshf = m_parent_shf();
    c_netres nr;
    if (!pshf || !pshf->m_netres(pidl_rel, nr))
        return;
    net_type = nr.type;
    net_display_type = nr.display_type;
    net_remote = nr.remote;
    net_comment = nr.comment;
}

bool c_nmsp::m_set_shf()
{
    if (!m_folderchk()) {
        f_interr(QStringLiteral("c_nmsp::m_set_shf"), 0, 0);
        return false;
    }
    if (!pidl_rel) {
        f_interr(QStringLiteral("c_nmsp::m_set_shf 2"), 0, 0);
        return false;
    }
    if (shf)
        return true;
    c_shfolder* pshf = m_parent_shf();
    if (!pshf)
        return false;
    int r = pshf->m_bind(pidl_rel, shf);
    if (r != vs_ok) {
        shf.reset();
        // A folder gone or closed since it was listed is passed over quietly.
        if (!f_vs_result_is_win32(r))
            f_msg(11020, r);
        return false;
    }
    return true;
}

c_shfolder* c_nmsp::m_parent_shf()
{
    c_nmsp* parent = m_parent();
    c_shfolder* out = nullptr;
    if (!parent)
        out = owner ? owner->desktop_shf.get() : nullptr;
    else if (parent->m_set_shf())
        out = parent->shf.get();
    if (!out)
        f_interr(QStringLiteral("c_nmsp::m_parent_shf"), 0, 0);
    return out;
}

// --- questions ---------------------------------------------------------------------

bool c_nmsp::m_folderchk() const
{
    if (!owner) {
        f_interr(QStringLiteral("c_nmsp::m_folderchk"), 0, 0);
        return false;
    }
    if (!m_parent())
        return true;
    if (!(attrs & SFGAO_FOLDER))
        return false;
    // During initialisation the path cache may not be filled yet.
    const QString& p = path.isEmpty() ? nmspname_parsing : path;
    if (f_path_is_share(p) && !f_path_is_host(p) && !(attrs & SFGAO_FILESYSTEM))
        return false;
    if (has_finddata && !(file_attr & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    return true;
}

const QString& c_nmsp::m_path()
{
    if (!path.isEmpty())
        return path;
    // The parent's folder gives every item its full parsing path, the same
    // text the desktop gives for the absolute list, without walking it.
    if (m_parent() && !nmspname_parsing.isEmpty()) {
        path = nmspname_parsing;
        return path;
    }
    std::shared_ptr<c_shfolder> desk = owner && owner->desktop_shf ? owner->desktop_shf : c_shfolder::f_desktop();
    path = f_shf_dispname(desk.get(), m_pidl_abs(), SHGDN_FORPARSING);
    if (path.isEmpty() && m_level() == 3 && m_netkind() == 2)
        path = u'/' + path;
    return path;
}

QString c_nmsp::m_path_disp()
{
    const QString& p = m_path();
    if (!p.startsWith(QLatin1String("::{")))
        return p;
    // A folder of a saved scan: its file and the scanned machine's path.
    const QString loaded = f_loaded_path_disp(p);
    return loaded.isEmpty() ? nmspname : loaded;
}

c_nmsp* c_nmsp::m_root()
{
    for (c_nmsp* n = this; n; n = n->m_parent())
        if (n->kind == kind_scanroot)
            return n;
    return nullptr;
}

int c_nmsp::m_netkind() const
{
    for (const c_nmsp* n = this; n; n = n->m_parent()) {
        if (n->special == special_computer)
            return 1;
        if (n->special == special_network)
            return 2;
    }
    return 3;
}

const c_pidl* c_nmsp::m_pidl_abs()
{
    if (!pidl_abs_ && pidl_rel) {
        c_nmsp* parent = m_parent();
        const c_pidl* above = parent ? parent->m_pidl_abs() : nullptr;
        pidl_abs_ = parent && !above ? nullptr : f_pidl_join(above, pidl_rel);
    }
    return pidl_abs_;
}

QByteArray c_nmsp::m_raw_name() const
{
    return f_pidl_item_name(pidl_rel);
}

void c_nmsp::m_sync_gen()
{
    const std::uint64_t g = c_finf_main::f_generation();
    if (g == finf_gen_)
        return;
    finf_gen_ = g;
    finf = nullptr;
    folder_finf_ = nullptr;
    tree_ = nullptr;
    tree_known_ = false;
    finf_index_.reset();
}

const QString& c_nmsp::m_folder_path()
{
    if (folder_path_known_)
        return folder_path_;
    folder_path_known_ = true;
    if (!m_folderchk())
        return folder_path_;
    if (!m_parent()) {
        if (owner && owner->desktop_shf)
            folder_path_ = owner->desktop_shf->m_real_folder(pidl_rel);
    } else if (c_shfolder* pshf = m_parent_shf()) {
        folder_path_ = pshf->m_real_folder(pidl_rel);
    }
    return folder_path_;
}

c_finf_main* c_nmsp::m_tree()
{
    m_sync_gen();
    if (tree_known_)
        return tree_;
    tree_known_ = true;
    tree_ = nullptr;
    if (!finfmain_list)
        return nullptr;
    const QString& fp = m_folder_path();
    if (fp.isEmpty()) {
        // A file lies in its folder's tree.
        c_nmsp* parent = m_parent();
        if (m_is_entry() && parent)
            tree_ = parent->m_tree();
        return tree_;
    }
    const QString root = f_scan_root_of(fp);
    if (root.isEmpty())
        return nullptr;
    tree_ = finfmain_list->m_get(root, true, kind == kind_scanroot ? this : nullptr);
    if (kind == kind_scanroot)
        finf_main = tree_;
    return tree_;
}

c_finf* c_nmsp::m_folder_finf()
{
    m_sync_gen();
    if (folder_finf_)
        return folder_finf_;
    c_finf_main* t = m_tree();
    const QString& fp = m_folder_path();
    if (!t || fp.isEmpty())
        return nullptr;
    c_nmsp* parent = m_parent();
    // An entry of a folder of the same tree is that folder's child there: the
    // parent's index finds it without walking the path.
    if (m_is_entry() && parent && parent->m_tree() == t && parent->m_folder_finf()) {
        const QByteArray raw = m_raw_name();
        folder_finf_ = parent->m_finf_child(std::string_view(raw.constData(), static_cast<std::size_t>(raw.size())));
        return folder_finf_;
    }
    folder_finf_ = f_path_equal(fp, t->path) ? t->m_top() : t->m_find_node(fp);
    return folder_finf_;
}

qint64 c_nmsp::m_folder_size()
{
    c_finf* f = m_folder_finf();
    return f && f->m_done(true) ? f->m_size_real() : -1;
}

qint64 c_nmsp::m_folder_size_cluster()
{
    c_finf* f = m_folder_finf();
    return f && f->m_done(true) ? f->m_size_cluster() : -1;
}

c_finf* c_nmsp::m_finf()
{
    m_sync_gen();
    if (finf)
        return finf;
    if (!m_is_entry()) {
        // The home item, a drive, the trash, the desktop: no entry of the
        // folder above them, so their own folder gives their figures.
        finf = m_folder_finf();
        return finf;
    }
    c_nmsp* parent = m_parent();
    if (parent && parent->m_folder_finf()) {
        const QByteArray raw = m_raw_name();
        finf = parent->m_finf_child(std::string_view(raw.constData(), static_cast<std::size_t>(raw.size())));
    }
    return finf;
}

c_finf* c_nmsp::m_finf_child(std::string_view raw)
{
    // The same answer as m_folder_finf()->m_find_child_bytes(raw): null until
    // the folder is listed (its children are being added until then), the
    // first child of that name, a trailing '/' ignored.
    c_finf* folder = m_folder_finf();
    if (!folder)
        return nullptr;
    const int state = folder->m_state();
    if (state != c_finf::st_listed && state != c_finf::st_complete) {
        finf_index_.reset();
        return nullptr;
    }
    c_finf* first = folder->m_child();
    if (!finf_index_ || finf_index_->folder != folder || finf_index_->first != first) {
        finf_index_ = std::make_unique<c_finf_index>();
        finf_index_->folder = folder;
        finf_index_->first = first;
        for (c_finf* c = first; c; c = c->m_next())
            finf_index_->by_name.try_emplace(c->m_name_bytes(), c);
    }
    while (raw.size() > 1 && raw.back() == '/')
        raw.remove_suffix(1);
    auto it = finf_index_->by_name.find(raw);
    return it == finf_index_->by_name.end() ? nullptr : it->second;
}

c_dinf* c_nmsp::m_dinf()
{
    c_finf_main* t = m_tree();
    return t ? t->m_dinf() : nullptr;
}

c_nmsp* c_nmsp::m_find_child(const QString& name) const
{
    for (c_nmsp* c = m_child(); c; c = c->m_next())
        if (f_path_equal(c->nmspname, name))
            return c;
    return nullptr;
}

// --- values --------------------------------------------------------------------------

qint64 c_nmsp::m_size()
{
    c_finf* f = m_finf();
    if (!m_is_dir())
        return f ? f->m_size_real() : size_real;
    return f && f->m_done(true) ? f->m_size_real() : -1;
}

qint64 c_nmsp::m_size_cluster()
{
    if (!m_is_dir())
        return size_cluster;
    c_finf* f = m_finf();
    return f && f->m_done(true) ? f->m_size_cluster() : -1;
}

int c_nmsp::m_count(c_count what)
{
    if (!m_is_dir())
        return -1;
    c_finf* f = m_finf();
    if (!f || !f->m_done(true))
        return -1;
    return what == c_count::folders ? f->m_count_folders() : f->m_count_files();
}

double c_nmsp::m_percent(c_ref ref) { return m_percent_of(ref, false); }
double c_nmsp::m_percent_cluster(c_ref ref) { return m_percent_of(ref, true); }

double c_nmsp::m_percent_of(c_ref ref, bool cluster)
{
    qint64 denom;
    if (ref == c_ref::drive) {
        // The drive the row's figure is counted on: the tree of its entry.
        c_finf* f = m_finf();
        c_finf_main* t = f ? f->m_owner() : m_tree();
        if (!t)
            return -1;
        c_dinf* d = t->m_dinf();
        const c_finf* top = t->m_top();
        if (opt::PercentInDrive.load() != 0 && d)
            denom = d->m_total_bytes();
        else if (top && top->m_done(true))
            denom = cluster ? top->m_size_cluster() : top->m_size_real();
        else
            denom = -1;
    } else {
        // A share of the folder it lies in: the desktop's home item and trash
        // are no part of the desktop folder, so they have none.
        c_nmsp* p = m_parent();
        if (!p || !m_is_entry())
            return -1;
        denom = cluster ? p->m_folder_size_cluster() : p->m_folder_size();
    }
    qint64 num = cluster ? m_size_cluster() : m_size();
    if (denom == -1 || num == -1)
        return -1;
    if (denom == 0)
        return 0;
    return static_cast<double>(num) * 100.0 / static_cast<double>(denom);
}

QString c_nmsp::m_attr_text() const
{
    QString t;
    if (file_attr & FILE_ATTRIBUTE_ARCHIVE)
        t += u'A';
    if (file_attr & FILE_ATTRIBUTE_HIDDEN)
        t += u'H';
    if (file_attr & FILE_ATTRIBUTE_READONLY)
        t += u'R';
    if (file_attr & FILE_ATTRIBUTE_SYSTEM)
        t += u'S';
    if (file_attr & FILE_ATTRIBUTE_COMPRESSED)
        t += u'C';
    return t;
}

double c_nmsp::m_time_create()
{
    if (time_create != 0)
        return time_create;
    c_finf* f = m_finf();
    return f ? f->m_time_create() : 0;
}

double c_nmsp::m_time_access()
{
    if (time_access != 0)
        return time_access;
    c_finf* f = m_finf();
    return f ? f->m_time_access() : 0;
}
