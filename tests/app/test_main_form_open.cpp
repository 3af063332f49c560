// Saved scans opened in the main window on an imagined machine: the scans are
// written by the headless --export of folders of a temporary drive, the
// settings live in a temporary folder and the message boxes are recorded.

#include "app/TMainForm.h"
#include "core/c_options.h"
#include "core/f_path.h"
#include "platform/c_loaded_source.h"
#include "scan/c_finf.h"
#include "scan/c_finf_main.h"
#include "scan/c_finfmain_list.h"
#include "scan/c_flthread.h"
#include "shell/c_nmsp.h"
#include "shell/c_nmsp_main.h"
#include "tests/settings/c_config_home.h"
#include "tests/support/c_fake_machine.h"
#include "tests/support/c_msg_recorder.h"
#include "tests/support/f_test_app.h"
#include "ui/grid/c_fgrd.h"
#include "ui/tree/c_ftrv.h"
#include "ui/treemap/c_tmap_layout.h"
#include "ui/treemap/c_tmap_pane.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

struct machine : c_fake_machine {
    machine()
    {
        add_drive({.rel = "drv", .devno = "8:2", .fstype = "ext4", .source = "/dev/sda2", .removable = 0});
        for (const char* d : {"drv/a", "drv/a/sub", "drv/b", "saved"})
            tmp.mkdir(d);
        tmp.write("drv/a/one.txt", 100);
        tmp.write("drv/a/sub/two.txt", 5000);
        tmp.write("drv/b/three.txt", 20);
        opt::f_reset_defaults();
        opt::ShowAboutAtStartup = false;
        opt::StartPath = QString();
    }
    ~machine()
    {
        form.reset();
        opt::f_reset_defaults();
    }
    TMainForm* open()
    {
        form = std::make_unique<TMainForm>();
        form->show();
        return form.get();
    }
    bool idle(int ms = 15000)
    {
        return QTest::qWaitFor([this] { return !cur_flthread && !form->tmrScrUpd.isActive(); }, ms);
    }
    // The headless program on a folder of the drive: --export or --csv.
    void headless(const char* cmd, const QString& file, const QString& folder)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config-headless"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(DRAVIMO_EXE), {QString::fromLatin1(cmd), file, folder});
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    c_nmsp* computer() const { return f_nmspmain()->m_find_special(c_nmsp::special_computer); }
    int drive_count() const
    {
        int n = 0;
        for (c_nmsp* c = computer()->m_child(); c; c = c->m_next())
            ++n;
        return n;
    }
    QStringList names_below(c_nmsp* folder) const
    {
        QStringList out;
        folder->m_readsub();
        for (c_nmsp* c = folder->m_child(); c; c = c->m_next())
            out.append(c->nmspname);
        out.sort();
        return out;
    }

    struct c_app_first {
        c_app_first() { f_test_app(); }
    } app_first;
    c_config_home cfg;
    c_msg_recorder rec;
    std::unique_ptr<TMainForm> form;
};

// A CSV export's lines cut to their first `fields` fields (no field of these
// fixtures is quoted).
QStringList csv_lines(const QString& file, int fields)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<unreadable>")};
    QString text = QString::fromUtf8(f.readAll());
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    QStringList out;
    for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        out.append(line.section(u',', 0, fields - 1));
    return out;
}

TEST(TMainForm_open, a_saved_scan_is_a_read_only_drive_with_the_figures_of_the_scan)
{
    machine m;
    const QString scan = m.path("saved/scan.json");
    m.headless("--export", scan, m.path("drv/a"));
    TMainForm* f = m.open();
    ASSERT_TRUE(m.idle());
    const int drives = m.drive_count();

    QString first_dir;
    f->open_dialog = [&](const QString& first) {
        first_dir = first;
        return scan;
    };
    f->mnuOpenScan->trigger();
    EXPECT_FALSE(first_dir.isEmpty());
    EXPECT_TRUE(m.rec.texts.isEmpty()) << m.rec.texts.join(u'\n').toStdString();

    // One more drive of the computer, selected, named after the file and the
    // scanned folder, and no path of this machine.
    EXPECT_EQ(m.drive_count(), drives + 1);
    c_nmsp* sel = f->m_selected();
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(sel->m_parent(), m.computer());
    EXPECT_EQ(sel->nmspname, QStringLiteral("scan.json (") + m.path("drv/a") + u')');
    EXPECT_TRUE(sel->m_path().startsWith(QStringLiteral("::{")));
    c_finf_main* tree = sel->m_tree();
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(tree->loaded);
    EXPECT_EQ(f->fgrd->shown(), sel);

    // The scan's figures.
    EXPECT_EQ(sel->m_size(), 5100);
    EXPECT_EQ(sel->m_count(c_nmsp::c_count::files), 2);
    EXPECT_EQ(sel->m_count(c_nmsp::c_count::folders), 1);
    EXPECT_EQ(m.names_below(sel), (QStringList{QStringLiteral("one.txt"), QStringLiteral("sub")}));
    c_nmsp* sub = sel->m_find_child(QStringLiteral("sub"));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->m_size(), 5000);
    EXPECT_EQ(sub->m_tree(), tree);
    EXPECT_GT(sub->time_write, 0);

    // Nothing reads it again: no refresh, no scan.
    f->m_enable_update();
    EXPECT_FALSE(f->mnuOptRefresh->isEnabled());
    EXPECT_FALSE(f->pomTreeRefresh->isEnabled());
    EXPECT_TRUE(f->mnuSaveText->isEnabled());
    f->mnuOptRefresh->trigger();
    f->m_refresh_req(sel->m_folder_path(), false);
    EXPECT_FALSE(f->tmrRefresh.isActive());
    EXPECT_TRUE(f->refresh_list.isEmpty());
    EXPECT_EQ(cur_flthread, nullptr);

    // Opened again, by another name of the same file: the same drive.
    f->m_goto_path(m.path("drv"));
    ASSERT_NE(f->m_selected(), sel);
    std::filesystem::create_symlink(m.tmp / "saved/scan.json", m.tmp / "saved/link.json");
    EXPECT_TRUE(f->m_open_scan(m.path("saved/link.json")));
    EXPECT_EQ(f->m_selected(), sel);
    EXPECT_EQ(m.drive_count(), drives + 1);
    EXPECT_EQ(finfmain_list->m_loaded().m_count(), 1);

    // Its folder's name copied is the scanned path.
    f->m_enable_update();
    ASSERT_TRUE(f->pomTreeCopy->isEnabled());
    f->pomTreeCopy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), m.path("drv/a"));

    // A second file of the same name: a drive of its own, told apart.
    m.tmp.mkdir("saved/other");
    const QString other = m.path("saved/other/scan.json");
    m.headless("--export", other, m.path("drv/b"));
    ASSERT_TRUE(f->m_open_scan(other));
    EXPECT_EQ(m.drive_count(), drives + 2);
    EXPECT_EQ(f->m_selected()->nmspname, QStringLiteral("scan.json [2] (") + m.path("drv/b") + u')');
    EXPECT_EQ(f->m_selected()->m_size(), 20);
    EXPECT_NE(f->m_selected()->m_tree(), tree);
    EXPECT_EQ(sel->m_size(), 5100);
}

TEST(TMainForm_open, the_csv_export_of_a_saved_scan_equals_the_one_of_the_scanned_folder)
{
    machine m;
    const QString scan = m.path("saved/scan.json");
    m.headless("--export", scan, m.path("drv/a"));
    const QString headless_csv = m.path("headless.csv");
    m.headless("--csv", headless_csv, m.path("drv/a"));
    TMainForm* f = m.open();
    ASSERT_TRUE(f->m_open_scan(scan));
    f->m_enable_update();
    ASSERT_TRUE(f->mnuSaveText->isEnabled());
    const QString window_csv = m.path("window.csv");
    f->save_dialog = [&](const QString&) { return window_csv; };
    m.rec.texts.clear();
    f->mnuSaveText->trigger();
    ASSERT_EQ(m.rec.m_ids(), QList<int>{11058});
    // Folder, name, kind and size: the times the file has no room for (the
    // creation and access times) stay empty.
    const QStringList window = csv_lines(window_csv, 4);
    EXPECT_EQ(window.size(), 4); // the header, one.txt, sub, sub/two.txt
    EXPECT_EQ(window, csv_lines(headless_csv, 4));
}

TEST(TMainForm_open, a_saved_scan_is_listed_from_the_file_never_from_the_disk)
{
    machine m;
    const QString scan = m.path("saved/scan.json");
    m.headless("--export", scan, m.path("drv/a"));
    // The scanned folder changes on this machine after the scan was saved.
    std::filesystem::rename(m.tmp / "drv/a/sub", m.tmp / "drv/a/moved");
    m.tmp.write("drv/a/new.txt", 7);
    std::filesystem::remove(m.tmp / "drv/a/one.txt");

    TMainForm* f = m.open();
    ASSERT_TRUE(m.idle());
    ASSERT_TRUE(f->m_open_scan(scan));
    c_nmsp* top = f->m_selected();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(m.names_below(top), (QStringList{QStringLiteral("one.txt"), QStringLiteral("sub")}));
    EXPECT_EQ(top->m_size(), 5100);
    // A folder that is no longer on the disk opens from the scan.
    c_nmsp* sub = top->m_find_child(QStringLiteral("sub"));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(m.names_below(sub), QStringList{QStringLiteral("two.txt")});
    EXPECT_EQ(sub->m_size(), 5000);
    // The local folder of the same path keeps its own figures.
    f->m_goto_path(m.path("drv/a"));
    ASSERT_TRUE(m.idle());
    c_nmsp* local = f->m_selected();
    ASSERT_NE(local, nullptr);
    EXPECT_NE(local->m_tree(), top->m_tree());
    EXPECT_EQ(m.names_below(local), (QStringList{QStringLiteral("moved"), QStringLiteral("new.txt")}));
    EXPECT_EQ(local->m_size(), 5007);
}

TEST(TMainForm_open, the_treemap_draws_a_saved_scan_and_opens_its_folders_in_it)
{
    machine m;
    const QString scan = m.path("saved/scan.json");
    m.headless("--export", scan, m.path("drv/a"));
    TMainForm* f = m.open();
    ASSERT_TRUE(f->m_open_scan(scan));
    c_nmsp* top = f->m_selected();
    ASSERT_NE(top, nullptr);
    const c_finf* folder = top->m_folder_finf();
    ASSERT_NE(folder, nullptr);
    ASSERT_TRUE(f->tmap->isVisible());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return f->tmap->m_layout() && f->tmap->m_layout()->m_root() == folder && !f->tmap->m_pending(); }, 10000));
    const c_finf* sub = folder->m_find_child_bytes("sub");
    ASSERT_NE(sub, nullptr);
    const c_finf* two = sub->m_find_child_bytes("two.txt");
    ASSERT_NE(two, nullptr);
    ASSERT_GE(f->tmap->m_layout()->m_find(two), 0);
    // Its folder opens on the saved scan's drive, not on this machine's.
    f->m_tmap_open(sub);
    c_nmsp* sel = f->m_selected();
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(sel->m_parent(), top);
    EXPECT_EQ(sel->m_folder_finf(), sub);
    EXPECT_TRUE(sel->m_tree()->loaded);
    // Also from another drive's folder, where only its path can lead there.
    f->m_goto_path(m.path("drv"));
    ASSERT_NE(f->m_selected(), sel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->fgrd->shown() == f->m_selected(); }, 5000));
    f->m_tmap_open(sub);
    EXPECT_EQ(f->m_selected(), sel) << (f->m_selected() ? f->m_selected()->m_path().toStdString() : std::string("none")) << " / " << sel->m_path().toStdString();
}

TEST(TMainForm_open, a_damaged_file_gives_the_readers_message_and_no_drive)
{
    machine m;
    const QString bad = m.path("saved/bad.json");
    {
        std::ofstream out(m.tmp / "saved/bad.json");
        out << "[1,2,{\"progname\":\"x\"},\n[{\"name\":\"/x\"},{\"name\":";
    }
    TMainForm* f = m.open();
    ASSERT_TRUE(m.idle());
    const int drives = m.drive_count();
    c_nmsp* before = f->m_selected();
    m.rec.texts.clear();
    EXPECT_FALSE(f->m_open_scan(bad));
    ASSERT_EQ(m.rec.texts.size(), 1);
    EXPECT_TRUE(m.rec.texts[0].contains(bad)) << m.rec.texts[0].toStdString();
    EXPECT_EQ(m.drive_count(), drives);
    EXPECT_EQ(finfmain_list->m_loaded().m_count(), 0);
    EXPECT_EQ(f->m_selected(), before);
    // A file that is not there says so too.
    m.rec.texts.clear();
    EXPECT_FALSE(f->m_open_scan(m.path("saved/none.json")));
    EXPECT_EQ(m.rec.texts.size(), 1);
    EXPECT_EQ(m.drive_count(), drives);
}

TEST(TMainForm_open, the_command_line_opens_the_window_on_the_saved_scan)
{
    machine m;
    const QString scan = m.path("saved/scan.json");
    m.headless("--export", scan, m.path("drv/a"));
    // The window stays open: the test only sees that it started and read the
    // file (a damaged one would show its message and still open the window).
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m.path("config-window"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(DRAVIMO_EXE), {QStringLiteral("--open"), scan});
    ASSERT_TRUE(p.waitForStarted(10000));
    // Printing the summary would end the process at once.
    EXPECT_FALSE(p.waitForFinished(3000)) << p.readAllStandardOutput().toStdString();
    p.kill();
    p.waitForFinished(10000);
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
}

// Every column of the grid, shown; the cells of the row named `name` by title.
QMap<QString, QString> row_cells(TMainForm* f, const QString& name)
{
    for (int k = 0; k < 40; ++k) {
        QMenu menu;
        f->fgrd->m_fill_colmenu(&menu);
        QAction* hidden = nullptr;
        for (QAction* a : menu.actions())
            if (!hidden && a->isCheckable() && !a->isChecked())
                hidden = a;
        if (!hidden)
            break;
        hidden->trigger();
    }
    f->fgrd->m_update(false);
    QMap<QString, QString> out;
    for (int r = 1; r < f->fgrd->m_rowcount(); ++r)
        if (f->fgrd->m_cell(f->fgrd->m_col_name(), r) == name)
            for (int c = 0; c < f->fgrd->m_colcount(); ++c)
                out.insert(f->fgrd->m_cell(c, 0), f->fgrd->m_cell(c, r));
    return out;
}

TEST(TMainForm_open, the_grid_fills_every_column_the_file_has_data_for)
{
    machine m;
    const QString scan = m.path("saved/scan.json");
    m.headless("--export", scan, m.path("drv/a"));
    TMainForm* f = m.open();
    ASSERT_TRUE(m.idle());
    ASSERT_TRUE(f->m_open_scan(scan));
    const QMap<QString, QString> saved = row_cells(f, QStringLiteral("sub"));
    f->m_goto_path(m.path("drv/a"));
    ASSERT_TRUE(m.idle());
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->fgrd->shown() == f->m_selected(); }, 5000));
    const QMap<QString, QString> local = row_cells(f, QStringLiteral("sub"));
    ASSERT_EQ(saved.keys(), local.keys());
    ASSERT_GE(saved.size(), 13) << "every column shown";
    const auto title = [](const char* utf8) { return QString::fromUtf8(utf8); };
    // Sizes, cluster figures, counts and the last write: as the scan had them.
    for (const char* t : {"サイズ", "サイズ(クラスタ)", "浪費サイズ", "フォルダ内%", "フォルダ内%(クラスタ)", "更新日時",
                          "ファイルの種類", "ファイル数", "フォルダ数"}) {
        EXPECT_FALSE(saved.value(title(t)).isEmpty()) << t;
        EXPECT_EQ(saved.value(title(t)), local.value(title(t))) << t;
    }
    // The file has no room for these times.
    EXPECT_TRUE(saved.value(title("作成日時")).isEmpty());
    EXPECT_TRUE(saved.value(title("アクセス日時")).isEmpty());
    // The drive of a saved scan is its top folder.
    EXPECT_EQ(saved.value(title("ディスク内%")), saved.value(title("フォルダ内%")));
}

} // namespace
