// The file-information tree as a model: sums, counts, lookups, re-read marks and
// the sibling order, on trees built in memory.

#include "core/c_options.h"
#include "platform/c_dirlist.h"
#include "core/f_name.h"
#include "scan/c_finf.h"
#include "scan/c_finf_main.h"
#include "scan/c_finfmain_list.h"
#include "tests/support/c_mem_tree.h"
#include "tests/support/c_msg_recorder.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <string>

namespace {

struct options_guard {
    ~options_guard() { opt::f_reset_defaults(); }
};

// A tree rooted at a path that is no mount point: its drive details are never
// valid, so it rounds with DefaultClusterSize.
struct mem_tree {
    mem_tree() : tree(QStringLiteral("/nowhere/root/"), nullptr) { root = tree.m_root_create(); }

    c_finf* add(c_finf* parent, const std::string& name, std::uint32_t attr, qint64 size = 0, qint64 t_write = 0)
    {
        c_dirent_info e;
        e.name = name.c_str();
        e.name_len = name.size();
        e.attr = attr;
        e.size = size;
        e.t_write = t_write;
        c_finf* last = parent->m_lastchild();
        return tree.m_node_add(parent, last, e);
    }
    c_finf* dir(c_finf* parent, const std::string& name) { return add(parent, name, c_finf::attr_dir); }
    c_finf* file(c_finf* parent, const std::string& name, qint64 size, qint64 t = 0)
    {
        return add(parent, name, 0, size, t);
    }
    // Marks a folder listed and then, bottom-up, complete with its sums.
    static void complete(c_finf* n)
    {
        for (c_finf* c = n->m_child(); c; c = c->m_next())
            if (c->m_dirchk() && c->m_state() != c_finf::st_failed && c->m_state() != c_finf::st_complete)
                complete(c);
        n->m_sum();
        n->m_set_state(c_finf::st_complete);
    }

    c_finf_main tree;
    c_finf* root;
};

std::string order(c_finf* parent, int sort)
{
    std::vector<c_finf*> v;
    for (c_finf* c = parent->m_child(); c; c = c->m_next())
        v.push_back(c);
    std::stable_sort(v.begin(), v.end(), [sort](c_finf* a, c_finf* b) { return f_finf_compare(a, b, sort) < 0; });
    std::string s;
    for (c_finf* c : v)
        s += c->m_name().toStdString() + " ";
    return s;
}

} // namespace

TEST(f_size_cluster, rounds_up_to_whole_clusters)
{
    struct { std::uint32_t attr; qint64 cluster, size, want; } rows[] = {
        {0, 4096, 0, 0},        {0, 4096, 1, 4096},       {0, 4096, 4096, 4096},
        {0, 4096, 4097, 8192},  {0x10, 4096, 0, 4096},    {0x10, 4096, 99999, 4096},
        {0, 4096, qint64(1) << 40, qint64(1) << 40},      {0, 0, 123, 123}, // no cluster size: no rounding
        {0, -5, 7, 7},
        {0, 4096, INT64_MAX, INT64_MAX}, // the last cluster would pass the largest count
        {0, 4096, INT64_MAX - 4094, INT64_MAX},
        {0, 1, INT64_MAX, INT64_MAX},
    };
    for (const auto& r : rows)
        EXPECT_EQ(f_size_cluster(r.attr, r.cluster, r.size), r.want) << r.size << " in " << r.cluster;
}

TEST(c_finf, sums_and_counts_of_a_complete_folder)
{
    options_guard g;
    opt::DefaultClusterSize = 4096;
    mem_tree t;
    c_finf* a = t.dir(t.root, "a");
    t.file(a, "x", 100);
    t.file(a, "y", 5000);
    c_finf* failed = t.dir(t.root, "failed");
    failed->m_set_state(c_finf::st_failed);
    c_finf* junction = t.add(t.root, "mnt", c_finf::attr_dir | c_finf::attr_reparse);
    junction->m_set_state(c_finf::st_complete);
    t.file(t.root, "z", 1);
    EXPECT_EQ(t.root->m_count_files(), -1) << "not complete yet: unknown";
    EXPECT_EQ(t.root->m_count_folders(), -1);
    mem_tree::complete(t.root);

    EXPECT_EQ(a->m_size_real(), 5100);
    EXPECT_EQ(a->m_size_cluster(), 12288);
    EXPECT_EQ(t.root->m_size_real(), 5101) << "a failed folder and a reparse folder add nothing";
    EXPECT_EQ(t.root->m_size_cluster(), 12288 + 4096);
    EXPECT_EQ(t.root->m_count_files(), 3);
    // a, failed (one folder with nothing in it) and mnt.
    EXPECT_EQ(t.root->m_count_folders(), 3);
    EXPECT_EQ(failed->m_count_files(), -1) << "asked directly, a failed folder is unknown";
    EXPECT_EQ(a->m_child()->m_count_files(), 1);
    EXPECT_EQ(a->m_child()->m_count_folders(), 0);
    EXPECT_EQ(a->m_child()->m_size_cluster(), 4096);
}

// Two sparse files of 2^63 - 1 bytes: the folder's sums stay at the largest
// count instead of wrapping to -2, and so do the folders above it.
TEST(c_finf, sums_saturate_at_the_largest_count)
{
    mem_tree t;
    c_finf* d = t.dir(t.root, "d");
    t.file(d, "a", INT64_MAX);
    t.file(d, "b", INT64_MAX);
    t.file(t.root, "c", 1);
    mem_tree::complete(t.root);
    EXPECT_EQ(d->m_size_total(), INT64_MAX);
    EXPECT_EQ(d->m_size_cluster_total(), INT64_MAX);
    EXPECT_EQ(t.root->m_size_total(), INT64_MAX);
    EXPECT_EQ(t.root->m_size_cluster_total(), INT64_MAX);
    EXPECT_EQ(t.root->m_count_files(), 3);
}

TEST(c_finf, paths_and_lookups)
{
    mem_tree t;
    c_finf* a = t.dir(t.root, "a");
    c_finf* b = t.dir(a, "b");
    c_finf* f = t.file(b, "f.txt", 1);
    c_finf* unread = t.dir(t.root, "u");
    t.root->m_set_state(c_finf::st_listed);
    a->m_set_state(c_finf::st_listed);
    b->m_set_state(c_finf::st_listed);

    EXPECT_EQ(t.root->m_fullpath(), QStringLiteral("/nowhere/root/"));
    EXPECT_EQ(b->m_fullpath(), QStringLiteral("/nowhere/root/a/b/"));
    EXPECT_EQ(f->m_fullpath(), QStringLiteral("/nowhere/root/a/b/f.txt"));

    c_msg_recorder rec;
    struct { const char* path; c_finf* want; } rows[] = {
        {"/nowhere/root/", t.root}, {"/nowhere/root", t.root},
        {"/nowhere/root/a/b", b},   {"/nowhere/root/a/b/", b},
        {"/nowhere/root/a//b/f.txt", f},
        {"/nowhere/root/A/b", nullptr}, // names are case-sensitive here
        {"/nowhere/root/u/x", nullptr}, // below an unread folder
        {"/nowhere/root/a/zz", nullptr},
    };
    for (const auto& r : rows)
        EXPECT_EQ(t.tree.m_find_node(QString::fromUtf8(r.path)), r.want) << r.path;
    EXPECT_TRUE(rec.texts.isEmpty());
    (void)unread;

    // A path on another root is a caller's mistake: reported, and the lookup
    // then answers the root.
    EXPECT_EQ(t.tree.m_path_rel(QStringLiteral("/elsewhere/x")), QString());
    EXPECT_EQ(t.tree.m_find_node(QStringLiteral("/elsewhere/x")), t.root);
    ASSERT_EQ(rec.texts.size(), 2);
    EXPECT_EQ(rec.texts[0], QString::fromUtf8("内部エラー: func=c_finf_main::m_path_rel code1=0 code2= 0"));
}

TEST(c_finf, reset_marks_a_folder_for_reading_again)
{
    mem_tree t;
    c_finf* a = t.dir(t.root, "a");
    c_finf* g = t.dir(a, "g");
    t.file(g, "x", 10);
    c_finf* other = t.dir(t.root, "o");
    t.file(other, "y", 20);
    mem_tree::complete(t.root);
    t.tree.failed = true;
    const qint64 g_total = g->m_size_real();

    t.tree.m_reset(QStringLiteral("/nowhere/root/a/g/"));
    EXPECT_EQ(g->m_state(), c_finf::st_unread);
    EXPECT_EQ(g->m_child(), nullptr);
    EXPECT_EQ(g->m_size_real(), g_total) << "its own sums stay until it is read again";
    EXPECT_EQ(a->m_state(), c_finf::st_listed);
    EXPECT_EQ(t.root->m_state(), c_finf::st_listed);
    EXPECT_EQ(other->m_state(), c_finf::st_complete);
    EXPECT_EQ(t.root->m_count_files(), -1);
    EXPECT_FALSE(t.tree.failed);

    t.tree.m_reset(QStringLiteral("/nowhere/root/a/g/missing/"));
    EXPECT_EQ(t.root->m_state(), c_finf::st_listed) << "a path that is not in the tree changes nothing";
}

TEST(c_finf, freed_nodes_are_reused)
{
    mem_tree t;
    c_finf* a = t.dir(t.root, "a");
    std::size_t first = 0;
    for (int round = 0; round < 3; ++round) {
        c_finf* last = nullptr;
        for (int i = 0; i < 20000; ++i) {
            std::string name = "entry-" + std::to_string(i);
            c_dirent_info e;
            e.name = name.c_str();
            e.name_len = name.size();
            last = t.tree.m_node_add(a, last, e);
        }
        if (round == 0)
            first = t.tree.m_reserved_bytes();
        else
            EXPECT_EQ(t.tree.m_reserved_bytes(), first) << "a re-read takes no new memory";
        a->m_clear();
    }
}

TEST(c_finf, names_are_kept_as_listed)
{
    mem_tree t;
    std::string odd = "bad\xff\xfe name\nwith\ttab";
    c_finf* n = t.file(t.root, odd, 1);
    t.root->m_set_state(c_finf::st_listed);
    EXPECT_EQ(n->m_name_bytes(), odd);
    // The text keeps the bytes; only its display shows U+FFFD.
    EXPECT_EQ(f_name_encode(n->m_name()).toStdString(), odd);
    EXPECT_EQ(f_name_display(n->m_name()), QString::fromUtf8("bad\uFFFD\uFFFD name\nwith\ttab"));
    EXPECT_EQ(t.root->m_find_child(n->m_name()), n);
    EXPECT_EQ(t.root->m_find_child_bytes(odd), n);
    c_finf* bom = t.file(t.root, "\xEF\xBB\xBF" "bom", 1);
    const QString feff(QChar(0xFEFF));
    EXPECT_EQ(bom->m_name(), feff + QStringLiteral("bom")) << "a leading U+FEFF is part of the name";
    EXPECT_EQ(bom->m_fullpath(), QStringLiteral("/nowhere/root/") + feff + QStringLiteral("bom"));
    std::string longest(255, 'n');
    EXPECT_EQ(t.file(t.root, longest, 1)->m_name_bytes(), longest);
}

TEST(c_finf, times_and_attributes_come_back_as_written)
{
    // The record keeps seconds in 32 bits (and the write time's
    // milliseconds); what does not fit is kept whole beside the tree.
    const qint64 far_past = -62135596800000 + 123;  // year 1, with milliseconds
    const qint64 far_future = 253402300799999;      // 9999-12-31 23:59:59.999
    struct row {
        qint64 given, write, second; // the write time back, the others back (to the second)
    } rows[] = {
        {time_none, time_none, time_none},
        {0, 0, 0},
        {1, 1, 0},
        {1700000000123, 1700000000123, 1700000000000},
        {-1, -1, -1},                    // before 1970: far, kept whole
        {-1500, -1500, -1500},
        {4294967293999, 4294967293999, 4294967293000}, // the last second that fits
        {4294967294000, 4294967294000, 4294967294000}, // the first that does not
        {far_past, far_past, far_past},
        {far_future, far_future, far_future},
        {INT64_MAX, INT64_MAX, INT64_MAX},
        {time_none + 1, time_none + 1, time_none + 1},
    };
    mem_tree t;
    for (const row& r : rows) {
        SCOPED_TRACE(r.given);
        c_dirent_info e;
        e.name = "f";
        e.name_len = 1;
        e.t_write = e.t_access = e.t_create = r.given;
        c_finf* n = t.tree.m_node_add(t.root, nullptr, e);
        EXPECT_EQ(n->m_t_write(), r.write);
        EXPECT_EQ(n->m_t_access(), r.second);
        EXPECT_EQ(n->m_t_create(), r.second);
        // Written over in place (a change on disk): to a near time and back.
        n->m_set_t_write(1600000000007);
        n->m_set_t_access(1600000000007);
        EXPECT_EQ(n->m_t_write(), 1600000000007);
        EXPECT_EQ(n->m_t_access(), 1600000000000);
        n->m_set_t_write(r.given);
        n->m_set_t_access(r.given);
        EXPECT_EQ(n->m_t_write(), r.write);
        EXPECT_EQ(n->m_t_access(), r.second);
        EXPECT_EQ(n->m_t_create(), r.second);
    }
    // Freed and handed out again, a record does not bring back a far time.
    t.root->m_clear();
    c_finf* n = t.file(t.root, "f", 1, 5000);
    EXPECT_EQ(n->m_t_write(), 5000);
    EXPECT_EQ(n->m_t_access(), time_none);

    const std::uint32_t attrs[] = {0, attr_readonly, attr_hidden, attr_directory, attr_reparse, attr_compressed,
                                   attr_readonly | attr_hidden | attr_directory | attr_reparse | attr_compressed};
    for (std::uint32_t a : attrs) {
        c_finf* f = t.add(t.root, "a", a & ~std::uint32_t(attr_directory));
        c_finf* d = t.add(t.root, "d", a | attr_directory);
        EXPECT_EQ(f->m_attr(), a & ~std::uint32_t(attr_directory));
        EXPECT_EQ(d->m_attr(), a | attr_directory);
        d->m_set_state(c_finf::st_failed);
        f->m_set_attr(a);
        EXPECT_EQ(f->m_attr(), a) << "the state and the attributes share a word";
        EXPECT_EQ(d->m_state(), c_finf::st_failed);
    }
}

TEST(c_finf, links_reach_across_slabs_and_trees)
{
    // Enough nodes for several slabs, in two trees whose slabs interleave:
    // every 32-bit link leads back to the node it was made for. c_mem_tree
    // appends after the last child it added, so the 60,000 children are not
    // a walk of the list each.
    c_mem_tree a, b;
    std::vector<c_finf*> made_a, made_b;
    c_finf* da = a.m_dir(a.root, "d");
    c_finf* db = b.m_dir(b.root, "d");
    for (int i = 0; i < 60000; ++i) {
        const std::string name = std::string(static_cast<std::size_t>(i % 300), 'x') + std::to_string(i);
        made_a.push_back(a.m_file(da, name, i));
        made_b.push_back(b.m_dir(made_b.empty() ? db : made_b.back(), name));
    }
    std::size_t i = 0;
    for (c_finf* c = da->m_child(); c; c = c->m_next(), ++i) {
        ASSERT_LT(i, made_a.size());
        EXPECT_EQ(c, made_a[i]);
        EXPECT_EQ(c->m_parent(), da);
        EXPECT_EQ(c->m_owner(), &a.tree);
        EXPECT_EQ(c->size, static_cast<qint64>(i));
    }
    EXPECT_EQ(i, made_a.size());
    // b is a chain: each folder's one child is the next.
    c_finf* n = db;
    for (c_finf* want : made_b) {
        ASSERT_EQ(n->m_child(), want);
        EXPECT_EQ(want->m_parent(), n);
        n = want;
    }
    EXPECT_EQ(made_b.back()->m_level(), 60002);
    EXPECT_EQ(made_a.back()->m_name_bytes(), std::string(59999 % 300, 'x') + "59999");
    // A root path longer than any name keeps its length.
    const QString deep = QStringLiteral("/") + QString(3000, u'p') + QStringLiteral("/");
    c_finf_main long_root(deep, nullptr);
    c_finf* r = long_root.m_root_create();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_name(), deep);
    EXPECT_EQ(long_root.m_find_node(deep), r);
}

TEST(f_finf_compare, orders_under_each_sort_setting)
{
    mem_tree t;
    t.file(t.root, "a", 300, 1000);
    t.dir(t.root, "b");
    t.file(t.root, "y.txt", 10, 3000);
    t.file(t.root, "x.TXT", 20, 2000);
    t.file(t.root, "b.doc", 900, 3000);
    t.file(t.root, "a.zip", 5, 500);
    t.root->m_set_state(c_finf::st_listed);
    struct { int sort; const char* want; } listed[] = {
        {3, "b a a.zip b.doc x.TXT y.txt "},
        {2, "a a.zip b b.doc x.TXT y.txt "},
        {5, "b a a.zip b.doc x.TXT y.txt "}, // by size, but the folder is still being read: names
        {17, "b b.doc y.txt x.TXT a a.zip "}, // latest first, equal times by name
        {8, "a b b.doc x.TXT y.txt a.zip "},   // by extension, equal ones by name
        {0, "a b y.txt x.TXT b.doc a.zip "},  // no key: equal, listing order kept
    };
    for (const auto& r : listed)
        EXPECT_EQ(order(t.root, r.sort), r.want) << "Sort " << r.sort;

    mem_tree::complete(t.root);
    EXPECT_EQ(order(t.root, 4), "b.doc a x.TXT y.txt a.zip b ");
    EXPECT_EQ(order(t.root, 5), "b b.doc a x.TXT y.txt a.zip ");
}

TEST(c_finfmain_list, one_tree_per_root)
{
    options_guard g;
    c_finfmain_list list;
    c_finf_main* share = list.m_get(QStringLiteral("//host/share"), true, nullptr);
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(share->path, QStringLiteral("//host/share/"));
    EXPECT_EQ(share->m_top()->m_name(), QStringLiteral("//host/share/"));
    EXPECT_EQ(list.m_get(QStringLiteral("//host/share/"), false, nullptr), share);
    EXPECT_EQ(list.m_get(QStringLiteral("//host/other"), false, nullptr), nullptr);
    EXPECT_EQ(list.m_count(), 1);

    // A share is scanned in the background only when its switch is on.
    opt::CheckNetworkSharedFolder = false;
    EXPECT_EQ(list.m_next_unread(), nullptr);
    opt::CheckNetworkSharedFolder = true;
    EXPECT_EQ(list.m_next_unread(), share);
    share->failed = true;
    EXPECT_EQ(list.m_next_unread(), nullptr) << "a failed tree waits for a reset";

    c_finf_main* root = list.m_get(QStringLiteral("/"), true, nullptr);
    opt::CheckLocalHardDrive = true;
    EXPECT_EQ(list.m_next_unread(), root);
    root->m_top()->m_set_state(c_finf::st_failed);
    EXPECT_EQ(list.m_next_unread(), nullptr);

    list.m_reset_path(QString());
    EXPECT_EQ(list.m_count(), 0);
}

TEST(c_finf, a_chain_a_hundred_thousand_deep_is_reset_and_read_again_without_recursion)
{
    // Every step that frees or walks a tree must be a loop: marking the top of
    // a chain this deep for re-reading frees it all at once.
    mem_tree t;
    c_finf* n = t.root;
    std::vector<c_finf*> chain;
    for (int i = 0; i < 100000; ++i) {
        n->m_set_state(c_finf::st_listed);
        t.file(n, "f", 1);
        n = t.dir(n, "d");
        chain.push_back(n);
    }
    n->m_set_state(c_finf::st_listed);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        (*it)->m_sum();
        (*it)->m_set_state(c_finf::st_complete);
    }
    t.root->m_sum();
    t.root->m_set_state(c_finf::st_complete);
    ASSERT_EQ(t.root->m_count_folders(), 100000);
    ASSERT_EQ(t.root->m_size_real(), 100000);

    // The middle first: the lookup walks 50,000 names, the reset frees the rest.
    const QString mid = chain[49999]->m_fullpath();
    const std::uint64_t gen = c_finf_main::f_generation();
    t.tree.m_reset(mid);
    EXPECT_NE(c_finf_main::f_generation(), gen) << "whoever keeps a node finds it again";
    EXPECT_EQ(chain[49999]->m_child(), nullptr);
    EXPECT_EQ(chain[49998]->m_state(), c_finf::st_listed);
    EXPECT_EQ(t.root->m_state(), c_finf::st_listed);
    EXPECT_EQ(t.tree.m_find_node(mid), chain[49999]);

    t.tree.m_reset(t.tree.path);
    EXPECT_EQ(t.root->m_child(), nullptr);
    EXPECT_EQ(t.root->m_state(), c_finf::st_unread);
    // The memory comes back for the next reading.
    const std::size_t reserved = t.tree.m_reserved_bytes();
    n = t.root;
    for (int i = 0; i < 100000; ++i) {
        n->m_set_state(c_finf::st_listed);
        n = t.dir(n, "d");
    }
    EXPECT_EQ(t.tree.m_reserved_bytes(), reserved);
}
