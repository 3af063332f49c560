/*
 * Feeds mountinfo text to the mount table and checks what comes out: parsed entries, drives with
 * their types, network shares and hosts, and the way from a path to its drive, its mount or its
 * local folder. Several tests share one imagined desktop, whose text and side answers go into a
 * fake source that the table is built from directly. The tests of the cached table instead install
 * a source for the whole process through a scope object and look at when the table is replaced.
 * The last two use the machine's own mounts, and the final one makes some itself in a private
 * mount namespace.
 */
#include "platform/c_mounttab.h"
#include "tests/platform/c_fake_mount_source.h"
#include "tests/support/c_tempdir.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {

// A desktop with a bit of everything, in mount order, plus lines that do not parse.
const char* const machine =
    "21 27 0:20 / /proc rw,nosuid,relatime - proc proc rw\n"
    "22 27 0:21 / /sys rw,relatime - sysfs sysfs rw\n"
    "23 27 0:6 / /dev rw,relatime - devtmpfs devtmpfs rw,size=12334144k\n"
    "25 23 0:23 / /dev/shm rw,relatime - tmpfs tmpfs rw\n"
    "26 23 0:24 / /dev/pts rw,relatime - devpts devpts rw,mode=600\n"
    "27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw,discard\n"
    "31 22 0:28 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "41 31 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n"
    "50 27 8:2 / /home rw,relatime shared:2 master:1 - ext4 /dev/sda2 rw\n"
    "51 27 8:17 / /mnt/usb rw - vfat /dev/sdb1 rw,fmask=0022\n"
    "52 27 8:33 / /media/alice/My\\040Disk rw - exfat /dev/sdc1 rw\n"
    "53 27 11:0 / /mnt/cdrom ro - iso9660 /dev/sr0 ro\n"
    "54 27 0:45 / /mnt/ram rw - tmpfs tmpfs rw,size=1g\n"
    "55 27 0:46 / /net/nas rw - nfs4 nas.example:/export/media rw,addr=10.0.0.5\n"
    "56 27 0:47 / /mnt/office\\040share rw - cifs //fileserver/public rw\n"
    "57 50 0:48 / /home/alice/remote rw,nosuid - fuse.sshfs alice@build.example:/srv/data rw\n"
    "58 50 0:49 / /home/alice/sshhome rw - fuse.sshfs bob@build.example: rw\n"
    "59 27 8:2 /alice/projects /srv/projects rw - ext4 /dev/sda2 rw\n"
    "60 27 8:2 / /backup rw - ext4 /dev/sda2 rw\n"
    "61 27 7:3 / /snap/core/1234 ro - squashfs /dev/loop3 ro\n"
    "62 21 0:50 / /proc/sys/fs/binfmt_misc rw - binfmt_misc binfmt_misc rw\n"
    "63 27 0:51 / /run/user/1000 rw - tmpfs tmpfs rw\n"
    "64 63 0:52 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw\n"
    "65 27 8:49 / /run/media/alice/STICK rw - vfat /dev/sdd1 rw\n"
    "garbage\n"
    "70 27 8:2 / /x rw ext4 /dev/sda2 rw\n"
    "71 27 x:y / /y rw - ext4 /dev/sda2 rw\n"
    "72 27 8:2 / relative rw - ext4 /dev/sda2 rw\n"
    "73 27 8:2 / /z rw -\n"
    "\n"
    "80 27 0:60 /@data /data rw - btrfs /dev/sde1 rw,subvol=/@data\n"
    "81 27 0:60 /@logs /var/log rw - btrfs /dev/sde1 rw,subvol=/@logs\n"
    "82 27 0:60 /@data/old /old rw - btrfs /dev/sde1 rw\n"
    "90 27 0:70 / /auto rw - autofs systemd-1 rw\n"
    "91 90 8:81 / /auto rw - xfs /dev/sdf1 rw\n"
    "92 27 0:72 / /mnt/stack rw - tmpfs tmpfs rw\n"
    "93 92 8:65 / /mnt/stack rw - ext4 /dev/sde2 rw\n"
    "94 27 0:73 / /mnt/host rw - 9p hostshare rw\n"
    "95 27 0:74 / /mnt/dav rw - davfs https://dav.example:8443/remote.php/files rw\n";

// The text alone does not settle every type, so this adds the sysfs answers and the names in the
// gvfs folder. A device not listed here, such as 8:49, gets -1 from the fake, meaning no answer.
void describe_machine(c_fake_mount_source& src)
{
    src.text = machine;
    src.removable["8:17"] = 1;
    // Sysfs says "not removable" for this disk, yet the drive is expected as removable because it
    // is mounted below /media. 8:17 is the opposite case: nothing in /mnt/usb hints at a stick,
    // only the 1 above does.
    src.removable["8:33"] = 0;
    src.removable["8:2"] = 0;
    // Two of the four names give a share. The sftp entry is not an SMB share, and the last one
    // names no server, so there is no host to put it under.
    src.dirs["/run/user/1000/gvfs"] = {"smb-share:server=nas2,share=music,user=alice", "sftp:host=x",
                                       "smb-share:server=nas2,share=photos", "smb-share:share=x"};
}

// The source is a local that is gone once this returns, so a table must take all it needs while it
// is built and may not reach back to the source in later calls.
c_mounttab machine_table()
{
    c_fake_mount_source src;
    describe_machine(src);
    return c_mounttab(src.text, src);
}

} // namespace

TEST(f_mountinfo_parse, fields_escapes_and_damaged_lines)
{
    // The escapes are octal: \040 is a space, \011 a tab, \134 a backslash. The number of optional
    // fields before the lone '-' varies, two in the first line and none in the next, so what
    // follows has to be found by the '-' and not by counting.
    QByteArray text = "36 35 98:0 /mnt1 /mnt/a\\040b\\011c\\134d rw,noatime master:1 shared:7 - ext3 "
                      "/dev/my\\040root rw,errors=continue\n"
                      "37 36 0:5 / /no/super rw - tmpfs tmpfs\n"
                      "38 36 0:6 / /empty/source rw - fuse.x  rw\n"
                      "bad line\n"
                      "39 36 1:2 / /short rw\n"
                      "-1 36 1:2 / /negative rw - ext4 /dev/a rw\n";
    std::vector<c_mountent> e = f_mountinfo_parse(text);
    // Three of the six lines survive. The others have no fields at all, no '-' separator, or a
    // negative mount id. The indexing below relies on this size, hence the assertion.
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].id, 36);
    EXPECT_EQ(e[0].parent, 35);
    EXPECT_EQ(e[0].major, 98u);
    EXPECT_EQ(e[0].minor, 0u);
    EXPECT_EQ(e[0].root, "/mnt1");
    EXPECT_EQ(e[0].mount_point, "/mnt/a b\tc\\d");
    EXPECT_EQ(e[0].options, "rw,noatime");
    EXPECT_EQ(e[0].fstype, "ext3");
    EXPECT_EQ(e[0].source, "/dev/my root");
    EXPECT_EQ(e[0].super_options, "rw,errors=continue");
    EXPECT_EQ(e[1].mount_point, "/no/super");
    EXPECT_TRUE(e[1].super_options.isEmpty());
    EXPECT_EQ(e[2].fstype, "fuse.x");
    // The line has two spaces in a row where the source should be. They must count as an empty
    // field: if they were merged, "rw" would be read as the source and the super options would be
    // empty.
    EXPECT_TRUE(e[2].source.isEmpty());
    EXPECT_EQ(e[2].super_options, "rw");

    // Entries 70 to 73 of the machine are the damaged ones: no '-', letters for the device number,
    // a relative mount point, and nothing after the '-'.
    std::vector<c_mountent> all = f_mountinfo_parse(machine);
    for (const c_mountent& m : all)
        EXPECT_TRUE(m.id < 70 || m.id >= 80) << "damaged line " << m.id << " was taken";
}

TEST(c_mounttab, drives_of_a_desktop_with_their_types)
{
    c_mounttab tab = machine_table();
    struct row { const char* path; int type; const char* fstype; } want[] = {
        {"/", drive_fixed, "ext4"},
        {"/home/", drive_fixed, "ext4"},
        {"/mnt/usb/", drive_removable, "vfat"},           // sysfs removable = 1
        {"/media/alice/My Disk/", drive_removable, "exfat"}, // below /media
        {"/mnt/cdrom/", drive_cdrom, "iso9660"},
        {"/mnt/ram/", drive_ramdisk, "tmpfs"},
        {"/net/nas/", drive_remote, "nfs4"},
        {"/mnt/office share/", drive_remote, "cifs"},
        {"/home/alice/remote/", drive_remote, "fuse.sshfs"},
        {"/home/alice/sshhome/", drive_remote, "fuse.sshfs"},
        {"/run/media/alice/STICK/", drive_removable, "vfat"},
        {"/data/", drive_fixed, "btrfs"},    // subvolumes of one device with
        {"/var/log/", drive_fixed, "btrfs"}, // disjoint roots are separate drives
        {"/auto/", drive_fixed, "xfs"},      // the automount point itself is no drive
        {"/mnt/stack/", drive_fixed, "ext4"}, // the later mount hides the tmpfs below it
        {"/mnt/host/", drive_remote, "9p"},
        {"/mnt/dav/", drive_remote, "davfs"},
    };
    const std::vector<c_drive>& got = tab.m_drives();
    // Drives are compared by position, so their order counts too: it is the order of the mounts in
    // the text. One drive too many or too few ends the test before the loop can index past an end.
    ASSERT_EQ(got.size(), std::size(want));
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].path, QString::fromUtf8(want[i].path)) << i;
        EXPECT_EQ(got[i].type, want[i].type) << want[i].path;
        EXPECT_EQ(got[i].fstype, QString::fromUtf8(want[i].fstype)) << want[i].path;
    }
    // Not drives: a bind of a folder of /home's disk, a second whole mount of
    // it, a folder of a btrfs subvolume already shown, snap, /proc, /run.
    for (const char* p : {"/srv/projects/", "/backup/", "/old/", "/snap/core/1234/", "/proc/", "/dev/shm/",
                          "/sys/fs/cgroup/", "/run/user/1000/", "/x/", "/y/"})
        EXPECT_EQ(tab.m_drive(QString::fromUtf8(p)), nullptr) << p;
}

TEST(c_mounttab, container_overlay_root_and_file_binds)
{
    // The container's root is an overlay without a disk behind it and still counts as a fixed
    // drive. /data shows only a folder of 8:1, but unlike /srv/projects on the desktop no mount of
    // the whole disk covers it, so it is a drive.
    c_fake_mount_source src;
    src.text = "100 99 0:40 / / rw,relatime - overlay overlay rw,lowerdir=/l,upperdir=/u\n"
               "101 100 0:41 / /proc rw - proc proc rw\n"
               "102 100 8:1 /var/lib/docker/containers/abc/hosts /etc/hosts rw - ext4 /dev/sda1 rw\n"
               "103 100 8:1 /var/lib/docker/volumes/data/_data /data rw - ext4 /dev/sda1 rw\n";
    // The fake takes every mount point for a folder unless it is listed here. This is what keeps
    // /etc/hosts, a single file bound from the same disk, out of the drives.
    src.files = {"/etc/hosts"};
    c_mounttab tab(src.text, src);
    ASSERT_EQ(tab.m_drives().size(), 2u);
    EXPECT_EQ(tab.m_drives()[0].path, "/");
    EXPECT_EQ(tab.m_drives()[0].fstype, "overlay");
    EXPECT_EQ(tab.m_drives()[0].type, drive_fixed);
    EXPECT_EQ(tab.m_drives()[1].path, "/data/");
}

TEST(c_mounttab, drive_root_type_and_mount_of_paths)
{
    c_mounttab tab = machine_table();
    // The root is the deepest drive that holds the path, matched by whole names: "/homework"
    // belongs to "/", not to "/home/". Mounts that are no drives are passed over, so
    // "/srv/projects/x" gives "/" too. The type is given only for a drive's own root, with or
    // without its '/', or for a mounted share; anything below gives drive_no_root.
    struct row { const char* path; const char* root; int type; } rows[] = {
        {"/", "/", drive_fixed},
        {"/home", "/home/", drive_fixed},
        {"/home/", "/home/", drive_fixed},
        {"/home/x", "/home/", drive_no_root},
        {"/homework", "/", drive_no_root},
        {"/home/alice/remote/a/b", "/home/alice/remote/", drive_no_root},
        {"/media/alice/My Disk/f", "/media/alice/My Disk/", drive_no_root},
        {"/srv/projects/x", "/", drive_no_root},
        {"/proc/self", "/", drive_no_root},
        {"/proc/", "/", drive_no_root},
        {"relative/x", "", drive_no_root},
        {"", "", drive_no_root},
        {"//fileserver/public/", "", drive_remote},
        {"//fileserver/public", "", drive_remote},
        {"//nas2/music/", "", drive_remote},
        {"//fileserver/other/", "", drive_no_root},
        {"//nas.example/export/", "", drive_no_root}, // only a folder of it is mounted
    };
    for (const row& r : rows) {
        EXPECT_EQ(tab.m_drive_root(QString::fromUtf8(r.path)), QString::fromUtf8(r.root)) << r.path;
        EXPECT_EQ(tab.m_drive_type(QString::fromUtf8(r.path)), r.type) << r.path;
    }

    // Here every mount counts, drive or not: /proc/self finds the proc mount 21, although its
    // drive root is "/". Of two mounts on one point the later wins, so /mnt/stack/a gives 93 and
    // not 92.
    struct mount_row { const char* path; int id; } mounts[] = {
        {"/proc/self", 21}, {"/home/alice/remote/x", 57}, {"/mnt/stack/a", 93}, {"/etc", 27},
        {"/media/alice/My Disk", 52},
    };
    for (const mount_row& m : mounts) {
        const c_mountent* e = tab.m_mount_of(QString::fromUtf8(m.path));
        ASSERT_NE(e, nullptr) << m.path;
        EXPECT_EQ(e->id, m.id) << m.path;
    }
}

TEST(c_mounttab, shares_hosts_and_translation)
{
    c_mounttab tab = machine_table();
    // Shares from the mount table come first, in mount order, then those found in the gvfs folder,
    // even though gvfs (64) was mounted before the dav share (95).
    struct row { const char* path; const char* local; } shares[] = {
        {"//nas.example/export/media/", "/net/nas/"},
        {"//fileserver/public/", "/mnt/office share/"},
        {"//build.example/srv/data/", "/home/alice/remote/"},
        {"//build.example/~bob/", "/home/alice/sshhome/"},
        {"//dav.example/remote.php/files/", "/mnt/dav/"},
        {"//nas2/music/", "/run/user/1000/gvfs/smb-share:server=nas2,share=music,user=alice/"},
        {"//nas2/photos/", "/run/user/1000/gvfs/smb-share:server=nas2,share=photos/"},
    };
    ASSERT_EQ(tab.m_shares().size(), std::size(shares));
    for (std::size_t i = 0; i < std::size(shares); ++i) {
        EXPECT_EQ(tab.m_shares()[i].path, QString::fromUtf8(shares[i].path));
        EXPECT_EQ(tab.m_shares()[i].local, QString::fromUtf8(shares[i].local));
    }
    EXPECT_EQ(tab.m_drive("/mnt/office share/")->share, "//fileserver/public/");
    // A 9p source is a bare tag without a host, so the drive is remote but has no share path.
    EXPECT_TRUE(tab.m_drive("/mnt/host/")->share.isEmpty());

    std::vector<c_host> hosts = tab.m_hosts();
    // Seven shares fall under five hosts, listed by first appearance: the two sshfs mounts share
    // build.example at index 2, and the two gvfs shares share nas2 at index 4.
    ASSERT_EQ(hosts.size(), 5u);
    EXPECT_EQ(hosts[2].name, "build.example");
    EXPECT_EQ(hosts[2].shares, QStringList({"//build.example/srv/data/", "//build.example/~bob/"}));
    EXPECT_EQ(hosts[4].name, "nas2");
    EXPECT_EQ(hosts[4].shares.size(), 2);

    // The share's prefix is swapped for its local folder and the rest is kept:
    // "//nas.example/export/media/x/" becomes "/net/nas/" plus "x/". A share path that no mount
    // covers gives an empty string, as does "publicity", which merely begins like "public". Local
    // paths come back unchanged.
    struct tr { const char* path; const char* local; } paths[] = {
        {"//fileserver/public/docs/a.txt", "/mnt/office share/docs/a.txt"},
        {"//fileserver/public/", "/mnt/office share/"},
        {"//fileserver/public", "/mnt/office share/"},
        {"//nas.example/export/media/x/", "/net/nas/x/"},
        {"//nas.example/export/", ""},
        {"//fileserver/publicity/x", ""},
        {"//unknown/s/x", ""},
        {"/local/path", "/local/path"},
    };
    for (const tr& t : paths)
        EXPECT_EQ(tab.m_to_local(QString::fromUtf8(t.path)), QString::fromUtf8(t.local)) << t.path;
}

TEST(f_share_path, sources_of_network_mounts)
{
    // A share needs a host and at least one name after it, so "//srv" and "host:/" give nothing.
    // An sshfs path without a leading '/' starts at the home folder, written "~" plus the user if
    // there is one: "u@h:rel/x" becomes "//h/~u/rel/x/". User, port and the brackets of an IPv6
    // address are dropped from the host. The last row shows that the file system type decides, not
    // the look of the source.
    struct row { const char* fstype; const char* source; const char* path; } rows[] = {
        {"cifs", "//srv/share", "//srv/share/"},
        {"smb3", "//srv/share/sub//dir/", "//srv/share/sub/dir/"},
        {"cifs", "\\\\srv\\share", "//srv/share/"},
        {"cifs", "//srv", ""},
        {"cifs", "//srv/", ""},
        {"nfs", "host:/export", "//host/export/"},
        {"nfs4", "host:/", ""},
        {"nfs", "[fe80::1]:/exp/a", "//fe80::1/exp/a/"},
        {"nfs", "nohost", ""},
        {"fuse.glusterfs", "gl1:/vol", "//gl1/vol/"},
        {"fuse.sshfs", "u@h:/abs/p", "//h/abs/p/"},
        {"fuse.sshfs", "h:", "//h/~/"},
        {"sshfs", "u@h:rel/x", "//h/~u/rel/x/"},
        {"fuse.sshfs", "u@h:/", ""},
        {"fuse.sshfs", "u@[fe80::2]:/d", "//fe80::2/d/"},
        {"davfs", "https://dav.example:8443/a/b", "//dav.example/a/b/"},
        {"9p", "hostshare", ""},
        {"ext4", "//looks/like/a/share", ""},
    };
    for (const row& r : rows)
        EXPECT_EQ(f_share_path(QString::fromUtf8(r.fstype), QString::fromUtf8(r.source)),
                  QString::fromUtf8(r.path))
            << r.fstype << " " << r.source;
}

TEST(f_mounttab, cache_is_read_again_only_on_a_change)
{
    c_fake_mount_source src;
    src.text = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n";
    // Declared after the source, so it is destroyed first and the fake is taken out of use before
    // it goes away.
    c_mount_source_scope scope(&src);
    std::shared_ptr<const c_mounttab> a = f_mounttab();
    ASSERT_EQ(a->m_drives().size(), 1u);

    // The new line alone must not be seen: the cache goes by what m_changed reports, not by
    // comparing texts. The fake clears its flag when the text is read, so one change leads to one
    // new reading.
    src.text += "2 1 8:2 / /home rw - ext4 /dev/sda2 rw\n";
    EXPECT_EQ(f_mounttab(), a) << "no change reported: the cached table is kept";
    src.changed = true;
    std::shared_ptr<const c_mounttab> b = f_mounttab();
    EXPECT_NE(b, a);
    EXPECT_EQ(b->m_drive_root("/home/x"), "/home/");
    EXPECT_EQ(a->m_drive_root("/home/x"), "/") << "a table held by a caller does not change under it";
}

TEST(f_mounttab, this_machine_root_is_a_drive_with_its_file_system)
{
    // With null installed the table is expected to describe the real machine; what it says is
    // compared with /proc/self/mountinfo, read separately here.
    c_mount_source_scope scope(nullptr);
    QFile f("/proc/self/mountinfo");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString root_fstype;
    for (const c_mountent& e : f_mountinfo_parse(f.readAll()))
        if (e.mount_point == "/")
            root_fstype = e.fstype; // the last mount on "/" is the one seen
    ASSERT_FALSE(root_fstype.isEmpty());
    std::shared_ptr<const c_mounttab> tab = f_mounttab();
    const c_drive* root = tab->m_drive("/");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->fstype, root_fstype);
    for (const c_drive& d : tab->m_drives()) {
        EXPECT_FALSE(d.path.startsWith("/proc/") || d.path.startsWith("/sys/") || d.path.startsWith("/dev/"))
            << d.path.toStdString();
        EXPECT_TRUE(d.path.endsWith('/'));
    }
}

// Real mounts in a private mount namespace: the change is noticed, the escaped
// mount point comes back whole, a bind of the same file system is no drive.
TEST(f_mounttab, real_mounts_in_a_private_namespace)
{
    // A new namespace may still pass mounts on to the old one where they are shared, so the whole
    // tree is made private before anything is mounted. Both calls need privileges, and without
    // them the test skips.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no private mount namespace here";
    c_tempdir tmp;
    tmp.mkdir("my disk");
    tmp.mkdir("bind");
    c_mount_source_system system; // opened inside the new namespace
    c_mount_source_scope scope(&system);
    // Drive paths end in '/', so it is added here to make the lookups by exact path match.
    QString disk = QFile::decodeName(QByteArray::fromStdString(tmp / "my disk")) + '/';
    QString bind = QFile::decodeName(QByteArray::fromStdString(tmp / "bind")) + '/';
    std::shared_ptr<const c_mounttab> before = f_mounttab();
    EXPECT_EQ(before->m_drive(disk), nullptr);
    EXPECT_EQ(f_mounttab(), before);

    ASSERT_EQ(::mount("tmpfs", (tmp / "my disk").c_str(), "tmpfs", 0, "size=4m"), 0);
    std::shared_ptr<const c_mounttab> mounted = f_mounttab();
    // Nobody tells the table about the mount above; the system source has to notice it, and a new
    // table object is the sign that it did.
    ASSERT_NE(mounted, before) << "the mount was not noticed";
    const c_drive* d = mounted->m_drive(disk);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->type, drive_ramdisk);
    // Nothing named a/b exists in the new tmpfs: the drive root is worked out from the text of the
    // path.
    EXPECT_EQ(mounted->m_drive_root(disk + "a/b"), disk);

    // The bind shows the same device from the same root as the first mount, like /backup beside
    // /home on the imagined desktop, so the earlier mount stays the drive.
    ASSERT_EQ(::mount((tmp / "my disk").c_str(), (tmp / "bind").c_str(), nullptr, MS_BIND, nullptr), 0);
    std::shared_ptr<const c_mounttab> bound = f_mounttab();
    EXPECT_NE(bound->m_drive(disk), nullptr);
    EXPECT_EQ(bound->m_drive(bind), nullptr) << "a bind duplicate became a drive";

    ::umount((tmp / "bind").c_str());
    ::umount((tmp / "my disk").c_str());
    // Unmounting has to be noticed just like mounting: the drive must be gone from the next table.
    EXPECT_EQ(f_mounttab()->m_drive(disk), nullptr);
}
