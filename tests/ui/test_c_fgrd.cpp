// The file grid on an imagined machine (a mount table injected with a drive in
// a temporary folder), driven with the mouse through QTest and a window stub
// that records what the grid asks of the main window.
// DRAVIMO_FGRD_SHOT=<file.png> saves a picture of the grid (run under Xvfb).

#include "core/c_options.h"
#include "scan/c_finf.h"
#include "scan/c_finf_main.h"
#include "scan/c_finfmain_list.h"
#include "shell/c_nmsp_main.h"
#include "tests/support/c_fake_machine.h"
#include "tests/support/c_call_log.h"
#include "tests/support/c_msg_recorder.h"
#include "tests/support/f_read_to_end.h"
#include "tests/support/f_test_app.h"
#include "ui/grid/c_fgrd.h"
#include "ui/grid/c_fgrd_head.h"
#include "ui/grid/c_fgrd_host.h"
#include "ui/grid/c_fgrd_pom.h"
#include "ui/tree/c_pnlabv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLocale>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <set>

#include <unistd.h>

namespace {

QStringList L(std::initializer_list<const char16_t*> texts)
{
    QStringList out;
    for (const char16_t* t : texts)
        out << QString::fromUtf16(t);
    return out;
}

struct c_host_stub final : c_fgrd_host, c_call_log {
    std::vector<c_nmsp*> entered;
    void m_scr_update_fread(bool restart, c_nmsp* n) override { m_log_fread(restart, n); }
    void m_status_folder(c_nmsp*, qint64 files, qint64 folders, qint64 size) override
    {
        m_log_status(files, folders, size);
    }
    void m_status_set2(const QString& a, const QString& b) override { m_log_status2(a, b); }
    void m_grid_popup(const QPoint&) override { calls << QStringLiteral("popup"); }
    void m_listpane_dblclick(c_nmsp* child) override
    {
        calls << QStringLiteral("enter ") + child->nmspname;
        entered.push_back(child);
    }
};

// A drive holding:
//   big.bin 5000, small.txt 10, a/ (x 300, sub/ (y 50)), empty/, bars/ (full 100, zero 0)
struct machine : c_fake_machine {
    machine()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        coldef_main = c_coldef();
        add_drive({.rel = "drv", .devno = "8:2", .fstype = "ext4", .source = "/dev/sda2", .removable = 0});
        for (const char* d : {"drv/a", "drv/a/sub", "drv/empty", "drv/bars"})
            tmp.mkdir(d);
        tmp.write("drv/big.bin", 5000);
        tmp.write("drv/small.txt", 10);
        tmp.write("drv/a/x", 300);
        tmp.write("drv/a/sub/y", 50);
        tmp.write("drv/bars/full", 100);
        tmp.write("drv/bars/zero", 0);
        f_finfmain_init();
        f_nmspmain_create();
        f_nmspmain()->m_init_readsub();
        pane.resize(700, 400);
        grid = new c_fgrd(&pane, f_nmspmain(), &host);
        QFont f = grid->font();
        f.setPixelSize(12);
        grid->setFont(f);
        grid->m_layout(0, 0, 700, 400);
        pane.show();
    }
    ~machine()
    {
        delete grid;
        f_nmspmain_close();
        f_finfmain_free();
        opt::f_reset_defaults();
        coldef_main = c_coldef();
        QLocale::setDefault(QLocale::system());
    }
    c_nmsp* computer() { return f_nmspmain()->m_find_special(c_nmsp::special_computer); }
    c_nmsp* drive()
    {
        c_nmsp* n = f_nmspmain()->m_find_nmsp(dir("drv"));
        EXPECT_NE(n, nullptr);
        return n;
    }
    c_nmsp* folder(const char* name)
    {
        c_nmsp* d = drive();
        d->m_readsub_once();
        return d->m_find_child(QString::fromUtf8(name));
    }
    void scan(c_nmsp* root) { f_scan_to_end(root->finf_main); }
    // The drive shown, read completely, with its after-scan cells filled.
    void show_scanned_drive()
    {
        c_nmsp* d = drive();
        d->m_readsub_once();
        scan(d);
        grid->m_set_main(d);
        grid->m_update(false);
    }
    int col_of(int32_t colid) const
    {
        for (int i = 0; i < grid->m_colcount(); ++i)
            if (grid->m_colid(i) == colid)
                return i;
        return -1;
    }
    QStringList column(int32_t colid) const
    {
        QStringList out;
        const int c = col_of(colid);
        for (int r = 1; r < grid->m_rowcount(); ++r)
            out << grid->m_cell(c, r);
        return out;
    }
    QStringList titles() const
    {
        QStringList out;
        for (int i = 0; i < grid->m_colcount(); ++i)
            out << grid->m_cell(i, 0);
        return out;
    }
    int row_of(const QString& name) const
    {
        for (int r = 1; c_fgrd_data* d = grid->m_data(r); ++r)
            if (d->item->nmspname == name)
                return r;
        return -1;
    }
    std::set<QString> selected() const
    {
        std::set<QString> out;
        for (int r = 1; c_fgrd_data* d = grid->m_data(r); ++r)
            if (d->selected)
                out.insert(d->item->nmspname);
        return out;
    }
    QPoint at(int col, int row) const { return grid->m_cell_rect(col, row).center(); }
    QPoint header_at(int section) const
    {
        c_fgrd_head* h = grid->header();
        return {h->sectionViewportPosition(section) + 4, h->height() / 2};
    }

    struct c_app_first {
        c_app_first() { f_test_app(); }
    } app_first;
    c_msg_recorder rec;
    c_host_stub host;
    QWidget pane;
    c_fgrd* grid = nullptr;
};

QStringList action_texts(const QMenu& m, std::vector<bool>* checks = nullptr)
{
    QStringList out;
    for (QAction* a : m.actions()) {
        out << a->text();
        if (checks)
            checks->push_back(a->isChecked());
    }
    return out;
}

} // namespace

TEST(c_fgrd, columns_titles_and_widths_follow_the_display_type)
{
    machine m;
    EXPECT_FALSE(m.grid->isVisible());
    EXPECT_EQ(m.grid->disptype(), -1);
    m.drive()->m_readsub_once();
    c_nmsp* network = f_nmspmain()->m_find_special(c_nmsp::special_network);
    ASSERT_NE(network, nullptr);
    struct want {
        c_nmsp* node;
        int disptype;
        QStringList titles;
    };
    // A trash without its folder has no real folder behind it.
    ASSERT_EQ(::rmdir(m.places.trash_files.toStdString().c_str()), 0);
    c_nmsp* trash = f_nmspmain()->m_find_special(c_nmsp::special_trash);
    ASSERT_NE(trash, nullptr);
    const QStringList file_titles = L({u"名前", u"サイズ", u"フォルダ内%", u"更新日時", u"ファイルの種類", u"属性"});
    const want cases[] = {
        {m.drive(), disptype::file_info, file_titles},
        {m.computer(), disptype::drive_info, L({u"名前", u"タイプ", u"合計サイズ", u"使用領域", u"空き領域", u"使用率"})},
        {network, disptype::net_resource_info, L({u"名前", u"コメント"})},
        // The desktop is a real folder: its file information, as by any route.
        {f_nmspmain()->m_top(), disptype::file_info, file_titles},
        // A virtual folder with nothing behind it: names only.
        {trash, disptype::other_info, L({u"名前"})},
    };
    for (const want& w : cases) {
        SCOPED_TRACE(w.node->nmspname.toStdString());
        m.grid->m_set_main(w.node);
        EXPECT_TRUE(m.grid->isVisible());
        EXPECT_EQ(m.grid->disptype(), w.disptype);
        EXPECT_EQ(m.titles(), w.titles);
        ASSERT_EQ(m.grid->header()->count(), w.titles.size());
        for (int i = 0; i < m.grid->m_colcount(); ++i) {
            EXPECT_EQ(m.grid->columnWidth(i), coldef_main.m_width(w.disptype, m.grid->m_colid(i))) << i;
            EXPECT_EQ(m.grid->model()->headerData(i, Qt::Horizontal).toString(), w.titles[i]); // no sort mark
        }
        EXPECT_EQ(m.grid->caption()->text(), QStringLiteral(u"開いているフォルダ：'") + w.node->m_path() + u'\'');
        EXPECT_EQ(m.grid->shown(), w.node);
    }
    // The caption above, the grid 4 pixels below it down to the bottom edge.
    EXPECT_EQ(m.grid->geometry().top(), m.grid->caption()->height() + 4);
    EXPECT_EQ(m.grid->geometry().bottom() + 1, 400);
    EXPECT_EQ(m.grid->width(), 700);
    // A null node is an internal error and leaves the grid cleared.
    m.grid->m_set_main(nullptr);
    EXPECT_EQ(m.grid->disptype(), -1);
    EXPECT_TRUE(m.grid->m_rows().empty());
    ASSERT_EQ(m.rec.texts.size(), 1);
    EXPECT_TRUE(m.rec.texts[0].contains(QStringLiteral("c_fgrd::m_set_main")));
}

TEST(c_fgrd, row_heights_follow_the_font)
{
    machine m;
    m.grid->m_set_main(m.drive());
    const struct {
        int px, title, row;
    } cases[] = {{12, 15, 16}, {20, 23, 21}, {8, 11, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.px);
        QFont f = m.grid->font();
        f.setPixelSize(c.px);
        m.grid->setFont(f);
        m.grid->m_set_main(m.drive());
        EXPECT_EQ(m.grid->m_title_height(), c.title);
        EXPECT_EQ(m.grid->header()->height(), c.title);
        EXPECT_EQ(m.grid->rowHeight(0), c.row);
        EXPECT_EQ(m.grid->rowHeight(m.grid->m_rowcount() - 2), c.row);
    }
}

TEST(c_fgrd, header_click_sorts_and_inverts)
{
    machine m;
    m.show_scanned_drive();
    // Namespace order: folders first, then names.
    EXPECT_EQ(m.column(fgrd_col::name),
              (QStringList{"a", "bars", "empty", "big.bin", "small.txt"}));
    EXPECT_FALSE(m.grid->m_sort_active());
    const int size_col = m.col_of(fgrd_col::size);
    const QString size_title = m.grid->m_cell(size_col, 0);

    // Selection is lost with the rebuild.
    m.grid->m_select_all(true);
    QTest::mouseClick(m.grid->header()->viewport(), Qt::LeftButton, {}, m.header_at(size_col));
    EXPECT_EQ(m.grid->m_sel_count(), 0);
    EXPECT_TRUE(m.grid->m_sort_active());
    EXPECT_EQ(m.grid->model()->headerData(size_col, Qt::Horizontal).toString(), size_title + QStringLiteral(u" △"));
    // Folders still first (Sort asks for it), each group by size value, not text.
    EXPECT_EQ(m.column(fgrd_col::name), (QStringList{"empty", "bars", "a", "small.txt", "big.bin"}));
    bool asc = false;
    EXPECT_EQ(coldef_main.m_getsort(disptype::file_info, &asc), fgrd_col::size);
    EXPECT_TRUE(asc);
    // The after-scan cells are filled again after the rebuild.
    EXPECT_FALSE(m.column(fgrd_col::size).contains(QString()));

    QTest::mouseClick(m.grid->header()->viewport(), Qt::LeftButton, {}, m.header_at(size_col));
    EXPECT_EQ(m.grid->model()->headerData(size_col, Qt::Horizontal).toString(), size_title + QStringLiteral(u" ▽"));
    EXPECT_EQ(m.column(fgrd_col::name), (QStringList{"a", "bars", "empty", "big.bin", "small.txt"}));

    // Another column takes the mark and keeps the direction.
    const int name_col = m.col_of(fgrd_col::name);
    QTest::mouseClick(m.grid->header()->viewport(), Qt::LeftButton, {}, m.header_at(name_col));
    EXPECT_EQ(m.grid->model()->headerData(size_col, Qt::Horizontal).toString(), size_title);
    EXPECT_TRUE(m.grid->model()->headerData(name_col, Qt::Horizontal).toString().endsWith(QStringLiteral(u" ▽")));
    EXPECT_EQ(m.column(fgrd_col::name), (QStringList{"empty", "bars", "a", "small.txt", "big.bin"}));

    // Right of the last column: nothing.
    const QStringList before = m.column(fgrd_col::name);
    c_fgrd_head* h = m.grid->header();
    const int beyond = h->sectionViewportPosition(h->count() - 1) + h->sectionSize(h->count() - 1) + 10;
    ASSERT_LT(beyond, h->width());
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(beyond, h->height() / 2));
    EXPECT_EQ(m.column(fgrd_col::name), before);

    // The sort menu's reset: namespace order again, the direction kept.
    m.grid->m_sort_reset();
    EXPECT_FALSE(m.grid->m_sort_active());
    EXPECT_EQ(coldef_main.m_getsort(disptype::file_info), -1);
}

TEST(c_fgrd, column_menu_lists_every_column_but_the_name)
{
    machine m;
    m.show_scanned_drive();
    QMenu menu;
    m.grid->m_fill_colmenu(&menu);
    std::vector<bool> checks;
    const QStringList texts = action_texts(menu, &checks);
    QStringList want;
    std::vector<bool> want_checks;
    for (int i = 0; i < coldef_main.m_colcount(disptype::file_info); ++i) {
        bool shown = false;
        const int32_t c = coldef_main.m_colinf_at(disptype::file_info, i, &shown);
        if (c != fgrd_col::name) {
            want << f_fgrd_inf_header(c);
            want_checks.push_back(shown);
        }
    }
    EXPECT_EQ(texts, want);
    EXPECT_EQ(checks, want_checks);
    EXPECT_FALSE(texts.contains(QStringLiteral(u"名前")));

    // Showing "ファイル数" rebuilds the rows with the new column, filled.
    QAction* files = nullptr;
    for (QAction* a : menu.actions())
        if (a->data().toInt() == fgrd_col::number_of_files)
            files = a;
    ASSERT_NE(files, nullptr);
    m.grid->m_select_all(true);
    files->trigger();
    EXPECT_EQ(m.grid->m_sel_count(), 0);
    ASSERT_GE(m.col_of(fgrd_col::number_of_files), 0);
    EXPECT_TRUE(coldef_main.m_getdisp(disptype::file_info, fgrd_col::number_of_files));
    const int a_row = m.row_of(QStringLiteral("a"));
    EXPECT_EQ(m.grid->m_cell(m.col_of(fgrd_col::number_of_files), a_row), QStringLiteral("2"));

    // Hiding the sort column: no mark anywhere, the rows stay in its order.
    QTest::mouseClick(m.grid->header()->viewport(), Qt::LeftButton, {}, m.header_at(m.col_of(fgrd_col::size)));
    const QStringList by_size = m.column(fgrd_col::name);
    m.grid->m_fill_colmenu(&menu);
    for (QAction* a : menu.actions())
        if (a->data().toInt() == fgrd_col::size)
            a->trigger();
    EXPECT_EQ(m.col_of(fgrd_col::size), -1);
    EXPECT_EQ(m.column(fgrd_col::name), by_size);
    for (int i = 0; i < m.grid->m_colcount(); ++i)
        EXPECT_FALSE(m.grid->model()->headerData(i, Qt::Horizontal).toString().contains(u'△'));

    // The other display types.
    m.grid->m_set_main(f_nmspmain()->m_find_special(c_nmsp::special_network));
    m.grid->m_fill_colmenu(&menu);
    EXPECT_EQ(action_texts(menu), QStringList{QStringLiteral(u"コメント")});
    ASSERT_EQ(::rmdir(m.places.trash_files.toStdString().c_str()), 0);
    m.grid->m_set_main(f_nmspmain()->m_find_special(c_nmsp::special_trash));
    m.grid->m_fill_colmenu(&menu);
    EXPECT_TRUE(menu.actions().isEmpty());

    // A right-button release over the header opens the grid's own menu, filled.
    m.grid->m_set_main(m.drive());
    QTest::mouseClick(m.grid->header()->viewport(), Qt::RightButton, {}, m.header_at(0));
    EXPECT_TRUE(m.grid->colmenu()->isVisible());
    EXPECT_EQ(action_texts(*m.grid->colmenu()).size(), texts.size());
    m.grid->colmenu()->hide();
    EXPECT_EQ(m.host.count(QStringLiteral("popup")), 0);
}

TEST(c_fgrd, mouse_selection_rules)
{
    machine m;
    m.show_scanned_drive();
    const int name = m.col_of(fgrd_col::name);
    const int other = m.col_of(fgrd_col::file_type);
    enum kind { click, press, release };
    struct step {
        kind k;
        Qt::MouseButton b;
        Qt::KeyboardModifiers mods;
        int col;
        int row;
    };
    struct scenario {
        const char* what;
        std::vector<step> steps;
        std::set<QString> want;
        int popups;
    };
    const Qt::KeyboardModifiers none{};
    const scenario cases[] = {
        {"click selects the row alone", {{click, Qt::LeftButton, none, name, 1}, {click, Qt::LeftButton, none, name, 3}},
         {"empty"}, 0},
        {"ctrl adds on release",
         {{click, Qt::LeftButton, none, name, 1}, {click, Qt::LeftButton, Qt::ControlModifier, name, 4}},
         {"a", "big.bin"}, 0},
        {"ctrl press keeps a selected row, its release drops it",
         {{click, Qt::LeftButton, none, name, 1},
          {click, Qt::LeftButton, Qt::ControlModifier, name, 4},
          {press, Qt::LeftButton, Qt::ControlModifier, name, 1}},
         {"a", "big.bin"}, 0},
        {"... and the release",
         {{click, Qt::LeftButton, none, name, 1},
          {click, Qt::LeftButton, Qt::ControlModifier, name, 4},
          {click, Qt::LeftButton, Qt::ControlModifier, name, 1}},
         {"big.bin"}, 0},
        {"shift selects from the anchor",
         {{click, Qt::LeftButton, none, name, 2}, {click, Qt::LeftButton, Qt::ShiftModifier, name, 4}},
         {"bars", "empty", "big.bin"}, 0},
        {"shift upwards, anchor moved by the last click",
         {{click, Qt::LeftButton, none, name, 5},
          {click, Qt::LeftButton, Qt::ShiftModifier, name, 4},
          {click, Qt::LeftButton, Qt::ShiftModifier, name, 2}},
         {"bars", "empty", "big.bin"}, 0},
        {"a press in another column clears", {{click, Qt::LeftButton, none, name, 1}, {press, Qt::LeftButton, none, other, 3}},
         {}, 0},
        {"... and its release selects that row",
         {{click, Qt::LeftButton, none, name, 1}, {click, Qt::LeftButton, none, other, 3}}, {"empty"}, 0},
        {"right press selects an unselected name, then the popup",
         {{click, Qt::LeftButton, none, name, 1}, {click, Qt::RightButton, none, name, 3}}, {"empty"}, 1},
        {"right click on a selected row keeps the selection",
         {{click, Qt::LeftButton, none, name, 1},
          {click, Qt::LeftButton, Qt::ControlModifier, name, 2},
          {click, Qt::RightButton, none, name, 2}},
         {"a", "bars"}, 1},
        {"right click outside the names with nothing selected opens nothing",
         {{click, Qt::RightButton, none, other, 2}}, {}, 0},
    };
    for (const scenario& s : cases) {
        SCOPED_TRACE(s.what);
        m.grid->m_select_all(false);
        m.host.calls.clear();
        for (const step& st : s.steps) {
            const QPoint p = m.at(st.col, st.row);
            if (st.k == click) {
                QTest::mouseClick(m.grid->viewport(), st.b, st.mods, p);
            } else if (st.k == press) {
                QTest::mousePress(m.grid->viewport(), st.b, st.mods, p);
            }
        }
        EXPECT_EQ(m.selected(), s.want);
        EXPECT_EQ(m.host.count(QStringLiteral("popup")), s.popups);
        if (s.steps.back().k == press)
            QTest::mouseRelease(m.grid->viewport(), s.steps.back().b, {}, m.at(s.steps.back().col, s.steps.back().row));
    }

    // The pressed item is followed; a press below the rows clears.
    m.host.calls.clear();
    QTest::mouseClick(m.grid->viewport(), Qt::LeftButton, {}, m.at(name, 2));
    EXPECT_EQ(m.host.calls.value(0), QStringLiteral("fread 1 bars"));
    EXPECT_EQ(m.grid->m_focus_item()->nmspname, QStringLiteral("bars"));
    const QRect last = m.grid->m_cell_rect(name, m.grid->m_rowcount() - 1);
    QTest::mouseClick(m.grid->viewport(), Qt::LeftButton, {}, QPoint(last.center().x(), last.bottom() + 20));
    EXPECT_EQ(m.grid->m_sel_count(), 0);

    // The keyboard moves the current cell only.
    m.grid->setFocus();
    QTest::keyClick(m.grid, Qt::Key_Down);
    EXPECT_EQ(m.grid->m_sel_count(), 0);
}

TEST(c_fgrd, selection_summary_and_copy)
{
    machine m;
    c_nmsp* d = m.drive();
    d->m_readsub_once();
    // Before the scan nothing is known: the status is cleared, never zeros.
    m.grid->m_set_main(d);
    m.grid->m_sel_summary();
    EXPECT_EQ(m.host.calls.last(), QStringLiteral("status2 "));

    m.scan(d);
    m.grid->m_update(false);
    m.host.calls.clear();
    // Nothing selected: all rows. Folders count their contents, not themselves.
    // a: x, sub/y (2 files, 1 folder, 350); bars: 2 files, 100; empty: 0; 2 files.
    m.grid->m_sel_summary();
    EXPECT_EQ(m.host.calls.last(), QStringLiteral("status 6 1 5460"));
    const int a = m.row_of(QStringLiteral("a"));
    const int small = m.row_of(QStringLiteral("small.txt"));
    const int big = m.row_of(QStringLiteral("big.bin"));
    m.grid->m_select_range(a, a, true, true);
    m.grid->m_select_range(small, small, false, true);
    m.grid->m_sel_summary();
    EXPECT_EQ(m.host.calls.last(), QStringLiteral("status 3 1 360"));

    // The selected rows' paths in row order, CR LF between, none at the end.
    m.grid->m_select_range(big, big, false, true);
    m.grid->m_copy_names();
    QStringList want;
    for (int r = 1; c_fgrd_data* x = m.grid->m_data(r); ++r)
        if (x->selected)
            want << x->item->m_path();
    ASSERT_EQ(want.size(), 3);
    EXPECT_EQ(QApplication::clipboard()->text(), want.join(QStringLiteral("\r\n")));
    EXPECT_TRUE(want[0].endsWith(QStringLiteral("/a/")) || want[0].endsWith(QStringLiteral("/a")));
    m.grid->m_select_all(false);
    m.grid->m_copy_names();
    EXPECT_EQ(QApplication::clipboard()->text(), QString());

    // An empty folder: one empty row; clicking it selects nothing, the status clears.
    m.grid->m_set_main(m.folder("empty"));
    EXPECT_EQ(m.grid->m_rowcount(), 2);
    EXPECT_EQ(m.grid->m_data(1), nullptr);
    m.host.calls.clear();
    QTest::mouseClick(m.grid->viewport(), Qt::LeftButton, {}, m.at(0, 1));
    EXPECT_EQ(m.grid->m_sel_count(), 0);
    EXPECT_EQ(m.host.calls.last(), QStringLiteral("status2 "));
    EXPECT_TRUE(m.rec.texts.isEmpty()) << m.rec.texts.join(u'\n').toStdString();
}

TEST(c_fgrd, a_row_is_selected_by_its_file_information_and_followers_are_told)
{
    machine m;
    c_nmsp* d = m.drive();
    d->m_readsub_once();
    QSignalSpy shown(m.grid, &c_fgrd::shown_set);
    QSignalSpy updated(m.grid, &c_fgrd::updated);
    m.grid->m_set_main(d);
    EXPECT_EQ(shown.count(), 1);
    m.scan(d);
    m.grid->m_update(false);
    EXPECT_EQ(updated.count(), 1);
    m.grid->m_update(false); // final already: nothing new to tell
    EXPECT_EQ(updated.count(), 1);

    // The row of a file, chosen by its node (as the treemap does).
    const c_finf* small = d->finf_main->m_find_node(m.path("drv/small.txt"));
    ASSERT_NE(small, nullptr);
    const int a = m.row_of(QStringLiteral("a"));
    m.grid->m_select_range(a, a, true, true);
    m.host.calls.clear();
    ASSERT_TRUE(m.grid->m_select_finf(small));
    EXPECT_EQ(m.selected(), std::set<QString>{QStringLiteral("small.txt")});
    EXPECT_EQ(m.host.calls.last(), QStringLiteral("status 1 0 10"));
    // A node that no row shows selects nothing and changes nothing.
    const c_finf* deeper = d->finf_main->m_find_node(m.path("drv/a/x"));
    ASSERT_NE(deeper, nullptr);
    EXPECT_FALSE(m.grid->m_select_finf(deeper));
    EXPECT_FALSE(m.grid->m_select_finf(nullptr));
    EXPECT_EQ(m.selected(), std::set<QString>{QStringLiteral("small.txt")});
}

TEST(c_fgrd, double_click_enters_folders_only_by_their_name)
{
    machine m;
    m.show_scanned_drive();
    const int name = m.col_of(fgrd_col::name);
    const struct {
        const char* row;
        int col;
        bool enters;
    } cases[] = {
        {"a", name, true},
        {"big.bin", name, false},
        {"a", m.col_of(fgrd_col::size), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        m.host.entered.clear();
        QTest::mouseDClick(m.grid->viewport(), Qt::LeftButton, {}, m.at(c.col, m.row_of(QString::fromUtf8(c.row))));
        if (c.enters) {
            ASSERT_EQ(m.host.entered.size(), 1u);
            EXPECT_EQ(m.host.entered[0]->nmspname, QString::fromUtf8(c.row));
        } else {
            EXPECT_TRUE(m.host.entered.empty());
        }
    }
}

TEST(c_fgrd, unfinished_folders_show_empty_cells_until_their_scan_ends)
{
    machine m;
    c_nmsp* d = m.drive();
    d->m_readsub_once();
    m.scan(d);
    // Pretend the scan is still inside "a" (and so inside the drive).
    c_finf* fa = m.folder("a")->m_finf();
    c_finf* froot = d->m_finf();
    ASSERT_TRUE(fa && froot);
    fa->m_set_state(c_finf::st_listed);
    froot->m_set_state(c_finf::st_listed);
    m.grid->m_set_main(d);
    m.grid->header()->m_section_click(m.col_of(fgrd_col::size)); // by size, ascending
    EXPECT_FALSE(m.grid->m_update(false));
    const int a = m.row_of(QStringLiteral("a"));
    for (int32_t c : {fgrd_col::size, fgrd_col::size_graph})
        EXPECT_EQ(m.grid->m_cell(m.col_of(c), a), QString()) << c;
    // The files beside it are final already.
    EXPECT_FALSE(m.grid->m_cell(m.col_of(fgrd_col::size), m.row_of(QStringLiteral("big.bin"))).isEmpty());
    // Unknown sizes sort lowest.
    EXPECT_EQ(m.column(fgrd_col::name).first(), QStringLiteral("a"));

    fa->m_set_state(c_finf::st_complete);
    froot->m_set_state(c_finf::st_complete);
    EXPECT_TRUE(m.grid->m_update(false));
    EXPECT_FALSE(m.grid->m_cell(m.col_of(fgrd_col::size), m.row_of(QStringLiteral("a"))).isEmpty());
    // Sorted by value once finished: empty 0 < bars 100 < a 350; small.txt 10 < big.bin 5000.
    EXPECT_EQ(m.column(fgrd_col::name), (QStringList{"empty", "bars", "a", "small.txt", "big.bin"}));
    // Complete: a further refresh without force changes nothing.
    fa->m_set_state(c_finf::st_listed);
    EXPECT_TRUE(m.grid->m_update(false));
    EXPECT_FALSE(m.grid->m_cell(m.col_of(fgrd_col::size), m.row_of(QStringLiteral("a"))).isEmpty());

    // "a" read again: a forced refresh moves it first (unknown size) and must
    // not leave there the figures of the row that stood there before.
    froot->m_set_state(c_finf::st_listed);
    m.grid->m_update(true);
    ASSERT_EQ(m.row_of(QStringLiteral("a")), 1);
    for (int32_t c : {fgrd_col::size, fgrd_col::size_graph})
        EXPECT_EQ(m.grid->m_cell(m.col_of(c), 1), QString()) << c;
    EXPECT_FALSE(m.grid->m_cell(m.col_of(fgrd_col::size), m.row_of(QStringLiteral("bars"))).isEmpty());
    fa->m_set_state(c_finf::st_complete);
    froot->m_set_state(c_finf::st_complete);
}

TEST(c_fgrd, drive_list_and_bars)
{
    machine m;
    c_nmsp* d = m.drive();
    d->m_readsub_once();
    m.scan(d);
    m.grid->m_set_main(m.computer());
    EXPECT_EQ(m.grid->disptype(), disptype::drive_info);
    EXPECT_TRUE(m.grid->m_update(false));
    const int r = m.row_of(d->nmspname);
    ASSERT_GT(r, 0);
    for (int32_t c : {fgrd_col::drive_type, fgrd_col::drive_total, fgrd_col::drive_used, fgrd_col::drive_free,
                      fgrd_col::drive_graph}) {
        EXPECT_EQ(m.grid->m_cell(m.col_of(c), r), m.grid->m_data(r)->m_text(c, false)) << c;
        EXPECT_FALSE(m.grid->m_cell(m.col_of(c), r).isEmpty()) << c;
    }
    // 500,000 of 1,000,000 clusters used and 400,000 free for a user (the
    // rest reserved for root): 55.6 used, as df counts it.
    EXPECT_EQ(m.grid->m_cell(m.col_of(fgrd_col::drive_graph), r), QStringLiteral("55.6"));

    // Painting: the drive bar's frame and 55.6 % of its width in inverse video.
    QApplication::processEvents();
    QImage img = m.grid->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb base = m.grid->palette().color(QPalette::Base).rgb();
    const QRgb inv = base ^ 0xffffff;
    QRect cell = m.grid->m_cell_rect(m.col_of(fgrd_col::drive_graph), r);
    EXPECT_EQ(img.pixel(cell.left() + 2, cell.top()), base);
    EXPECT_EQ(img.pixel(cell.left() + 2, cell.top() + 1), inv);           // frame and bar
    EXPECT_EQ(img.pixel(cell.right(), cell.top() + 3), inv);              // frame, right edge
    EXPECT_EQ(img.pixel(cell.right() - 1, cell.top() + 3), base);         // beyond the bar
    EXPECT_EQ(img.pixel(cell.left() + cell.width() * 55 / 100 - 1, cell.top() + 1), inv);

    // The share bars: 100.0 over the full width but the top and bottom pixel
    // rows; 0.0 only its text.
    m.grid->m_set_main(m.folder("bars"));
    m.grid->m_update(false);
    const int gcol = m.col_of(fgrd_col::size_graph);
    const int full = m.row_of(QStringLiteral("full"));
    const int zero = m.row_of(QStringLiteral("zero"));
    ASSERT_EQ(m.grid->m_cell(gcol, full), QStringLiteral("100.0"));
    ASSERT_EQ(m.grid->m_cell(gcol, zero), QStringLiteral("0.0"));
    QApplication::processEvents();
    img = m.grid->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    cell = m.grid->m_cell_rect(gcol, full);
    for (int x = cell.left(); x < cell.left() + cell.width() / 3; ++x) {
        EXPECT_EQ(img.pixel(x, cell.top()), base) << x;
        EXPECT_EQ(img.pixel(x, cell.top() + 1), inv) << x;
        EXPECT_EQ(img.pixel(x, cell.bottom() - 1), inv) << x;
        EXPECT_EQ(img.pixel(x, cell.bottom()), base) << x;
    }
    cell = m.grid->m_cell_rect(gcol, zero);
    for (int x = cell.left(); x < cell.left() + cell.width() / 3; ++x)
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            ASSERT_EQ(img.pixel(x, y), base) << x << "," << y;
}

TEST(c_fgrd, selected_names_highlight_only_with_the_focus)
{
    machine m;
    m.show_scanned_drive();
    const int r = m.row_of(QStringLiteral("big.bin"));
    m.grid->m_select_range(r, r, true, true);
    QApplication::setActiveWindow(&m.pane);
    const QRect cell = m.grid->m_cell_rect(0, r);
    const QPoint probe(cell.right() - 2, cell.top() + 1); // right of the text
    const QRgb hl = m.grid->palette().color(QPalette::Highlight).rgb();
    const QRgb base = m.grid->palette().color(QPalette::Base).rgb();

    m.grid->setFocus();
    QTRY_VERIFY(m.grid->hasFocus());
    QImage img = m.grid->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(img.pixel(probe), hl);
    EXPECT_EQ(img.pixel(m.grid->m_cell_rect(0, m.row_of(QStringLiteral("a"))).right() - 2, probe.y() - cell.top() +
                                                                                             m.grid->m_cell_rect(0, m.row_of(QStringLiteral("a"))).top()),
              base);
    // Painting a selected name while focused brings the status up to date.
    EXPECT_GT(m.host.count(QStringLiteral("status ")), 0);

    m.grid->clearFocus();
    QTRY_VERIFY(!m.grid->hasFocus());
    img = m.grid->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(img.pixel(probe), base);

    if (const QByteArray shot = qgetenv("DRAVIMO_FGRD_SHOT"); !shot.isEmpty()) {
        m.grid->setFocus();
        QApplication::processEvents();
        EXPECT_TRUE(m.pane.grab().save(QString::fromLocal8Bit(shot)));
    }
}
