/*
 * Checks how c_dinf turns a root path into a drive type, a file system name and space figures.
 * Most tests run against a fake mount source holding a fixed mount table, with sector sizes,
 * labels and space answers that a test can change or remove between calls. The type is known once
 * the object is built, while the space is read either by the constructor or by a later m_read, and
 * valid tells whether a read has succeeded. The last test drops the fake and compares with the
 * running system's own statvfs.
 */
#include "scan/c_dinf.h"

#include "core/c_options.h"
#include "platform/c_mounttab.h"
#include "tests/platform/c_fake_mount_source.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/statvfs.h>

namespace {

// Lines in the format of /proc/self/mountinfo. The third field, such as 8:17, is the device number
// that keys the fake's removable, sectors and labels maps. A space in a mount point is written as
// \040 there, so the last line mounts at "/mnt/office share".
const char* const machine =
    "27 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
    "51 27 8:17 / /mnt/usb rw - vfat /dev/sdb1 rw\n"
    "52 27 11:0 / /mnt/cdrom ro - iso9660 /dev/sr0 ro\n"
    "53 27 0:45 / /mnt/ram rw - tmpfs tmpfs rw\n"
    "54 27 0:46 / /net/nas rw - nfs nas:/export rw\n"
    "55 27 0:47 / /mnt/office\\040share rw - cifs //fileserver/public rw\n";

// Both counts are in units of frsize. Free and available blocks are made equal here; the real
// drive test is the one that compares with f_bavail.
c_fsspace space(quint64 frsize, quint64 blocks, quint64 bavail)
{
    c_fsspace s;
    s.frsize = frsize;
    s.blocks = blocks;
    s.bfree = bavail;
    s.bavail = bavail;
    return s;
}

class c_dinf_fake : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The options are global to the process, so they are reset before and after each test to
        // keep a switch set in one from reaching the next.
        opt::f_reset_defaults();
        src.text = machine;
        src.removable["8:17"] = 1;
        src.sectors["8:1"] = 512;
        src.labels["8:17"] = "STICK";
        for (const char* p : {"/", "/mnt/usb/", "/mnt/cdrom/", "/mnt/ram/", "/net/nas/", "/mnt/office share/"})
            src.space[QString::fromUtf8(p)] = space(4096, 100000, 1000);
    }
    void TearDown() override { opt::f_reset_defaults(); }

    // src is declared before scope, so it is destroyed after it and outlives the scope that points
    // to it.
    c_fake_mount_source src;
    c_mount_source_scope scope{&src};
};

} // namespace

TEST_F(c_dinf_fake, constructor_reads_fixed_drives_and_others_only_when_asked)
{
    // The root's spelling matters: a share is found by its // name, while a path without its
    // leading slash is unknown (type 1) even though /mnt/usb is mounted.
    struct row { const char* root; int type; bool read_by_default; } rows[] = {
        {"/", 3, true},
        {"/mnt/usb/", 2, false},
        {"/mnt/cdrom/", 5, false},
        {"/mnt/ram/", 6, false},
        {"/net/nas/", 4, false},
        {"//fileserver/public/", 4, false},
        {"/not/mounted/", 1, false},
        {"mnt/usb/", 1, false},
        {"", 1, false},
    };
    for (bool check_removable : {false, true}) {
        opt::CheckRemovableDrive = check_removable;
        for (const row& r : rows) {
            c_dinf d(QString::fromUtf8(r.root));
            EXPECT_EQ(d.type, r.type) << r.root;
            // The switch covers every known type here, network drives included, but it can't make
            // an unknown root valid.
            bool want = r.type != 1 && (r.read_by_default || check_removable);
            EXPECT_EQ(d.valid, want) << r.root << " CheckRemovableDrive=" << check_removable;
        }
    }
    // A share's // name must be turned into its mount point before statvfs is called, and a
    // relative or empty root must not reach it at all.
    for (const QString& p : src.statvfs_asked)
        EXPECT_TRUE(p.startsWith('/') && !p.startsWith("//")) << "the system was given: " << p.toStdString();
}

TEST_F(c_dinf_fake, cluster_arithmetic_is_64_bit)
{
    // 2^33 + 5 clusters of 4 KiB: 32 TiB, past what a 32-bit count holds.
    src.space["/"] = space(4096, (quint64(1) << 33) + 5, 1000);
    c_dinf d("/");
    ASSERT_TRUE(d.valid);
    // With 512-byte sectors a 4096-byte cluster is 8 sectors. Cut to 32 bits, the cluster count
    // checked below would be 5.
    EXPECT_EQ(d.sec_per_cluster, 8u);
    EXPECT_EQ(d.bytes_per_sector, 512u);
    EXPECT_EQ(d.cluster, 4096);
    EXPECT_EQ(d.m_cluster_size(), 4096);
    EXPECT_EQ(d.m_free_bytes(), 4096000);
    EXPECT_EQ(d.total_clusters, (quint64(1) << 33) + 5);
    EXPECT_EQ(d.m_total_bytes(), ((qint64(1) << 33) + 5) * 4096);
    EXPECT_EQ(d.fsname, "ext4");
    EXPECT_EQ(d.root, "/");
}

TEST_F(c_dinf_fake, sector_size_from_the_device_or_512)
{
    // The sector size is capped at the block size and the sectors per cluster follow from it:
    // 65536 / 512 = 128, while a 4096-byte sector with 1024-byte blocks gives 1024 and 1. Their
    // product stays equal to frsize in each row.
    struct row { unsigned sector; quint64 frsize; quint32 bps; quint32 spc; } rows[] = {
        {512, 4096, 512, 8},
        {4096, 4096, 4096, 1},
        {0, 4096, 512, 8},     // no sysfs entry
        {4096, 1024, 1024, 1}, // a block smaller than the sector: the cluster stays 1024
        {512, 65536, 512, 128},
    };
    for (const row& r : rows) {
        if (r.sector)
            src.sectors["8:1"] = r.sector;
        else
            src.sectors.erase("8:1");
        src.space["/"] = space(r.frsize, 10, 5);
        c_dinf d("/");
        ASSERT_TRUE(d.valid);
        EXPECT_EQ(d.bytes_per_sector, r.bps) << r.sector << "/" << r.frsize;
        EXPECT_EQ(d.sec_per_cluster, r.spc) << r.sector << "/" << r.frsize;
        EXPECT_EQ(quint64(d.m_cluster_size()), r.frsize);
    }
}

TEST_F(c_dinf_fake, space_without_volume_information_leaves_valid_as_it_was)
{
    // A folder that is no mount root: statvfs answers, the mount table does not.
    src.space["/home/alice/"] = space(4096, 300, 200);
    c_dinf d("/home/alice/");
    EXPECT_EQ(d.type, 1);
    d.m_read(true);
    EXPECT_FALSE(d.valid);
    EXPECT_EQ(d.total_clusters, 300u) << "the space is stored although the read failed";
    // The stored cluster is 4096, but m_cluster_size answers 1 while valid is false. The byte
    // figures below are therefore bare cluster counts, 300 and not 1,228,800.
    EXPECT_EQ(d.cluster, 4096);
    EXPECT_EQ(d.m_cluster_size(), 1);
    EXPECT_EQ(d.m_total_bytes(), 300);
    EXPECT_EQ(d.m_free_bytes(), 200);
    EXPECT_TRUE(d.fsname.isEmpty());

    // A drive read once, then unmounted: the new space is stored, valid stays.
    c_dinf usb("/mnt/usb/");
    usb.m_read(false);
    ASSERT_TRUE(usb.valid);
    EXPECT_EQ(usb.label, "STICK");
    EXPECT_EQ(usb.fsname, "vfat");
    src.text = "27 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
    src.changed = true;
    src.space["/mnt/usb/"] = space(4096, 100000, 7);
    usb.m_read(false);
    EXPECT_TRUE(usb.valid);
    // The free count went from 1000 to 7, which shows that the second read did store its figures.
    EXPECT_EQ(usb.free_clusters, 7u);
}

TEST_F(c_dinf_fake, failing_space_query_stores_nothing)
{
    c_dinf d("/mnt/usb/");
    // The space answer is removed after construction, so the drive is still in the mount table and
    // only the space query fails.
    src.space.erase("/mnt/usb/");
    d.m_read(true);
    EXPECT_FALSE(d.valid);
    EXPECT_EQ(d.cluster, 0);
    EXPECT_EQ(d.total_clusters, 0u);
    // Even with a stored cluster of 0 the size given out is 1, so a caller that divides by it
    // doesn't divide by zero.
    EXPECT_EQ(d.m_cluster_size(), 1);
}

TEST_F(c_dinf_fake, shares_are_read_through_their_mount_point)
{
    c_dinf share("//fileserver/public/");
    EXPECT_EQ(share.type, 4);
    EXPECT_FALSE(share.valid) << "a share is read when its scan starts, not before";
    // Cleared so that the list holds only what m_read asks, not what the constructor may have
    // asked.
    src.statvfs_asked.clear();
    share.m_read(false);
    ASSERT_TRUE(share.valid);
    EXPECT_EQ(share.fsname, "cifs");
    // Exactly one query, with the \040 already decoded to a space and a slash at the end.
    EXPECT_EQ(src.statvfs_asked, QStringList({"/mnt/office share/"}));

    c_dinf gone("//other/share/");
    EXPECT_EQ(gone.type, 1);
    src.statvfs_asked.clear();
    gone.m_read(false);
    EXPECT_FALSE(gone.valid);
    // A share that is mounted nowhere has no path to ask about, so no query is made.
    EXPECT_TRUE(src.statvfs_asked.isEmpty());
}

TEST(c_dinf, type_texts)
{
    struct row { int type; const char* text; } rows[] = {
        {0, ""}, {1, "不明"}, {2, "リムーバブル"}, {3, "ローカルディスク"}, {4, "ネットワーク接続"},
        {5, "CD-ROM"}, {6, "RAMディスク"}, {7, ""}, {100, ""}, {-1, ""},
    };
    c_fake_mount_source src;
    c_mount_source_scope scope(&src);
    c_dinf d("/nowhere/");
    for (const row& r : rows) {
        // The type is set by hand to reach values outside the known range: 100 and -1 must give an
        // empty text, not an index past a table.
        d.type = r.type;
        EXPECT_EQ(d.m_type_text(), QString::fromUtf8(r.text)) << r.type;
    }
}

TEST(c_dinf, fat32_query_is_absent)
{
    quint32 a = 11, b = 12, c = 13, e = 14;
    EXPECT_FALSE(f_fat32_freespace("/", a, b, c, e));
    // The arguments start at 11 + 12 + 13 + 14 = 50, so an unchanged sum shows that the failing
    // call left them alone.
    EXPECT_EQ(a + b + c + e, 50u);
}

// The real system drive: the figures are statvfs's, read between two calls of
// it because the free space of a busy disk moves.
TEST(c_dinf, real_system_drive)
{
    opt::f_reset_defaults();
    c_mount_source_scope scope(nullptr);
    // The table is held in a local for the whole test, because root was obtained from it and is
    // used in the loop.
    std::shared_ptr<const c_mounttab> tab = f_mounttab();
    const c_drive* root = tab->m_drive("/");
    ASSERT_NE(root, nullptr);

    bool matched = false;
    for (int attempt = 0; attempt < 5 && !matched; ++attempt) {
        struct statvfs before, after;
        ASSERT_EQ(::statvfs("/", &before), 0);
        c_dinf d("/");
        // The constructor reads only some drive types by itself, and the type of / depends on the
        // machine, so the read is made here if it is still due.
        if (!d.valid)
            d.m_read(true);
        ASSERT_EQ(::statvfs("/", &after), 0);
        ASSERT_TRUE(d.valid);
        EXPECT_EQ(d.type, root->type);
        EXPECT_EQ(d.fsname, root->fstype);
        EXPECT_EQ(quint64(d.m_cluster_size()), quint64(before.f_frsize));
        EXPECT_EQ(quint64(d.cluster), quint64(d.sec_per_cluster) * d.bytes_per_sector);
        EXPECT_EQ(quint64(d.m_total_bytes()), quint64(before.f_blocks) * before.f_frsize);
        // Free space can move either way between the two calls, so the bounds are the smaller and
        // the larger figure, not before and after. If it swings outside both in between, the loop
        // tries again, up to five times.
        quint64 lo = std::min(before.f_bavail, after.f_bavail) * quint64(before.f_frsize);
        quint64 hi = std::max(before.f_bavail, after.f_bavail) * quint64(before.f_frsize);
        matched = quint64(d.m_free_bytes()) >= lo && quint64(d.m_free_bytes()) <= hi;
    }
    EXPECT_TRUE(matched) << "free space never agreed with statvfs";
}
