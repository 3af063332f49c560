// Children of a folder that the scan has already listed, taken from its file
// information: the same nodes as the disk's listing gives (files, folders,
// links, a name that is not UTF-8, hidden entries, a mount point), through a
// reading again, and while the scan thread lists the subfolders.

#include "platform/c_dirlist.h"
#include "core/f_text.h"
#include "platform/f_pidl.h"
#include "scan/c_finf.h"
#include "scan/c_finf_main.h"
#include "scan/c_flthread.h"
#include "scan/c_main_queue.h"
#include "shell/f_shell.h"
#include "tests/shell/c_nmsp_machine.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <optional>

namespace {

// A date-time value to the second it shows.
QString shown_second(double value)
{
    const std::optional<std::int64_t> s = f_datetime_seconds(value);
    return s ? QString::number(*s) : QStringLiteral("none");
}

// Everything a child shows or decides by, one line per child, in name order:
// the nodes of a folder read from the disk and from its file information are
// compared through these. The file information keeps access and creation
// times to the second (all that is shown or compared of them).
QStringList node_lines(c_nmsp* folder)
{
    QStringList out;
    for (c_nmsp* c = folder->m_child(); c; c = c->m_next()) {
        c_pidl_stat st;
        const bool has_stat = f_pidl_item_stat(c->pidl_rel, st);
        // The names the shell folder gives, to check the node's against.
        c_shfolder* pshf = folder->shf.get();
        const QString normal = f_shf_dispname(pshf, c->pidl_rel, SHGDN_NORMAL);
        const QString parsing = f_shf_dispname(pshf, c->pidl_rel, SHGDN_FORPARSING);
        QStringList f;
        f << c->nmspname << c->nmspname_parsing << c->find_name << c->m_path() << c->type_name
          << QString::number(c->attrs, 16) << QString::number(c->file_attr, 16) << QString::number(c->has_finddata)
          << QString::number(c->size_real) << QString::number(c->size_cluster)
          << shown_second(c->time_create) << shown_second(c->time_access)
          << QString::number(c->time_write, 'f', 9) << QString::number(c->icon_small)
          << QString::number(c->icon_small_open) << QString::number(c->icon_large)
          << QString::number(c->icon_large_open) << QString::number(c->kind) << QString::number(c->special)
          << QString::number(c->readsub_done) << QString::number(c->m_folderchk()) << QString::number(c->m_is_link())
          << c->m_folder_path() << QString::number(f_pidl_item_kind(c->pidl_rel))
          << QString::fromLatin1(c->m_raw_name().toHex()) << QString::number(has_stat)
          << QString::number(st.attr, 16) << QString::number(st.t_write) << QString::number(st.t_access / 1000)
          << QString::number(st.t_create / 1000) << QString::number(st.no_subfolders)
          << QString::number(normal == c->nmspname) << QString::number(parsing == c->nmspname_parsing);
        out.append(f.join(u'|'));
    }
    out.sort();
    return out;
}

// Reading a folder may set its access time (relatime: while it is not later
// than the folder's change times). One set an hour ahead stays whoever reads
// the folder, so the scan and a later listing see the same.
void settle_atime(const std::string& path)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const timespec ts[2] = {{now.tv_sec + 3600, 0}, {0, UTIME_OMIT}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Two sets of node lines, the differing lines named.
void expect_same_nodes(const QStringList& got, const QStringList& want, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_EQ(got.size(), want.size());
    for (qsizetype i = 0; i < std::min(got.size(), want.size()); ++i)
        EXPECT_EQ(got[i].toStdString(), want[i].toStdString());
}

// Lists the folder's children again after forgetting them.
QStringList relisted(c_nmsp* folder)
{
    f_nmspmain_free(folder->m_path());
    EXPECT_TRUE(folder->m_readsub_once());
    return node_lines(folder);
}

} // namespace

TEST(c_nmsp, a_folder_the_scan_has_listed_gives_the_same_children_as_the_disk)
{
    machine m;
    m.tmp.mkdir("drv/top");
    for (const char* d : {"drv/top/empty", "drv/top/files", "drv/top/nested", "drv/top/nested/in", "drv/top/.hid"})
        m.tmp.mkdir(d);
    m.tmp.write("drv/top/files/x.txt", 10);
    m.tmp.write("drv/top/a.txt", 1000);
    m.tmp.write("drv/top/b.tar.gz", 20);
    m.tmp.write("drv/top/noext", 30);
    m.tmp.write("drv/top/arch.zip", 40);
    m.tmp.write("drv/top/.hidden", 1);
    m.tmp.write("drv/top/bad\xff.png", 7);
    m.tmp.write("drv/top/ro.c", 2);
    ::chmod((m.tmp / "drv/top/ro.c").c_str(), 0444);
    ASSERT_EQ(::symlink("files", (m.tmp / "drv/top/to_dir").c_str()), 0);
    ASSERT_EQ(::symlink("a.txt", (m.tmp / "drv/top/to_file").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (m.tmp / "drv/top/broken").c_str()), 0);
    m.add_drive({.rel = "drv/top/mnt", .devno = "8:6", .fstype = "ext4", .source = "/dev/sda6", .removable = 0});
    m.tmp.write("drv/top/mnt/on_other_drive", 5);
    set_mtime(m.tmp / "drv/top/a.txt", 1700000000);
    for (const char* f : {"drv/top/empty", "drv/top/files", "drv/top/nested", "drv/top/nested/in", "drv/top/.hid",
                          "drv/top/mnt"})
        settle_atime(m.tmp / f);

    c_nmsp* d = m.drive_node("drv");
    ASSERT_NE(d, nullptr);
    c_nmsp* top = child(d, "top");
    ASSERT_TRUE(top && top->m_readsub_once());
    m.scan(d);
    const c_finf* top_finf = top->m_folder_finf();
    ASSERT_TRUE(top_finf && top_finf->m_state() == c_finf::st_complete);

    // An entry made after the scan tells which way the children came: the
    // file information does not have it, the disk does.
    m.tmp.write("drv/top/later", 3);
    const QStringList from_tree = relisted(top);
    ASSERT_EQ(from_tree.size(), 15);
    EXPECT_EQ(child(top, "later"), nullptr);
    for (c_nmsp* c = top->m_child(); c; c = c->m_next())
        EXPECT_EQ(c->m_finf(), top_finf->m_find_child_bytes(c->m_raw_name().toStdString())) << c->nmspname.toStdString();

    // Subfolders the tree has not listed (marked for reading again) are asked
    // for their link counts instead.
    f_finfmain_reset(m.path("drv/top/empty"));
    f_finfmain_reset(m.path("drv/top/nested"));
    ASSERT_EQ(top->m_folder_finf()->m_state(), c_finf::st_listed);
    const QStringList some_unread = relisted(top);

    // The disk's listing, once the folder itself is to be read again.
    f_finfmain_reset(top->m_path());
    QStringList from_disk = relisted(top);
    ASSERT_NE(child(top, "later"), nullptr);
    from_disk.removeIf([](const QString& line) { return line.startsWith(QLatin1String("later|")); });

    expect_same_nodes(from_tree, from_disk, "from the file information");
    expect_same_nodes(some_unread, from_disk, "with subfolders not listed");
    // The folder with no subfolder says so, on a file system that counts them.
    const int fd = ::open(m.tmp.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const bool counted = f_dir_links_count_subdirs(fd);
    ::close(fd);
    EXPECT_EQ(child(top, "empty")->attrs & SFGAO_HASSUBFOLDER, counted ? 0u : std::uint32_t(SFGAO_HASSUBFOLDER));
    EXPECT_NE(child(top, "nested")->attrs & SFGAO_HASSUBFOLDER, 0u);
    EXPECT_TRUE(m.rec.texts.isEmpty()) << m.rec.texts.join(u'\n').toStdString();
}

TEST(c_nmsp, children_from_the_file_information_follow_a_reading_again)
{
    machine m;
    m.tmp.mkdir("drv/big");
    for (int i = 0; i < 200; ++i)
        m.tmp.write("drv/big/f" + std::to_string(i), static_cast<std::size_t>(i));
    c_nmsp* d = m.drive_node("drv");
    ASSERT_NE(d, nullptr);
    c_nmsp* big = child(d, "big");
    ASSERT_NE(big, nullptr);
    m.scan(d);
    ASSERT_TRUE(big->m_readsub_once());
    ASSERT_NE(child(big, "f7"), nullptr);
    EXPECT_EQ(child(big, "f7")->m_size(), 7);

    // Changed on disk and read again (a refresh): the nodes are listed from
    // the disk while the folder waits, then from its new file information.
    ASSERT_EQ(::unlink((m.tmp / "drv/big/f7").c_str()), 0);
    m.tmp.write("drv/big/f8", 800);
    m.tmp.write("drv/big/new", 9);
    f_nmspmain_free(big->m_path());
    f_finfmain_reset(big->m_path());
    ASSERT_TRUE(big->m_readsub_once());
    EXPECT_EQ(child(big, "f7"), nullptr);
    ASSERT_NE(child(big, "new"), nullptr);
    EXPECT_EQ(child(big, "new")->m_finf(), nullptr) << "not read yet";
    m.scan(d);
    const QStringList listed_before = node_lines(big);
    f_nmspmain_free(big->m_path());
    m.tmp.write("drv/big/after_the_scan", 1);
    ASSERT_TRUE(big->m_readsub_once());
    EXPECT_EQ(child(big, "after_the_scan"), nullptr) << "taken from the file information";
    expect_same_nodes(node_lines(big), listed_before, "after the reading again");
    for (c_nmsp* c = big->m_child(); c; c = c->m_next()) {
        ASSERT_NE(c->m_finf(), nullptr) << c->nmspname.toStdString();
        EXPECT_EQ(c->m_size(), c->size_real);
    }
    EXPECT_EQ(child(big, "f8")->m_size(), 800);
    EXPECT_EQ(child(big, "new")->m_size(), 9);

    // A later change of generation (nodes freed elsewhere) drops the cached
    // entries; each is found again by name.
    c_finf_main::f_generation_bump();
    EXPECT_EQ(child(big, "f8")->m_finf(), d->finf_main->m_find_node(m.path("drv/big/f8")));
    EXPECT_TRUE(m.rec.texts.isEmpty()) << m.rec.texts.join(u'\n').toStdString();
}

TEST(c_nmsp, children_from_the_file_information_while_the_scan_reads_below)
{
    machine m;
    m.tmp.mkdir("drv/top");
    for (int d = 0; d < 20; ++d) {
        const std::string sub = "drv/top/d" + std::to_string(d);
        m.tmp.mkdir(sub);
        for (int i = 0; i < 150; ++i)
            m.tmp.write(sub + "/f" + std::to_string(i), 1);
        settle_atime(m.tmp / sub);
    }
    m.tmp.write("drv/top/file", 5);
    c_nmsp* d = m.drive_node("drv");
    ASSERT_NE(d, nullptr);
    c_nmsp* top = child(d, "top");
    ASSERT_NE(top, nullptr);

    // The main thread keeps taking the children from the tree while the scan
    // thread lists the subfolders (their states and children change meanwhile).
    c_main_queue host;
    cur_flthread = new c_flthread(d->finf_main, {}, QString(), &host);
    int from_tree = 0;
    while (cur_flthread) {
        const c_finf* f = top->m_folder_finf();
        if (f && f->m_state() != c_finf::st_unread) {
            f_nmspmain_free(top->m_path());
            ASSERT_TRUE(top->m_readsub_once());
            EXPECT_EQ(children(top).size(), 21u);
            ++from_tree;
        }
        host.m_pump(0);
    }
    EXPECT_GT(from_tree, 0);
    const QStringList after_scan = relisted(top);
    f_finfmain_reset(top->m_path());
    expect_same_nodes(after_scan, relisted(top), "read during the scan, then from the disk");
    EXPECT_TRUE(m.rec.texts.isEmpty()) << m.rec.texts.join(u'\n').toStdString();
}
