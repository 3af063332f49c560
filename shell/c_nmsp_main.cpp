#include "shell/c_nmsp_main.h"

#include "core/c_options.h"
#include "core/f_msg.h"
#include "core/f_path.h"
#include "platform/f_shfileinfo.h"
#include "scan/c_finf.h"
#include "scan/f_scan_path.h"
#include "shell/f_shell.h"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>

namespace {

c_nmsp_main* nmspmain = nullptr;

bool bad_list(const c_imagelist* l) { return l == nullptr; }

// Upper-cased code units, ascending.
int compare_upper(const QString& a, const QString& b)
{
    return QString::compare(a.toUpper(), b.toUpper(), Qt::CaseSensitive);
}

int sign(qint64 v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Which branch of m_compare the children of one parent take, decided once.
struct sibling_rule {
    int level = 0;
    bool by_setting = false; // inside a scan root: the Sort setting decides
    int sort = 0;
    bool sizes = false; // the size rule holds: the parent is finished
};

// The sort names of one parent's children, upper-cased, in one block: a
// folder of a million entries sorts without a million small strings, and a
// comparison reads its first four code units from the key itself.
struct name_block {
    QString text;

    // Appends the name (upper-cased unless `as_is`) and returns where it went.
    std::pair<std::uint32_t, std::uint32_t> m_add(const QString& name, bool as_is)
    {
        const auto at = static_cast<std::uint32_t>(text.size());
        bool ascii = true;
        for (QChar c : name)
            ascii = ascii && c.unicode() < 0x80;
        if (as_is) {
            text += name;
        } else if (ascii) {
            // ASCII upper-cases one unit at a time; other names take the full
            // mapping (one letter may become two).
            for (QChar c : name) {
                const char16_t u = c.unicode();
                text += QChar(u >= u'a' && u <= u'z' ? static_cast<char16_t>(u - 32) : u);
            }
        } else {
            text += name.toUpper();
        }
        return {at, static_cast<std::uint32_t>(text.size()) - at};
    }
    QStringView m_name(std::uint32_t at, std::uint32_t len) const { return QStringView(text).mid(at, len); }
};

// The first four code units, the first in the high bits: ordered as the names
// are ordered by their beginnings (a name that ends sooner pads with 0 and so
// comes first, as a prefix does).
std::uint64_t name_prefix(QStringView name)
{
    std::uint64_t p = 0;
    for (qsizetype i = 0; i < 4; ++i)
        p = p << 16 | (i < name.size() ? name[i].unicode() : 0u);
    return p;
}

// What m_compare looks at of one node under a sibling_rule, taken once.
struct sibling_key {
    std::uint64_t prefix = 0; // the name's first code units (name_prefix)
    std::uint32_t name_at = 0, name_len = 0; // the name in the parent's name_block
    const QString* type = nullptr;
    qint64 size = 0;
    double time = 0;
    std::uint32_t level3 = 0;
    int special = 0;
    bool folder = false;
    std::uint32_t at = 0; // the node's position in the list sorted
};

// Level 2 keeps the parsing name as it is; below, names are upper-cased.
sibling_key key_of(c_nmsp* n, const sibling_rule& r, name_block& names)
{
    sibling_key k;
    if (r.level == 2) {
        std::tie(k.name_at, k.name_len) = names.m_add(n->nmspname_parsing, true);
        k.special = n->special;
    } else {
        std::tie(k.name_at, k.name_len) =
            names.m_add(n->kind == c_nmsp::kind_scanroot ? n->nmspname_parsing : n->nmspname, false);
        k.level3 = n->attrs & 0x60000000u;
    }
    if (r.by_setting) {
        if (r.sort & opt::sort_folders_first)
            k.folder = n->m_folderchk();
        if (r.sizes)
            k.size = n->m_size();
        k.time = n->time_write;
        k.type = &n->type_name;
    }
    return k;
}

int compare_names(const sibling_key& a, const sibling_key& b, const name_block& names)
{
    if (a.prefix != b.prefix)
        return a.prefix < b.prefix ? -1 : 1;
    return QtPrivate::compareStrings(names.m_name(a.name_at, a.name_len), names.m_name(b.name_at, b.name_len),
                                     Qt::CaseSensitive);
}

// m_compare_name on keys.
int compare_name_keys(const sibling_key& a, const sibling_key& b, int level, const name_block& names)
{
    if (level == 2) {
        const bool sa = a.special != 0, sb = b.special != 0;
        if (sa != sb)
            return sa ? -1 : 1;
        if (sa && a.special != b.special)
            return a.special < b.special ? -1 : 1;
        return compare_names(a, b, names);
    }
    if (level == 3 && a.level3 != b.level3)
        return a.level3 > b.level3 ? -1 : 1;
    return compare_names(a, b, names);
}

// m_compare on keys.
int compare_keys(const sibling_key& a, const sibling_key& b, const sibling_rule& r, const name_block& names)
{
    if (!r.by_setting)
        return compare_name_keys(a, b, r.level, names);
    if ((r.sort & opt::sort_folders_first) && a.folder != b.folder)
        return a.folder ? -1 : 1;
    if (r.sort & opt::sort_name)
        return compare_name_keys(a, b, r.level, names);
    if (r.sort & opt::sort_size) {
        if (r.sizes && a.size != b.size)
            return a.size > b.size ? -1 : 1;
        return compare_name_keys(a, b, r.level, names);
    }
    if (r.sort & opt::sort_time) {
        if (a.time != b.time)
            return a.time > b.time ? -1 : 1;
        return compare_name_keys(a, b, r.level, names);
    }
    if (r.sort & opt::sort_type) {
        const int c = QString::compare(*a.type, *b.type, Qt::CaseSensitive);
        return c ? c : compare_name_keys(a, b, r.level, names);
    }
    return 0;
}

} // namespace

bool c_nmsp_main::m_init_image()
{
    c_shfileinfo info;
    // The system drive's root stands in for the Windows "A:\" then "C:\".
    imagelist_small = f_shgetfileinfo_path(QStringLiteral("/"), SHGFI_SYSICONINDEX | SHGFI_SMALLICON, info);
    imagelist_large = f_shgetfileinfo_path(QStringLiteral("/"), SHGFI_SYSICONINDEX, info);
    if (bad_list(imagelist_small)) {
        f_interr(QStringLiteral("c_nmsp_main::m_init_image"), 0, 0);
        return false;
    }
    return true;
}

bool c_nmsp_main::m_desktop_create()
{
    if (m_top()) {
        f_interr(QStringLiteral("c_nmsp_main::m_desktop_create"), 0, 0);
        return false;
    }
    c_nmsp* root = m_link(new c_nmsp(this), nullptr, 1);
    desktop_shf = c_shfolder::f_desktop();
    if (!desktop_shf) {
        f_msg(11019);
        return false;
    }
    root->shf = desktop_shf;
    c_pidl* empty = f_pidl_alloc(2);
    bool ok = empty && root->m_init_pidl(empty);
    f_pidl_free(empty);
    return ok;
}

void c_nmsp_main::m_init_readsub()
{
    c_nmsp* top = m_top();
    if (!top)
        return;
    top->m_readsub_once();
    if (c_nmsp* comp = m_find_special(c_nmsp::special_computer))
        comp->m_readsub_once();
    if (opt::CheckNetworkSharedFolder.load()) {
        if (c_nmsp* net = m_find_special(c_nmsp::special_network)) {
            net->m_readsub_once();
            for (c_nmsp* h = net->m_child(); h; h = h->m_next())
                h->m_readsub_once();
        }
    }
}

c_nmsp* c_nmsp_main::m_find_nmsp(const QString& path) const
{
    for (c_nmsp* n = m_top(); n; n = n->m_next_all())
        if (n->m_path() == path)
            return n;
    return nullptr;
}

c_nmsp* c_nmsp_main::m_find_special(int special) const
{
    c_nmsp* n = m_top();
    while (n) {
        int level = n->m_level();
        if (level <= 3 && n->special == special)
            return n;
        n = level >= 3 ? n->m_next_skip() : n->m_next_all();
    }
    return nullptr;
}

c_nmsp* c_nmsp_main::m_add_nethost(const QString& unc)
{
    QString host = f_path_host(unc);
    if (host.isEmpty())
        return nullptr;
    // Host nodes keep their path without the final separator.
    QString bare = host.endsWith(u'/') ? host.chopped(1) : host;
    if (c_nmsp* n = m_find_nmsp(bare))
        return n;
    if (c_nmsp* n = m_find_nmsp(host))
        return n;
    c_nmsp* net = m_find_special(c_nmsp::special_network);
    if (!net) {
        f_interr_str(QStringLiteral("m_add_nethost"), QStringLiteral("no network"), QString());
        return nullptr;
    }
    int result = 0;
    c_pidl* list = net->m_set_shf() ? f_pidl_parse(net->shf.get(), host, &result) : nullptr;
    if (!list) {
        // A host that cannot be reached is a failure of the file system,
        // quiet here like every such code: whoever asked for the path says
        // so once, in words (the path box's 11059).
        if (!f_vs_result_is_win32(result))
            f_msg(11057, result);
        return nullptr;
    }
    c_nmsp* node = net->m_addchildren(list);
    if (!node)
        f_interr_str(QStringLiteral("m_add_nethost"), QStringLiteral("m_addchildren"), QString());
    f_pidl_free(list);
    return node;
}

int c_nmsp_main::m_compare_name(c_nmsp* a, c_nmsp* b)
{
    if (a->m_level() == 2) {
        bool sa = a->special != 0, sb = b->special != 0;
        if (sa != sb)
            return sa ? -1 : 1;
        if (sa && a->special != b->special)
            return a->special < b->special ? -1 : 1;
        return QString::compare(a->nmspname_parsing, b->nmspname_parsing, Qt::CaseSensitive);
    }
    if (a->m_level() == 3) {
        std::uint32_t ka = a->attrs & 0x60000000u, kb = b->attrs & 0x60000000u;
        if (ka != kb)
            return ka > kb ? -1 : 1;
    }
    const QString& na = a->kind == c_nmsp::kind_scanroot ? a->nmspname_parsing : a->nmspname;
    const QString& nb = b->kind == c_nmsp::kind_scanroot ? b->nmspname_parsing : b->nmspname;
    return compare_upper(na, nb);
}

int c_nmsp_main::m_compare(c_nmsp* a, c_nmsp* b)
{
    c_nmsp* parent = a->m_parent();
    if (a->m_level() == 2 || !parent || !parent->m_tree())
        return m_compare_name(a, b);
    const int sort = opt::Sort.load();
    if (sort & opt::sort_folders_first) {
        bool fa = a->m_folderchk(), fb = b->m_folderchk();
        if (fa != fb)
            return fa ? -1 : 1;
    }
    if (sort & opt::sort_name)
        return m_compare_name(a, b);
    if (sort & opt::sort_size) {
        c_finf* pf = parent->m_folder_finf();
        if (pf && pf->m_done(true)) {
            qint64 sa = a->m_size(), sb = b->m_size();
            if (sa != sb)
                return -sign(sa - sb);
        }
        return m_compare_name(a, b);
    }
    if (sort & opt::sort_time) {
        if (a->time_write != b->time_write)
            return a->time_write > b->time_write ? -1 : 1;
        return m_compare_name(a, b);
    }
    if (sort & opt::sort_type) {
        int c = QString::compare(a->type_name, b->type_name, Qt::CaseSensitive);
        return c ? c : m_compare_name(a, b);
    }
    return 0;
}

std::vector<std::size_t> c_nmsp_main::m_sorted_order(const std::vector<c_nmsp*>& nodes)
{
    std::vector<std::size_t> order(nodes.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    if (nodes.empty())
        return order;
    c_nmsp* parent = nodes.front()->m_parent();
    const bool siblings = std::all_of(nodes.begin(), nodes.end(), [parent](c_nmsp* n) { return n->m_parent() == parent; });
    if (!siblings) {
        std::stable_sort(order.begin(), order.end(),
                         [&nodes](std::size_t a, std::size_t b) { return m_compare(nodes[a], nodes[b]) < 0; });
        return order;
    }
    sibling_rule rule;
    rule.level = nodes.front()->m_level();
    rule.by_setting = rule.level != 2 && parent && parent->m_tree();
    if (rule.by_setting) {
        rule.sort = opt::Sort.load();
        if ((rule.sort & opt::sort_size) && !(rule.sort & opt::sort_name)) {
            c_finf* pf = parent->m_folder_finf();
            rule.sizes = pf && pf->m_done(true);
        }
    }
    name_block names;
    std::vector<sibling_key> keys;
    keys.reserve(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        keys.push_back(key_of(nodes[i], rule, names));
        keys.back().at = static_cast<std::uint32_t>(i);
    }
    // The prefixes once the block has stopped growing, taken after what every
    // name begins with (file_1, file_2, ...), where they tell names apart.
    qsizetype common = keys.empty() ? 0 : keys.front().name_len;
    const QStringView first = keys.empty() ? QStringView() : names.m_name(keys.front().name_at, keys.front().name_len);
    for (const sibling_key& k : keys) {
        const QStringView n = names.m_name(k.name_at, k.name_len);
        common = std::min(common, n.size());
        while (common > 0 && n.left(common) != first.left(common))
            --common;
    }
    for (sibling_key& k : keys)
        k.prefix = name_prefix(names.m_name(k.name_at, k.name_len).mid(common));
    // The keys themselves are sorted, not positions into them: each
    // comparison then reads two keys that lie in the order being built.
    std::stable_sort(keys.begin(), keys.end(), [&rule, &names](const sibling_key& a, const sibling_key& b) {
        return compare_keys(a, b, rule, names) < 0;
    });
    for (std::size_t i = 0; i < keys.size(); ++i)
        order[i] = keys[i].at;
    return order;
}

c_nmsp_main* f_nmspmain() { return nmspmain; }

void f_nmspmain_create()
{
    if (!nmspmain)
        nmspmain = new c_nmsp_main;
    if (nmspmain->m_init_image())
        nmspmain->m_desktop_create();
}

void f_nmspmain_free(const QString& path)
{
    if (!nmspmain)
        return;
    c_nmsp* top = nmspmain->m_top();
    if (path.isEmpty()) {
        if (top)
            top->m_clear();
        return;
    }
    // Every route to the folder, and to every folder below it on the same
    // tree, forgets what it listed: the home item and the drive's folder of
    // the same path alike. Virtual items (the desktop's home, computer,
    // network, trash) stay, so the walk goes on into them.
    const QString root = f_scan_root_of(path);
    QString base = path;
    f_path_addsep(base);
    for (c_nmsp* n = top; n; n = n->m_next_all()) {
        const QString& fp = n->m_folder_path();
        if (fp.isEmpty())
            continue;
        QString fpsep = fp;
        f_path_addsep(fpsep);
        if (!fpsep.startsWith(base) || f_scan_root_of(fp) != root)
            continue;
        n->m_clear_entries();
    }
}

void f_nmspmain_close()
{
    delete nmspmain;
    nmspmain = nullptr;
}
