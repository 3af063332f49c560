// The main window on an imagined machine: a mount table injected with drives in
// temporary folders, the settings in a temporary folder, the message boxes
// recorded. The window runs its own timers; the tests wait on what they do.
// DRAVIMO_FORM_SHOT=<file.png> saves a picture of the window (run under Xvfb).

#include "app/TMainForm.h"
#include "app/c_edit_path.h"
#include "app/c_splitbar.h"
#include "core/c_options.h"
#include "core/f_path.h"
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

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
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
    EXPECT_TRUE(f->ftrv->viewport()->rect().contains(f->ftrv->visualItemRect(cur)));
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
    // A share on a host nobody knows.
    m.rec.texts.clear();
    f->m_goto_path(QStringLiteral("//nohost.invalid/share"));
    EXPECT_TRUE(m.rec.m_ids().contains(11057) || m.rec.m_ids().contains(11059));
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

TEST(TMainForm, change_monitor_refreshes_the_drive_when_names_change)
{
    machine m;
    opt::StopAutoUpdate = false;
    TMainForm* f = m.open(m.path("drv/a"));
    ASSERT_TRUE(m.idle(15000));
    ASSERT_TRUE(QTest::qWaitFor([] { return true; }, 500));
    // Writing into an existing file changes no name.
    {
        std::ofstream out(m.tmp / "drv/a/one.txt", std::ios::app);
        out << "more";
    }
    QTest::qWait(1500);
    EXPECT_TRUE(f->refresh_list.isEmpty());
    EXPECT_FALSE(f->tmrRefresh.isActive());

    m.tmp.write("drv/a/sub/created.txt", 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f->refresh_list.isEmpty(); }, 3000));
    EXPECT_EQ(f->refresh_list, QStringList{m.dir("drv")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->refresh_list.isEmpty(); }, 4000));
    ASSERT_TRUE(m.idle(15000));
    EXPECT_EQ(m.finf("drv/a/sub")->m_count_files(), 2);

    // Closing ends every watcher within about a second.
    QElapsedTimer t;
    t.start();
    m.form.reset();
    EXPECT_LT(t.elapsed(), 3000);
}

TEST(TMainForm, change_notifications_change_nothing_with_auto_update_off)
{
    machine m;
    TMainForm* f = m.open(m.path("drv/a"));
    ASSERT_TRUE(m.idle(15000));
    f->m_monitor_notify(m.dir("drv"));
    m.tmp.write("drv/a/created.txt", 1);
    QTest::qWait(1500);
    EXPECT_TRUE(f->refresh_list.isEmpty());
    EXPECT_FALSE(f->tmrRefresh.isActive());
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
    EXPECT_EQ(f->m_normal_rect().size(), QSize(640, 420));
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
