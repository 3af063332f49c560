// The file grid on an imagined machine (a mount table injected with a drive in
// a temporary folder), driven with the mouse through QTest and a window stub
// that records what the grid asks of the main window.
// DRAVIMO_FGRD_SHOT=<file.png> saves a picture of the grid (run under Xvfb).

#include "core/c_options.h"
#include "platform/c_bounded_call.h"
#include "scan/c_finf.h"
#include "scan/c_finf_main.h"
#include "scan/c_finfmain_list.h"
#include "settings/dlg_option.h"
#include "settings/f_font_setup.h"
#include "shell/c_nmsp_main.h"
#include "tests/support/c_fake_machine.h"
#include "tests/support/c_call_log.h"
#include "tests/support/c_msg_recorder.h"
#include "tests/support/c_slow_listing.h"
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
#include <QHelpEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <cstdio>
#include <limits>
#include <set>
#include <string>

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
            // The catalogue's widths, which were measured for another font, at
            // this one: the stored state still holds the catalogue's.
            EXPECT_EQ(coldef_main.m_width(w.disptype, m.grid->m_colid(i)),
                      c_coldef::f_default_width(w.disptype, m.grid->m_colid(i)));
            EXPECT_EQ(m.grid->columnWidth(i), m.grid->m_default_width(m.grid->m_colid(i))) << i;
            EXPECT_EQ(m.grid->model()->headerData(i, Qt::Horizontal).toString(), w.titles[i]); // no sort mark
        }
        EXPECT_EQ(m.grid->caption()->text(), QStringLiteral(u"開いているフォルダ：'") + w.node->m_path_disp() + u'\'');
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

    // The click's row is where the keyboard goes on from.
    QTest::mouseClick(m.grid->viewport(), Qt::LeftButton, {}, m.at(name, 2));
    m.grid->setFocus();
    QTest::keyClick(m.grid, Qt::Key_Down);
    EXPECT_EQ(m.selected(), (std::set<QString>{"empty"}));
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

    // The selected rows' paths in row order, a line feed between, none at the end.
    m.grid->m_select_range(big, big, false, true);
    m.grid->m_copy_names();
    QStringList want;
    for (int r = 1; c_fgrd_data* x = m.grid->m_data(r); ++r)
        if (x->selected)
            want << x->item->m_path();
    ASSERT_EQ(want.size(), 3);
    EXPECT_EQ(QApplication::clipboard()->text(), want.join(u'\n'));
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

namespace {

const QChar ellipsis(0x2026);

// The fixture's figures as the rows of a sort by size descending read them:
// the known ones in descending order, then the unknown ones (the empty key
// sorts lowest).
bool sizes_descending(const machine& m, QString* why)
{
    qint64 last = std::numeric_limits<qint64>::max();
    bool unknown_seen = false;
    for (int r = 1; c_fgrd_data* d = m.grid->m_data(r); ++r) {
        const qint64 size = d->item->m_size();
        if (size < 0) {
            unknown_seen = true;
            continue;
        }
        if (unknown_seen || size > last) {
            *why = QStringLiteral("row %1 (%2, %3)").arg(r).arg(d->item->nmspname).arg(size);
            return false;
        }
        last = size;
    }
    return true;
}

} // namespace

TEST(c_fgrd, a_size_wider_than_its_column_is_marked_never_cut)
{
    machine m;
    c_nmsp* d = m.drive();
    d->m_readsub_once();
    m.scan(d);
    c_nmsp* big = d->m_find_child(QStringLiteral("big.bin"));
    ASSERT_TRUE(big && big->m_finf());
    big->m_finf()->size = 999'999'999'999'999;
    for (int font_size = 6; font_size <= 16; ++font_size) {
        SCOPED_TRACE(font_size);
        m.grid->setFont(f_font_ui(font_size));
        m.grid->m_set_main(d);
        m.grid->m_update(false);
        const int size_col = m.col_of(fgrd_col::size);
        // Every title fits its default width, the sort mark included, and so
        // does a date.
        m.grid->header()->m_section_click(size_col);
        for (int i = 0; i < m.grid->m_colcount(); ++i) {
            const QString title = m.grid->model()->headerData(i, Qt::Horizontal).toString();
            EXPECT_EQ(m.grid->header()->m_shown_text(i), title) << i;
        }
        const int date_col = m.col_of(fgrd_col::update_date);
        const int r = m.row_of(QStringLiteral("big.bin"));
        EXPECT_FALSE(m.grid->m_cell(date_col, r).isEmpty());
        EXPECT_EQ(m.grid->m_shown_text(date_col, r), m.grid->m_cell(date_col, r));
        coldef_main.m_sort_reset();

        for (const char* unit : {"B", "KB", "MB", "GB"}) {
            for (int decimals = 0; decimals <= TdlgOption::max_fraction_digits; ++decimals) {
                opt::FolerSizeUnit = QString::fromLatin1(unit);
                opt::NumberOfFractionInSize = decimals;
                m.grid->m_update(true);
                const int row = m.row_of(QStringLiteral("big.bin"));
                const QString full = m.grid->m_cell(size_col, row);
                const QString shown = m.grid->m_shown_text(size_col, row);
                ASSERT_FALSE(full.isEmpty());
                // Whole, or the mark in front of the end of the text: the unit stays.
                const bool whole = shown == full;
                const bool marked = shown.size() > 1 && shown.startsWith(ellipsis) && full.endsWith(shown.mid(1))
                                    && shown.endsWith(QLatin1String(unit));
                EXPECT_TRUE(whole || marked) << unit << " " << decimals << ": " << full.toStdString() << " shown as "
                                             << shown.toStdString();
            }
        }
        // At the program's usual settings a file of a few kilobytes fits.
        opt::FolerSizeUnit = QStringLiteral("KB");
        opt::NumberOfFractionInSize = 0;
        m.grid->m_update(true);
        const int small = m.row_of(QStringLiteral("small.txt"));
        EXPECT_EQ(m.grid->m_shown_text(size_col, small), m.grid->m_cell(size_col, small));
        // So does the kind of a drive in the drive list.
        m.grid->m_set_main(m.computer());
        m.grid->m_update(false);
        const int type_col = m.col_of(fgrd_col::drive_type);
        const int drive_row = m.row_of(d->nmspname);
        ASSERT_FALSE(m.grid->m_cell(type_col, drive_row).isEmpty());
        EXPECT_EQ(m.grid->m_shown_text(type_col, drive_row), m.grid->m_cell(type_col, drive_row));
    }
}

TEST(c_fgrd, stored_widths_stay_as_stored_and_a_narrow_cell_shows_its_text_as_a_tooltip)
{
    machine m;
    m.show_scanned_drive();
    const int32_t d = disptype::file_info;
    const struct {
        int32_t stored;
        int shown; // -1: the default width at the font
    } cases[] = {
        {123, 123},
        {c_coldef::f_default_width(d, fgrd_col::size), -1},
        {c_coldef::width_min, c_coldef::width_min},
        {c_coldef::width_max, c_coldef::width_max},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        coldef_main.m_setwidth(d, fgrd_col::size, c.stored);
        delete m.grid;
        m.grid = new c_fgrd(&m.pane, f_nmspmain(), &m.host);
        m.grid->m_layout(0, 0, 700, 400);
        m.grid->m_set_main(m.drive());
        m.grid->m_update(false);
        const int col = m.col_of(fgrd_col::size);
        EXPECT_EQ(m.grid->columnWidth(col), c.shown < 0 ? m.grid->m_default_width(fgrd_col::size) : c.shown);
        // Saving keeps what was stored.
        m.grid->m_save_widths();
        EXPECT_EQ(coldef_main.m_width(d, fgrd_col::size), c.stored);
    }
    m.grid->show();
    opt::FolerSizeUnit = QStringLiteral("B");
    opt::NumberOfFractionInSize = 2;
    m.grid->m_update(true);
    const int col = m.col_of(fgrd_col::size);
    m.grid->setColumnWidth(col, 40);
    const int r = m.row_of(QStringLiteral("big.bin"));
    const QString full = m.grid->m_cell(col, r);
    const QString shown = m.grid->m_shown_text(col, r);
    ASSERT_NE(shown, full);
    EXPECT_TRUE(shown.startsWith(ellipsis)) << shown.toStdString();
    QApplication::processEvents();
    const QPoint at = m.at(col, r);
    QHelpEvent help(QEvent::ToolTip, at, m.grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(m.grid->viewport(), &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), full);
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    // A whole text has none.
    const int name = m.col_of(fgrd_col::name);
    const QPoint at_name = m.at(name, r);
    QHelpEvent help2(QEvent::ToolTip, at_name, m.grid->viewport()->mapToGlobal(at_name));
    QApplication::sendEvent(m.grid->viewport(), &help2);
    EXPECT_FALSE(QToolTip::isVisible());
}

TEST(c_fgrd, a_double_click_on_a_section_edge_fits_the_column_to_its_widest_text)
{
    machine m;
    m.show_scanned_drive();
    const int col = m.col_of(fgrd_col::file_type);
    c_fgrd_head* h = m.grid->header();
    h->resizeSection(col, 20);
    ASSERT_EQ(m.grid->columnWidth(col), 20);
    QApplication::processEvents();
    const QPoint edge(h->sectionViewportPosition(col) + h->sectionSize(col) - 1, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, edge);
    QTest::mouseDClick(h->viewport(), Qt::LeftButton, {}, edge);
    EXPECT_GT(m.grid->columnWidth(col), 20);
    for (int r = 1; m.grid->m_data(r); ++r)
        EXPECT_EQ(m.grid->m_shown_text(col, r), m.grid->m_cell(col, r)) << r;
    EXPECT_EQ(h->m_shown_text(col), m.grid->model()->headerData(col, Qt::Horizontal).toString());
    // The fitted width is the user's now and stays.
    EXPECT_EQ(coldef_main.m_width(disptype::file_info, fgrd_col::file_type), m.grid->columnWidth(col));
}

namespace {

// A folder "many" of n files f0000.. (file i holds i + 1 bytes), made before
// the drive is first read.
void add_many(machine& m, int n)
{
    m.tmp.mkdir("drv/many");
    for (int i = 0; i < n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "drv/many/f%04d", i);
        m.tmp.write(name, static_cast<std::size_t>(i + 1));
    }
}

struct key {
    Qt::Key k;
    Qt::KeyboardModifiers mods = {};
    int times = 1;
};

} // namespace

TEST(c_fgrd, the_keyboard_moves_the_current_row_and_the_selection)
{
    machine m;
    add_many(m, 1000);
    c_nmsp* d = m.drive();
    d->m_readsub_once();
    m.scan(d);
    c_nmsp* many = m.folder("many");
    ASSERT_NE(many, nullptr);
    m.grid->m_set_main(many);
    m.grid->m_update(false);
    ASSERT_EQ(m.grid->m_rows().size(), 1000u);
    QApplication::setActiveWindow(&m.pane);
    m.grid->setFocus();
    const int p = m.grid->m_page_rows();
    ASSERT_GT(p, 5);
    const auto S = Qt::ShiftModifier;
    const auto C = Qt::ControlModifier;
    struct range {
        int from, to;
    };
    struct scenario {
        const char* what;
        std::vector<key> keys;
        int current;
        std::vector<range> selected;
    };
    const scenario cases[] = {
        {"the first move lands on the first row", {{Qt::Key_Down}}, 1, {{1, 1}}},
        {"down and up", {{Qt::Key_Down, {}, 3}, {Qt::Key_Up}}, 2, {{2, 2}}},
        {"end, and down stays there", {{Qt::Key_End}, {Qt::Key_Down}}, 1000, {{1000, 1000}}},
        {"home", {{Qt::Key_End}, {Qt::Key_Home}}, 1, {{1, 1}}},
        {"pages", {{Qt::Key_PageDown, {}, 3}, {Qt::Key_PageUp}}, 1 + p, {{1 + p, 1 + p}}},
        {"shift extends from the anchor", {{Qt::Key_Down, {}, 5}, {Qt::Key_Down, S, 3}}, 8, {{5, 8}}},
        {"shift turns at the anchor", {{Qt::Key_Down, {}, 5}, {Qt::Key_Down, S, 3}, {Qt::Key_Up, S, 5}}, 3, {{3, 5}}},
        {"shift with pages", {{Qt::Key_End}, {Qt::Key_PageUp, S}}, 1000 - p, {{1000 - p, 1000}}},
        {"ctrl moves the current row alone", {{Qt::Key_Down, {}, 2}, {Qt::Key_Down, C, 3}}, 5, {{2, 2}}},
        {"ctrl+space toggles", {{Qt::Key_Down, {}, 2}, {Qt::Key_Down, C, 3}, {Qt::Key_Space, C}}, 5, {{2, 2}, {5, 5}}},
        {"ctrl+shift adds a range",
         {{Qt::Key_Down, {}, 2}, {Qt::Key_Down, C, 5}, {Qt::Key_Space, C}, {Qt::Key_Down, C | S, 2}},
         9,
         {{2, 2}, {7, 9}}},
        {"ctrl+A selects every row", {{Qt::Key_Down, {}, 4}, {Qt::Key_A, C}}, 4, {{1, 1000}}},
    };
    for (const scenario& s : cases) {
        SCOPED_TRACE(s.what);
        m.grid->m_set_main(many);
        m.grid->m_update(false);
        m.host.calls.clear();
        for (const key& k : s.keys)
            for (int i = 0; i < k.times; ++i)
                QTest::keyClick(m.grid, k.k, k.mods);
        EXPECT_EQ(m.grid->m_current_row(), s.current);
        std::set<int> want, got;
        qint64 bytes = 0;
        for (const range& r : s.selected)
            for (int i = r.from; i <= r.to; ++i)
                want.insert(i);
        for (int r = 1; c_fgrd_data* x = m.grid->m_data(r); ++r) {
            if (x->selected) {
                got.insert(r);
                bytes += x->item->m_size();
            }
        }
        EXPECT_EQ(got, want);
        // The current row is in view, the status shows the selected rows.
        const int y = m.grid->rowViewportPosition(s.current - 1);
        EXPECT_GE(y, 0);
        EXPECT_LE(y + m.grid->rowHeight(s.current - 1), m.grid->viewport()->height());
        EXPECT_EQ(m.host.calls.last(), QStringLiteral("status %1 0 %2").arg(want.size()).arg(bytes));
    }

    // The background read follows the current row once the keys rest, not at
    // every row passed.
    m.grid->m_set_main(many);
    m.host.calls.clear();
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(m.grid, Qt::Key_Down);
    EXPECT_EQ(m.host.count(QStringLiteral("fread")), 0);
    QTRY_COMPARE(m.host.count(QStringLiteral("fread")), 1);
    EXPECT_EQ(m.host.calls.filter(QStringLiteral("fread")).constFirst(), QStringLiteral("fread 1 f0009"));

    // Enter opens a folder, as a double click on its name does; on a file nothing.
    m.grid->m_set_main(d);
    QTest::keyClick(m.grid, Qt::Key_Down);
    ASSERT_EQ(m.grid->m_data(1)->item->nmspname, QStringLiteral("a"));
    QTest::keyClick(m.grid, Qt::Key_Return);
    ASSERT_EQ(m.host.entered.size(), 1u);
    EXPECT_EQ(m.host.entered[0]->nmspname, QStringLiteral("a"));
    QTest::keyClick(m.grid, Qt::Key_End);
    QTest::keyClick(m.grid, Qt::Key_Enter);
    EXPECT_EQ(m.host.entered.size(), 1u);
}

TEST(c_fgrd, a_folder_being_read_keeps_the_order_of_its_header_at_every_refresh)
{
    machine m;
    // Six folders of different sizes, finished one by one out of order, and
    // forty files between them.
    m.tmp.mkdir("drv/mix");
    const int folder_sizes[] = {300, 5000, 20, 700, 12000, 1};
    for (int i = 0; i < 6; ++i) {
        const std::string sub = "drv/mix/d" + std::to_string(i);
        m.tmp.mkdir(sub);
        m.tmp.write(sub + "/x", static_cast<std::size_t>(folder_sizes[i]));
    }
    for (int i = 0; i < 40; ++i)
        m.tmp.write("drv/mix/f" + std::to_string(i), static_cast<std::size_t>((i * 7919) % 9000 + 2));
    opt::Sort = opt::sort_name; // no folders-first group: one order for all rows
    c_nmsp* d = m.drive();
    d->m_readsub_once();
    m.scan(d);
    c_nmsp* mix = m.folder("mix");
    ASSERT_NE(mix, nullptr);
    mix->m_readsub_once();
    // Pretend the scan is still inside: every folder listed, none finished.
    std::vector<c_finf*> subs;
    for (int i = 0; i < 6; ++i) {
        c_finf* f = mix->m_find_child(QStringLiteral("d%1").arg(i))->m_finf();
        ASSERT_NE(f, nullptr);
        f->m_set_state(c_finf::st_listed);
        subs.push_back(f);
    }
    mix->m_finf()->m_set_state(c_finf::st_listed);
    d->m_finf()->m_set_state(c_finf::st_listed);

    m.grid->m_set_main(mix);
    const int size_col = m.col_of(fgrd_col::size);
    m.grid->header()->m_section_click(size_col);
    m.grid->header()->m_section_click(size_col);
    ASSERT_TRUE(m.grid->model()->headerData(size_col, Qt::Horizontal).toString().endsWith(QStringLiteral(u"▽")));
    QString why;
    ASSERT_TRUE(sizes_descending(m, &why)) << why.toStdString();

    // The user's place: two selected files, the current row on one of them,
    // the view scrolled down a little.
    m.grid->show();
    QApplication::processEvents();
    const int name = m.col_of(fgrd_col::name);
    QTest::mouseClick(m.grid->viewport(), Qt::LeftButton, {}, m.at(name, 4));
    QTest::mouseClick(m.grid->viewport(), Qt::LeftButton, Qt::ControlModifier, m.at(name, 9));
    const std::set<QString> chosen = m.selected();
    ASSERT_EQ(chosen.size(), 2u);
    const QString current = m.grid->m_data(m.grid->m_current_row())->item->nmspname;
    m.grid->verticalScrollBar()->setValue(3);
    const int scrolled = m.grid->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);

    for (int i : {3, 0, 5, 1, 4, 2}) {
        SCOPED_TRACE(i);
        subs[static_cast<size_t>(i)]->m_set_state(c_finf::st_complete);
        m.grid->m_update(false);
        ASSERT_TRUE(sizes_descending(m, &why)) << why.toStdString();
        // Each row shows its own figures, the user's place is where it was.
        for (int r = 1; c_fgrd_data* x = m.grid->m_data(r); ++r) {
            if (x->item->m_size() >= 0)
                EXPECT_EQ(m.grid->m_cell(size_col, r), x->m_text(fgrd_col::size, false)) << r;
            else
                EXPECT_EQ(m.grid->m_cell(size_col, r), QString()) << r;
        }
        EXPECT_EQ(m.selected(), chosen);
        EXPECT_EQ(m.grid->m_data(m.grid->m_current_row())->item->nmspname, current);
        EXPECT_EQ(m.grid->verticalScrollBar()->value(), scrolled);
    }
    mix->m_finf()->m_set_state(c_finf::st_complete);
    d->m_finf()->m_set_state(c_finf::st_complete);
    EXPECT_TRUE(m.grid->m_update(false));
    EXPECT_TRUE(sizes_descending(m, &why)) << why.toStdString();
    EXPECT_EQ(m.selected(), chosen);
}

TEST(c_fgrd, the_caption_names_virtual_folders_and_marks_a_shortened_path)
{
    machine m;
    m.grid->m_set_main(m.computer());
    EXPECT_EQ(m.grid->caption()->text(), QStringLiteral(u"開いているフォルダ：'コンピューター'"));
    EXPECT_FALSE(m.grid->caption()->m_elided());
    // A path wider than the pane loses its middle, marked; the text stays whole.
    c_nmsp* d = m.drive();
    d->m_readsub_once();
    m.grid->m_set_main(m.folder("a"));
    m.grid->m_layout(0, 0, 120, 400);
    const QString full = QStringLiteral(u"開いているフォルダ：'") + m.folder("a")->m_path() + u'\'';
    EXPECT_EQ(m.grid->caption()->text(), full);
    EXPECT_TRUE(m.grid->caption()->m_elided());
    const QString shown = m.grid->caption()->m_shown_text();
    EXPECT_TRUE(shown.contains(ellipsis)) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("a'"))) << shown.toStdString();
}

// A folder slow to list (cold on a busy disk, a drive that answers slowly) is
// listed on a thread: showing it returns at once with no rows, the window goes
// on, and the rows come when the listing is done; a folder that stays silent
// shows its drive as not ready.
TEST(c_fgrd, a_folder_slow_to_list_shows_its_rows_when_they_come)
{
    machine m;
    c_nmsp* a = m.folder("a");
    c_nmsp* bars = m.folder("bars");
    ASSERT_TRUE(a && bars);
    c_slow_listing slow("/drv/a/");

    m.grid->m_set_main(a);
    EXPECT_EQ(m.grid->m_data(1), nullptr);
    EXPECT_FALSE(m.grid->m_update(false));
    EXPECT_FALSE(m.grid->m_not_ready());
    // The event loop turns meanwhile.
    bool turned = false;
    QTimer::singleShot(0, [&turned] { turned = true; });
    QTRY_VERIFY(turned);
    slow.m_let_go();
    QTRY_COMPARE(m.column(fgrd_col::name), (QStringList{"sub", "x"}));
    EXPECT_EQ(slow.m_held(), 1); // listed once: the namespace took the grid's listing

    // Another folder shown meanwhile: the slow one's rows never come into it.
    slow.m_hold();
    m.grid->m_set_main(bars);
    a->m_clear_entries();
    m.grid->m_set_main(a);
    ASSERT_EQ(m.grid->m_data(1), nullptr);
    m.grid->m_set_main(bars);
    EXPECT_EQ(m.column(fgrd_col::name), (QStringList{"full", "zero"}));
    slow.m_let_go();
    QTest::qWait(50);
    EXPECT_EQ(m.column(fgrd_col::name), (QStringList{"full", "zero"}));

    // Silent past the bound of a listing: the drive is shown as not ready.
    slow.m_hold();
    m.grid->m_set_main(bars);
    a->m_clear_entries();
    QTRY_VERIFY(!f_bounded_stuck(f_bounded_key(m.dir("drv/a"))));
    m.grid->m_set_main(a);
    QTRY_VERIFY_WITH_TIMEOUT(m.grid->m_not_ready(), 10000);
    EXPECT_EQ(m.grid->m_data(1), nullptr);
    slow.m_let_go();
}
