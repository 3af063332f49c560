// The folder tree pane on an imagined machine (a mount table injected with a
// drive in a temporary folder, an imagined user), driven on its own with a
// window stub that records what the pane asks of the main window.
// DRAVIMO_FTRV_SHOT=<file.png> saves a picture of the pane (run under Xvfb).

#include "core/c_options.h"
#include "platform/c_bounded_call.h"
#include "platform/c_dirlist.h"
#include "scan/c_finfmain_list.h"
#include "settings/f_font_setup.h"
#include "shell/c_nmsp_main.h"
#include "tests/support/c_fake_machine.h"
#include "tests/support/c_call_log.h"
#include "tests/support/c_msg_recorder.h"
#include "tests/support/c_slow_listing.h"
#include "tests/support/f_read_to_end.h"
#include "tests/support/f_test_app.h"
#include "ui/tree/c_ftrv.h"
#include "ui/tree/c_ftrv_host.h"
#include "ui/tree/c_pnlabv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

namespace {

struct c_host_stub final : c_ftrv_host, c_call_log {
    void m_grid_set() override { calls << QStringLiteral("grid"); }
    void m_scr_update_fread(bool restart, c_nmsp* n) override { m_log_fread(restart, n); }
    void m_path_show(const QString& p) override { calls << QStringLiteral("path ") + p; }
    void m_status_folder(c_nmsp*, qint64 files, qint64 folders, qint64 size) override
    {
        m_log_status(files, folders, size);
    }
    void m_status_set2(const QString& a, const QString& b) override { m_log_status2(a, b); }
    void m_tree_popup(const QPoint&) override { calls << QStringLiteral("popup"); }
};

// A fixed drive and a network share.
struct machine : c_fake_machine {
    machine()
    {
        add_drive({.rel = "drv", .devno = "8:2", .fstype = "ext4", .source = "/dev/sda2", .removable = 0});
        add_drive({.rel = "nasmedia", .devno = "0:46", .fstype = "cifs", .source = "//nas/media"});
        for (const char* d : {"drv/a", "drv/a/b", "drv/empty", "nasmedia/shows"})
            tmp.mkdir(d);
        tmp.write("drv/file.txt", 10);
        tmp.write("drv/empty/only.txt", 10);
        f_finfmain_init();
        opt::StartPath = QString();
        f_nmspmain_create();
        pane.resize(260, 320);
        tree = new c_ftrv(&pane, f_nmspmain(), &host);
        tree->m_layout(0, 0, 320, 260);
        pane.show();
    }
    ~machine()
    {
        delete tree;
        f_nmspmain_close();
        f_finfmain_free();
        opt::f_reset_defaults();
    }
    QString drive() const { return dir("drv"); }
    void scan(c_nmsp* root) { f_scan_to_end(root->finf_main); }

    struct c_app_first {
        c_app_first() { f_test_app(); }
    } app_first; // before the pane
    c_msg_recorder rec;
    c_host_stub host;
    QWidget pane;
    c_ftrv* tree = nullptr;
};

QStringList texts(QTreeWidgetItem* n)
{
    QStringList out;
    for (int i = 0; n && i < n->childCount(); ++i)
        out << n->child(i)->text(0);
    return out;
}

// The item's row is in the pane, and so is its start (the column may reach
// past the pane's right edge: it is as wide as the widest item).
bool in_view(const c_ftrv* tree, QTreeWidgetItem* item)
{
    const QRect r = tree->visualItemRect(item);
    const QRect pane = tree->viewport()->rect();
    return r.top() >= pane.top() && r.bottom() <= pane.bottom() && r.left() >= pane.left() && r.left() < pane.right();
}

QTreeWidgetItem* child(QTreeWidgetItem* n, const QString& text)
{
    for (int i = 0; n && i < n->childCount(); ++i) {
        if (n->child(i)->text(0) == text)
            return n->child(i);
    }
    return nullptr;
}

} // namespace

TEST(c_ftrv, first_fill_and_filling_on_expansion)
{
    machine m;
    // "empty" holds a folder when the drive is listed (so it is marked) and
    // only a file when it is opened.
    m.tmp.mkdir("drv/empty/passing");
    m.tree->m_init_tree();
    ASSERT_EQ(m.tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = m.tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), f_nmspmain()->m_top()->nmspname);
    EXPECT_FALSE(m.tree->rootIsDecorated());
    EXPECT_TRUE(root->isExpanded());
    // Folders only, in name order with the special folders first; no file.
    EXPECT_EQ(texts(root), (QStringList{QStringLiteral(u"コンピューター"), QStringLiteral(u"ネットワーク"),
                                        QStringLiteral(u"ごみ箱"), QStringLiteral("alice")}));
    QTreeWidgetItem* comp = root->child(0);
    EXPECT_EQ(m.tree->currentItem(), comp);
    EXPECT_TRUE(comp->isExpanded());
    ASSERT_EQ(comp->childCount(), 2);

    // The drive is marked before it is filled, filled when the user opens it.
    QTreeWidgetItem* drv = comp->child(0);
    EXPECT_EQ(drv->childCount(), 0);
    EXPECT_TRUE(c_ftrv::f_has_children_mark(drv));
    EXPECT_FALSE(static_cast<c_ftrv_item*>(drv)->data->filled);
    m.host.calls.clear();
    drv->setExpanded(true);
    ASSERT_EQ(::rmdir((m.tmp / "drv/empty/passing").c_str()), 0);
    EXPECT_TRUE(drv->isExpanded());
    EXPECT_EQ(texts(drv), (QStringList{QStringLiteral("a"), QStringLiteral("empty")}));
    EXPECT_TRUE(static_cast<c_ftrv_item*>(drv)->data->filled);
    EXPECT_EQ(m.host.calls, QStringList{QStringLiteral(u"fread 1 コンピューター")});
    QTreeWidgetItem* a = child(drv, QStringLiteral("a"));
    EXPECT_EQ(a->childCount(), 0);
    EXPECT_TRUE(c_ftrv::f_has_children_mark(a));

    // A folder holding only files refuses to open and loses its button.
    QTreeWidgetItem* empty = child(drv, QStringLiteral("empty"));
    ASSERT_TRUE(c_ftrv::f_has_children_mark(empty));
    empty->setExpanded(true);
    EXPECT_FALSE(empty->isExpanded());
    EXPECT_FALSE(c_ftrv::f_has_children_mark(empty));
    EXPECT_EQ(m.host.count(QStringLiteral("fread")), 1);

    // The caption, placed above the tree with the 4-pixel gap.
    c_pnlabv* cap = m.tree->m_pnlabv();
    EXPECT_EQ(cap->text(), QStringLiteral(u"すべてのフォルダ"));
    EXPECT_TRUE(cap->isVisible());
    EXPECT_EQ(cap->height(), QFontMetrics(cap->font()).height() + 4);
    EXPECT_EQ(m.tree->geometry().top(), cap->height() + 4);
    EXPECT_EQ(m.tree->width(), 260);
    EXPECT_EQ(m.tree->geometry().bottom() + 1, 320);
    EXPECT_TRUE(m.rec.texts.isEmpty()) << m.rec.texts.join(u'\n').toStdString();

    if (const QByteArray shot = qgetenv("DRAVIMO_FTRV_SHOT"); !shot.isEmpty()) {
        m.tree->setCurrentItem(a);
        m.tree->m_select_path(m.drive() + QStringLiteral("a/b"));
        m.tree->m_select_path(m.drive() + QStringLiteral("a"));
        QApplication::processEvents();
        EXPECT_TRUE(m.pane.grab().save(QString::fromLocal8Bit(shot)));
    }
}

TEST(c_ftrv, selection_reaches_the_window_at_once_on_click_after_300ms_on_keys)
{
    machine m;
    m.tree->m_init_tree();
    QTreeWidgetItem* comp = m.tree->topLevelItem(0)->child(0);
    QTreeWidgetItem* drv = comp->child(0);
    QApplication::processEvents();
    m.tree->m_timer_stop();
    m.host.calls.clear();

    // A click applies at once, and only once.
    const QPoint at = m.tree->visualItemRect(drv).center();
    QTest::mouseClick(m.tree->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(m.tree->currentItem(), drv);
    const QString disp = m.tree->m_selected_nmsp()->m_path_disp();
    EXPECT_EQ(m.host.calls, (QStringList{QStringLiteral("grid"), QStringLiteral("fread 1 ") + drv->text(0),
                                         QStringLiteral("path ") + disp, QStringLiteral("status2 ")}));
    QTest::qWait(400);
    EXPECT_EQ(m.host.count(QStringLiteral("grid")), 1);

    // Keyboard moves settle 300 ms after the last one.
    m.host.calls.clear();
    QTest::keyClick(m.tree, Qt::Key_Up);
    EXPECT_EQ(m.tree->currentItem(), comp);
    EXPECT_TRUE(m.host.calls.isEmpty());
    EXPECT_TRUE(m.tree->m_timer_select()->isActive());
    QTRY_COMPARE(m.host.count(QStringLiteral("grid")), 1);
    EXPECT_EQ(m.host.calls.value(2), QStringLiteral(u"path コンピューター"));

    // A right click over another node neither selects nor opens the menu;
    // over the selected one it opens the menu.
    m.host.calls.clear();
    QTest::mouseClick(m.tree->viewport(), Qt::RightButton, {}, m.tree->visualItemRect(drv).center());
    EXPECT_EQ(m.tree->currentItem(), comp);
    EXPECT_TRUE(m.host.calls.isEmpty());
    QTest::mouseClick(m.tree->viewport(), Qt::RightButton, {}, m.tree->visualItemRect(comp).center());
    EXPECT_EQ(m.host.calls, QStringList{QStringLiteral("popup")});

    // Going up from the computer reaches the Desktop; from the Desktop nothing.
    m.tree->m_go_up();
    EXPECT_EQ(m.tree->currentItem(), m.tree->topLevelItem(0));
    m.tree->m_go_up();
    EXPECT_EQ(m.tree->currentItem(), m.tree->topLevelItem(0));
}

TEST(c_ftrv, select_path_reaches_the_deepest_existing_folder)
{
    machine m;
    m.tree->m_init_tree();
    const QString d = m.drive();
    struct want {
        QString path;
        QStringList chain; // texts below the drive; empty: the drive itself
    };
    const want cases[] = {
        {d + QStringLiteral("a/b"), {QStringLiteral("a"), QStringLiteral("b")}},
        {d + QStringLiteral("a/b/"), {QStringLiteral("a"), QStringLiteral("b")}},
        {d + QStringLiteral("a/missing/deeper"), {QStringLiteral("a")}},
        {d + QStringLiteral("missing"), {}},
        {d, {}},
    };
    for (const want& w : cases) {
        SCOPED_TRACE(w.path.toStdString());
        c_ftrv_item* n = m.tree->m_select_path(w.path);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(m.tree->currentItem(), n);
        QStringList chain;
        for (QTreeWidgetItem* i = n; i && c_ftrv::f_nmsp(i)->kind != c_nmsp::kind_scanroot; i = i->parent())
            chain.prepend(i->text(0));
        EXPECT_EQ(chain, w.chain);
        for (QTreeWidgetItem* i = n->parent(); i; i = i->parent())
            EXPECT_TRUE(i->isExpanded());
    }
    // Not even the first item: nothing, selection unchanged, no message here.
    QTreeWidgetItem* before = m.tree->currentItem();
    EXPECT_EQ(m.tree->m_select_path(QStringLiteral("/no/such/place")), nullptr);
    EXPECT_EQ(m.tree->currentItem(), before);
    // A display path is found as it stands.
    QTreeWidgetItem* comp = m.tree->topLevelItem(0)->child(0);
    EXPECT_EQ(m.tree->m_select_path(QStringLiteral(u"コンピューター")), comp);
    EXPECT_EQ(m.tree->m_find_disppath(QStringLiteral(u"コンピューター")), comp);
    // m_find_path only looks at existing nodes.
    EXPECT_EQ(m.tree->m_find_path(d + QStringLiteral("a/b")), m.tree->m_find_path(d)->child(0)->child(0));
    EXPECT_EQ(m.tree->m_find_path(d + QStringLiteral("a/b/c")), nullptr);
    EXPECT_TRUE(m.rec.texts.isEmpty()) << m.rec.texts.join(u'\n').toStdString();
}

TEST(c_ftrv, sort_follows_sort_tree)
{
    machine m;
    m.tmp.mkdir("drv/b_small");
    m.tmp.write("drv/b_small/x", 100);
    m.tmp.mkdir("drv/c_big");
    m.tmp.write("drv/c_big/x", 90000);
    opt::Sort = opt::sort_size;
    m.tree->m_init_tree();
    ASSERT_NE(m.tree->m_select_path(m.drive() + QStringLiteral("a")), nullptr);
    c_ftrv_item* drv = m.tree->m_find_path(m.drive());
    ASSERT_NE(drv, nullptr);
    m.scan(c_ftrv::f_nmsp(drv));
    const QStringList by_name{QStringLiteral("a"), QStringLiteral("b_small"), QStringLiteral("c_big"),
                              QStringLiteral("empty")};
    m.tree->m_sort();
    EXPECT_EQ(texts(drv), by_name); // SortTree off: names, whatever Sort says
    opt::SortTree = true;
    m.tree->m_sort();
    EXPECT_EQ(texts(drv), (QStringList{QStringLiteral("c_big"), QStringLiteral("b_small"), QStringLiteral("empty"),
                                       QStringLiteral("a")}));
    EXPECT_EQ(m.tree->currentItem()->text(0), QStringLiteral("a")); // the selection stays on its node
    opt::SortTree = false;
    m.tree->m_sort();
    EXPECT_EQ(texts(drv), by_name);
}

TEST(c_ftrv, refresh_of_a_path_after_folders_changed)
{
    machine m;
    m.tree->m_init_tree();
    c_ftrv_item* b = m.tree->m_select_path(m.drive() + QStringLiteral("a/b"));
    ASSERT_NE(b, nullptr);
    c_ftrv_item* drv = m.tree->m_find_path(m.drive());
    m.tmp.mkdir("drv/added");

    f_nmspmain_free(m.drive());
    m.tree->m_refresh_path(m.drive());
    EXPECT_EQ(texts(drv), (QStringList{QStringLiteral("a"), QStringLiteral("added"), QStringLiteral("empty")}));
    // Opened folders keep their nodes and their expansion.
    QTreeWidgetItem* a = child(drv, QStringLiteral("a"));
    EXPECT_TRUE(a->isExpanded());
    EXPECT_EQ(a->child(0), b);
    EXPECT_EQ(c_ftrv::f_nmsp(b)->m_path(), m.drive() + QStringLiteral("a/b"));

    // All subfolders gone: the children disappear, the button too.
    ASSERT_EQ(::rmdir((m.tmp / "drv/a/b").c_str()), 0);
    const QString apath = c_ftrv::f_nmsp(a)->m_path();
    f_nmspmain_free(apath);
    m.tree->m_refresh_path(apath);
    EXPECT_EQ(a->childCount(), 0);
    EXPECT_FALSE(c_ftrv::f_has_children_mark(a));

    // The whole tree after the whole namespace was freed.
    m.tmp.mkdir("drv/later");
    f_nmspmain_free(QString());
    m.tree->m_refresh(nullptr);
    EXPECT_EQ(texts(drv), (QStringList{QStringLiteral("a"), QStringLiteral("added"), QStringLiteral("empty"),
                                       QStringLiteral("later")}));
    EXPECT_TRUE(m.rec.texts.isEmpty()) << m.rec.texts.join(u'\n').toStdString();
}

TEST(c_ftrv, network_path_double_click_status_and_next_root)
{
    machine m;
    m.tree->m_init_tree();
    // A UNC path of a host the tree has not met: the host appears under the
    // network, opened with its share, and the way goes on into the share.
    c_ftrv_item* shows = m.tree->m_select_path(QStringLiteral("//nas/media/shows"));
    ASSERT_NE(shows, nullptr);
    EXPECT_EQ(c_ftrv::f_nmsp(shows)->m_path(), QStringLiteral("//nas/media/shows"));
    QTreeWidgetItem* host = shows->parent()->parent();
    EXPECT_EQ(c_ftrv::f_nmsp(host)->kind, c_nmsp::kind_host);
    EXPECT_EQ(c_ftrv::f_nmsp(host->parent())->special, c_nmsp::special_network);
    EXPECT_TRUE(host->isExpanded());

    // The grid's double click on a child folder selects its node; a child the
    // tree does not show (a file) keeps the selection and shows its path.
    c_ftrv_item* drv = m.tree->m_find_path(m.drive());
    ASSERT_TRUE(m.tree->m_expand_node(drv));
    m.tree->setCurrentItem(drv);
    c_nmsp* a = c_ftrv::f_nmsp(drv)->m_find_child(QStringLiteral("a"));
    c_nmsp* file = c_ftrv::f_nmsp(drv)->m_find_child(QStringLiteral("file.txt"));
    ASSERT_TRUE(a && file);
    m.tree->m_listpane_dblclick(a);
    EXPECT_EQ(c_ftrv::f_nmsp(m.tree->currentItem()), a);
    m.tree->setCurrentItem(drv);
    m.host.calls.clear();
    m.tree->m_listpane_dblclick(file);
    EXPECT_EQ(m.tree->currentItem(), drv);
    EXPECT_EQ(m.host.calls, QStringList{QStringLiteral("path ") + file->m_path_disp()});

    // The next root to read: the first opened scan root not finished yet.
    EXPECT_EQ(m.tree->m_find_unread_root(), c_ftrv::f_nmsp(drv)->finf_main);
    m.host.calls.clear();
    m.tree->m_status();
    EXPECT_EQ(m.host.calls, QStringList{QStringLiteral("status2 ")}); // figures not known yet
    m.scan(c_ftrv::f_nmsp(drv));
    c_nmsp* share = c_ftrv::f_nmsp(shows->parent());
    EXPECT_EQ(m.tree->m_find_unread_root(), share->finf_main);
    m.host.calls.clear();
    m.tree->m_status();
    // drv: file.txt and empty/only.txt; folders a, a/b, empty.
    EXPECT_EQ(m.host.calls, QStringList{QStringLiteral("status 2 3 20")});

    m.tree->setCurrentItem(nullptr);
    m.tree->m_listpane_dblclick(a);
    ASSERT_EQ(m.rec.texts.size(), 1);
    EXPECT_TRUE(m.rec.texts[0].contains(QStringLiteral("c_ftrv::m_listpane_dblclick")));
}

TEST(c_ftrv, collapsing_the_parent_of_the_selection_selects_it)
{
    machine m;
    m.tree->m_init_tree();
    c_ftrv_item* b = m.tree->m_select_path(m.drive() + QStringLiteral("a/b"));
    ASSERT_NE(b, nullptr);
    c_ftrv_item* drv = m.tree->m_find_path(m.drive());
    QApplication::processEvents();
    m.tree->m_timer_stop();
    m.host.calls.clear();

    QApplication::setActiveWindow(&m.pane);
    m.tree->setFocus();
    m.tree->collapseItem(drv);
    EXPECT_EQ(m.tree->currentItem(), drv);
    EXPECT_TRUE(drv->isSelected());
    // The window follows as after any keyboard move.
    QTRY_COMPARE(m.host.count(QStringLiteral("grid")), 1);
    EXPECT_EQ(m.host.calls.filter(QStringLiteral("path ")), QStringList{QStringLiteral("path ") + m.drive()});

    // The next key goes on from the collapsed node, not from the hidden one.
    QTest::keyClick(m.tree, Qt::Key_Down);
    ASSERT_NE(m.tree->currentItem(), nullptr);
    EXPECT_EQ(m.tree->currentItem()->parent(), drv->parent());
    EXPECT_NE(m.tree->currentItem(), drv);

    // Collapsing a node that does not hold the selection leaves it alone.
    c_ftrv_item* a = m.tree->m_select_path(m.drive() + QStringLiteral("a"));
    ASSERT_TRUE(a && a->isExpanded());
    QTreeWidgetItem* comp = drv->parent();
    m.tree->setCurrentItem(comp);
    m.tree->collapseItem(a);
    EXPECT_EQ(m.tree->currentItem(), comp);
}

TEST(c_ftrv, the_re_sort_keeps_the_selected_folder_in_view)
{
    machine m;
    // Forty folders whose sizes rise with their names: by size the first
    // names come last.
    for (int i = 0; i < 40; ++i) {
        const std::string f = "drv/n" + std::to_string(10 + i);
        m.tmp.mkdir(f);
        m.tmp.write(f + "/x", static_cast<std::size_t>(1000 * (i + 1)));
    }
    opt::Sort = opt::sort_size;
    m.tree->m_init_tree();
    c_ftrv_item* sel = m.tree->m_select_path(m.drive() + QStringLiteral("n11"));
    ASSERT_NE(sel, nullptr);
    c_ftrv_item* drv = m.tree->m_find_path(m.drive());
    m.scan(c_ftrv::f_nmsp(drv));
    m.tree->scrollToItem(sel);
    QApplication::processEvents();
    ASSERT_TRUE(in_view(m.tree, sel));

    opt::SortTree = true;
    m.tree->m_sort();
    QApplication::processEvents();
    EXPECT_EQ(m.tree->currentItem(), sel);
    EXPECT_TRUE(in_view(m.tree, sel));
    opt::SortTree = false;
    m.tree->m_sort();
    QApplication::processEvents();
    EXPECT_TRUE(in_view(m.tree, sel));
}

TEST(c_ftrv, a_folder_without_subfolders_shows_no_expand_mark_where_the_link_count_says_so)
{
    machine m;
    const int fd = ::open(m.tmp.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const bool counts = f_dir_links_count_subdirs(fd);
    ::close(fd);
    if (!counts)
        GTEST_SKIP() << "the temporary folder's file system does not count subfolders in its link counts";
    m.tree->m_init_tree();
    c_ftrv_item* drv = m.tree->m_find_path(m.drive());
    ASSERT_TRUE(m.tree->m_expand_node(drv));
    // "a" holds "b": marked. "empty" holds a file only: no mark, before it
    // was ever opened.
    QTreeWidgetItem* a = child(drv, QStringLiteral("a"));
    QTreeWidgetItem* empty = child(drv, QStringLiteral("empty"));
    ASSERT_TRUE(a && empty);
    EXPECT_TRUE(c_ftrv::f_has_children_mark(a));
    EXPECT_FALSE(c_ftrv::f_has_children_mark(empty));
    EXPECT_FALSE(static_cast<c_ftrv_item*>(empty)->data->filled);
    // A folder made later shows its mark once its parent is read again.
    m.tmp.mkdir("drv/empty/later");
    f_nmspmain_free(m.drive());
    m.tree->m_refresh_path(m.drive());
    empty = child(drv, QStringLiteral("empty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(c_ftrv::f_has_children_mark(empty));
}

// A folder the user opens that does not list at once (cold on a busy disk, a
// drive that answers slowly): the window goes on, and the node opens when its
// listing is done; one given up on stays closed.
TEST(c_ftrv, a_folder_slow_to_list_opens_when_its_listing_is_done)
{
    machine m;
    m.tree->m_init_tree();
    QTreeWidgetItem* drv = m.tree->topLevelItem(0)->child(0)->child(0);
    ASSERT_NE(drv, nullptr);
    drv->setExpanded(true);
    QTreeWidgetItem* a = child(drv, QStringLiteral("a"));
    ASSERT_NE(a, nullptr);

    c_slow_listing slow("/drv/a/");

    a->setExpanded(true);
    EXPECT_FALSE(a->isExpanded());
    bool turned = false;
    QTimer::singleShot(0, [&turned] { turned = true; });
    QTRY_VERIFY(turned);
    slow.m_let_go();
    QTRY_VERIFY(a->isExpanded());
    EXPECT_EQ(texts(a), QStringList{QStringLiteral("b")});

    // Silent past the bound of a listing: it stays closed, and the window
    // was not held meanwhile.
    a->setExpanded(false);
    std::vector<c_nmsp*> gone;
    for (c_nmsp* c = c_ftrv::f_nmsp(a)->m_child(); c; c = c->m_next())
        gone.push_back(c);
    m.tree->m_forget_nodes(gone);
    c_ftrv::f_nmsp(a)->m_clear_entries();
    slow.m_hold();
    QTRY_VERIFY(!f_bounded_stuck(f_bounded_key(m.dir("drv/a"))));
    a->setExpanded(true);
    EXPECT_FALSE(a->isExpanded());
    QTRY_VERIFY_WITH_TIMEOUT(f_bounded_stuck(f_bounded_key(m.dir("drv/a"))), 10000);
    QTest::qWait(50);
    EXPECT_FALSE(a->isExpanded());
    slow.m_let_go();
}

TEST(c_ftrv, the_arrow_keys_walk_into_folders_indented_past_the_pane_and_the_pane_follows)
{
    // 22 levels below the drive, each indented further: far past the 260
    // pixels of the pane. Right opens a folder, then goes into it.
    machine m;
    std::string rel = "drv/a/b";
    for (int i = 0; i < 20; ++i) {
        rel += "/階層" + std::to_string(100 + i) + "_lib src.image.notes.build";
        m.tmp.mkdir(rel);
    }
    m.tree->m_init_tree();
    QTreeWidgetItem* item = m.tree->topLevelItem(0)->child(0)->child(0); // the drive
    m.tree->setCurrentItem(item);
    m.tree->setFocus();
    for (int level = 0; level < 22; ++level) {
        SCOPED_TRACE(level);
        QTest::keyClick(m.tree, Qt::Key_Right);
        QTRY_VERIFY(item->isExpanded());
        ASSERT_GT(item->childCount(), 0);
        QTest::keyClick(m.tree, Qt::Key_Right);
        ASSERT_EQ(m.tree->currentItem(), item->child(0));
        item = item->child(0);
        // The folder's own start is in the pane.
        const QRect r = m.tree->visualItemRect(item);
        EXPECT_GE(r.left(), 0);
        EXPECT_LT(r.left(), m.tree->viewport()->width() / 2 + m.tree->indentation());
    }
    EXPECT_EQ(item->text(0), QStringLiteral(u"階層119_lib src.image.notes.build"));
    EXPECT_GT(m.tree->horizontalScrollBar()->value(), 0);
    // Left folds each folder on the way back up and goes to its parent: at
    // the drive the pane is back at its left edge.
    QTreeWidgetItem* drive = m.tree->topLevelItem(0)->child(0)->child(0);
    for (int i = 0; i < 100 && m.tree->currentItem() != drive; ++i) {
        QTest::keyClick(m.tree, Qt::Key_Left);
        ASSERT_NE(m.tree->currentItem(), nullptr);
        EXPECT_TRUE(in_view(m.tree, m.tree->currentItem()));
    }
    EXPECT_EQ(m.tree->currentItem(), drive);
    EXPECT_EQ(m.tree->horizontalScrollBar()->value(), 0);
}

TEST(c_ftrv, a_sideways_scroll_bar_that_comes_leaves_the_selected_folder_in_view)
{
    machine m;
    for (int i = 0; i < 40; ++i)
        m.tmp.mkdir("drv/n" + std::to_string(10 + i) + "_folder with a name of some length");
    m.pane.resize(900, 320);
    m.tree->m_layout(0, 0, 320, 900); // wide enough for every name
    m.tree->m_init_tree();
    c_ftrv_item* last = m.tree->m_select_path(m.drive() + QStringLiteral("n49_folder with a name of some length"));
    ASSERT_NE(last, nullptr);
    m.tree->scrollToItem(last, QAbstractItemView::PositionAtBottom);
    QApplication::processEvents();
    ASSERT_TRUE(in_view(m.tree, last));
    const int before = m.tree->viewport()->height();
    // A narrower pane: the names no longer fit, and the scroll bar takes the
    // bottom of the pane, where the selected folder was.
    m.tree->m_layout(0, 0, 320, 150);
    QApplication::processEvents();
    ASSERT_LT(m.tree->viewport()->height(), before);
    EXPECT_TRUE(in_view(m.tree, last));
}
