// Folder watchers on real folders: which changes signal, new and moved folders,
// parking and resuming, one watcher per path, and a quick end.

#include "core/c_options.h"
#include "core/f_name.h"
#include "monitor/c_mon.h"
#include "monitor/c_mon_host.h"
#include "monitor/c_mon_list.h"
#include "platform/c_inotify_tree.h"
#include "scan/c_main_queue.h"
#include "tests/support/c_msg_recorder.h"
#include "tests/support/c_tempdir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

namespace {

class mon_host final : public c_main_queue, public c_mon_host {
public:
    void m_post_main(std::function<void()> fn) override { c_main_queue::m_post_main(std::move(fn)); }
    void m_monitor_notify(const QString& root) override { notified.append(root); }
    void m_monitor_folders(const QString& root, const QStringList& folders, bool whole) override
    {
        notified.append(root);
        for (const QString& f : folders)
            if (!changed.contains(f))
                changed.append(f);
        wholes += whole ? 1 : 0;
    }
    // Runs the main thread's calls for a while.
    void m_run_for(int ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until)
            m_pump(20);
    }
    template <class P> bool m_run_until(P done, int ms = 5000)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done() && std::chrono::steady_clock::now() < until)
            m_pump(20);
        return done();
    }
    QStringList notified;
    QStringList changed; // every folder told, once
    int wholes = 0;      // calls that asked for the whole root
};

struct auto_update_on {
    auto_update_on() { opt::StopAutoUpdate = false; }
    ~auto_update_on() { opt::f_reset_defaults(); }
};

void append(const std::string& path, const char* text)
{
    FILE* f = std::fopen(path.c_str(), "a");
    ASSERT_NE(f, nullptr);
    std::fputs(text, f);
    std::fclose(f);
}

int wait_change(c_inotify_tree& t, int ms = 300)
{
    int err = 0;
    int r = t.m_wait(ms, &err);
    EXPECT_EQ(err, 0);
    return r;
}

} // namespace

TEST(c_inotify_tree, names_changing_anywhere_below_signal_and_growth_does_not)
{
    c_tempdir d;
    for (const char* p : {"r", "r/a", "r/a/b"})
        d.mkdir(p);
    d.write("r/a/b/old", 1);
    c_inotify_tree t;
    ASSERT_EQ(t.m_start(QByteArray::fromStdString(d / "r")), 0);
    EXPECT_EQ(t.m_watch_count(), 3);

    append(d / "r/a/b/old", "more data");
    EXPECT_EQ(wait_change(t), 0) << "a file growing is no name change";

    d.write("r/a/b/new", 1);
    EXPECT_EQ(wait_change(t), 1);

    // A folder made now is watched too, and so is one moved within the tree.
    d.mkdir("r/a/fresh");
    EXPECT_EQ(wait_change(t), 1);
    d.write("r/a/fresh/inside", 1);
    EXPECT_EQ(wait_change(t), 1);
    ASSERT_EQ(::rename((d / "r/a/fresh").c_str(), (d / "r/moved").c_str()), 0);
    EXPECT_EQ(wait_change(t), 1);
    d.mkdir("r/moved/deeper");
    EXPECT_EQ(wait_change(t), 1);
    d.write("r/moved/deeper/x", 1);
    EXPECT_EQ(wait_change(t), 1);

    ASSERT_EQ(::unlink((d / "r/moved/deeper/x").c_str()), 0);
    EXPECT_EQ(wait_change(t), 1);
    EXPECT_EQ(wait_change(t, 100), 0);

    // A wake ends a wait at once.
    t.m_wake();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(wait_change(t, 5000), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

    EXPECT_EQ(t.m_start(QByteArray::fromStdString(d / "missing")), ENOENT);
}

// With contents, a file written counts for its folder; each folder that
// changed comes once, spelled below the root; a queue that overflowed says so.
TEST(c_inotify_tree, folders_changed_come_once_and_an_overflow_says_so)
{
    c_tempdir d;
    for (const char* p : {"r", "r/a", "r/a/b"})
        d.mkdir(p);
    d.write("r/a/b/old", 1);
    c_inotify_tree t;
    ASSERT_EQ(t.m_start(QByteArray::fromStdString(d / "r"), nullptr, true), 0);
    auto wait = [&t](int ms = 300) {
        std::vector<QByteArray> folders;
        bool lost = false;
        int err = 0;
        const int r = t.m_wait(ms, &err, &folders, &lost);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(r == 1, !folders.empty() || lost);
        return std::make_pair(folders, lost);
    };
    append(d / "r/a/b/old", "more data");
    d.write("r/a/b/new", 1);
    d.write("r/top", 1);
    EXPECT_EQ(wait(), std::make_pair(std::vector<QByteArray>{"a/b", ""}, false));
    EXPECT_EQ(wait(100).first, std::vector<QByteArray>{});

    // Nobody reads while far more happens than the kernel keeps.
    int queued = 16384;
    if (FILE* f = std::fopen("/proc/sys/fs/inotify/max_queued_events", "r")) {
        if (std::fscanf(f, "%d", &queued) != 1)
            queued = 16384;
        std::fclose(f);
    }
    if (queued > 100000)
        GTEST_SKIP() << "the queue is too long to overflow here";
    for (int i = 0; i <= queued / 2 + 10; ++i)
        d.write("r/a/f" + std::to_string(i), 0);
    EXPECT_TRUE(wait().second);
}

// Both ways of watching: one mark on the whole file system where the process
// may (root here), and a watch per folder otherwise.
class c_mon_each : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (GetParam() && ::geteuid() != 0)
            GTEST_SKIP() << "a file-system mark needs root";
        c_mon::f_fs_marks = GetParam();
    }
    void TearDown() override { c_mon::f_fs_marks = true; }
};

INSTANTIATE_TEST_SUITE_P(backend, c_mon_each, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "fanotify" : "inotify"; });

TEST_P(c_mon_each, each_changed_folder_is_told_once_by_its_path)
{
    auto_update_on on;
    c_tempdir d;
    d.mkdir("r");
    d.mkdir("r/sub");
    d.mkdir("beside");
    d.write("r/sub/grows", 1);
    const std::string odd = std::string("r/bad\xff\xfe");
    d.mkdir(odd);
    mon_host host;
    c_msg_recorder rec;
    const QString base = QString::fromStdString(d / "r");
    const QString root = base + u'/';
    auto told = [&](const QStringList& want) {
        const bool ok = host.m_run_until([&] {
            for (const QString& w : want)
                if (!host.changed.contains(w))
                    return false;
            return true;
        });
        host.m_run_for(300);
        EXPECT_TRUE(ok) << host.changed.join(u' ').toStdString();
        EXPECT_EQ(host.changed.size(), want.size()) << host.changed.join(u' ').toStdString();
        EXPECT_EQ(host.wholes, 0);
        host.changed.clear();
        host.notified.clear();
    };
    {
        c_mon_list list(&host);
        list.m_watch(root);
        ASSERT_TRUE(host.m_run_until([&] { return list.m_at(0)->m_watching(); }));

        // A file that grows changes its folder's figures, not its names.
        append(d / "r/sub/grows", "xx");
        told({base + QStringLiteral("/sub")});

        d.write("r/made", 1);
        told({base});

        // The same file system outside the root belongs to no one here.
        d.write("beside/f", 1);
        host.m_run_for(600);
        EXPECT_TRUE(host.notified.isEmpty());

        // A new folder is watched at once, and a name that is not text keeps
        // its bytes.
        d.mkdir("r/sub/fresh");
        told({base + QStringLiteral("/sub")});
        d.write("r/sub/fresh/inside", 1);
        told({base + QStringLiteral("/sub/fresh")});
        d.write(odd + "/f", 1);
        told({f_name_decode(QByteArray::fromStdString(d / odd))});

        // The same path again keeps one watcher; another spelling is another.
        list.m_watch(root);
        EXPECT_EQ(list.m_count(), 1);
        list.m_watch(root.toUpper());
        EXPECT_EQ(list.m_count(), 2);

        const auto start = std::chrono::steady_clock::now();
        list.m_stop_all();
        while (!list.m_at(0)->m_ended() && std::chrono::steady_clock::now() - start < std::chrono::seconds(3))
            host.m_pump(10);
        EXPECT_TRUE(list.m_at(0)->m_ended());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    }
    EXPECT_TRUE(rec.texts.isEmpty());
}

TEST(c_mon, a_missing_root_parks_quietly_and_watches_once_scanned_again)
{
    auto_update_on on;
    c_tempdir d;
    mon_host host;
    c_msg_recorder rec;
    const QString root = QString::fromStdString(d / "later") + u'/';
    c_mon_list list(&host);
    list.m_watch(root);
    ASSERT_TRUE(host.m_run_until([&] { return list.m_at(0)->m_parked(); }));
    EXPECT_TRUE(rec.texts.isEmpty());

    d.mkdir("later");
    list.m_watch(root);
    ASSERT_TRUE(host.m_run_until([&] { return list.m_at(0)->m_watching(); }));
    d.write("later/f", 1);
    EXPECT_TRUE(host.m_run_until([&] { return !host.notified.isEmpty(); }));
}

TEST(c_mon, with_auto_update_stopped_nothing_is_watched)
{
    opt::StopAutoUpdate = true;
    c_tempdir d;
    d.mkdir("r");
    mon_host host;
    c_mon_list list(&host);
    list.m_watch(QString::fromStdString(d / "r"));
    ASSERT_TRUE(host.m_run_until([&] { return list.m_at(0)->m_parked(); }));
    d.write("r/f", 1);
    host.m_run_for(300);
    EXPECT_TRUE(host.notified.isEmpty());
    EXPECT_FALSE(list.m_at(0)->m_watching());
}

namespace {

// A private mount namespace for this test process, where root may mount a
// tmpfs; false (the test skips) where that is not permitted.
bool private_mounts()
{
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0)
        return false;
    return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool mount_tmpfs(const std::string& at)
{
    return ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=64m,nr_inodes=200000") == 0;
}

} // namespace

// A watched drive holds no descriptor of the watcher: it unmounts while watched
// ("target is busy" otherwise), the watcher parks, and the next scan of the
// root, once it is mounted again, watches it again.
TEST(c_mon, a_watched_tmpfs_unmounts_and_is_watched_again_once_mounted_and_scanned)
{
    if (!private_mounts())
        GTEST_SKIP() << "needs root and a private mount namespace";
    auto_update_on on;
    c_tempdir d;
    d.mkdir("mnt");
    const std::string mnt = d / "mnt";
    ASSERT_TRUE(mount_tmpfs(mnt)) << std::strerror(errno);
    const QString root = QString::fromStdString(mnt) + u'/';
    mon_host host;
    c_mon_list list(&host);
    list.m_watch(root);
    ASSERT_TRUE(host.m_run_until([&] { return list.m_at(0)->m_watching(); }));

    ASSERT_EQ(::umount2(mnt.c_str(), 0), 0) << std::strerror(errno);
    EXPECT_TRUE(host.m_run_until([&] { return list.m_at(0)->m_parked(); })) << "the root went: the watcher parks";
    EXPECT_EQ(host.notified, QStringList{root}) << "what was shown is gone: one change";

    ASSERT_TRUE(mount_tmpfs(mnt));
    host.notified.clear();
    list.m_watch(root);
    ASSERT_TRUE(host.m_run_until([&] { return list.m_at(0)->m_watching(); }));
    d.write("mnt/new", 1);
    EXPECT_TRUE(host.m_run_until([&] { return !host.notified.isEmpty(); }));
    EXPECT_EQ(host.notified.value(0), root);
    EXPECT_EQ(::umount2(mnt.c_str(), 0), 0) << "still no descriptor held: " << std::strerror(errno);
}

// The first walk places a watch on every folder of the drive; closing the
// window in the middle of it must not wait for the rest.
TEST(c_mon, closing_during_the_first_walk_of_50000_folders_ends_within_a_second)
{
    auto_update_on on;
    c_tempdir d;
    d.mkdir("r");
    const std::string r = d / "r";
    // A tmpfs where one may be had: the folders are made faster there.
    if (private_mounts()) {
        ASSERT_TRUE(mount_tmpfs(r));
    }
    for (int i = 0; i < 250; ++i) {
        const std::string top = r + "/d" + std::to_string(i);
        ASSERT_EQ(::mkdir(top.c_str(), 0755), 0);
        for (int k = 0; k < 199; ++k)
            ASSERT_EQ(::mkdir((top + "/s" + std::to_string(k)).c_str(), 0755), 0);
    }
    mon_host host;
    auto list = std::make_unique<c_mon_list>(&host);
    list->m_watch(QString::fromStdString(r) + u'/');
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool in_walk = !list->m_at(0)->m_watching();
    const auto t0 = std::chrono::steady_clock::now();
    list.reset(); // asks the watcher to end and waits for it
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(took, std::chrono::milliseconds(1500));
    if (!in_walk)
        std::printf("note: the walk had ended before the close\n");
    if (::geteuid() == 0)
        ::umount2(r.c_str(), MNT_DETACH);
}
