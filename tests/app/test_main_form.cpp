// The main window on an imagined machine: a mount table injected with drives in
// temporary folders, the settings in a temporary folder, the message boxes
// recorded. The window runs its own timers; the tests wait on what they do.
// DRAVIMO_FORM_SHOT=<file.png> saves a picture of the window (run under Xvfb).

#include "app/TMainForm.h"
#include "app/c_edit_path.h"
#include "app/c_splitbar.h"
#include "core/c_options.h"
#include "core/f_name.h"
#include "core/f_path.h"
#include "core/f_text.h"
#include "monitor/c_mon.h"
#include "monitor/c_mon_list.h"
#include "scan/c_finf.h"
#include "scan/c_finf_main.h"
#include "scan/c_finfmain_list.h"
#include "scan/c_flthread.h"
#include "settings/c_reg.h"
#include "settings/dlg_about.h"
#include "settings/dlg_msg_check.h"
#include "settings/dlg_option.h"
#include "settings/f_data_file.h"
#include "settings/f_help_show.h"
#include "shell/c_nmsp.h"
#include "shell/c_nmsp_main.h"
#include "tests/settings/c_config_home.h"
#include "tests/support/c_fake_machine.h"
#include "tests/support/c_msg_recorder.h"
#include "tests/support/f_test_app.h"
#include "ui/common/c_elide_label.h"
#include "ui/grid/c_coldef.h"
#include "ui/grid/c_fgrd.h"
#include "ui/tree/c_ftrv.h"
#include "ui/treemap/c_tmap_pane.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QTreeWidgetItemIterator>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// Two fixed drives and a removable one, an imagined user.
struct machine : c_fake_machine {
    machine()
    {
        add_drive({.rel = "drv", .devno = "8:2", .fstype = "ext4", .source = "/dev/sda2", .removable = 0});
        add_drive({.rel = "drv2", .devno = "8:3", .fstype = "ext4", .source = "/dev/sda3", .removable = 0});
        add_drive({.rel = "usb", .devno = "8:17", .fstype = "vfat", .source = "/dev/sdb1", .removable = 1});
        for (const char* d : {"drv/a", "drv/a/sub", "drv/b", "drv/slow", "drv2/x", "usb/u"})
            tmp.mkdir(d);
        tmp.write("drv/file.txt", 10);
        tmp.write("drv/a/one.txt", 100);
        tmp.write("drv/a/sub/two.txt", 5000);
        tmp.write("drv/b/three.txt", 20);
        tmp.write("drv2/x/four.txt", 30);
        tmp.write("usb/u/five.txt", 40);
        opt::f_reset_defaults();
        opt::ShowAboutAtStartup = false;
        opt::StartPath = QString();
    }
    ~machine()
    {
        form.reset();
        opt::f_reset_defaults();
    }
    // Many small files, so that a slowed-down scan takes seconds.
    void many(const char* rel, int n)
    {
        for (int i = 0; i < n; ++i)
            tmp.write(std::string(rel) + "/f" + std::to_string(i), 1);
    }
    TMainForm* open(const QString& start = QString())
    {
        form = std::make_unique<TMainForm>(start);
        form->show();
        return form.get();
    }
    c_nmsp* selected() const { return form->m_selected(); }
    QString selected_path() const { return selected() ? selected()->m_path() : QString(); }
    c_finf_main* tree(const char* drive) const { return finfmain_list->m_get(dir(drive), false, nullptr); }
    c_finf* finf(const char* rel) const
    {
        const std::string r(rel);
        const std::string drive = r.substr(0, r.find('/'));
        c_finf_main* t = tree(drive.c_str());
        return t ? t->m_find_node(path(rel)) : nullptr;
    }
    bool complete(const char* rel) const
    {
        const c_finf* f = finf(rel);
        return f && f->m_state() == c_finf::st_complete;
    }
    bool idle(int ms = 10000)
    {
        return QTest::qWaitFor([this] { return !cur_flthread && !form->tmrScrUpd.isActive(); }, ms);
    }

    struct c_app_first {
        c_app_first() { f_test_app(); }
    } app_first;
    c_config_home cfg; // the settings of every start of the window
    c_msg_recorder rec;
    std::unique_ptr<TMainForm> form;
};

TEST(TMainForm, start_selects_the_start_folder_and_reads_it_first)
{
    machine m;
    m.many("drv/slow", 200);
    opt::WaitCoefficient = 20.0; // 1.9 s of rest after every 100 ms of reading
    TMainForm* f = m.open(m.path("drv/a"));
    EXPECT_EQ(f->windowTitle(), QString::fromUtf8("フォルダーサイズ調査ツール Dravimo"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cur_flthread != nullptr; }, 3000));
    EXPECT_EQ(m.selected_path(), m.path("drv/a"));
    EXPECT_TRUE(f_path_equal(cur_flthread->m_target(), m.path("drv/a")));
    EXPECT_EQ(f->edit_path->text(), m.path("drv/a"));
    EXPECT_EQ(f->edit_path->hist_back, QStringList{m.path("drv/a")});
    // The selected folder is complete long before the slowed scan of the drive is.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.complete("drv/a"); }, 5000));
    EXPECT_FALSE(m.tree("drv")->m_root_done());
    // The stored start path is not the one of this run.
    EXPECT_TRUE(opt::StartPath.isEmpty());
}

TEST(TMainForm, the_start_folder_is_in_view_in_a_tall_tree)
{
    machine m;
    for (int i = 0; i < 60; ++i)
        m.tmp.mkdir("drv/folder" + std::to_string(100 + i));
    m.tmp.mkdir("drv/zz");
    TMainForm* f = m.open(m.path("drv/zz"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.selected_path() == m.path("drv/zz"); }, 3000));
    QTest::qWait(100);
    QTreeWidgetItem* cur = f->ftrv->currentItem();
    ASSERT_NE(cur, nullptr);
    // Its row, and its start: the column reaches past the pane when a name is
    // wider than the pane.
    const QRect r = f->ftrv->visualItemRect(cur);
    const QRect pane = f->ftrv->viewport()->rect();
    EXPECT_TRUE(r.top() >= pane.top() && r.bottom() <= pane.bottom() && r.left() >= 0 && r.left() < pane.right());
}

TEST(TMainForm, a_selection_on_another_drive_redirects_the_scan)
{
    machine m;
    m.many("drv/slow", 300);
    opt::WaitCoefficient = 20.0;
    TMainForm* f = m.open(m.path("drv/a"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cur_flthread != nullptr; }, 3000));
    c_flthread* first = cur_flthread;
    ASSERT_TRUE(f->ftrv->m_select_path(m.path("drv2/x")));
    f->ftrv->m_select_done();
    // Asked to stop, still running until its end handler has run here.
    ASSERT_EQ(cur_flthread, first);
    EXPECT_TRUE(first->m_terminated());
    // The next tick after its end reads the new root, the selected folder first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.complete("drv2/x"); }, 8000));
    EXPECT_FALSE(m.tree("drv")->m_root_done());
}

TEST(TMainForm, an_idle_window_reads_the_fixed_drives_and_then_stops_its_timer)
{
    machine m;
    TMainForm* f = m.open();
    ASSERT_TRUE(m.idle(15000));
    EXPECT_TRUE(m.tree("drv")->m_root_done());
    EXPECT_TRUE(m.tree("drv2")->m_root_done());
    // Removable drives are off by default.
    ASSERT_NE(m.tree("usb"), nullptr);
    EXPECT_FALSE(m.tree("usb")->m_root_done());
    EXPECT_FALSE(f->tmrScrUpd.isActive());
}

TEST(TMainForm, refresh_rereads_only_the_folder_two_seconds_after_the_last_request)
{
    machine m;
    TMainForm* f = m.open(m.path("drv/a"));
    ASSERT_TRUE(m.idle(15000));
    const c_finf* b = m.finf("drv/b");
    ASSERT_TRUE(b && b->m_state() == c_finf::st_complete);
    ASSERT_EQ(m.finf("drv/a")->m_count_files(), 2);
    m.tmp.write("drv/a/new.txt", 1);

    f->m_refresh_selected();
    f->m_refresh_req(m.path("drv/a") + u'/', false); // the same folder, written as a folder path
    EXPECT_EQ(f->refresh_list, QStringList{m.path("drv/a")});
    EXPECT_TRUE(f->tmrRefresh.isActive());
    EXPECT_FALSE(f->tmrScrUpd.isActive());
    QTest::qWait(1000);
    EXPECT_EQ(m.finf("drv/a")->m_count_files(), 2); // not yet
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->refresh_list.isEmpty(); }, 3000));
    ASSERT_TRUE(m.idle(10000));
    ASSERT_TRUE(m.complete("drv/a"));
    EXPECT_EQ(m.finf("drv/a")->m_count_files(), 3);
    // Only that folder was read again: its sibling is the same node as before.
    EXPECT_EQ(m.finf("drv/b"), b);
    EXPECT_EQ(m.selected_path(), m.path("drv/a"));
    EXPECT_EQ(f->fgrd->shown(), m.selected());
}

TEST(TMainForm, a_refresh_requested_during_a_scan_stops_it_and_runs_after_it)
{
    machine m;
    m.many("drv/slow", 300);
    opt::WaitCoefficient = 20.0;
    TMainForm* f = m.open(m.path("drv/b"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cur_flthread != nullptr; }, 3000));
    c_flthread* scan = cur_flthread;
    f->m_refresh_selected();
    EXPECT_TRUE(scan->m_terminated());
    EXPECT_TRUE(f->tmrRefresh.isActive());
    EXPECT_EQ(f->refresh_list.size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->refresh_list.isEmpty(); }, 8000));
    // Carried out when no scan ran; then the selected folder is read again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.complete("drv/b"); }, 8000));
}

TEST(TMainForm, sort_menu_codes_and_checks)
{
    machine m;
    TMainForm* f = m.open(m.dir("drv"));
    ASSERT_TRUE(m.idle(15000));
    struct {
        int before;
        QAction* TMainForm::*item;
        int after;
    } const cases[] = {
        {1, &TMainForm::mnuOptSortName, 3},
        {3, &TMainForm::mnuOptSortDirFirst, 2},
        {2, &TMainForm::mnuOptSortDirFirst, 3},
        {3, &TMainForm::mnuOptSortSize, 5},
        {4, &TMainForm::mnuOptSortTime, 16},
    };
    for (const auto& c : cases) {
        opt::Sort = c.before;
        (f->*c.item)->trigger();
        EXPECT_EQ(opt::Sort.load(), c.after) << c.before;
    }
    opt::Sort = 5;
    f->m_sort_menu_update();
    EXPECT_TRUE(f->mnuOptSortSize->isChecked());
    EXPECT_TRUE(f->mnuOptSortDirFirst->isChecked());
    EXPECT_FALSE(f->mnuOptSortName->isChecked());

    // A column ordering of the grid unchecks the four keys; a key drops it.
    f->fgrd->m_section_click(0);
    ASSERT_TRUE(f->fgrd->m_sort_active());
    f->m_sort_menu_update();
    EXPECT_FALSE(f->mnuOptSortSize->isChecked());
    EXPECT_TRUE(f->mnuOptSortDirFirst->isChecked());
    f->mnuOptSortName->trigger();
    EXPECT_FALSE(f->fgrd->m_sort_active());
    f->m_sort_menu_update();
    EXPECT_TRUE(f->mnuOptSortName->isChecked());

    opt::SortTree = false;
    f->mnuOptSortTree->trigger();
    EXPECT_TRUE(opt::SortTree);
}

TEST(TMainForm, status_texts_of_a_finished_folder_and_hints)
{
    machine m;
    TMainForm* f = m.open(m.path("drv/a"));
    ASSERT_TRUE(m.idle(15000));
    c_nmsp* a = m.selected();
    ASSERT_NE(a, nullptr);
    f->m_status_folder(a, 1234567, 5, 2048);
    EXPECT_EQ(f->stbStatus0->text(), QString::fromUtf8("1,234,567個のファイル, 5個のフォルダ"));
    EXPECT_EQ(f->stbStatus1->text(), QString::fromUtf8("フォルダーサイズ: 2.0 KB (空きディスク領域: 1.5 GB)"));
    f->m_status_folder(a, 3, 0, 10);
    EXPECT_EQ(f->stbStatus0->text(), QString::fromUtf8("3個のファイル"));

    // A hint shows in panel 0 and the last status comes back when it ends.
    f->m_status_set(QStringLiteral("hint"), true);
    EXPECT_EQ(f->stbStatus0->text(), QStringLiteral("hint"));
    f->m_status_set(QString(), true);
    EXPECT_EQ(f->stbStatus0->text(), QString::fromUtf8("3個のファイル"));
    QStatusTipEvent tip(f->mnuOptRefresh->statusTip());
    QApplication::sendEvent(f, &tip);
    EXPECT_EQ(f->stbStatus0->text(), QString::fromUtf8("選択中フォルダを再読み込み"));
}

TEST(TMainForm, typed_paths_good_and_bad)
{
    machine m;
    TMainForm* f = m.open(m.dir("drv"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.selected_path() == m.dir("drv"); }, 3000));
    struct {
        QString typed;
        int msg;         // 0: none
        QString selects; // the selection afterwards
        bool result;
    } const cases[] = {
        {QString(), 11055, m.dir("drv"), false},
        {QStringLiteral("relative/path"), 11055, m.dir("drv"), false},
        {m.path("drv/a") + QStringLiteral("/../b"), 11055, m.dir("drv"), false},
        {m.path("drv/b"), 0, m.path("drv/b"), true},
        {m.path("drv/a/sub"), 0, m.path("drv/a/sub"), true},
        {m.path("drv/file.txt"), 0, m.dir("drv"), true},
        {m.path("drv/a/nosuch/deeper"), 0, m.path("drv/a"), true},
        {m.dir("drv"), 0, m.dir("drv"), true},
    };
    for (const auto& c : cases) {
        m.rec.texts.clear();
        EXPECT_EQ(f->m_goto_path(c.typed), c.result) << c.typed.toStdString();
        EXPECT_EQ(m.selected_path(), c.selects) << c.typed.toStdString();
        if (c.msg)
            EXPECT_TRUE(m.rec.m_ids().contains(c.msg)) << c.typed.toStdString();
        else
            EXPECT_TRUE(m.rec.texts.isEmpty()) << c.typed.toStdString();
    }
    // A share on a host nobody knows: one message, with the system's words
    // for the failure rather than a Windows code.
    m.rec.texts.clear();
    f->m_goto_path(QStringLiteral("//nohost.invalid/share"));
    ASSERT_EQ(m.rec.m_ids(), QList<int>{11059});
    EXPECT_TRUE(m.rec.texts[0].startsWith(
        QString::fromUtf8("ID_11059: フォルダ参照できませんでした。Folder=//nohost.invalid/share (")))
        << m.rec.texts[0].toStdString();
    EXPECT_FALSE(m.rec.texts[0].contains(QStringLiteral("ERR=")));
}

TEST(TMainForm, history_buttons_follow_the_tree)
{
    machine m;
    TMainForm* f = m.open(m.path("drv/a"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->edit_path->text() == m.path("drv/a"); }, 3000));
    EXPECT_FALSE(f->btnPathBack->isEnabled());
    EXPECT_FALSE(f->btnPathForw->isEnabled());
    f->ftrv->m_select_path(m.path("drv/b"));
    f->ftrv->m_select_done();
    EXPECT_EQ(f->edit_path->hist_back, (QStringList{m.path("drv/a"), m.path("drv/b")}));
    EXPECT_TRUE(f->btnPathBack->isEnabled());
    f->btnPathBack->click();
    EXPECT_EQ(m.selected_path(), m.path("drv/a"));
    EXPECT_FALSE(f->btnPathBack->isEnabled());
    EXPECT_TRUE(f->btnPathForw->isEnabled());
    f->mnuFileGoUp->trigger();
    EXPECT_EQ(m.selected_path(), m.dir("drv"));
}

TEST(TMainForm, change_notifications_change_nothing_with_auto_update_off_and_the_menu_turns_them_on)
{
    machine m;
    TMainForm* f = m.open(m.path("drv/a"));
    ASSERT_TRUE(m.idle(15000));
    f->m_monitor_notify(m.dir("drv"));
    f->m_monitor_folders(m.dir("drv"), {m.path("drv/a")}, false);
    m.tmp.write("drv/a/created.txt", 1);
    QTest::qWait(1500);
    EXPECT_TRUE(f->refresh_list.isEmpty());
    EXPECT_FALSE(f->tmrRefresh.isActive());
    EXPECT_TRUE(f->update_list.isEmpty());
    EXPECT_EQ(m.finf("drv/a")->m_count_files(), 2);

    // The menu item watches every drive read so far at once, and is stored
    // as the inverse of StopAutoUpdate.
    emit f->mnuDisp->aboutToShow();
    ASSERT_FALSE(f->mnuDispLive->isChecked());
    f->mnuDispLive->trigger();
    EXPECT_FALSE(opt::StopAutoUpdate);
    QTest::qWait(500);
    m.tmp.write("drv/b/made.txt", 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m.finf("drv/b")->m_count_files() == 2; }, 8000));
    f->mnuDispLive->trigger();
    EXPECT_TRUE(opt::StopAutoUpdate);
}

TEST(TMainForm, closing_during_a_scan_stops_it_before_anything_is_freed)
{
    machine m;
    m.many("drv/slow", 400);
    opt::WaitCoefficient = 20.0;
    TMainForm* f = m.open(m.path("drv/slow"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cur_flthread != nullptr; }, 3000));
    f->close();
    EXPECT_EQ(cur_flthread, nullptr);
    EXPECT_EQ(opt::StartPath, m.path("drv/slow"));
    m.form.reset();
    EXPECT_EQ(finfmain_list, nullptr);
}

TEST(TMainForm, export_through_the_window_equals_the_headless_export)
{
    machine m;
    // Reading a folder may move its access time on (relatime), which the CSV
    // holds: times ahead of now stay as they are, so both exports see the same.
    for (const char* d : {"drv/a", "drv/a/sub", "drv/a/one.txt", "drv/a/sub/two.txt"}) {
        const struct timespec times[2] = {{::time(nullptr) + 3600, 0}, {0, UTIME_OMIT}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (m.tmp / d).c_str(), times, 0), 0);
    }
    TMainForm* f = m.open(m.path("drv/a"));
    ASSERT_TRUE(m.idle(15000));
    f->m_enable_update();
    ASSERT_TRUE(f->mnuSaveText->isEnabled());

    const QString window_csv = m.path("window.csv");
    QString first_dir;
    f->save_dialog = [&](const QString& first) {
        first_dir = first;
        return window_csv;
    };
    m.rec.texts.clear();
    f->mnuSaveText->trigger();
    EXPECT_FALSE(first_dir.isEmpty());
    ASSERT_EQ(m.rec.m_ids(), QList<int>{11058});
    EXPECT_TRUE(m.rec.texts[0].contains(m.path("drv/a")));
    EXPECT_TRUE(m.rec.texts[0].contains(window_csv));

    const QString headless_csv = m.path("headless.csv");
    QProcess headless;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m.path("config-headless"));
    headless.setProcessEnvironment(env);
    headless.start(QStringLiteral(DRAVIMO_EXE), {QStringLiteral("--csv"), headless_csv, m.path("drv/a")});
    ASSERT_TRUE(headless.waitForFinished(30000));
    ASSERT_EQ(headless.exitCode(), 0) << headless.readAllStandardError().toStdString();
    QFile a(window_csv), b(headless_csv);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray wa = a.readAll();
    EXPECT_FALSE(wa.isEmpty());
    EXPECT_EQ(QString::fromUtf8(wa).toStdString(), QString::fromUtf8(b.readAll()).toStdString());

    // A file that cannot be created: the error, no success message, and the
    // window goes on (the next export works).
    m.rec.texts.clear();
    f->save_dialog = [&](const QString&) { return m.path("no/such/folder/out.csv"); };
    f->m_save_text();
    EXPECT_EQ(m.rec.m_ids(), QList<int>{11051});
    m.rec.texts.clear();
    f->save_dialog = [&](const QString&) { return window_csv; };
    f->m_save_text();
    EXPECT_EQ(m.rec.m_ids(), QList<int>{11058});
}

TEST(TMainForm, a_refresh_that_comes_due_while_the_save_dialog_is_open_waits_for_the_export)
{
    machine m;
    TMainForm* f = m.open(m.path("drv/a"));
    ASSERT_TRUE(m.idle(15000));
    const c_finf* before = m.finf("drv/a");
    ASSERT_TRUE(before && before->m_state() == c_finf::st_complete);
    const QString csv = m.path("out.csv");
    bool held = false;
    f->save_dialog = [&](const QString&) {
        // The user asks for a refresh and leaves the dialog open past its time.
        f->m_refresh_selected();
        QTest::qWait(3000);
        held = !f->refresh_list.isEmpty() && m.finf("drv/a") == before && before->m_state() == c_finf::st_complete;
        return csv;
    };
    m.rec.texts.clear();
    f->m_save_text();
    EXPECT_TRUE(held) << "the refresh waited for the export";
    EXPECT_EQ(m.rec.m_ids(), QList<int>{11058});
    QFile out(csv);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray text = out.readAll();
    EXPECT_TRUE(text.contains("one.txt") && text.contains("two.txt")) << text.toStdString();
    // Then the refresh is carried out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->refresh_list.isEmpty(); }, 5000));
    ASSERT_TRUE(m.idle(10000));
    EXPECT_TRUE(m.complete("drv/a"));

    // A folder that is no longer completely read when the dialog closes gets
    // no file and no success message.
    const QString csv2 = m.path("out2.csv");
    f->save_dialog = [&](const QString&) {
        f_finfmain_reset(m.path("drv/a"));
        return csv2;
    };
    m.rec.texts.clear();
    f->m_save_text();
    EXPECT_FALSE(QFile::exists(csv2));
    EXPECT_TRUE(m.rec.texts.isEmpty()) << m.rec.texts.join(u'\n').toStdString();
    f->m_scr_update_fread(true, m.selected());
    ASSERT_TRUE(m.idle(10000));
    EXPECT_TRUE(m.complete("drv/a")) << "the window goes on";
}

namespace {

// The user's home, desktop and trash inside the drive "drv".
void home_on_drive(machine& m, bool desktop_folder)
{
    for (const char* d : {"drv/home", "drv/home/Desktop", "drv/home/docs", "drv/home/.local", "drv/home/.local/share",
                          "drv/home/.local/share/Trash", "drv/home/.local/share/Trash/files"})
        m.tmp.mkdir(d);
    m.tmp.write("drv/home/docs/a.txt", 100);
    m.tmp.write("drv/home/Desktop/note.txt", 10);
    m.tmp.write("drv/home/.local/share/Trash/files/old.png", 20);
    m.places.home = m.path("drv/home");
    m.places.desktop = desktop_folder ? m.path("drv/home/Desktop") : m.places.home;
    m.places.trash_files = m.path("drv/home/.local/share/Trash/files");
}

// Selects a tree item as a click would.
void select_item(TMainForm* f, QTreeWidgetItem* item)
{
    f->ftrv->setCurrentItem(item);
    f->ftrv->m_select_done();
}

// The grid's names and sizes, "name=size" in row order.
QStringList grid_rows(TMainForm* f)
{
    QStringList out;
    for (int r = 1; c_fgrd_data* d = f->fgrd->m_data(r); ++r)
        out.append(d->item->nmspname + u'=' + QString::number(d->item->m_size()));
    return out;
}

} // namespace

TEST(TMainForm, the_home_reached_by_every_route_shows_and_refreshes_the_same_figures)
{
    for (bool desktop_folder : {true, false}) {
        SCOPED_TRACE(desktop_folder ? "with a desktop folder" : "without a desktop folder");
        machine m;
        home_on_drive(m, desktop_folder);
        TMainForm* f = m.open(m.places.home);
        ASSERT_TRUE(m.idle(15000));
        c_nmsp* by_drive = m.selected();
        ASSERT_TRUE(by_drive && by_drive->m_parent() && by_drive->m_parent()->kind == c_nmsp::kind_scanroot);
        QTreeWidgetItem* drive_item = f->ftrv->currentItem();
        f->fgrd->setFocus();
        f->ftrv->setFocus();
        f->ftrv->m_status();
        const QString counts = f_status_counts(3, 6);
        EXPECT_EQ(f->stbStatus0->text(), counts);
        const QStringList rows = grid_rows(f);

        // The same folder as the desktop's home item.
        QTreeWidgetItem* desk = f->ftrv->topLevelItem(0);
        QTreeWidgetItem* home_item = nullptr;
        for (int i = 0; i < desk->childCount(); ++i)
            if (desk->child(i)->text(0) == QStringLiteral("alice"))
                home_item = desk->child(i);
        ASSERT_NE(home_item, nullptr);
        select_item(f, home_item);
        EXPECT_EQ(f->fgrd->disptype(), disptype::file_info);
        EXPECT_EQ(grid_rows(f), rows);
        EXPECT_EQ(f->stbStatus0->text(), counts);

        // F5 on the home item; a file made meanwhile shows in the grid and the
        // status bar, and both routes keep working.
        m.tmp.write("drv/home/new.txt", 7);
        f->m_refresh_selected();
        ASSERT_TRUE(QTest::qWaitFor([&] { return f->refresh_list.isEmpty(); }, 5000));
        ASSERT_TRUE(m.idle(10000));
        f->ftrv->m_status();
        EXPECT_EQ(f->stbStatus0->text(), f_status_counts(4, 6));
        EXPECT_TRUE(grid_rows(f).contains(QStringLiteral("new.txt=7")));
        EXPECT_EQ(f->ftrv->currentItem(), home_item);

        // F5 on the same folder reached through its drive.
        select_item(f, drive_item);
        EXPECT_TRUE(grid_rows(f).contains(QStringLiteral("new.txt=7")));
        m.tmp.write("drv/home/newer.txt", 8);
        f->m_refresh_selected();
        ASSERT_TRUE(QTest::qWaitFor([&] { return f->refresh_list.isEmpty(); }, 5000));
        ASSERT_TRUE(m.idle(10000));
        f->ftrv->m_status();
        EXPECT_EQ(f->stbStatus0->text(), f_status_counts(5, 6));
        EXPECT_TRUE(grid_rows(f).contains(QStringLiteral("newer.txt=8")));
        select_item(f, home_item);
        EXPECT_TRUE(grid_rows(f).contains(QStringLiteral("newer.txt=8")));
        EXPECT_TRUE(m.rec.texts.isEmpty()) << m.rec.texts.join(u'\n').toStdString();
    }
}

TEST(TMainForm, folders_named_with_bytes_that_are_not_utf8_are_read_refreshed_and_exported)
{
    const struct {
        const char* rel;
    } rows[] = {{"drv/bad\xff"}, {"drv/a/sub/de\xe9p"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.rel);
        machine m;
        m.tmp.mkdir(r.rel);
        m.tmp.write(std::string(r.rel) + "/f", 5);
        m.tmp.write(std::string(r.rel) + "/g\xfe", 6);
        const QString path = f_name_decode(QByteArray::fromStdString(m.tmp / r.rel));
        TMainForm* f = m.open(path);
        ASSERT_TRUE(QTest::qWaitFor([&] { return cur_flthread != nullptr || m.idle(0); }, 3000));
        EXPECT_EQ(m.selected_path(), path) << "selected first";
        ASSERT_TRUE(m.idle(15000));
        c_finf* node = m.tree("drv")->m_find_node(path);
        ASSERT_TRUE(node && node->m_state() == c_finf::st_complete);
        EXPECT_EQ(node->m_size_real(), 11);
        EXPECT_EQ(m.tree("drv")->m_top()->m_state(), c_finf::st_complete) << "the drive is read to its end";
        EXPECT_TRUE(f->edit_path->text().contains(QChar(0xFFFD)));

        m.tmp.write(std::string(r.rel) + "/h", 7);
        f->m_refresh_selected();
        ASSERT_TRUE(QTest::qWaitFor([&] { return f->refresh_list.isEmpty(); }, 5000));
        ASSERT_TRUE(m.idle(10000));
        EXPECT_EQ(m.selected_path(), path);
        node = m.tree("drv")->m_find_node(path);
        ASSERT_TRUE(node && node->m_state() == c_finf::st_complete);
        EXPECT_EQ(node->m_size_real(), 18);
        EXPECT_EQ(grid_rows(f).size(), 3);

        const QString csv = m.path("bytes.csv");
        f->save_dialog = [&](const QString&) { return csv; };
        f->m_save_text();
        EXPECT_EQ(m.rec.m_ids(), QList<int>{11058}) << m.rec.texts.join(u'\n').toStdString();
        QFile out(csv);
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        EXPECT_EQ(out.readAll().count("\r\n"), 4) << "the header and the three files";
    }
}

TEST(TMainForm, the_folder_on_show_deleted_gives_way_to_its_nearest_ancestor)
{
    machine m;
    m.tmp.mkdir("drv/a/sub/deeper");
    TMainForm* f = m.open(m.path("drv/a/sub/deeper"));
    ASSERT_TRUE(m.idle(15000));
    ASSERT_EQ(m.selected_path(), m.path("drv/a/sub/deeper"));
    std::filesystem::remove_all(m.tmp / "drv/a/sub");
    f->m_refresh_selected();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->refresh_list.isEmpty(); }, 5000));
    ASSERT_TRUE(m.idle(10000));
    EXPECT_EQ(m.selected_path(), m.path("drv/a"));
    EXPECT_EQ(f->edit_path->text(), m.path("drv/a"));
    EXPECT_EQ(f->fgrd->shown(), m.selected());
    EXPECT_EQ(grid_rows(f), QStringList{QStringLiteral("one.txt=100")});
    EXPECT_TRUE(m.complete("drv/a"));
    EXPECT_EQ(m.finf("drv/a")->m_count_folders(), 0);
    EXPECT_TRUE(m.rec.texts.isEmpty()) << m.rec.texts.join(u'\n').toStdString();
}

TEST(TMainForm, export_is_off_until_the_folder_is_read)
{
    machine m;
    m.many("drv/slow", 300);
    opt::WaitCoefficient = 20.0;
    TMainForm* f = m.open(m.path("drv/slow"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cur_flthread != nullptr; }, 3000));
    f->m_enable_update();
    EXPECT_FALSE(f->mnuSaveText->isEnabled());
    EXPECT_FALSE(f->pomTreeSaveText->isEnabled());
    bool asked = false;
    f->save_dialog = [&](const QString&) {
        asked = true;
        return QString();
    };
    f->m_save_text();
    EXPECT_FALSE(asked);
}

TEST(TMainForm, what_the_user_set_is_there_at_the_next_start)
{
    machine m;
    TMainForm* f = m.open(m.path("drv/a"));
    ASSERT_TRUE(m.idle(15000));
    ASSERT_EQ(f->fgrd->disptype(), 1);
    const std::int32_t hidden = f->fgrd->m_colid(2);
    f->fgrd->m_toggle_disp(hidden);
    f->fgrd->m_section_click(1);
    const std::int32_t sortcol = f->fgrd->m_colid(1);
    f->showNormal();
    f->resize(640, 420);
    QTest::qWait(100);
    f->splitbar->move(222, f->splitbar->y());
    f->FormResize();
    opt::FontSize = 11;
    opt::Sort = 5;
    opt::SortTree = true;
    opt::WaitCoefficient = 2.5;
    const QRect frame = f->frameGeometry();
    f->close();
    m.form.reset();

    // Everything back to what a fresh program has in memory.
    opt::f_reset_defaults();
    opt::ShowAboutAtStartup = false;
    coldef_main = c_coldef();
    ASSERT_TRUE(coldef_main.m_getdisp(1, hidden));

    f = m.open(m.path("drv/a"));
    EXPECT_EQ(opt::FontSize.load(), 11);
    EXPECT_EQ(opt::Sort.load(), 5);
    EXPECT_TRUE(opt::SortTree);
    EXPECT_EQ(opt::WaitCoefficient.load(), 2.5);
    EXPECT_FALSE(coldef_main.m_getdisp(1, hidden));
    bool ascending = false;
    EXPECT_EQ(coldef_main.m_getsort(1, &ascending), sortcol);
    EXPECT_EQ(f->splitbar->x(), 222);
    // The placement is the frame's rectangle, stored and restored alike, so
    // the inside comes back as the user left it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->size() == QSize(640, 420); }, 2000)) << f->width() << "x" << f->height();
    EXPECT_EQ(f->m_normal_rect().size(), frame.size());
}

TEST(TMainForm, a_drive_that_goes_away_while_shown_leaves_a_usable_window)
{
    machine m;
    TMainForm* f = m.open(m.path("drv2/x"));
    ASSERT_TRUE(m.idle(15000));
    ASSERT_TRUE(m.complete("drv2/x"));
    // Unmounted, with the stick: the drive gone from the mount table and from
    // the disk.
    m.unmount("drv2");
    m.unmount("usb");
    std::filesystem::remove_all(m.tmp / "drv2");
    f->m_refresh_selected();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->refresh_list.isEmpty(); }, 5000));
    ASSERT_TRUE(m.idle(15000));
    // The grid shows what the tree has selected, and the window goes on.
    EXPECT_EQ(f->fgrd->shown(), m.selected());
    ASSERT_NE(f->ftrv->m_select_path(m.path("drv/b")), nullptr);
    f->ftrv->m_select_done();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.complete("drv/b"); }, 5000));
    EXPECT_EQ(f->fgrd->shown(), m.selected());
    EXPECT_EQ(m.selected_path(), m.path("drv/b"));
}

TEST(TMainForm, about_at_start_and_help_topics)
{
    machine m;
    // With the setting on, the about dialog comes before the window shows.
    opt::ShowAboutAtStartup = true;
    bool about_first = false;
    QTimer::singleShot(300, [&] {
        auto* about = qobject_cast<TdlgAbout*>(QApplication::activeModalWidget());
        about_first = about && !m.form;
        if (about) {
            about->chkShowAbout->setChecked(true);
            about->btnOkClick();
        }
    });
    TMainForm* f = m.open(m.path("drv/a"));
    EXPECT_TRUE(about_first);
    EXPECT_FALSE(opt::ShowAboutAtStartup); // the box was ticked

    f_data_dir_set(QStringLiteral(DRAVIMO_SOURCE_DIR "/data"));
    QList<QUrl> opened;
    const c_help_opener previous = f_help_opener_set([&](const QUrl& u) {
        opened << u;
        return true;
    });
    f->mnuHelpTopic->trigger();
    f_help_opener_set(previous);
    f_data_dir_set(QString());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].fragment(), QStringLiteral("context-10"));
    EXPECT_TRUE(opened[0].isLocalFile());
    EXPECT_TRUE(QFile::exists(opened[0].toLocalFile()));
}

// The treemap pane of the window: where its picture is, and the pixel centre
// of the item showing a node.
struct treemap_view {
    TMainForm* f;
    bool drawn_for(const c_finf* folder, int ms = 10000) const
    {
        return QTest::qWaitFor(
            [&] {
                return f->tmap->m_layout() && f->tmap->m_layout()->m_root() == folder && !f->tmap->m_pending() &&
                       f->tmap->m_layout()->m_width() == f->tmap->width();
            },
            ms);
    }
    QPoint centre(const c_finf* node) const
    {
        const int i = f->tmap->m_layout()->m_find(node);
        EXPECT_GE(i, 0);
        if (i < 0)
            return {};
        const c_tmap_pixels p = f_tmap_pixels(f->tmap->m_layout()->m_items()[i].rect);
        return {(p.x0 + p.x1) / 2, (p.y0 + p.y1) / 2};
    }
    QPoint corner(const c_finf* node) const
    {
        const int i = f->tmap->m_layout()->m_find(node);
        EXPECT_GE(i, 0);
        if (i < 0)
            return {};
        const c_tmap_pixels p = f_tmap_pixels(f->tmap->m_layout()->m_items()[i].rect);
        return {p.x0 + 1, p.y0 + 1};
    }
};

int grid_row_named(const c_fgrd* g, const QString& name)
{
    for (int r = 1; r < g->m_rowcount(); ++r)
        if (g->m_data(r) && g->m_data(r)->item->nmspname == name)
            return r;
    return -1;
}

TEST(TMainForm, the_treemap_follows_the_grid_and_its_clicks_reach_the_grid_and_the_tree)
{
    machine m;
    TMainForm* f = m.open(m.path("drv/a"));
    ASSERT_TRUE(m.idle(15000));
    treemap_view tv{f};
    ASSERT_TRUE(f->tmap->isVisible());
    ASSERT_TRUE(tv.drawn_for(m.finf("drv/a")));

    // Hovering names the file and its size in the status bar.
    const c_finf* two = m.finf("drv/a/sub/two.txt");
    ASSERT_NE(two, nullptr);
    QTest::mouseMove(f->tmap, tv.centre(two));
    EXPECT_TRUE(f->stbStatus0->text().endsWith(QStringLiteral("two.txt  4.9 KB"))) << f->stbStatus0->text().toStdString();
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(f->tmap, &leave);
    EXPECT_FALSE(f->stbStatus0->text().contains(QStringLiteral("two.txt")));

    // A click on a file in a subfolder opens that folder and selects its row.
    QTest::mouseClick(f->tmap, Qt::LeftButton, {}, tv.centre(two));
    EXPECT_EQ(m.selected_path(), m.path("drv/a/sub"));
    EXPECT_EQ(f->fgrd->shown(), m.selected());
    const int row = grid_row_named(f->fgrd, QStringLiteral("two.txt"));
    ASSERT_GT(row, 0);
    EXPECT_TRUE(f->fgrd->m_is_selected(row));
    EXPECT_EQ(f->fgrd->m_sel_count(), 1);
    EXPECT_EQ(f->edit_path->text(), m.path("drv/a/sub"));
    // The treemap follows the grid, with the file framed.
    ASSERT_TRUE(tv.drawn_for(m.finf("drv/a/sub")));
    EXPECT_EQ(f->tmap->m_selected(), two);

    // Back up; a click on the subfolder selects its row, a double click opens it.
    f->mnuFileGoUp->trigger();
    ASSERT_EQ(m.selected_path(), m.path("drv/a"));
    ASSERT_TRUE(tv.drawn_for(m.finf("drv/a")));
    const QPoint sub = tv.corner(m.finf("drv/a/sub"));
    QTest::mouseClick(f->tmap, Qt::LeftButton, {}, sub);
    EXPECT_EQ(m.selected_path(), m.path("drv/a"));
    const int sub_row = grid_row_named(f->fgrd, QStringLiteral("sub"));
    ASSERT_GT(sub_row, 0);
    EXPECT_TRUE(f->fgrd->m_is_selected(sub_row));
    QTest::mouseDClick(f->tmap, Qt::LeftButton, {}, sub);
    EXPECT_EQ(m.selected_path(), m.path("drv/a/sub"));
    ASSERT_TRUE(tv.drawn_for(m.finf("drv/a/sub")));

    // A refresh frees the folder's file information: the treemap lets go of it
    // first and then draws the folder read again.
    const c_finf* before = m.finf("drv/a/sub");
    m.tmp.write("drv/a/sub/three.png", 3000);
    f->m_refresh_selected();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->refresh_list.isEmpty(); }, 5000));
    ASSERT_TRUE(m.idle(15000));
    ASSERT_TRUE(m.complete("drv/a/sub"));
    ASSERT_TRUE(tv.drawn_for(m.finf("drv/a/sub")));
    EXPECT_NE(f->tmap->m_layout()->m_find(m.finf("drv/a/sub/three.png")), -1);
    (void)before;
}

TEST(TMainForm, the_treemap_menu_item_and_height_are_there_at_the_next_start)
{
    machine m;
    TMainForm* f = m.open(m.path("drv/a"));
    ASSERT_TRUE(m.idle(15000));
    // Shown by default, below the grid, behind the second split bar.
    EXPECT_TRUE(f->mnuDispTreemap->isCheckable());
    EXPECT_TRUE(f->mnuDispTreemap->isChecked());
    EXPECT_EQ(f->mnuDispTreemap->text(), QString::fromUtf8("ツリーマップを表示"));
    EXPECT_TRUE(f->mnuDisp->actions().contains(f->mnuDispTreemap));
    ASSERT_TRUE(f->tmap->isVisible());
    ASSERT_TRUE(f->splitbar_tmap->isVisible());
    const int bottom = f->pnlMain->contentsRect().bottom() + 1;
    EXPECT_EQ(f->tmap->height(), f->tmap_height);
    EXPECT_EQ(f->tmap->geometry().bottom() + 1, bottom);
    EXPECT_EQ(f->splitbar_tmap->y() + f->splitbar_tmap->height(), f->tmap->y());
    EXPECT_EQ(f->fgrd->geometry().bottom() + 1, f->splitbar_tmap->y());
    EXPECT_EQ(f->tmap->x(), f->fgrd->x());

    // Dragging the bar up makes the treemap taller; it keeps that height as
    // the window grows.
    QTest::mousePress(f->splitbar_tmap, Qt::LeftButton, {}, QPoint(20, 2));
    QTest::mouseMove(f->splitbar_tmap, QPoint(20, -40));
    QTest::mouseRelease(f->splitbar_tmap, Qt::LeftButton, {}, QPoint(20, -40));
    const int dragged = f->tmap_height;
    EXPECT_GT(dragged, 160);
    EXPECT_EQ(f->tmap->height(), dragged);
    f->resize(f->width() + 50, f->height() + 60);
    QTest::qWait(100);
    EXPECT_EQ(f->tmap->height(), dragged);

    // Hidden: the grid takes the whole height.
    f->mnuDispTreemap->trigger();
    EXPECT_FALSE(f->mnuDispTreemap->isChecked());
    EXPECT_FALSE(f->tmap->isVisible());
    EXPECT_FALSE(f->splitbar_tmap->isVisible());
    EXPECT_EQ(f->fgrd->geometry().bottom() + 1, f->pnlMain->contentsRect().bottom() + 1);
    f->close();
    m.form.reset();
    opt::f_reset_defaults();
    opt::ShowAboutAtStartup = false;

    // The next start: hidden, with the height the user gave it.
    f = m.open(m.path("drv/a"));
    EXPECT_FALSE(f->mnuDispTreemap->isChecked());
    EXPECT_FALSE(f->tmap->isVisible());
    EXPECT_EQ(f->tmap_height, dragged);
    f->mnuDispTreemap->trigger();
    EXPECT_TRUE(f->tmap->isVisible());
    EXPECT_EQ(f->tmap->height(), dragged);
    ASSERT_TRUE(m.idle(15000));
    treemap_view tv{f};
    EXPECT_TRUE(tv.drawn_for(m.finf("drv/a")));
}

// DRAVIMO_FORM_SHOTS=<folder>: pictures of the window and of each dialog it
// opens, to be looked at (run under Xvfb with the Japanese fonts).
TEST(TMainForm, pictures)
{
    const QString dir = QString::fromLocal8Bit(qgetenv("DRAVIMO_FORM_SHOTS"));
    if (dir.isEmpty())
        GTEST_SKIP() << "set DRAVIMO_FORM_SHOTS to save pictures";
    machine m;
    TMainForm* f = m.open(m.path("drv/a"));
    ASSERT_TRUE(m.idle(15000));
    QTest::qWait(300);
    f->grab().save(dir + QStringLiteral("/form.png"));

    auto shoot = [&](QWidget* w, const char* name) {
        w->show();
        QTest::qWait(300);
        w->grab().save(dir + u'/' + QLatin1String(name));
        w->close();
        delete w;
    };
    shoot(new TdlgOption(f), "option.png");
    shoot(new TdlgAbout(f), "about.png");
    auto* msg = new TdlgMsgCheck(f);
    bool dont_show = false;
    msg->m_fill(QApplication::applicationDisplayName(), f_msg_text(11017, QStringLiteral("/srv/data/secret"), 13),
                &dont_show);
    shoot(msg, "msgcheck.png");
}

} // namespace

// Live figures: what changes on the disk is read again folder by folder and
// reconciled in place; the drive is not read again, and the user's place (the
// selected folder, the grid's current row, what the tree has open) stays.
namespace {

void live_figures_case()
{
    machine m;
    opt::StopAutoUpdate = false;
    m.many("drv/a/sub", 60);
    TMainForm* f = m.open(m.path("drv/a/sub"));
    f->resize(800, 500);
    ASSERT_TRUE(m.idle(15000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->fgrd->m_rows().size() == 61; }, 3000));
    f->ftrv->m_expand_path(m.path("drv2/x"));
    f->ftrv->m_select_path(m.path("drv/a/sub"));
    f->ftrv->m_select_done();
    const qint64 drive_before = m.finf("drv")->m_size_real();
    f->fgrd->setFocus();
    QTest::keyClick(f->fgrd, Qt::Key_End);
    QTest::keyClick(f->fgrd, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(f->fgrd, Qt::Key_Up, Qt::ShiftModifier);
    ASSERT_GT(f->fgrd->m_current_row(), 1);
    const QString current = f->fgrd->m_data(f->fgrd->m_current_row())->item->nmspname;
    const int scrolled = f->fgrd->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    ASSERT_EQ(f->fgrd->m_sel_count(), 3);
    QTreeWidgetItem* a_item = f->ftrv->currentItem()->parent();
    ASSERT_NE(a_item, nullptr);
    QTreeWidgetItem* drv_item = a_item->parent();
    ASSERT_NE(drv_item, nullptr);
    QTreeWidgetItem* x_item = nullptr;
    for (int i = 0; QTreeWidgetItem* top = f->ftrv->topLevelItem(i); ++i)
        for (QTreeWidgetItemIterator it(top); *it; ++it)
            if ((*it)->text(0) == u"x")
                x_item = (*it)->parent();
    ASSERT_NE(x_item, nullptr) << "drv2 open";
    ASSERT_TRUE(x_item->isExpanded());

    // A file that grows and a file made beside the shown folder, a cousin
    // folder emptied.
    {
        std::ofstream out(m.tmp / "drv/a/one.txt", std::ios::app);
        out << "more";
    }
    m.tmp.write("drv/a/created.txt", 7);
    ASSERT_EQ(::unlink((m.tmp / "drv/b/three.txt").c_str()), 0);
    QElapsedTimer took;
    took.start();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m.finf("drv/b")->m_count_files() == 0 && m.finf("drv/a")->m_count_files() == 63; }, 8000));
    ASSERT_TRUE(m.idle(5000));
    EXPECT_LT(took.elapsed(), 7000);
    EXPECT_TRUE(f->refresh_list.isEmpty()) << "no whole refresh";
    EXPECT_EQ(m.finf("drv")->m_size_real(), drive_before + 4 + 7 - 20);
    EXPECT_EQ(m.finf("drv/a")->m_size_real(), 104 + 7 + 5000 + 60);
    EXPECT_EQ(m.selected_path(), m.path("drv/a/sub"));
    EXPECT_EQ(f->fgrd->m_rows().size(), 61u);
    ASSERT_GT(f->fgrd->m_current_row(), 0);
    EXPECT_EQ(f->fgrd->m_data(f->fgrd->m_current_row())->item->nmspname, current);
    EXPECT_EQ(f->fgrd->m_sel_count(), 3);
    EXPECT_EQ(f->fgrd->verticalScrollBar()->value(), scrolled);
    EXPECT_TRUE(drv_item->isExpanded());
    EXPECT_TRUE(a_item->isExpanded());
    EXPECT_TRUE(x_item->isExpanded());

    // The folder shown goes: the selection moves up to the nearest that is.
    std::filesystem::remove_all(m.tmp / "drv/a/sub");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.selected_path() == m.path("drv/a"); }, 8000)) << m.selected_path().toStdString();
    ASSERT_TRUE(m.idle(5000));
    EXPECT_EQ(f->fgrd->shown(), m.selected());
    EXPECT_EQ(grid_rows(f).size(), 2);
    EXPECT_TRUE(grid_rows(f).contains(u"one.txt=104"));
    EXPECT_EQ(m.finf("drv/a")->m_size_real(), 104 + 7);
    EXPECT_TRUE(f->refresh_list.isEmpty());

    // Closing ends every watcher within about a second.
    QElapsedTimer t;
    t.start();
    m.form.reset();
    EXPECT_LT(t.elapsed(), 3000);
}

} // namespace

TEST(TMainForm, changed_folders_are_read_again_in_place_and_the_place_stays)
{
    // Root here watches the file system with one mark; a user watches each
    // folder: both ways.
    for (bool marks : {true, false}) {
        SCOPED_TRACE(marks ? "fanotify" : "inotify");
        c_mon::f_fs_marks = marks;
        live_figures_case();
        if (HasFatalFailure())
            break;
    }
    c_mon::f_fs_marks = true;
}

// A change on the drive on show does not wait for a long scan of another
// drive: that scan pauses, the change is read, and the scan goes on to the end.
TEST(TMainForm, a_change_on_show_does_not_wait_for_the_scan_of_another_drive)
{
    machine m;
    opt::StopAutoUpdate = false;
    // Slowed down, this drive takes far longer to read than a change may wait.
    // (each 100 ms of reading is followed by 4.9 s of rest).
    m.many("drv2/x", 20000);
    TMainForm* f = m.open(m.path("drv/a"));
    ASSERT_TRUE(m.idle(30000));
    opt::WaitCoefficient = 50.0;
    f->m_refresh_req(m.dir("drv2"), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cur_flthread && cur_flthread->m_tree() == m.tree("drv2"); }, 3000));
    m.tmp.write("drv/a/new.txt", 3);
    QElapsedTimer took;
    took.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.finf("drv/a")->m_count_files() == 3; }, 8000));
    EXPECT_LT(took.elapsed(), 7000);
    EXPECT_FALSE(m.tree("drv2")->m_root_done()) << "the other drive was paused, not finished first";
    opt::WaitCoefficient = 1.0;
    ASSERT_TRUE(m.idle(30000));
    EXPECT_TRUE(m.tree("drv2")->m_root_done());
    EXPECT_EQ(m.finf("drv2/x")->m_count_files(), 20001);
}
