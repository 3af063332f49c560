// One fanotify mark for a whole file system, tried on a temporary folder of the
// machine's own file system. Needs root; skips itself elsewhere.

#include "platform/c_fanotify_fs.h"
#include "tests/support/c_tempdir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The folders reported until `want` shows up or two seconds pass.
std::vector<QByteArray> wait_for(c_fanotify_fs& w, const QByteArray& want, bool* lost = nullptr)
{
    std::vector<QByteArray> all;
    bool any_lost = false;
    for (int round = 0; round < 20; ++round) {
        std::vector<QByteArray> got;
        bool l = false;
        int err = 0;
        if (w.m_wait(100, got, &l, &err) < 0)
            break;
        any_lost |= l;
        all.insert(all.end(), got.begin(), got.end());
        if (std::find(all.begin(), all.end(), want) != all.end() || (lost && any_lost))
            break;
    }
    if (lost)
        *lost = any_lost;
    return all;
}

bool has(const std::vector<QByteArray>& v, const std::string& p)
{
    return std::find(v.begin(), v.end(), QByteArray::fromStdString(p)) != v.end();
}

} // namespace

TEST(c_fanotify_fs, changes_come_with_the_folder_they_happened_in)
{
    c_tempdir d;
    d.mkdir("a");
    d.mkdir("a/b");
    d.mkdir("c");
    d.write("a/b/grow", 10);
    c_fanotify_fs w;
    const int err = w.m_start(QByteArray::fromStdString(d.path()));
    if (err == EPERM || err == EINVAL || err == ENOSYS)
        GTEST_SKIP() << "no file-system mark here: " << std::strerror(err);
    ASSERT_EQ(err, 0) << std::strerror(err);

    d.write("a/b/new", 5);
    EXPECT_TRUE(has(wait_for(w, QByteArray::fromStdString(d / "a/b")), d / "a/b")) << "a file created";

    int fd = ::open((d / "a/b/grow").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "more", 4), 4);
    ::close(fd);
    EXPECT_TRUE(has(wait_for(w, QByteArray::fromStdString(d / "a/b")), d / "a/b")) << "a file grown";

    ASSERT_EQ(::rename((d / "a/b/new").c_str(), (d / "c/moved").c_str()), 0);
    auto moved = wait_for(w, QByteArray::fromStdString(d / "c"));
    EXPECT_TRUE(has(moved, d / "c")) << "moved in";
    EXPECT_TRUE(has(moved, d / "a/b") || has(wait_for(w, QByteArray::fromStdString(d / "a/b")), d / "a/b"))
        << "moved out";

    // A folder renamed: what happens in it afterwards has its new path.
    ASSERT_EQ(::rename((d / "a/b").c_str(), (d / "a/bb").c_str()), 0);
    wait_for(w, QByteArray::fromStdString(d / "a"));
    d.write("a/bb/after", 1);
    EXPECT_TRUE(has(wait_for(w, QByteArray::fromStdString(d / "a/bb")), d / "a/bb"));

    // Nothing outside the root is reported.
    c_tempdir other;
    other.write("x", 1);
    std::vector<QByteArray> got;
    bool lost = false;
    int e = 0;
    w.m_wait(200, got, &lost, &e);
    for (const QByteArray& f : got)
        EXPECT_TRUE(f.startsWith(QByteArray::fromStdString(d.path()))) << f.toStdString();
}

TEST(c_fanotify_fs, a_queue_that_overflows_says_so)
{
    c_tempdir d;
    d.mkdir("many");
    c_fanotify_fs w;
    const int err = w.m_start(QByteArray::fromStdString(d.path()), true);
    if (err != 0)
        GTEST_SKIP() << "no file-system mark here: " << std::strerror(err);
    // The watcher's own queue has no limit: it loses nothing of the same burst.
    c_fanotify_fs unbounded;
    ASSERT_EQ(unbounded.m_start(QByteArray::fromStdString(d.path())), 0);
    // More events than the kernel queues (16,384) before anything is read.
    for (int i = 0; i < 20000; ++i) {
        const std::string p = d / ("many/f" + std::to_string(i));
        int fd = ::open(p.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    bool lost = false;
    wait_for(w, QByteArray("/never"), &lost);
    EXPECT_TRUE(lost);
    lost = false;
    EXPECT_TRUE(has(wait_for(unbounded, QByteArray::fromStdString(d / "many"), &lost), d / "many"));
    EXPECT_FALSE(lost);
}
