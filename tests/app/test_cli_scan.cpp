// The headless scan as the command line runs it: the summary and the totals
// line for a folder, the CSV, and the exit statuses.

#include "app/f_cli_scan.h"
#include "app/f_platform_init.h"
#include "tests/support/c_msg_recorder.h"
#include "tests/support/c_tempdir.h"

#include <gtest/gtest.h>

#include <QFile>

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
