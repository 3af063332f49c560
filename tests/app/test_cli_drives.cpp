// Runs the built program with --drives, with no display, and checks its line for
// "/" against df.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The standard output of a command; the exit status in `status`.
QByteArray run(const std::string& cmd, int& status)
{
    QByteArray out;
    // popen hands the text to the shell, so the quotes and redirections in a command work.
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) {
        // -1 is neither 0 nor a normal exit to WIFEXITED, so both callers take it as a failure.
        status = -1;
        return out;
    }
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, qsizetype(n));
    // This is a wait status, not a plain exit code: unpack it with WIFEXITED and WEXITSTATUS.
    status = ::pclose(p);
    return out;
}

// One file system as df reports it, sizes in bytes; it stays all zero when df fails or its output
// has another shape.
struct df_row {
    QByteArray fstype;
    quint64 size = 0;
    quint64 used = 0;
    quint64 avail = 0;
    QByteArray pcent;
};

df_row df_root()
{
    int status = 0;
    QList<QByteArray> lines = run("df -B1 --output=fstype,size,used,avail,pcent / 2>/dev/null", status).split('\n');
    df_row r;
    if (status == 0 && lines.size() >= 2) {
        QList<QByteArray> f = lines[1].simplified().split(' ');
        if (f.size() == 5) {
            r.fstype = f[0];
            r.size = f[1].toULongLong();
            r.used = f[2].toULongLong();
            r.avail = f[3].toULongLong();
            r.pcent = f[4];
        }
    }
    return r;
}

} // namespace

TEST(cli_drives, root_line_agrees_with_df_without_a_display)
{
    // No display of any kind: the command must not need one.
    std::string cmd = std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '") + DRAVIMO_EXE
        + "' --drives";
    bool matched = false;
    // Other processes may write to the disk meanwhile, so df runs before and after the program and
    // a disagreement is tried again. Only the comparison at the end is retried; a failed check
    // inside the loop still fails the test.
    for (int attempt = 0; attempt < 5 && !matched; ++attempt) {
        df_row before = df_root();
        int status = 0;
        QByteArray out = run(cmd, status);
        df_row after = df_root();
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out.toStdString();
        ASSERT_GT(before.size, 0u) << "df gave nothing to compare with";

        QList<QByteArray> root;
        for (const QByteArray& line : out.split('\n')) {
            // The newline that ends the output leaves an empty last piece.
            if (line.isEmpty())
                continue;
            QList<QByteArray> f = line.split('\t');
            ASSERT_EQ(f.size(), 8) << line.toStdString();
            EXPECT_TRUE(f[0].startsWith('/') && f[0].endsWith('/')) << line.toStdString();
            EXPECT_FALSE(f[0].startsWith("/proc/") || f[0].startsWith("/sys/")) << line.toStdString();
            if (f[0] == "/")
                root = f;
        }
        ASSERT_EQ(root.size(), 8) << "no line for /:\n" << out.toStdString();
        EXPECT_EQ(root[2], before.fstype);
        quint64 capacity = root[4].toULongLong(), used = root[5].toULongLong(), free = root[6].toULongLong();
        EXPECT_EQ(capacity, before.size);
        EXPECT_GT(root[7].toInt(), 0);
        // Used and free as df has them (the blocks reserved for root are
        // neither), and df's Use%: used / (used + free), rounded up.
        const quint64 pct = used + free ? (used * 100 + used + free - 1) / (used + free) : 0;
        // The figures may rise or fall between the two df runs, so the bounds come in either
        // order.
        const auto between = [](quint64 v, quint64 a, quint64 b) { return v >= std::min(a, b) && v <= std::max(a, b); };
        // The percentage comes from the program's own figures: used 301 and free 699 give (30100 +
        // 999) / 1000 = 31, where rounding down would give 30.
        matched = between(free, before.avail, after.avail) && between(used, before.used, after.used)
                  && before.pcent == after.pcent && QByteArray::number(pct) + '%' == before.pcent;
    }
    EXPECT_TRUE(matched) << "used, free and the percentage never agreed with df's";
}
