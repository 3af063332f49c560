// The headless commands of saved scans: --export writes what --scan reads and
// --open shows it again with the same figures; the exports of ncdu and gdu open
// with the figures of our own scan; and every way of failing says what failed
// and leaves no file behind.

#include "app/f_cli_ncdu.h"
#include "app/f_cli_scan.h"
#include "app/f_platform_init.h"
#include "core/c_options.h"
#include "tests/support/c_msg_recorder.h"
#include "tests/support/c_tempdir.h"
#include "tests/support/f_odd_tree.h"
#include "tests/support/f_run_tool.h"

#include <gtest/gtest.h>

#include <QFile>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct captured {
    int status;
    std::string out;
};

template <class F>
captured capture(F run)
{
    char* buf = nullptr;
    std::size_t len = 0;
    FILE* out = ::open_memstream(&buf, &len);
    FILE* err = std::tmpfile();
    const int status = run(out, err);
    std::fclose(out);
    std::fclose(err);
    captured c{status, std::string(buf, len)};
    std::free(buf);
    return c;
}

captured scan(const std::string& path)
{
    return capture([&](FILE* o, FILE* e) { return f_cli_scan(QString::fromStdString(path), QString(), o, e); });
}

captured do_export(const std::string& file, const std::string& path)
{
    return capture([&](FILE* o, FILE* e) {
        return f_cli_export(QString::fromStdString(file), QString::fromStdString(path), o, e);
    });
}

captured do_open(const std::string& file)
{
    return capture([&](FILE* o, FILE*) { return f_cli_open(QString::fromStdString(file), o); });
}

// The totals line of a summary.
std::string totals(const std::string& out)
{
    const std::size_t at = out.find("files=");
    return at == std::string::npos ? "<no totals in: " + out + ">" : out.substr(at, out.find('\n', at) - at);
}

std::string read_all(const std::string& file)
{
    QFile f(QString::fromStdString(file));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "<unreadable>";
}

int entries_in(const std::string& dir)
{
    int n = 0;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (struct dirent* e = ::readdir(d))
            n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
        ::closedir(d);
    }
    return n;
}

// A loaded tree has no drive, so it rounds to whole clusters of the setting;
// the scan rounds to the drive's. Where they differ, the setting follows the
// drive for the comparison.
struct cluster_like_drive {
    explicit cluster_like_drive(const std::string& dir)
    {
        struct statvfs vfs {};
        if (::statvfs(dir.c_str(), &vfs) == 0)
            opt::DefaultClusterSize = static_cast<int>(vfs.f_frsize);
    }
    ~cluster_like_drive() { opt::f_reset_defaults(); }
};

} // namespace

TEST(cli_ncdu, an_export_opens_with_the_figures_of_the_scan)
{
    f_platform_init();
    c_tempdir d;
    f_odd_tree(d, "t");
    const cluster_like_drive cluster(d.path());
    const captured scanned = scan(d / "t");
    ASSERT_EQ(scanned.status, 0);

    const captured exported = do_export(d / "scan.json", d / "t");
    ASSERT_EQ(exported.status, 0);
    EXPECT_EQ(exported.out, scanned.out) << "the export prints the summary of --scan";
    EXPECT_EQ(read_all(d / "scan.json").rfind("[1,2,", 0), 0u);

    const captured opened = do_open(d / "scan.json");
    ASSERT_EQ(opened.status, 0);
    EXPECT_EQ(totals(opened.out), totals(scanned.out));
    EXPECT_EQ(opened.out.substr(0, opened.out.find('\n')), scanned.out.substr(0, scanned.out.find('\n')))
        << "the same counts text";
    EXPECT_EQ(opened.out.find("空きディスク領域"), std::string::npos) << "no disk stands behind a saved scan";
}

TEST(cli_ncdu, exports_of_ncdu_and_gdu_open_with_the_figures_of_our_scan)
{
    f_platform_init();
    c_tempdir d;
    f_odd_tree(d, "t");
    const cluster_like_drive cluster(d.path());
    const captured scanned = scan(d / "t");
    ASSERT_EQ(scanned.status, 0);
    ASSERT_EQ(f_run_tool({"ncdu", "--ignore-config", "-0", "-x", "-o", d / "ncdu.json", d / "t"}), 0);
    ASSERT_EQ(f_run_tool({"gdu", "-n", "-o", d / "gdu.json", d / "t"}), 0);
    for (const char* file : {"ncdu.json", "gdu.json"}) {
        const captured opened = do_open(d / file);
        ASSERT_EQ(opened.status, 0) << file;
        EXPECT_EQ(totals(opened.out), totals(scanned.out)) << file;
    }
}

TEST(cli_ncdu, a_folder_that_cannot_be_read_gives_no_file_and_says_why)
{
    // Root reads everything: the export runs as an unprivileged user in a child.
    c_tempdir d;
    d.mkdir("locked");
    d.mkdir("out");
    ASSERT_EQ(::chmod(d.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((d / "locked").c_str(), 0), 0);
    ASSERT_EQ(::chmod((d / "out").c_str(), 0777), 0);
    const std::string target = d / "out/scan.json";
    {
        QFile f(QString::fromStdString(target));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier");
    }
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::geteuid() == 0 && (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(90);
        f_platform_init();
        int code = 0;
        {
            c_msg_recorder rec;
            if (do_export(target, d / "locked").status != 1)
                code |= 1;
            // One message, naming the folder and the system's reason.
            if (rec.texts.size() != 1 || !rec.texts.value(0).contains(QString::fromStdString(d / "locked"))
                || !rec.texts.value(0).contains(QStringLiteral("Permission denied")))
                code |= 2;
            if (scan(d / "locked").status != 1 || rec.texts.size() != 2 || rec.texts.value(1) != rec.texts.value(0))
                code |= 4; // --scan says the same
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "bits: 1 status, 2 message of --export, 4 --scan differs";
    EXPECT_EQ(read_all(target), "earlier");
    EXPECT_EQ(entries_in(d / "out"), 1);
}

TEST(cli_ncdu, failures_say_what_and_leave_nothing)
{
    f_platform_init();
    c_tempdir d;
    f_odd_tree(d, "t");
    c_msg_recorder rec;

    EXPECT_EQ(do_export(d / "x.json", d / "missing").status, 1);
    EXPECT_EQ(rec.m_ids(), QList<int>{11059});

    // A target in a folder that does not exist: the summary, then the message
    // with the file and the system's reason.
    const captured c = do_export(d / "no/such/x.json", d / "t");
    EXPECT_EQ(c.status, 1);
    EXPECT_NE(c.out.find("files=9 "), std::string::npos) << c.out;
    ASSERT_EQ(rec.texts.size(), 2);
    EXPECT_EQ(rec.texts[1].toStdString(),
              "ID_11051: テキストファイル出力エラー ERR=" + d / "no/such/x.json" + ": No such file or directory");

    EXPECT_EQ(do_export("", d / "t").status, 2);
    EXPECT_EQ(entries_in(d.path()), 1) << "only the fixture";

    // --open: a damaged file says where; a missing one says why.
    {
        QFile f(QString::fromStdString(d / "cut.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[1,2,{},\n[{\"name\":\"/r\"},{\"name\":\"f\",\"asize\":");
    }
    const captured cut = do_open(d / "cut.json");
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.out, "") << "nothing that was not in the file";
    ASSERT_EQ(rec.texts.size(), 3);
    EXPECT_NE(rec.texts[2].indexOf(QString::fromStdString(d / "cut.json")), -1) << rec.texts[2].toStdString();
    EXPECT_NE(rec.texts[2].indexOf(QStringLiteral("2 行 36 桁目")), -1) << rec.texts[2].toStdString();
    EXPECT_EQ(do_open(d / "none.json").status, 1);
    ASSERT_EQ(rec.texts.size(), 4);
    EXPECT_NE(rec.texts[3].indexOf(QStringLiteral("none.json")), -1) << rec.texts[3].toStdString();
    EXPECT_EQ(do_open("").status, 2);
}
