// The headless scan as the command line runs it: the summary and the totals
// line for a folder, the CSV, and the exit statuses.

#include "app/f_cli_drives.h"
#include "app/f_cli_scan.h"
#include "app/f_platform_init.h"
#include "tests/platform/c_fake_mount_source.h"
#include "tests/support/c_msg_recorder.h"
#include "tests/support/c_tempdir.h"

#include <gtest/gtest.h>

#include <QFile>

#include <fcntl.h>
#include <pty.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include <cstdio>
#include <string>

namespace {

struct captured {
    int status;
    std::string out;
};

captured run(const QString& path, const QString& csv = QString())
{
    char* buf = nullptr;
    std::size_t len = 0;
    FILE* out = ::open_memstream(&buf, &len);
    FILE* err = std::tmpfile();
    int status = f_cli_scan(path, csv, out, err);
    std::fclose(out);
    std::fclose(err);
    captured c{status, std::string(buf, len)};
    std::free(buf);
    return c;
}

} // namespace

TEST(cli_scan, prints_the_summary_and_the_totals_of_the_folder)
{
    f_platform_init();
    c_tempdir d;
    d.mkdir("t");
    d.mkdir("t/sub");
    d.mkdir("t/sub/empty");
    d.write("t/a", 1000);
    d.write("t/sub/b", 5000);
    ASSERT_EQ(::symlink("a", (d / "t/link").c_str()), 0);

    captured c = run(QString::fromStdString(d / "t"));
    ASSERT_EQ(c.status, 0);
    const std::string want_counts = "3個のファイル, 2個のフォルダ\n";
    EXPECT_EQ(c.out.substr(0, want_counts.size()), want_counts);
    EXPECT_NE(c.out.find("フォルダーサイズ: 5.9 KB (空きディスク領域:"), std::string::npos) << c.out;
    EXPECT_NE(c.out.find("files=3 folders=2 bytes=6001 cluster_bytes="), std::string::npos) << c.out;

    // A trailing '/' and a path through a symbolic link name the same folder.
    ASSERT_EQ(::symlink((d / "t").c_str(), (d / "via").c_str()), 0);
    EXPECT_NE(run(QString::fromStdString(d / "via/")).out.find("files=3 folders=2 bytes=6001"), std::string::npos);
}

TEST(cli_scan, writes_the_csv_and_reports_what_cannot_be_done)
{
    f_platform_init();
    c_tempdir d;
    d.mkdir("t");
    d.write("t/x y", 3);
    const QString csv = QString::fromStdString(d / "out.csv");
    captured c = run(QString::fromStdString(d / "t"), csv);
    ASSERT_EQ(c.status, 0);
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QByteArray line = QByteArray::fromStdString(d / "t/") + ",\"x y\",FILE,3,";
    EXPECT_TRUE(bytes.contains("\r\n" + line)) << bytes.constData();

    c_msg_recorder rec;
    EXPECT_EQ(run(QString::fromStdString(d / "t"), QString::fromStdString(d / "no/such/dir/out.csv")).status, 1);
    EXPECT_EQ(rec.m_ids(), QList<int>{11051});
    EXPECT_EQ(run(QString::fromStdString(d / "missing")).status, 1);
    EXPECT_EQ(run(QString::fromStdString(d / "t/x y")).status, 1) << "a file is no folder to scan";
    EXPECT_EQ(rec.m_ids(), (QList<int>{11051, 11059, 11059}));
}

// Names with escape sequences reach a terminal as text: the progress line and
// the messages show "\033" where the name has ESC, so nothing in a name can
// retitle the terminal or clear its screen.
TEST(cli_scan, names_with_escape_sequences_reach_a_terminal_escaped)
{
    f_platform_init();
    c_tempdir d;
    const std::string evil_dir = "t\033]0;pwned\007";
    d.mkdir(evil_dir);
    for (int i = 0; i < 30; ++i)
        d.mkdir(evil_dir + "/d" + std::to_string(i) + "\033[2J");
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(master);
        ::dup2(slave, 2);
        FILE* out = std::fopen("/dev/null", "w");
        int a = f_cli_scan(QString::fromStdString(d / evil_dir), QString(), out, stderr);
        int b = f_cli_scan(QString::fromStdString(d / (evil_dir + "/missing\033[2J")), QString(), out, stderr);
        std::fflush(stderr);
        ::_exit(a == 0 && b == 1 ? 0 : 3);
    }
    ::close(slave);
    std::string seen;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0)
            break; // EIO once the child is gone
        seen.append(buf, static_cast<std::size_t>(n));
    }
    ::close(master);
    int ws = 0;
    ASSERT_EQ(::waitpid(pid, &ws, 0), pid);
    EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << seen;
    EXPECT_EQ(seen.find("\033]"), std::string::npos) << "no title sequence reached the terminal";
    EXPECT_EQ(seen.find("\033[2J"), std::string::npos) << "no clear-screen sequence reached the terminal";
    EXPECT_NE(seen.find("t\\033]0;pwned\\007"), std::string::npos) << seen;
    EXPECT_NE(seen.find("読み込み中："), std::string::npos) << "the progress line was shown: " << seen;
    EXPECT_NE(seen.find("ID_11059: "), std::string::npos) << seen;
    EXPECT_NE(seen.find("missing\\033[2J"), std::string::npos) << seen;
}

// Sparse files of 2^63 - 1 bytes, where the file system allows them (tmpfs
// does; a root test makes one in a private mount namespace): the totals line
// shows the largest count, never a negative one.
TEST(cli_scan, sizes_past_the_largest_count_saturate)
{
    f_platform_init();
    c_tempdir d;
    d.mkdir("t");
    auto sparse = [&](const std::string& rel) {
        int fd = ::open((d / rel).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        bool ok = fd >= 0 && ::ftruncate(fd, INT64_MAX) == 0;
        if (fd >= 0)
            ::close(fd);
        return ok;
    };
    // The tmpfs goes before the folder is removed, on every way out.
    struct unmount_at_end {
        std::string at;
        ~unmount_at_end()
        {
            if (!at.empty())
                ::umount2(at.c_str(), MNT_DETACH);
        }
    } tmpfs;
    if (!sparse("t/a") && ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0
        && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
        && ::mount("tmpfs", (d / "t").c_str(), "tmpfs", 0, "size=1m") == 0)
        tmpfs.at = d / "t";
    if (!sparse("t/a") || !sparse("t/b"))
        GTEST_SKIP() << "no file system here takes a file of 2^63 - 1 bytes";
    captured c = run(QString::fromStdString(d / "t"));
    EXPECT_EQ(c.status, 0) << c.out;
    EXPECT_NE(c.out.find("files=2 folders=0 bytes=9223372036854775807 cluster_bytes=9223372036854775807"),
              std::string::npos)
        << c.out;
    EXPECT_EQ(c.out.find("=-"), std::string::npos) << c.out;
}

// A mount point with escape sequences in --drives: the line shows them as
// octal escapes, one drive a line, and nothing reaches the terminal raw.
TEST(cli_drives, mount_points_with_control_characters_are_escaped)
{
    c_fake_mount_source src;
    src.text = "30 1 8:2 / /mnt/a\033]0;pwned\007b rw - ext4 /dev/sdz1 rw\n"
               "31 1 8:3 / /mnt/tab\\011and\\012newline rw - ext4 /dev/sdz2 rw\n";
    src.space[QString::fromUtf8("/mnt/a\033]0;pwned\007b/")] = c_fsspace{4096, 100, 50, 40};
    c_mount_source_scope scope(&src);
    char* buf = nullptr;
    std::size_t len = 0;
    FILE* out = ::open_memstream(&buf, &len);
    EXPECT_EQ(f_cli_drives(out), 0);
    std::fclose(out);
    const std::string text(buf, len);
    std::free(buf);
    EXPECT_EQ(text.find('\033'), std::string::npos) << text;
    EXPECT_EQ(text.find('\007'), std::string::npos) << text;
    EXPECT_NE(text.find("/mnt/a\\033]0;pwned\\007b/\t"), std::string::npos) << text;
    EXPECT_NE(text.find("/mnt/tab\\011and\\012newline/\t"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
}
