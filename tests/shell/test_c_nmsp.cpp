// The namespace tree on an imagined machine: a mount table injected with its
// drives and a network share in folders under a temporary folder, and an
// imagined user (home, desktop, trash). Covers the node set, the items' data,
// sizes from a scanned tree, the comparators and re-enumeration.

#include "core/c_options.h"
#include "core/f_path.h"
#include "core/f_text.h"
#include "platform/c_dirlist.h"
#include "platform/c_shell_places.h"
#include "platform/f_shfileinfo.h"
#include "scan/c_dinf.h"
#include "scan/c_finf.h"
#include "scan/c_finf_main.h"
#include "scan/c_finfmain_list.h"
#include "scan/c_flthread.h"
#include "scan/c_main_queue.h"
#include "shell/c_nmsp_main.h"
#include "shell/f_shell.h"
#include "tests/support/c_msg_recorder.h"
#include "tests/support/f_read_to_end.h"
#include "tests/support/c_fake_machine.h"
#include "tests/shell/c_nmsp_machine.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <ctime>

namespace {

// A node's name bytes, to compare with a namespace node's.
QByteArray f_bytes(std::string_view b) { return QByteArray(b.data(), static_cast<qsizetype>(b.size())); }

QString q(const std::string& s) { return QString::fromStdString(s); }

// Follows the sibling links, so the names come in listing order, unsorted. A null node gives an
// empty list, which lets a test compare without checking first.
QStringList names(c_nmsp* n)
{
    QStringList out;
    for (c_nmsp* c = n ? n->m_child() : nullptr; c; c = c->m_next())
        out.append(c->nmspname);
    return out;
}

// The sort is stable: nodes that cmp calls equal keep their listing order, and the check with no
// sort key relies on that.
QStringList sorted_names(c_nmsp* n, int (*cmp)(c_nmsp*, c_nmsp*))
{
    auto v = children(n);
    std::stable_sort(v.begin(), v.end(), [cmp](c_nmsp* a, c_nmsp* b) { return cmp(a, b) < 0; });
    QStringList out;
    for (c_nmsp* c : v)
        out.append(c->nmspname);
    return out;
}

} // namespace

TEST(c_nmsp, desktop_children_special_folders_first)
{
    machine m;
    // The new tree has its top, the desktop; the desktop's children are read by m_readsub_once
    // below.
    c_nmsp_main* tree = m.create();
    ASSERT_TRUE(tree && tree->m_top());
    c_nmsp* desk = tree->m_top();
    EXPECT_EQ(desk->special, c_nmsp::special_desktop);
    // The desktop is the root that relative item lists start from, so its own list is empty.
    EXPECT_TRUE(f_pidl_empty(desk->pidl_rel));
    EXPECT_EQ(desk->m_path(), m.places.desktop);
    ASSERT_TRUE(desk->m_readsub_once());

    // This is the order of listing: the home folder, the three virtual items, then the desktop's
    // files. Comparing by name must then move the virtual items to the front, computer first.
    EXPECT_EQ(names(desk), (QStringList{QStringLiteral("alice"), QStringLiteral(u"コンピューター"),
                                        QStringLiteral(u"ネットワーク"), QStringLiteral(u"ごみ箱"),
                                        QStringLiteral("note.txt")}));
    EXPECT_EQ(sorted_names(desk, c_nmsp_main::m_compare_name),
              (QStringList{QStringLiteral(u"コンピューター"), QStringLiteral(u"ネットワーク"), QStringLiteral(u"ごみ箱"),
                           QStringLiteral("alice"), QStringLiteral("note.txt")}));
    c_nmsp* comp = tree->m_find_special(c_nmsp::special_computer);
    c_nmsp* net = tree->m_find_special(c_nmsp::special_network);
    c_nmsp* trash = tree->m_find_special(c_nmsp::special_trash);
    ASSERT_TRUE(comp && net && trash);
    EXPECT_EQ(comp->kind, c_nmsp::kind_special);
    // A virtual item has no folder on disk, so its path is a "::{" name, and people are shown
    // m_path_disp instead.
    EXPECT_TRUE(comp->m_path().startsWith(QLatin1String("::{")));
    EXPECT_EQ(comp->m_path_disp(), QStringLiteral(u"コンピューター"));
    EXPECT_EQ(child(desk, "alice")->m_path(), m.places.home);
    EXPECT_EQ(child(desk, "alice")->special, 0);
    EXPECT_EQ(child(desk, "note.txt")->m_path(), m.places.desktop + QStringLiteral("/note.txt"));

    // The trash lists its files folder; the entries are plain file-system items.
    ASSERT_TRUE(trash->m_readsub_once());
    ASSERT_EQ(names(trash), QStringList{QStringLiteral("old.png")});
    EXPECT_EQ(trash->m_child()->m_path(), m.places.trash_files + QStringLiteral("/old.png"));
    // The 20 bytes are those the machine wrote to the trash's files folder, so the size is known
    // without a scan.
    EXPECT_EQ(trash->m_child()->size_real, 20);
    EXPECT_TRUE(m.rec.texts.isEmpty()) << m.rec.texts.join(u'\n').toStdString();
}

TEST(c_nmsp, a_user_without_a_desktop_folder_still_has_the_computer_first)
{
    machine m;
    // The desktop is then the home folder, which is also a child of the desktop.
    m.places.desktop = m.places.home;
    // The tree is made after the desktop place has been moved, so it starts out with home and
    // desktop as one path.
    c_nmsp_main* tree = m.create();
    c_nmsp* desk = tree->m_top();
    ASSERT_TRUE(desk && desk->m_readsub_once());
    EXPECT_EQ(desk->special, c_nmsp::special_desktop);
    ASSERT_NE(child(desk, "alice"), nullptr);
    // This item has the same path as the top, but special must stay 0: being the desktop belongs
    // to the top node and does not follow from the path.
    EXPECT_EQ(child(desk, "alice")->special, 0);
    EXPECT_EQ(sorted_names(desk, c_nmsp_main::m_compare_name).value(0), QStringLiteral(u"コンピューター"));
}

TEST(c_nmsp, computer_lists_the_drives_of_the_mount_table)
{
    machine m;
    c_nmsp_main* tree = m.create();
    // Reads the first levels in one go, which is why the computer is already marked as read in the
    // next check.
    tree->m_init_readsub();
    c_nmsp* comp = tree->m_find_special(c_nmsp::special_computer);
    ASSERT_TRUE(comp && comp->readsub_done);

    struct want {
        const char* dir;
        QString name;
        int type;
    };
    const std::string t = m.tmp.path();
    // A drive's name is its label, or a general text when it has none, with the mount point in
    // brackets. Of the three, the usb drive has a label. The type follows the machine's table:
    // removable 0 is fixed, removable 1 is removable, and cifs is remote.
    const want drives[] = {
        {"drv", QStringLiteral(u"ローカル ディスク (") + q(t) + QStringLiteral("/drv)"), drive_fixed},
        {"usb", QStringLiteral("STICK (") + q(t) + QStringLiteral("/usb)"), drive_removable},
        {"nasmedia", QStringLiteral(u"ネットワーク ドライブ (") + q(t) + QStringLiteral("/nasmedia)"), drive_remote},
    };
    ASSERT_EQ(names(comp).size(), 3);
    for (const want& w : drives) {
        SCOPED_TRACE(w.dir);
        c_nmsp* d = tree->m_find_nmsp(m.drive(w.dir));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->m_parent(), comp);
        EXPECT_EQ(d->nmspname, w.name);
        EXPECT_EQ(d->kind, c_nmsp::kind_scanroot);
        ASSERT_TRUE(d->finf_main && d->m_dinf());
        // The scan root and its file information point at each other, and both directions must
        // agree.
        EXPECT_EQ(d->finf_main->nmsp, d);
        EXPECT_EQ(d->m_dinf()->type, w.type);
        EXPECT_EQ(d->m_netkind(), 1);
        EXPECT_TRUE(d->m_folderchk());
    }
    // Depth 3 ignores Sort: file-system kind, then the mount point.
    opt::Sort = opt::sort_folders_first | opt::sort_size;
    QStringList paths;
    auto v = children(comp);
    std::sort(v.begin(), v.end(), [](c_nmsp* a, c_nmsp* b) { return c_nmsp_main::m_compare(a, b) < 0; });
    for (c_nmsp* c : v)
        paths.append(c->m_path());
    EXPECT_EQ(paths, (QStringList{m.drive("drv"), m.drive("nasmedia"), m.drive("usb")}));
}

TEST(c_nmsp, network_share_lists_through_its_mount_point)
{
    machine m;
    // With this setting on, the first reading is expected to go as far as the host's shares; the
    // host is checked as already read further down.
    opt::CheckNetworkSharedFolder = true;
    c_nmsp_main* tree = m.create();
    tree->m_init_readsub();
    c_nmsp* net = tree->m_find_special(c_nmsp::special_network);
    ASSERT_NE(net, nullptr);
    // The mounted source "//nas/media" is split into two levels: the host "nas" and, below it, the
    // share "media".
    ASSERT_EQ(names(net), QStringList{QStringLiteral("nas")});
    c_nmsp* host = net->m_child();
    EXPECT_EQ(host->m_path(), QStringLiteral("//nas"));
    EXPECT_EQ(host->kind, c_nmsp::kind_host);
    EXPECT_EQ(host->net_remote, QStringLiteral("//nas"));
    EXPECT_EQ(host->net_display_type, 2u);
    ASSERT_TRUE(host->readsub_done);
    ASSERT_EQ(names(host), QStringList{QStringLiteral("media")});
    c_nmsp* share = host->m_child();
    // The share's path ends in a slash, as a drive's does, while net_remote has none. Children
    // append their name straight to the path.
    EXPECT_EQ(share->m_path(), QStringLiteral("//nas/media/"));
    EXPECT_EQ(share->kind, c_nmsp::kind_scanroot);
    EXPECT_EQ(share->m_netkind(), 2);
    EXPECT_EQ(share->net_remote, QStringLiteral("//nas/media"));
    ASSERT_TRUE(share->finf_main);
    // The file information also goes by the network path, not by the folder where the share is
    // mounted.
    EXPECT_EQ(share->finf_main->path, QStringLiteral("//nas/media/"));

    ASSERT_TRUE(share->m_readsub_once());
    EXPECT_EQ(names(share).size(), 2);
    c_nmsp* movie = child(share, "movie.mkv");
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->m_path(), QStringLiteral("//nas/media/movie.mkv"));
    EXPECT_EQ(movie->size_real, 300);
    c_nmsp* shows = child(share, "shows");
    ASSERT_NE(shows, nullptr);
    // The same folder can be reached through the drive nasmedia too, but a node belongs to the
    // root it was listed under, here the share.
    EXPECT_EQ(shows->m_root(), share);
    EXPECT_TRUE(shows->m_readsub_once());

    // A host already there is found, whatever follows in the path.
    EXPECT_EQ(tree->m_add_nethost(QStringLiteral("//nas/media/x")), host);
    EXPECT_EQ(names(net).size(), 1);
    // Not a UNC path: nothing.
    EXPECT_EQ(tree->m_add_nethost(QStringLiteral("/home/x")), nullptr);
    // A host without a mounted share cannot be reached; quietly here, the path
    // box says so once.
    EXPECT_EQ(tree->m_add_nethost(QStringLiteral("//other/share/x")), nullptr);
    // Asking for a path that gives no host must leave no message, and the network must still have
    // one child, so a failed call links nothing.
    EXPECT_TRUE(m.rec.m_ids().isEmpty());
    EXPECT_EQ(names(net).size(), 1);
}

TEST(c_nmsp, add_nethost_adds_a_host_the_network_has_not_listed)
{
    machine m;
    c_nmsp_main* tree = m.create();
    // Reads the desktop level alone, so the network exists but has not been listed and has no
    // children yet.
    tree->m_top()->m_readsub_once();
    c_nmsp* net = tree->m_find_special(c_nmsp::special_network);
    ASSERT_TRUE(net && !net->m_child());
    // Only the host part of the path counts here: the machine has no folder "deep/er" on that
    // share, and the host is still added.
    c_nmsp* host = tree->m_add_nethost(QStringLiteral("//nas/media/deep/er"));
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->m_parent(), net);
    EXPECT_EQ(host->m_path(), QStringLiteral("//nas"));
    EXPECT_EQ(tree->m_add_nethost(QStringLiteral("//nas/media/")), host);
    // The network's own listing later meets the same host, not a second one.
    EXPECT_TRUE(net->m_readsub());
    EXPECT_EQ(names(net), QStringList{QStringLiteral("nas")});
    EXPECT_TRUE(m.rec.texts.isEmpty());
}

TEST(c_nmsp, items_below_a_drive)
{
    machine m;
    m.tmp.mkdir("drv/sub");
    m.tmp.write("drv/sub/in.txt", 5000);
    m.tmp.mkdir("drv/deep");
    m.tmp.mkdir("drv/deep/er");
    m.tmp.write("drv/a.txt", 1000);
    m.tmp.write("drv/arch.zip", 100);
    m.tmp.write("drv/.hidden", 1);
    m.tmp.write("drv/ro.png", 1);
    ::chmod((m.tmp / "drv/ro.png").c_str(), 0444);
    ASSERT_EQ(::symlink("sub", (m.tmp / "drv/link").c_str()), 0);
    // The link points to the folder it lies in. Following it would give sub/loop/loop without end,
    // so links must not count as folders to open.
    ASSERT_EQ(::symlink(".", (m.tmp / "drv/sub/loop").c_str()), 0);
    set_mtime(m.tmp / "drv/a.txt", 1700000000);

    c_nmsp* d = m.drive_node("drv");
    ASSERT_NE(d, nullptr);
    // The seven are sub, deep, a.txt, arch.zip, .hidden, ro.png and link: hidden entries are
    // listed, and what lies inside sub is not.
    EXPECT_EQ(names(d).size(), 7);

    // A folder claims subfolders unless its file system's link count says it
    // has none ("sub" holds a file and a link only).
    const int fd = ::open(m.tmp.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    // Some file systems count a folder's subfolders in its link count and some do not, so the
    // expected flag for "sub" is found out at run time. "deep" really holds a folder and claims it
    // in both cases.
    const bool counted = f_dir_links_count_subdirs(fd);
    ::close(fd);
    c_nmsp* deep = child(d, "deep");
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->attrs, SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_HASSUBFOLDER);
    c_nmsp* sub = child(d, "sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->attrs, SFGAO_FOLDER | SFGAO_FILESYSTEM | (counted ? 0u : std::uint32_t(SFGAO_HASSUBFOLDER)));
    EXPECT_TRUE(sub->has_finddata);
    EXPECT_EQ(sub->file_attr, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(sub->m_folderchk());
    EXPECT_TRUE(sub->m_is_dir());
    // A folder starts unread, whereas a file, an archive and a link count as read from the start,
    // since there is nothing to list below them.
    EXPECT_FALSE(sub->readsub_done);
    EXPECT_EQ(sub->kind, c_nmsp::kind_other);
    // The drive's path ends in a slash, so the name is added without one.
    EXPECT_EQ(sub->m_path(), m.drive("drv") + QStringLiteral("sub"));
    EXPECT_EQ(sub->size_cluster, 4096); // a folder counts one cluster
    EXPECT_FALSE(sub->type_name.isEmpty());
    EXPECT_EQ(sub->icon_small, icon_folder);
    EXPECT_EQ(sub->icon_small_open, icon_folder_open);

    c_nmsp* a = child(d, "a.txt");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->attrs, SFGAO_FILESYSTEM);
    EXPECT_FALSE(a->m_folderchk());
    EXPECT_TRUE(a->readsub_done);
    EXPECT_EQ(a->size_real, 1000);
    // 1000 bytes fill one cluster, so the size on disk is rounded up to 4096.
    EXPECT_EQ(a->size_cluster, 4096);
    EXPECT_EQ(a->find_name, QStringLiteral("a.txt"));
    timespec ts{1700000000, 0};
    // Both sides turn the same second into local time by the same function, so the time zone of
    // the machine makes no difference.
    EXPECT_DOUBLE_EQ(a->time_write, f_filetime_local(ts));
    EXPECT_GT(a->time_access, 0);
    EXPECT_FALSE(a->type_name.isEmpty());
    EXPECT_NE(a->type_name, sub->type_name);
    // A file's icon lies past the fixed ones that folders use, and its open icon is the same as
    // its closed one.
    EXPECT_GE(a->icon_small, int(icon_fixed_count));
    EXPECT_EQ(a->icon_small_open, a->icon_small);
    EXPECT_EQ(a->m_attr_text(), QString());
    // The absolute list, built when first asked, names the same item from the
    // desktop: one item per level below it, the same parsing path and type.
    const c_pidl* abs = a->m_pidl_abs();
    ASSERT_NE(abs, nullptr);
    EXPECT_EQ(f_pidl_count(abs), 3); // computer, drive, file
    EXPECT_EQ(f_shf_dispname(f_nmspmain()->desktop_shf.get(), abs, SHGDN_FORPARSING), a->m_path());
    // The same pointer comes back, so the list is built once and kept by the node.
    EXPECT_EQ(a->m_pidl_abs(), abs);
    c_shfileinfo info;
    // Asks for the type and icon again by the absolute list. The answers must match what the node
    // stored when it was listed, or a row would change its look depending on who asked.
    ASSERT_NE(f_shgetfileinfo(abs, SHGFI_TYPENAME | SHGFI_SYSICONINDEX | SHGFI_PIDL, info), nullptr);
    EXPECT_EQ(info.type_name, a->type_name);
    EXPECT_EQ(info.icon, a->icon_small);
    EXPECT_EQ(f_icon_small(sub->m_pidl_abs(), true), sub->icon_small_open);

    c_nmsp* zip = child(d, "arch.zip");
    ASSERT_NE(zip, nullptr);
    // The shell calls an archive a folder, so SFGAO_FOLDER alone must not decide; m_folderchk says
    // no, and the node is never opened as one.
    EXPECT_TRUE(zip->attrs & SFGAO_FOLDER);
    EXPECT_FALSE(zip->m_folderchk());
    EXPECT_TRUE(zip->readsub_done);
    EXPECT_FALSE(zip->m_is_dir());

    c_nmsp* link = child(d, "link");
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->m_is_link());
    EXPECT_FALSE(link->m_folderchk());
    EXPECT_TRUE(link->readsub_done);
    // "sub" has to be read before its link can be looked up, since a child's own children are not
    // listed with it.
    EXPECT_TRUE(sub->m_readsub_once());
    c_nmsp* loop = child(sub, "loop");
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(loop->m_is_link());
    EXPECT_FALSE(loop->m_folderchk());

    // The leading dot gives H, and the mode 0444 set above gives R.
    EXPECT_EQ(child(d, ".hidden")->m_attr_text(), QStringLiteral("H"));
    EXPECT_EQ(child(d, "ro.png")->m_attr_text(), QStringLiteral("R"));
    EXPECT_TRUE(m.rec.texts.isEmpty()) << m.rec.texts.join(u'\n').toStdString();
}

TEST(c_nmsp, attribute_letters)
{
    // The letters come in the fixed order A, H, R, S, C, whatever the order of the flags. In the
    // fourth row 0x3f sets the six lowest bits, and with COMPRESSED that makes seven flags but
    // five letters: bits without a letter, such as DIRECTORY, are passed over.
    const struct {
        std::uint32_t attr;
        const char* text;
    } cases[] = {
        {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_COMPRESSED, "AC"},
        {0, ""},
        {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, "AR"},
        {0x3f | FILE_ATTRIBUTE_COMPRESSED, "AHRSC"},
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM, "S"},
    };
    // The node belongs to no tree; the letters depend on file_attr alone.
    c_nmsp n(nullptr);
    for (const auto& c : cases) {
        n.file_attr = c.attr;
        EXPECT_EQ(n.m_attr_text(), QString::fromLatin1(c.text)) << c.attr;
    }
}

TEST(c_nmsp, sizes_counts_and_percentages_come_from_a_finished_scan)
{
    machine m;
    m.tmp.mkdir("drv/sub");
    m.tmp.write("drv/sub/in1", 5000);
    m.tmp.write("drv/sub/in2", 3000);
    m.tmp.write("drv/a.txt", 2000);
    c_nmsp* d = m.drive_node("drv");
    ASSERT_NE(d, nullptr);
    c_nmsp* sub = child(d, "sub");
    c_nmsp* a = child(d, "a.txt");
    ASSERT_TRUE(sub && a);

    // -1 stands for "not known yet" and must stay distinct from 0, the size of an empty folder. A
    // folder needs the scan for its size and counts, while a file brings its own size from the
    // listing.
    EXPECT_EQ(sub->m_size(), -1);
    EXPECT_EQ(sub->m_size_cluster(), -1);
    EXPECT_EQ(sub->m_count(c_nmsp::c_count::files), -1);
    EXPECT_EQ(a->m_size(), 2000);      // a file has its own size at once
    EXPECT_EQ(a->m_percent(c_nmsp::c_ref::parent), -1); // the drive's total is not known
    EXPECT_EQ(d->m_percent(c_nmsp::c_ref::parent), -1); // the computer has no size

    m.scan(d);
    ASSERT_TRUE(d->finf_main->m_root_done());
    EXPECT_EQ(sub->m_size(), 8000);
    // Each file is rounded up by itself: 5000 takes two clusters, 8192, and 3000 takes one, 4096.
    // Rounding the sum of 8000 would give 8192 and be wrong.
    EXPECT_EQ(sub->m_size_cluster(), 8192 + 4096);
    EXPECT_EQ(sub->m_count(c_nmsp::c_count::files), 2);
    // A folder does not count itself: sub has no folders, and the drive has one, which is sub.
    EXPECT_EQ(sub->m_count(c_nmsp::c_count::folders), 0);
    EXPECT_EQ(d->m_count(c_nmsp::c_count::folders), 1);
    EXPECT_EQ(d->m_size(), 10000);
    // Counts belong to folders, so a file answers -1 even after the scan.
    EXPECT_EQ(a->m_count(c_nmsp::c_count::files), -1);
    EXPECT_EQ(a->m_finf(), d->finf_main->m_find_node(a->m_path()));

    // The drive holds 8000 + 2000 = 10000 bytes, so sub has 80 percent and a.txt 20.
    EXPECT_DOUBLE_EQ(sub->m_percent(c_nmsp::c_ref::parent), 80.0);
    EXPECT_DOUBLE_EQ(a->m_percent(c_nmsp::c_ref::drive), 20.0);
    // One cluster for a.txt, two for in1 and one for in2 make 16384 bytes, of which a.txt has a
    // quarter. By bytes its share is 20 percent, so mixing up the two figures would show.
    const double cl_total = 4096 + 8192 + 4096;
    EXPECT_DOUBLE_EQ(a->m_percent_cluster(c_nmsp::c_ref::parent), 4096 * 100.0 / cl_total);
    // With this set, the share of the drive is taken from 4096 * 1000000 bytes instead of the
    // scanned 10000, so 2000 bytes come to about 0.00005 percent. The option is read at each call;
    // no new scan is needed.
    opt::PercentInDrive = 1;
    EXPECT_DOUBLE_EQ(a->m_percent(c_nmsp::c_ref::drive), 2000 * 100.0 / (4096.0 * 1000000));
    EXPECT_DOUBLE_EQ(a->m_percent(c_nmsp::c_ref::parent), 20.0); // the parent is asked as before
    opt::PercentInDrive = 0;
    EXPECT_DOUBLE_EQ(a->m_percent(c_nmsp::c_ref::drive), 20.0);
    // The sum is tested because one of the two times may be 0 without being wrong for this check.
    EXPECT_GT(sub->m_time_create() + sub->m_time_access(), 0);
}

TEST(c_nmsp, percent_of_an_empty_reference_is_zero)
{
    machine m;
    m.tmp.mkdir("drv/empty");
    m.tmp.mkdir("drv/empty/inner");
    c_nmsp* d = m.drive_node("drv");
    c_nmsp* e = child(d, "empty");
    ASSERT_TRUE(e && e->m_readsub_once());
    m.scan(d);
    EXPECT_EQ(e->m_size(), 0);
    // Both sizes are known and 0, so the answer is 0. Dividing would give no number, and -1 would
    // wrongly say that the sizes are not known.
    EXPECT_EQ(child(e, "inner")->m_percent(c_nmsp::c_ref::parent), 0);
}

TEST(c_nmsp, compare_under_each_sort_key)
{
    machine m;
    m.tmp.mkdir("drv/Bdir");
    m.tmp.write("drv/Bdir/x", 100);
    m.tmp.mkdir("drv/cdir");
    m.tmp.write("drv/cdir/x", 9000);
    m.tmp.write("drv/a.txt", 5000);
    m.tmp.write("drv/d.png", 100);
    m.tmp.write("drv/e.txt", 100);
    // The times are set after the files are written, because making a file in a folder changes the
    // folder's time.
    set_mtime(m.tmp / "drv/Bdir", 1000000);
    set_mtime(m.tmp / "drv/cdir", 3000000);
    set_mtime(m.tmp / "drv/a.txt", 2000000);
    set_mtime(m.tmp / "drv/d.png", 5000000);
    set_mtime(m.tmp / "drv/e.txt", 4000000);
    c_nmsp* d = m.drive_node("drv");
    ASSERT_NE(d, nullptr);
    const QString png = child(d, "d.png")->type_name;
    const QString txt = child(d, "a.txt")->type_name;
    const QString dir = child(d, "cdir")->type_name;
    ASSERT_NE(png, txt);

    // m_compare reads the global Sort, so it has to be set before the sort starts.
    auto order = [&](int sort) {
        opt::Sort = sort;
        return sorted_names(d, c_nmsp_main::m_compare).join(u' ');
    };
    // Before the scan the size order falls back to the names.
    EXPECT_EQ(order(opt::sort_size), QStringLiteral("a.txt Bdir cdir d.png e.txt"));
    m.scan(d);
    EXPECT_EQ(order(opt::sort_name), QStringLiteral("a.txt Bdir cdir d.png e.txt"));
    EXPECT_EQ(order(opt::sort_name | opt::sort_folders_first), QStringLiteral("Bdir cdir a.txt d.png e.txt"));
    // Largest first: cdir has 9000 and a.txt 5000. Bdir, d.png and e.txt all have 100, so their
    // names put them in order.
    EXPECT_EQ(order(opt::sort_size), QStringLiteral("cdir a.txt Bdir d.png e.txt"));
    EXPECT_EQ(order(opt::sort_size | opt::sort_folders_first), QStringLiteral("cdir Bdir a.txt d.png e.txt"));
    // Newest first, from 5000000 for d.png down to 1000000 for Bdir. With folders first, the same
    // rule holds within the folders and then within the files.
    EXPECT_EQ(order(opt::sort_time), QStringLiteral("d.png e.txt cdir a.txt Bdir"));
    EXPECT_EQ(order(opt::sort_time | opt::sort_folders_first), QStringLiteral("cdir Bdir d.png e.txt a.txt"));

    // Type order is by the type texts, then by name.
    std::vector<std::pair<QString, QString>> want = {
        {txt, QStringLiteral("a.txt")}, {dir, QStringLiteral("Bdir")}, {dir, QStringLiteral("cdir")},
        {png, QStringLiteral("d.png")}, {txt, QStringLiteral("e.txt")}};
    // The type texts are asked of the nodes and not written down here, so the expected order is
    // worked out from them: first the text, case by case, then the upper-cased name.
    std::stable_sort(want.begin(), want.end(), [](const auto& x, const auto& y) {
        if (x.first != y.first)
            return QString::compare(x.first, y.first, Qt::CaseSensitive) < 0;
        return x.second.toUpper() < y.second.toUpper();
    });
    QStringList by_type;
    for (const auto& w : want)
        by_type.append(w.second);
    EXPECT_EQ(order(opt::sort_type), by_type.join(u' '));
    EXPECT_EQ(order(0), names(d).join(u' ')); // no key: all equal, the listing order stays
}

TEST(c_nmsp, reenumeration_and_free_keep_one_node_per_item)
{
    machine m;
    m.tmp.mkdir("drv/sub");
    m.tmp.write("drv/sub/f", 1);
    m.tmp.write("drv/a", 1);
    c_nmsp* d = m.drive_node("drv");
    ASSERT_NE(d, nullptr);
    const QStringList first = names(d);
    ASSERT_EQ(first.size(), 2);
    // m_readsub lists again even when the folder is already read. Children that exist must be met
    // again and not linked twice, so the names stay the same two.
    EXPECT_TRUE(d->m_readsub()); // as after a failed enumeration: existing children come back
    EXPECT_EQ(names(d), first);

    c_nmsp* sub = child(d, "sub");
    ASSERT_TRUE(sub->m_readsub_once());
    // Forgets what is below the drive but keeps the drive's own node, so d stays valid while sub
    // and its child are gone. After this, sub must not be used.
    f_nmspmain_free(d->m_path());
    EXPECT_EQ(d->m_child(), nullptr);
    EXPECT_FALSE(d->readsub_done);
    EXPECT_EQ(f_nmspmain()->m_find_nmsp(d->m_path()), d);
    ASSERT_TRUE(d->m_readsub_once());
    EXPECT_EQ(names(d), first);

    c_nmsp_main* tree = f_nmspmain();
    // An empty path means the whole tree below the top. The tree object and its top remain, but d
    // and the other nodes below are gone.
    f_nmspmain_free(QString());
    ASSERT_NE(tree->m_top(), nullptr);
    EXPECT_EQ(tree->m_top()->m_child(), nullptr);
    EXPECT_FALSE(tree->m_top()->readsub_done);
    tree->m_init_readsub();
    // Five desktop items and three drives, as at the first reading: nothing is missing and nothing
    // is there twice.
    EXPECT_EQ(names(tree->m_top()).size(), 5);
    EXPECT_EQ(names(tree->m_find_special(c_nmsp::special_computer)).size(), 3);
    EXPECT_TRUE(m.rec.texts.isEmpty());

    // A folder that no node stands for has nothing to forget.
    f_nmspmain_free(QStringLiteral("/no/such/node"));
    EXPECT_TRUE(m.rec.texts.isEmpty());
}

TEST(c_nmsp, names_that_are_not_utf8_reach_their_own_files)
{
    machine m;
    // The bytes FF and FE never occur in UTF-8, so both names are shown as "bad" with U+FFFD and
    // look alike. The raw name is what tells them apart.
    m.tmp.write("drv/bad\xff", 11);
    m.tmp.write("drv/bad\xfe", 22);
    m.tmp.mkdir("drv/dir\xff");
    m.tmp.write("drv/dir\xff/inside", 33);
    c_nmsp* d = m.drive_node("drv");
    ASSERT_NE(d, nullptr);
    // Two of the three nodes have the same displayed name, so a listing that matched children by
    // that text would end up with two.
    ASSERT_EQ(names(d).size(), 3);
    m.scan(d);
    int files = 0;
    for (c_nmsp* c : children(d)) {
        EXPECT_TRUE(c->nmspname.contains(QChar(0xFFFD)));
        c_finf* f = c->m_finf();
        ASSERT_NE(f, nullptr) << c->nmspname.toStdString();
        EXPECT_EQ(f_bytes(f->m_name_bytes()), c->m_raw_name());
        if (!c->m_folderchk()) {
            ++files;
            // The two files differ in size, 11 and 22 bytes, so a node that got the other one's
            // information would be caught.
            EXPECT_EQ(c->m_size(), c->m_raw_name().endsWith('\xff') ? 11 : 22);
        } else {
            // The displayed name is not the name of a folder on disk; this works only if the raw
            // bytes are used for opening.
            ASSERT_TRUE(c->m_readsub_once());
            EXPECT_EQ(names(c), QStringList{QStringLiteral("inside")});
            EXPECT_EQ(c->m_size(), 33);
        }
    }
    // Makes sure that the loop really met both files and did not take one for a folder.
    EXPECT_EQ(files, 2);
    EXPECT_TRUE(m.rec.texts.isEmpty());
}

TEST(c_nmsp, vanished_and_closed_folders_fail_quietly)
{
    machine m;
    m.tmp.mkdir("drv/gone");
    m.tmp.mkdir("drv/shut");
    m.tmp.write("drv/shut/f", 1);
    c_nmsp* d = m.drive_node("drv");
    ASSERT_NE(d, nullptr);
    c_nmsp* gone = child(d, "gone");
    // Removed after the drive was listed, so the node stands for a folder that no longer exists.
    ASSERT_EQ(::rmdir((m.tmp / "drv/gone").c_str()), 0);
    EXPECT_FALSE(gone->m_readsub_once());
    // A failed reading must not mark the folder as read, or it would look empty for good and not
    // be tried again.
    EXPECT_FALSE(gone->readsub_done);
    // Root may read a folder whatever its mode, so the check makes sense for other users alone.
    // The mode is put back afterwards so that the temporary folder can be cleared.
    if (::geteuid() != 0) {
        ::chmod((m.tmp / "drv/shut").c_str(), 0);
        EXPECT_FALSE(child(d, "shut")->m_readsub_once());
        ::chmod((m.tmp / "drv/shut").c_str(), 0755);
    }
    EXPECT_TRUE(m.rec.texts.isEmpty()) << m.rec.texts.join(u'\n').toStdString();
}

TEST(f_shell, special_paths_and_documents)
{
    machine m;
    EXPECT_EQ(f_special_path(CSIDL_DESKTOP), m.places.desktop);
    EXPECT_TRUE(f_special_path(CSIDL_DRIVES).startsWith(QLatin1String("::{")));
    EXPECT_NE(f_special_path(CSIDL_NETWORK), f_special_path(CSIDL_BITBUCKET));
    EXPECT_TRUE(m.rec.texts.isEmpty());
    // An id that is not known gives an empty path and one message. The line before shows that the
    // known ids gave none, so 11041 comes from this call.
    EXPECT_EQ(f_special_path(0x77), QString());
    EXPECT_EQ(m.rec.m_ids(), QList<int>{11041});

    const QString docs = m.places.documents + u'/';
    // The folder path ends in a slash, though the place is kept without one.
    EXPECT_EQ(f_folder_path(CSIDL_PERSONAL), docs);
    EXPECT_EQ(f_dir_or_documents(QString()), docs);
    // An existing file is not enough: it has to be a folder, otherwise the documents folder is
    // used, as for an empty path.
    EXPECT_EQ(f_dir_or_documents(q(m.tmp / "home/Desktop/note.txt")), docs);
    // A folder that exists comes back as it was given, with no slash added.
    EXPECT_EQ(f_dir_or_documents(q(m.tmp / "drv")), q(m.tmp / "drv"));
    // A network path is looked up through its mount: "shows" exists on the share nas/media, while
    // no share "other" is mounted, so the next line falls back to the documents.
    EXPECT_EQ(f_dir_or_documents(QStringLiteral("//nas/media/shows")), QStringLiteral("//nas/media/shows"));
    EXPECT_EQ(f_dir_or_documents(QStringLiteral("//nas/other/")), docs);
}

namespace {

QString order_text(const std::vector<c_nmsp*>& v)
{
    QStringList out;
    for (c_nmsp* n : v)
        out.append(n->nmspname);
    return out.join(u'|');
}

// The keyed sibling sort against its reference, a stable sort by m_compare, for
// every Sort code, on the nodes as given and reversed (ties must keep either
// order). Equal names are told apart by identity, not by text.
void expect_order_of_compare(std::vector<c_nmsp*> nodes, const char* what)
{
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1)
            std::reverse(nodes.begin(), nodes.end());
        for (int sort = 0; sort < 32; ++sort) {
            opt::Sort = sort;
            std::vector<c_nmsp*> want = nodes;
            std::stable_sort(want.begin(), want.end(),
                             [](c_nmsp* a, c_nmsp* b) { return c_nmsp_main::m_compare(a, b) < 0; });
            std::vector<c_nmsp*> got;
            // The sort returns positions in the given list, not nodes. at() throws on a position
            // out of range, and a missing or repeated one makes got differ from want.
            for (std::size_t i : c_nmsp_main::m_sorted_order(nodes))
                got.push_back(nodes.at(i));
            EXPECT_TRUE(got == want) << what << (pass ? " reversed" : "") << " Sort=" << sort << "\n  got  "
                                     << order_text(got).toStdString() << "\n  want " << order_text(want).toStdString();
        }
    }
}

// A node made by hand below `parent` (the top when null), for orders the
// imagined machine cannot give: every special kind and attribute class.
c_nmsp* made(c_nmsp_main& tree, c_nmsp* parent, const char16_t* name, const char16_t* parsing)
{
    // Linking comes first and the names after it. Just the two names are filled in, so the caller
    // sets special, attrs, kind and the rest as the case needs.
    c_nmsp* n = new c_nmsp(&tree);
    if (parent)
        tree.m_link(n, parent, c_nmsp::link_last_child);
    else
        tree.m_link(n, nullptr, 0);
    n->nmspname = QString::fromUtf16(name);
    n->nmspname_parsing = QString::fromUtf16(parsing);
    return n;
}

} // namespace

TEST(c_nmsp, keyed_sibling_order_is_the_order_of_compare)
{
    machine m;
    // Names that upper-case alike (also across lengths: ß is SS), Japanese in
    // each script and width, equal sizes and times across files and folders,
    // and types shared and not.
    struct entry {
        const char* name;
        int bytes; // -1: a folder; below -1: a folder holding a file of -bytes
        time_t mtime;
    };
    const entry entries[] = {
        {"abc.txt", 100, 2000000},        {"ABC.txt", 100, 2000000},    {"Abc.TXT", 300, 1000000},
        {"straße.txt", 100, 3000000},     {"STRASSE.txt", 50, 3000000}, {"日本語.txt", 100, 2000000},
        {"にほんご.png", 0, 2000000},     {"ﾆﾎﾝｺﾞ.png", 300, 1000000},  {"ニホンゴ", 100, 2000000},
        {"ａｂｃ.txt", 50, 4000000},       {"zero", 0, 1000000},         {"Sub", -100, 2000000},
        {"sub2", -300, 2000000},          {"empty", -1, 1000000},       {"日本フォルダ", -100, 3000000},
        {"EMPTY2", -1, 1000000},
    };
    for (const entry& e : entries) {
        if (e.bytes >= 0) {
            m.tmp.write(std::string("drv/") + e.name, static_cast<std::size_t>(e.bytes));
        } else {
            m.tmp.mkdir(std::string("drv/") + e.name);
            if (e.bytes < -1)
                m.tmp.write(std::string("drv/") + e.name + "/f", static_cast<std::size_t>(-e.bytes));
        }
    }
    // Done after the contents exist, since writing "f" into a folder would overwrite the folder's
    // time.
    for (const entry& e : entries)
        set_mtime(m.tmp / (std::string("drv/") + e.name), e.mtime);
    // Many full ties (one upper-cased name, size and time), enough that an
    // unstable sort would not keep their order by chance; and two entries
    // that look like folders to the shell but are not folders to open.
    for (const char* tie : {"tie", "Tie", "tIe", "tiE", "TIe", "TiE", "tIE", "TIE"}) {
        m.tmp.write(std::string("drv/") + tie, 100);
        set_mtime(m.tmp / (std::string("drv/") + tie), 2000000);
    }
    m.tmp.write("drv/arch.zip", 100);
    ASSERT_EQ(::symlink("Sub", (m.tmp / "drv/link").c_str()), 0);
    c_nmsp* d = m.drive_node("drv");
    ASSERT_NE(d, nullptr);
    // The table's 16 entries and ten more: the eight ties, the archive and the link. A smaller
    // number would mean that names differing in case were merged on disk.
    ASSERT_EQ(children(d).size(), std::size(entries) + 10);
    // Before the scan the size rule falls back to the names; after it, sizes
    // decide and many are equal.
    expect_order_of_compare(children(d), "drive, not scanned");
    m.scan(d);
    ASSERT_TRUE(d->finf_main->m_root_done());
    expect_order_of_compare(children(d), "drive, scanned");

    // The levels with rules of their own, and the nodes outside any scan root.
    c_nmsp_main tree;
    c_nmsp* top = made(tree, nullptr, u"desk", u"/desk");
    const struct {
        const char16_t* name;
        const char16_t* parsing;
        int special;
    } level2[] = {{u"b", u"/b", 0},         {u"B", u"/B", 0},         {u"net", u"::{n}", c_nmsp::special_network},
                  {u"a", u"/a", 0},         {u"comp", u"::{c}", c_nmsp::special_computer},
                  {u"trash", u"::{t}", c_nmsp::special_trash}, {u"net2", u"::{m}", c_nmsp::special_network},
                  {u"A", u"/a", 0}};
    std::vector<c_nmsp*> l2;
    // The list has two networks, and "a" and "A" share one parsing name and upper-case alike, so
    // special kinds and plain folders both have ties for the order to keep.
    for (const auto& e : level2) {
        c_nmsp* n = made(tree, top, e.name, e.parsing);
        n->special = e.special;
        l2.push_back(n);
    }
    expect_order_of_compare(l2, "level 2");

    const struct {
        const char16_t* name;
        const char16_t* parsing;
        std::uint32_t attrs;
        int kind;
    } level3[] = {
        {u"x", u"/z/", 0x60000000u, c_nmsp::kind_scanroot}, {u"X", u"/y/", 0x60000000u, c_nmsp::kind_scanroot},
        {u"y", u"/x", 0x20000000u, c_nmsp::kind_other},      {u"Y", u"/w", 0x40000000u, c_nmsp::kind_other},
        {u"b", u"/v", 0x00010000u, c_nmsp::kind_other},      {u"B", u"/u", 0x20010000u, c_nmsp::kind_other},
        {u"ローカル", u"/t/", 0x60000000u, c_nmsp::kind_scanroot}, {u"a", u"/s", 0x20000000u, c_nmsp::kind_other},
    };
    std::vector<c_nmsp*> l3;
    // All of these hang under l2[0], which puts them at the level of the drives. Names that differ
    // in case alone have different parsing names, and the attributes vary, so each rule of that
    // level gets a say.
    for (const auto& e : level3) {
        c_nmsp* n = made(tree, l2[0], e.name, e.parsing);
        n->attrs = e.attrs;
        n->kind = e.kind;
        l3.push_back(n);
    }
    expect_order_of_compare(l3, "level 3");

    // Below a scan root that has no file information: the Sort setting holds,
    // sizes never decide. Folders by their attributes, equal times and types.
    c_nmsp* root = l3[0];
    std::vector<c_nmsp*> l4;
    const char16_t* l4names[] = {u"c", u"C", u"b.txt", u"B.TXT", u"ｂ", u"d", u"straße", u"STRASSE"};
    // i % 3 chooses the attributes and the time, i % 2 the size and the type. The two are
    // independent, so the first six nodes already show all six combinations, and the last two
    // repeat the first two.
    for (int i = 0; i < 8; ++i) {
        c_nmsp* n = made(tree, root, l4names[i], l4names[i]);
        // i % 3 == 1: a folder to the shell with no find data (no directory bit).
        n->attrs = i % 3 == 2 ? 0x40000000u : 0x60000000u;
        n->has_finddata = i % 3 != 1;
        n->file_attr = i % 3 == 0 ? std::uint32_t(FILE_ATTRIBUTE_DIRECTORY) : 0u;
        // Sizes of 0 and 100 are present on the nodes, yet they must not affect the order, since
        // this root has no file information.
        n->size_real = 100 * (i % 2);
        n->time_write = 40000.0 + (i % 3);
        n->type_name = i % 2 ? QStringLiteral("T") : QStringLiteral("t");
        l4.push_back(n);
    }
    expect_order_of_compare(l4, "below a root without file information");

    // Nodes of different parents are put in m_compare's order one pair at a time.
    expect_order_of_compare({l4[1], l3[2], l4[0], l3[1], l4[3]}, "mixed parents");
}

TEST(c_nmsp, children_find_their_file_information_through_each_reading)
{
    machine m;
    m.tmp.mkdir("drv/big");
    // File f<i> has i bytes, so a child that was given its neighbour's information shows a wrong
    // size.
    for (int i = 0; i < 300; ++i)
        m.tmp.write("drv/big/f" + std::to_string(i), static_cast<std::size_t>(i));
    m.tmp.write("drv/big/bad\xff", 7);
    m.tmp.mkdir("drv/big/inner");
    m.tmp.write("drv/big/inner/x", 5);
    c_nmsp* d = m.drive_node("drv");
    ASSERT_NE(d, nullptr);
    c_nmsp* big = child(d, "big");
    ASSERT_TRUE(big && big->m_readsub_once());

    // Each child against a search of the folder's node by its raw name (a path
    // cannot name "bad\xff"); `late` has no node in the tree.
    auto check = [&](const char* when, const char* late) {
        SCOPED_TRACE(when);
        // Null before the scan has listed the folder; then no child may find anything either.
        const c_finf* folder = d->finf_main->m_find_node(big->m_path());
        int found = 0;
        for (c_nmsp* c : children(big)) {
            c_finf* f = c->m_finf();
            const QByteArray raw = c->m_raw_name();
            const bool is_late = late && raw == late;
            // The search goes by raw bytes, straight from the folder's node, and serves as the
            // reference for m_finf, which may get there by another route.
            c_finf* want = folder && !is_late ? folder->m_find_child_bytes(raw.toStdString()) : nullptr;
            EXPECT_EQ(f, want) << c->nmspname.toStdString();
            if (!f)
                continue;
            // Counted because a missing node on both sides also passes the comparison; the callers
            // check how many were really found.
            ++found;
            EXPECT_EQ(f_bytes(f->m_name_bytes()), c->m_raw_name());
            if (!c->m_folderchk()) {
                EXPECT_EQ(c->m_size(), c->size_real) << c->nmspname.toStdString();
            }
        }
        return found;
    };
    // Not listed yet: nothing is found, and nothing wrong is kept.
    EXPECT_EQ(check("before the scan", nullptr), 0);
    m.scan(d);
    // 300 numbered files, the one with the bad byte, and the folder "inner" make 302.
    EXPECT_EQ(check("after the scan", nullptr), 302);
    EXPECT_EQ(child(big, "inner")->m_size(), 5);

    // Read again with a file gone and one new: the old nodes are freed, the new
    // ones are found once listed.
    ASSERT_EQ(::unlink((m.tmp / "drv/big/f0").c_str()), 0);
    m.tmp.write("drv/big/new", 9);
    // The two trees are separate and both have to forget: the first call drops the shell nodes,
    // the second marks the file information to be read again. Without the second, the scan would
    // have nothing to do here.
    f_nmspmain_free(big->m_path());
    f_finfmain_reset(big->m_path());
    // The new children are listed before the scan runs, so they start without file information and
    // have to pick it up later.
    ASSERT_TRUE(big->m_readsub_once());
    ASSERT_NE(child(big, "new"), nullptr);
    ASSERT_EQ(child(big, "f0"), nullptr);
    m.scan(d);
    // One file went and one came, so the number is 302 again.
    EXPECT_EQ(check("read again", nullptr), 302);
    EXPECT_EQ(child(big, "new")->m_size(), 9);

    // An entry made after the scan has no file information.
    m.tmp.write("drv/big/later", 3);
    f_nmspmain_free(big->m_path());
    ASSERT_TRUE(big->m_readsub_once());
    // The folder now has 303 children, and 302 are found: "later" is the one that the finished
    // scan has not seen.
    EXPECT_EQ(check("listed after the scan", "later"), 302);

    // Marked for reading again: nothing is found until it is listed anew.
    f_nmspmain_free(big->m_path());
    f_finfmain_reset(big->m_path());
    ASSERT_TRUE(big->m_readsub_once());
    // The marked folder counts as not listed, so even children whose old information may still be
    // there must find nothing.
    EXPECT_EQ(check("reset, not read yet", nullptr), 0);
    EXPECT_TRUE(m.rec.texts.isEmpty()) << m.rec.texts.join(u'\n').toStdString();
}

TEST(c_nmsp, children_ask_for_their_file_information_while_the_scan_lists_them)
{
    machine m;
    m.tmp.mkdir("drv/big");
    // Many files, so that the scan takes a while to list them and the questions below fall into
    // that time.
    for (int i = 0; i < 3000; ++i)
        m.tmp.write("drv/big/f" + std::to_string(i), 1);
    c_nmsp* d = m.drive_node("drv");
    ASSERT_NE(d, nullptr);
    c_nmsp* big = child(d, "big");
    ASSERT_TRUE(big && big->m_readsub_once());
    // The nodes are gathered once and stay the same throughout; the scan adds file information and
    // does not touch this list.
    const std::vector<c_nmsp*> kids = children(big);

    // The main thread keeps asking while the scan thread appends the children.
    c_main_queue host;
    // The scan is started by hand instead of through the machine's scan, which would run to its
    // end before returning and leave no time for questions.
    cur_flthread = new c_flthread(d->finf_main, {}, QString(), &host);
    std::size_t next = 0;
    while (cur_flthread) {
        // next runs on over the rounds and wraps at the end of the list. At 50 a round, 60 rounds
        // ask each of the 3000 children once.
        for (int i = 0; i < 50; ++i, ++next) {
            c_nmsp* c = kids[next % kids.size()];
            // Null is a fair answer while the scan runs. What is found, however, must already have
            // its full name, so a child may not become visible half made.
            if (c_finf* f = c->m_finf()) {
                EXPECT_EQ(f_bytes(f->m_name_bytes()), c->m_raw_name());
            }
        }
        // The scan's messages to the main thread are handled here. The loop ends when cur_flthread
        // becomes null, so leaving out the pump could keep it going forever.
        host.m_pump(0);
    }
    for (c_nmsp* c : kids) {
        c_finf* f = c->m_finf();
        // By now each child must be found, including those that got null when they asked too
        // early.
        ASSERT_NE(f, nullptr) << c->nmspname.toStdString();
        EXPECT_EQ(f, d->finf_main->m_find_node(c->m_path()));
    }
}

namespace {

// The imagined user's home, desktop and trash inside the drive "drv".
void home_on_drive(machine& m, bool desktop_folder)
{
    for (const char* d : {"drv/home", "drv/home/Desktop", "drv/home/docs", "drv/home/.local", "drv/home/.local/share",
                          "drv/home/.local/share/Trash", "drv/home/.local/share/Trash/files"})
        m.tmp.mkdir(d);
    m.tmp.write("drv/home/docs/a.txt", 100);
    m.tmp.write("drv/home/Desktop/note.txt", 10);
    m.tmp.write("drv/home/.local/share/Trash/files/old.png", 20);
    m.tmp.write("drv/other.bin", 1000);
    m.places.home = m.path("drv/home");
    m.places.desktop = desktop_folder ? m.path("drv/home/Desktop") : m.places.home;
    m.places.trash_files = m.path("drv/home/.local/share/Trash/files");
}

c_nmsp* special(int kind) { return f_nmspmain()->m_find_special(kind); }

} // namespace

TEST(c_nmsp, every_route_to_a_folder_shows_the_same_figures)
{
    for (bool desktop_folder : {true, false}) {
        SCOPED_TRACE(desktop_folder ? "with a desktop folder" : "without a desktop folder");
        // A new machine for each pass; its destructor closes the tree and the file information
        // before the next one starts.
        machine m;
        home_on_drive(m, desktop_folder);
        c_nmsp* d = m.drive_node("drv");
        ASSERT_NE(d, nullptr);
        c_nmsp* desk = f_nmspmain()->m_top();
        c_nmsp* home = child(desk, "alice");
        c_nmsp* trash = special(c_nmsp::special_trash);
        c_nmsp* home_by_drive = child(d, "home");
        ASSERT_TRUE(home && trash && home_by_drive);
        // Compares the tree pointers. Were there a second tree for the same files, one scan would
        // fill one route and leave the other at -1.
        EXPECT_EQ(home->m_tree(), d->m_tree()) << "one tree for the drive, whatever the route";
        EXPECT_EQ(trash->m_tree(), d->m_tree());
        EXPECT_EQ(desk->m_tree(), d->m_tree());
        // The computer is no folder on any drive, so it has no tree.
        EXPECT_EQ(special(c_nmsp::special_computer)->m_tree(), nullptr);
        m.scan(d);

        // a.txt, note.txt and old.png: 130 bytes. The trash lies inside the home and is part of
        // it.
        const qint64 home_size = 100 + 10 + 20;
        EXPECT_EQ(home->m_size(), home_size);
        EXPECT_EQ(home_by_drive->m_size(), home_size);
        EXPECT_EQ(home->m_folder_finf(), home_by_drive->m_folder_finf());
        EXPECT_EQ(home->m_count(c_nmsp::c_count::files), 3);
        EXPECT_EQ(home->m_percent(c_nmsp::c_ref::parent), -1) << "the home item is no part of the desktop folder";
        // 130 of 1130 bytes, about 11.5 percent; the other 1000 are other.bin, beside the home on
        // the drive.
        EXPECT_DOUBLE_EQ(home->m_percent(c_nmsp::c_ref::drive), 100.0 * home_size / (home_size + 1000));
        EXPECT_EQ(trash->m_size(), 20);
        // m_folder_size speaks of the folder that the node opens: the Desktop with its 10 bytes,
        // or the whole home when there is no desktop folder.
        EXPECT_EQ(desk->m_folder_size(), desktop_folder ? 10 : home_size);
        // The home item's children are rows with figures of their own.
        ASSERT_TRUE(home->m_readsub_once());
        EXPECT_EQ(child(home, "docs")->m_size(), 100);
        EXPECT_DOUBLE_EQ(child(home, "docs")->m_percent(c_nmsp::c_ref::parent), 100.0 * 100 / home_size);
        if (desktop_folder) {
            ASSERT_TRUE(desk->m_readsub_once());
            EXPECT_EQ(child(desk, "note.txt")->m_size(), 10);
        }

        // A refresh of the home forgets it along every route and reads it again.
        c_nmsp* computer = special(c_nmsp::special_computer);
        m.tmp.write("drv/home/docs/new.txt", 7);
        // Given by path, so it has to reach both nodes of the home, the one on the desktop and the
        // one below the drive. The file information has its own call.
        f_nmspmain_free(m.places.home);
        f_finfmain_reset(m.places.home);
        EXPECT_FALSE(home->readsub_done);
        EXPECT_FALSE(home_by_drive->readsub_done);
        EXPECT_EQ(special(c_nmsp::special_computer), computer) << "the desktop keeps its virtual items";
        EXPECT_EQ(child(desk, "alice"), home);
        EXPECT_EQ(home->m_size(), -1) << "read again, not yet known";
        m.scan(d);
        EXPECT_EQ(home->m_size(), home_size + 7);
        EXPECT_EQ(home_by_drive->m_size(), home_size + 7);
        ASSERT_TRUE(home->m_readsub_once());
        EXPECT_EQ(child(child(home, "docs"), "new.txt"), nullptr) << "docs is listed when needed";
        // The new file was counted by the scan, but it gets a node only once docs itself is
        // listed.
        ASSERT_TRUE(child(home, "docs")->m_readsub_once());
        EXPECT_EQ(child(child(home, "docs"), "new.txt")->m_size(), 7);
        // 137 bytes of the home and 1000 of other.bin. Scanning the home again must replace its
        // old figure in the drive's total and not add to it.
        EXPECT_EQ(d->m_size(), home_size + 7 + 1000);
        EXPECT_TRUE(m.rec.texts.isEmpty()) << m.rec.texts.join(u'\n').toStdString();
    }
}

TEST(c_nmsp, a_mount_point_opened_from_its_parent_shows_the_drive_mounted_there)
{
    machine m;
    // A second drive mounted inside the first. Its device number differs, which makes it a tree of
    // its own.
    m.add_drive({.rel = "drv/inner", .devno = "8:5", .fstype = "ext4", .source = "/dev/sda5", .removable = 0});
    m.tmp.write("drv/top.txt", 3);
    m.tmp.write("drv/inner/in.txt", 40);
    c_nmsp* d = m.drive_node("drv");
    ASSERT_NE(d, nullptr);
    c_nmsp* inner = child(d, "inner");
    ASSERT_NE(inner, nullptr);
    // The same place as the node "inner", but reached from the computer as a drive.
    c_nmsp* inner_drive = f_nmspmain()->m_find_nmsp(m.dir("drv/inner"));
    ASSERT_NE(inner_drive, nullptr);
    EXPECT_EQ(inner->m_tree(), inner_drive->m_tree());
    EXPECT_NE(inner->m_tree(), d->m_tree());
    m.scan(d);
    // The parent counts the junction as 0 and never enters it.
    EXPECT_EQ(d->m_size(), 3);
    // m_size is the figure of the row in its parent, m_folder_size that of the folder behind it.
    // At a mount point they differ: 0 here against -1 and later 40.
    EXPECT_EQ(inner->m_size(), 0);
    EXPECT_EQ(inner->m_folder_size(), -1) << "the drive mounted there is not read yet";
    m.scan(inner_drive);
    EXPECT_EQ(inner->m_size(), 0) << "its row in the parent keeps the junction's 0";
    EXPECT_EQ(inner->m_folder_size(), 40);
    // Opened from the parent, the folder leads to the top node of the mounted drive's tree and not
    // to the junction's own node.
    EXPECT_EQ(inner->m_folder_finf(), inner_drive->m_tree()->m_top());
    ASSERT_TRUE(inner->m_readsub_once());
    EXPECT_EQ(child(inner, "in.txt")->m_size(), 40);
    // The share is taken from the mounted drive's 40 bytes. Taking the junction's row as parent
    // would divide by 0.
    EXPECT_DOUBLE_EQ(child(inner, "in.txt")->m_percent(c_nmsp::c_ref::parent), 100.0);
    // Reading the inner drive must not add its 40 bytes to the outer one.
    EXPECT_EQ(d->m_size(), 3);
}

namespace {

QStringList names_of(const std::vector<c_nmsp*>& nodes)
{
    QStringList out;
    for (const c_nmsp* n : nodes)
        out.append(n->nmspname);
    return out;
}

// The children walked and sorted afresh, as nothing remembered would have them.
QStringList fresh_sorted(c_nmsp* n)
{
    const std::vector<c_nmsp*> list = children(n);
    std::vector<c_nmsp*> out;
    for (std::size_t i : c_nmsp_main::m_sorted_order(list))
        out.push_back(list[i]);
    return names_of(out);
}

// The folder followed in place after a change on disk.
void follow(c_nmsp* d)
{
    // m_resync hands back the nodes whose items have vanished; they have to be dropped in a second
    // step.
    std::vector<c_nmsp*> gone;
    ASSERT_TRUE(d->m_resync(gone));
    d->m_drop_children(gone);
}

} // namespace

TEST(c_nmsp, remembered_children_and_their_order_follow_every_change)
{
    const int by_name = opt::sort_name | opt::sort_folders_first;
    const int by_time = opt::sort_time;
    const int by_size = opt::sort_size;
    // Each case changes the order by another route. Some go through the disk, one changes the
    // setting and nothing else, one writes into the file information, and one links a node
    // directly, so the remembered list cannot rely on a single place to be told.
    const struct {
        const char* what;
        int sort;
        bool scanned;
        std::function<void(machine&, c_nmsp*)> change;
    } cases[] = {
        {"a file added", by_name, false,
         [](machine& m, c_nmsp* d) {
             m.tmp.write("drv/0.txt", 1);
             follow(d);
         }},
        {"a file gone", by_name, false,
         [](machine& m, c_nmsp* d) {
             ASSERT_EQ(::unlink((m.tmp / "drv/a.txt").c_str()), 0);
             follow(d);
         }},
        {"a file renamed", by_name, false,
         [](machine& m, c_nmsp* d) {
             // To the folder this is one entry gone and one new. "z.txt" goes to the end, where
             // "a.txt" stood first among the files.
             ASSERT_EQ(::rename((m.tmp / "drv/a.txt").c_str(), (m.tmp / "drv/z.txt").c_str()), 0);
             follow(d);
         }},
        {"a file's time read again", by_time, false,
         [](machine& m, c_nmsp* d) {
             // The newest of the three files now, so it moves from last to second, behind sub,
             // whose time is that of the test run.
             set_mtime(m.tmp / "drv/a.txt", 9000000);
             follow(d);
         }},
        {"the folder forgotten and listed again", by_name, false,
         [](machine& m, c_nmsp* d) {
             m.tmp.write("drv/0.txt", 1);
             f_nmspmain_free(d->m_path());
             ASSERT_TRUE(d->m_readsub_once());
         }},
        {"the Sort setting changed", by_name, false, [](machine&, c_nmsp*) { opt::Sort = opt::sort_time; }},
        {"a size changed by the scan", by_size, true,
         [](machine&, c_nmsp* d) {
             // The size is written straight into the file information, as a scan would do, without
             // word to the shell nodes. b.txt goes from 100 to 100000 bytes and so to the front.
             c_finf* f = child(d, "b.txt")->m_finf();
             ASSERT_NE(f, nullptr);
             f->size = 100000;
         }},
        {"a child linked by hand", by_name, false,
         [](machine&, c_nmsp* d) {
             // Neither a listing nor a resync is involved, so linking alone must be enough to make
             // the old list invalid.
             c_nmsp* n = f_nmspmain()->m_link(new c_nmsp(f_nmspmain()), d, c_nmsp::link_first_child);
             n->nmspname = n->nmspname_parsing = QStringLiteral("0");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        machine m;
        m.tmp.write("drv/b.txt", 100);
        m.tmp.write("drv/c.txt", 300);
        m.tmp.write("drv/a.txt", 200);
        m.tmp.mkdir("drv/sub");
        set_mtime(m.tmp / "drv/b.txt", 3000000);
        set_mtime(m.tmp / "drv/c.txt", 2000000);
        set_mtime(m.tmp / "drv/a.txt", 1000000);
        c_nmsp* d = m.drive_node("drv");
        ASSERT_NE(d, nullptr);
        if (c.scanned) {
            m.scan(d);
            ASSERT_TRUE(d->finf_main->m_root_done());
        }
        opt::Sort = c.sort;
        const QStringList before = fresh_sorted(d);
        // These two calls also fill the memory that the next check looks at, so they must come
        // before it.
        EXPECT_EQ(names_of(c_nmsp_main::m_children(d)), names(d));
        EXPECT_EQ(names_of(c_nmsp_main::m_children_sorted(d)), before);
        // Remembered, unless the scan's figures decide the order.
        EXPECT_EQ(c_nmsp_main::m_children_sorted_known(d) != nullptr, !c.scanned);

        c.change(m, d);
        // Guards the test itself: if the order had stayed the same, a stale list would pass the
        // last check.
        ASSERT_NE(fresh_sorted(d), before) << "the change should move the order";
        // Has to be asked before m_children_sorted below, which works the order out again and may
        // remember it anew.
        EXPECT_EQ(c_nmsp_main::m_children_sorted_known(d), nullptr);
        EXPECT_EQ(names_of(c_nmsp_main::m_children(d)), names(d));
        EXPECT_EQ(names_of(c_nmsp_main::m_children_sorted(d)), fresh_sorted(d));
    }
}

// A folder the scan has read makes its children from the file information
// and remembers them as made: what is remembered must be exactly what a walk
// finds, then and after the folder changes or is listed again.
TEST(c_nmsp, children_made_from_the_scan_are_remembered_as_a_walk_finds_them)
{
    machine m;
    m.tmp.mkdir("drv/sub");
    m.tmp.write("drv/sub/b.txt", 100);
    m.tmp.write("drv/sub/c.txt", 300);
    m.tmp.write("drv/sub/a.txt", 200);
    m.tmp.mkdir("drv/sub/dir");
    // Enough entries for the list to be worth remembering.
    for (int i = 0; i < 4100; ++i)
        m.tmp.write("drv/sub/f" + std::to_string(10000 + i) + ".txt", 1);
    c_nmsp* d = m.drive_node("drv");
    ASSERT_NE(d, nullptr);
    // The scan runs before sub is opened, so that its children can be made from the file
    // information instead of from the disk.
    m.scan(d);
    opt::Sort = opt::sort_name | opt::sort_folders_first;
    c_nmsp* sub = child(d, "sub");
    ASSERT_NE(sub, nullptr);
    ASSERT_TRUE(sub->m_readsub_once());
    ASSERT_NE(child(sub, "a.txt")->m_finf(), nullptr) << "the children should come from the scan";
    EXPECT_EQ(names_of(c_nmsp_main::m_children(sub)), names(sub));
    EXPECT_EQ(names_of(c_nmsp_main::m_children_sorted(sub)), fresh_sorted(sub));
    // Folders first, then the names. The numbers start at 10000 and all have five digits, so the
    // order of the texts is the order of the numbers.
    EXPECT_EQ(names_of(c_nmsp_main::m_children_sorted(sub)).mid(0, 5),
              (QStringList{"dir", "a.txt", "b.txt", "c.txt", "f10000.txt"}));

    // Forgotten and made again from the scan: the nodes are new ones.
    f_nmspmain_free(sub->m_path());
    ASSERT_TRUE(sub->m_readsub_once());
    EXPECT_EQ(names_of(c_nmsp_main::m_children(sub)), names(sub));
    // 4100 numbered files, three named ones and one folder.
    EXPECT_EQ(names(sub).size(), 4104);
    EXPECT_EQ(names_of(c_nmsp_main::m_children_sorted(sub)), fresh_sorted(sub));

    // The list kept from making the children knows nothing of this node, so it must be given up;
    // otherwise m_children would still return 4104 names.
    c_nmsp* n = f_nmspmain()->m_link(new c_nmsp(f_nmspmain()), sub, c_nmsp::link_first_child);
    n->nmspname = n->nmspname_parsing = QStringLiteral("0");
    EXPECT_EQ(names_of(c_nmsp_main::m_children(sub)), names(sub));
    EXPECT_EQ(names(sub).size(), 4105);
}
