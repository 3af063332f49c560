// The main window while one drive stops answering: a FUSE file system
// (tests/support/hang_fs.py) whose folder "slow" never answers a listing. The
// window lists another folder, opens its menus and closes within 2 s, the hung
// folder says it is not ready instead of showing an empty grid, and no thread
// uses the processor while the drive hangs. Needs root, /dev/fuse and Debian's
// fuse3 and python3-fusepy; skips itself where any of them is missing.

#include "app/TMainForm.h"
#include "core/c_options.h"
#include "scan/c_flthread.h"
#include "tests/settings/c_config_home.h"
#include "tests/support/c_fake_machine.h"
#include "tests/support/c_msg_recorder.h"
#include "tests/support/f_test_app.h"
#include "ui/grid/c_fgrd.h"
#include "ui/tree/c_ftrv.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

#include <memory>

namespace {

double cpu_seconds()
{
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec)
           + static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

bool mounted(const std::string& at)
{
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    return f.open(QIODevice::ReadOnly) && f.readAll().contains(QByteArray(" " + QByteArray::fromStdString(at) + " "));
}

// The hanging file system, mounted at `at` for the object's life; on the way
// out the daemon is killed and the mount dropped, so every call stuck in it
// returns (with an error).
class c_hang_fs {
public:
    explicit c_hang_fs(const std::string& at) : at_(at)
    {
        proc_.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral(DRAVIMO_SOURCE_DIR "/tests/support/hang_fs.py"), QString::fromStdString(at)});
        ok_ = proc_.waitForStarted(5000) && QTest::qWaitFor([&] { return mounted(at_); }, 10000);
    }
    ~c_hang_fs() { m_release(); }
    void m_release()
    {
        if (proc_.state() != QProcess::NotRunning) {
            proc_.kill();
            proc_.waitForFinished(5000);
        }
        if (mounted(at_))
            QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), QStringLiteral("-z"),
                                                             QString::fromStdString(at_)});
    }
    bool m_ok() const { return ok_; }

private:
    std::string at_;
    QProcess proc_;
    bool ok_ = false;
};

bool fuse_usable()
{
    if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0 || ::access("/usr/bin/fusermount3", X_OK) != 0)
        return false;
    return QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import fusepy")})
           == 0;
}

} // namespace

TEST(TMainForm, a_drive_that_stops_answering_holds_neither_the_window_nor_a_core)
{
    f_test_app();
    if (!fuse_usable())
        GTEST_SKIP() << "needs root, /dev/fuse, fuse3 and python3-fusepy";
    c_fake_machine m;
    m.add_drive({.rel = "drv", .devno = "8:2", .fstype = "ext4", .source = "/dev/sda2", .removable = 0});
    m.add_drive({.rel = "hung", .devno = "0:99", .fstype = "fuse.hangfs", .source = "hangfs"});
    m.tmp.mkdir("drv/a");
    m.tmp.write("drv/a/one.txt", 100);
    c_hang_fs fs(m.tmp / "hung");
    if (!fs.m_ok())
        GTEST_SKIP() << "the FUSE file system could not be mounted here";
    c_config_home cfg;
    c_msg_recorder rec;
    opt::f_reset_defaults();
    opt::ShowAboutAtStartup = false;
    // When the drive goes at the end, the stuck listings fail; no box for that.
    opt::ShowFileScanError = false;

    auto form = std::make_unique<TMainForm>(m.path("hung/slow"));
    form->show();
    // The folder on the hung drive: the grid says the drive is not ready, within
    // the bound of a listing.
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->fgrd->m_not_ready(); }, 8000));
    std::printf("not ready shown after %lld ms\n", static_cast<long long>(t.elapsed()));
    std::fflush(stdout);

    // Meanwhile nobody spins: the window's thread waits for events, the scan
    // and any stuck listing wait in the kernel.
    const double cpu0 = cpu_seconds();
    QTest::qWait(1500);
    const double cpu_used = cpu_seconds() - cpu0;
    EXPECT_LT(cpu_used, 0.3) << "processor time used by the whole program in 1.5 s of waiting";
    std::printf("processor time while the drive hangs: %.3f s in 1.5 s\n", cpu_used);

    // Another folder lists at once, the menus open and close.
    t.restart();
    ASSERT_TRUE(form->ftrv->m_select_path(m.path("drv/a")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->fgrd->m_rows().empty(); }, 2000));
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_FALSE(form->fgrd->m_not_ready());
    for (QMenu* menu : {form->mnuFile, form->mnuDisp, form->mnuHelp}) {
        menu->popup(form->mapToGlobal(QPoint(10, 10)));
        QTest::qWait(50);
        EXPECT_TRUE(menu->isVisible());
        menu->close();
    }

    // Closing does not wait for the hung drive.
    t.restart();
    form->close();
    EXPECT_LT(t.elapsed(), 2000);
    std::printf("closed in %lld ms\n", static_cast<long long>(t.elapsed()));
    EXPECT_FALSE(form->isVisible());

    // The drive goes away: what was stuck in it returns, and the window can be
    // freed as usual.
    fs.m_release();
    EXPECT_TRUE(QTest::qWaitFor([] { return cur_flthread == nullptr; }, 20000));
    form.reset();
    opt::f_reset_defaults();
}
