#include "shell/c_nmsp_main.h"

#include "core/c_options.h"
#include "core/c_sort_names.h"
#include "core/f_huge_pages.h"
#include "core/f_msg.h"
#include "core/f_path.h"
#include "platform/f_shfileinfo.h"
#include "scan/c_finf.h"
#include "scan/f_scan_path.h"
#include "shell/f_shell.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>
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
    friend bool operator==(const sibling_rule&, const sibling_rule&) = default;
};

// The rule of the children, at `level`, of `parent` (null: the top level).
sibling_rule rule_of(c_nmsp* parent, int level)
{
    sibling_rule rule;
    rule.level = level;
    rule.by_setting = rule.level != 2 && parent && parent->m_tree();
    if (rule.by_setting) {
        rule.sort = opt::Sort.load();
        if ((rule.sort & opt::sort_size) && !(rule.sort & opt::sort_name)) {
            c_finf* pf = parent->m_folder_finf();
            rule.sizes = pf && pf->m_done(true);
        }
    }
    return rule;
}

// The children of one node as last asked (c_nmsp_main::m_children): the
// node, its stamp then, its children in their order and, once made and while
// its rule is the same, in namespace order. The node is only compared, never
// read, until its stamp says that the lists are its own: a freed node's
// address may come back with another node, never with the same stamp.
struct children_memo {
    c_nmsp* parent = nullptr;
    std::uint64_t stamp = 0;
    std::uint64_t used = 0; // when last asked, to let the longest unasked go
    std::vector<c_nmsp*> listed;
    bool sorted_known = false;
    sibling_rule rule;
    std::vector<c_nmsp*> sorted;
};

// A few folders: the one shown, the one before, and the tree's. Main thread only.
std::array<children_memo, 4> memos;
std::uint64_t memo_clock = 0;

// The node's remembered lists while they are still its own; null otherwise.
children_memo* memo_held(c_nmsp* parent)
{
    for (children_memo& m : memos)
        if (m.parent == parent && m.stamp == parent->m_stamp()) {
            m.used = ++memo_clock;
            return &m;
        }
    return nullptr;
}

// A slot for the node's lists, emptied and stamped with the node's stamp: the
// node's own old one, else the longest unasked.
children_memo& memo_fresh(c_nmsp* parent)
{
    children_memo* pick = nullptr;
    for (children_memo& m : memos) {
        if (!pick || (pick->parent != parent && (m.parent == parent || m.used < pick->used)))
            pick = &m;
    }
    children_memo& m = *pick;
    if (m.parent != parent) {
        // Another folder's lists go with their room.
        m.listed = {};
        m.sorted = {};
    }
    m.parent = parent;
    m.stamp = parent->m_stamp();
    m.used = ++memo_clock;
    m.sorted_known = false;
    m.sorted.clear();
    m.listed.clear();
    return m;
}

children_memo& memo_of(c_nmsp* parent)
{
    if (children_memo* held = memo_held(parent))
        return *held;
    children_memo& m = memo_fresh(parent);
    for (c_nmsp* c = parent->m_child(); c;) {
        c_nmsp* next = c->m_next();
        // Children made one after the other mostly lie at one distance from
        // each other: asking for the one some steps on saves the wait for
        // each link in turn. A wrong guess costs nothing but the ask.
        if (next) {
            const auto at = reinterpret_cast<std::uintptr_t>(next);
            c_nmsp::f_prefetch(reinterpret_cast<const void*>(at + 8 * (at - reinterpret_cast<std::uintptr_t>(c))));
        }
        m.listed.push_back(c);
        c = next;
    }
    return m;
}

// What m_compare looks at of one node under a sibling_rule, taken once.
struct sibling_key {
    c_sort_names::c_prefix prefix; // of the name, once every name is in the block
    c_sort_names::c_ref name; // the name in the block of the parent's children
    const QString* type = nullptr;
    qint64 size = 0;
    double time = 0;
    std::uint32_t level3 = 0;
    int special = 0;
    bool folder = false;
    std::uint32_t at = 0; // the node's position in the list sorted
};

// Level 2 keeps the parsing name as it is; below, names are upper-cased.
sibling_key key_of(c_nmsp* n, const sibling_rule& r, c_sort_names& names)
{
    sibling_key k;
    if (r.level == 2) {
        k.name = names.m_add(n->nmspname_parsing, c_sort_names::c_upper::as_is);
        k.special = n->special;
    } else {
        k.name = names.m_add(n->kind == c_nmsp::kind_scanroot ? n->nmspname_parsing : n->nmspname,
                             c_sort_names::c_upper::string);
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

int compare_names(const sibling_key& a, const sibling_key& b, const c_sort_names& names)
{
    if (a.prefix != b.prefix)
        return a.prefix < b.prefix ? -1 : 1;
    return names.m_compare(a.name, b.name);
}

// m_compare_name on keys.
int compare_name_keys(const sibling_key& a, const sibling_key& b, int level, const c_sort_names& names)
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
int compare_keys(const sibling_key& a, const sibling_key& b, const sibling_rule& r, const c_sort_names& names)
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

namespace {

// The figure that orders siblings under the rule before their names: the
// size (once the parent is finished) or the time, when the setting names one.
enum class sibling_figure { none, size, time };
sibling_figure figure_of(const sibling_rule& r)
{
    if (!r.by_setting || (r.sort & opt::sort_name))
        return sibling_figure::none;
    if (r.sort & opt::sort_size)
        return r.sizes ? sibling_figure::size : sibling_figure::none;
    return (r.sort & opt::sort_time) ? sibling_figure::time : sibling_figure::none;
}

// One child in the quick sort of siblings: what decides its place, in the
// order it decides it (folders first, the figure, the kind of a level-3
// item, the name's prefix, the name, the position). The figure is there only
// under a rule that has one: by name, the usual rule, a child takes 32 bytes
// instead of 40, and a million of them take 8 MB less of fresh memory.
struct no_figure {};

template <bool Figure>
struct sibling_entry {
    [[no_unique_address]] std::conditional_t<Figure, std::int64_t, no_figure> major{};
    c_sort_names::c_prefix prefix;
    c_sort_names::c_ref name;
    std::uint32_t at = 0;
    std::uint8_t folder = 0, kind = 0;
};

// put(i, at) for every place i of the stable order, `at` the position in
// `nodes` of the node that goes there. Siblings in by name, size or time.
template <bool Figure, class Put>
void sort_sibling_entries(const std::vector<c_nmsp*>& nodes, const sibling_rule& rule, Put put)
{
    const int sort = rule.sort;
    c_sort_names names;
    names.m_reserve(static_cast<qsizetype>(nodes.size()));
    const bool ff = rule.by_setting && (sort & opt::sort_folders_first);
    const bool by_size = figure_of(rule) == sibling_figure::size;
    // Names decide ties unless the setting names no rule at all.
    const bool names_decide = !rule.by_setting || (sort & (opt::sort_name | opt::sort_size | opt::sort_time));
    auto later_first = [](double t) {
        // The double's bits as an integer of the same order, inverted.
        if (t == 0)
            t = 0;
        std::int64_t b = 0;
        std::memcpy(&b, &t, sizeof b);
        return ~(b < 0 ? b ^ INT64_MAX : b);
    };
    using entry = sibling_entry<Figure>;
    std::vector<entry> e;
    e.reserve(nodes.size());
    f_huge_pages(e);
    constexpr std::size_t ahead = 16;
    for (std::size_t i = 0; i < std::min(ahead, nodes.size()); ++i)
        c_nmsp::f_prefetch(nodes[i]);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (i + ahead < nodes.size())
            c_nmsp::f_prefetch(nodes[i + ahead]);
        if (i + ahead / 2 < nodes.size())
            c_nmsp::f_prefetch_name(nodes[i + ahead / 2]);
        const sibling_key k = key_of(nodes[i], rule, names);
        entry x;
        x.name = k.name;
        x.at = static_cast<std::uint32_t>(i);
        x.folder = static_cast<std::uint8_t>(ff && !k.folder);
        if constexpr (Figure)
            x.major = by_size ? -k.size : later_first(k.time); // the larger first; sizes are -1 at least
        if (names_decide && rule.level == 3)
            x.kind = static_cast<std::uint8_t>((0x60000000u - k.level3) >> 29); // the higher kind first
        e.push_back(x);
    }
    if (names_decide)
        for (entry& x : e)
            x.prefix = names.m_prefix(x.name);
    // Equal keys keep their places by their positions: an in-place sort
    // then gives the stable order without a second buffer as large.
    std::sort(e.begin(), e.end(), [&names, names_decide](const entry& a, const entry& b) {
        if (a.folder != b.folder)
            return a.folder < b.folder;
        if constexpr (Figure)
            if (a.major != b.major)
                return a.major < b.major;
        if (a.kind != b.kind)
            return a.kind < b.kind;
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        if (names_decide)
            if (const int c = names.m_compare(a.name, b.name))
                return c < 0;
        return a.at < b.at;
    });
    for (std::size_t i = 0; i < e.size(); ++i)
        put(i, e[i].at);
}

// put(i, at) for every place i of the order m_sorted_order gives.
template <class Put>
void put_sorted(const std::vector<c_nmsp*>& nodes, Put put)
{
    if (nodes.empty())
        return;
    c_nmsp* parent = nodes.front()->m_parent();
    bool siblings = true;
    for (std::size_t i = 0; i < nodes.size() && siblings; ++i) {
        if (i + 16 < nodes.size())
            __builtin_prefetch(nodes[i + 16]);
        siblings = nodes[i]->m_parent() == parent;
    }
    if (!siblings) {
        std::vector<std::size_t> order(nodes.size());
        for (std::size_t i = 0; i < nodes.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&nodes](std::size_t a, std::size_t b) { return c_nmsp_main::m_compare(nodes[a], nodes[b]) < 0; });
        for (std::size_t i = 0; i < order.size(); ++i)
            put(i, order[i]);
        return;
    }
    const sibling_rule rule = rule_of(parent, nodes.front()->m_level());
    // By name, size or time: a small entry a child, made in one pass over
    // the children, that the sort moves; the whole names are read only when
    // all else ties. The type rule and the top level compare whole keys.
    const int sort = rule.sort;
    const bool by_type = rule.by_setting && !(sort & (opt::sort_name | opt::sort_size | opt::sort_time))
                         && (sort & opt::sort_type);
    if (rule.level != 2 && !by_type) {
        if (figure_of(rule) != sibling_figure::none)
            sort_sibling_entries<true>(nodes, rule, put);
        else
            sort_sibling_entries<false>(nodes, rule, put);
        return;
    }
    c_sort_names names;
    names.m_reserve(static_cast<qsizetype>(nodes.size()));
    std::vector<sibling_key> keys;
    keys.reserve(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        keys.push_back(key_of(nodes[i], rule, names));
        keys.back().at = static_cast<std::uint32_t>(i);
    }
    for (sibling_key& k : keys)
        k.prefix = names.m_prefix(k.name);
    // The keys themselves are sorted, not positions into them: each
    // comparison then reads two keys that lie in the order being built.
    std::stable_sort(keys.begin(), keys.end(), [&rule, &names](const sibling_key& a, const sibling_key& b) {
        return compare_keys(a, b, rule, names) < 0;
    });
    for (std::size_t i = 0; i < keys.size(); ++i)
        put(i, keys[i].at);
}

} // namespace

std::vector<std::size_t> c_nmsp_main::m_sorted_order(const std::vector<c_nmsp*>& nodes)
{
    std::vector<std::size_t> order;
    order.reserve(nodes.size());
    f_huge_pages(order);
    order.resize(nodes.size());
    put_sorted(nodes, [&order](std::size_t i, std::size_t at) { order[i] = at; });
    return order;
}

c_nmsp* c_nmsp_main::m_link(c_nmsp* node, c_nmsp* ref, int position)
{
    c_tree_main::m_link(node, ref, position);
    if (c_nmsp* parent = node->m_parent())
        parent->m_touch();
    return node;
}

const std::vector<c_nmsp*>& c_nmsp_main::m_children(c_nmsp* parent)
{
    static const std::vector<c_nmsp*> none;
    return parent ? memo_of(parent).listed : none;
}

void c_nmsp_main::m_remember_children(c_nmsp* parent, std::vector<c_nmsp*>&& listed)
{
    // A short list is walked again in microseconds; the slot it would take
    // may hold a folder of many entries that is shown again (each folder on
    // the way to a path is listed in turn).
    if (!parent || listed.size() < 4096)
        return;
    children_memo& m = memo_fresh(parent);
    m.listed = std::move(listed);
}

const std::vector<c_nmsp*>& c_nmsp_main::m_children_sorted(c_nmsp* parent)
{
    static const std::vector<c_nmsp*> none;
    if (!parent)
        return none;
    children_memo& m = memo_of(parent);
    const sibling_rule rule = rule_of(parent, parent->m_level() + 1);
    if (m.sorted_known && m.rule == rule)
        return m.sorted;
    // Written straight into the list kept: no list of positions between.
    m.sorted.clear();
    m.sorted.reserve(m.listed.size());
    f_huge_pages(m.sorted);
    m.sorted.resize(m.listed.size());
    put_sorted(m.listed, [&m](std::size_t i, std::size_t at) { m.sorted[i] = m.listed[at]; });
    // Sizes move while the scan goes on without a new stamp.
    m.sorted_known = !rule.sizes;
    m.rule = rule;
    return m.sorted;
}

const std::vector<c_nmsp*>* c_nmsp_main::m_children_sorted_known(c_nmsp* parent)
{
    children_memo* m = parent ? memo_held(parent) : nullptr;
    if (!m || !m->sorted_known || !(m->rule == rule_of(parent, parent->m_level() + 1)))
        return nullptr;
    return &m->sorted;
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
