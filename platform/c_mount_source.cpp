/*
 * Answers the questions of c_mount_source from the running system. The table's text comes from one
 * mountinfo descriptor that stays open, because m_changed polls that same descriptor for changes
 * since the last look. The device questions first find a usable device number, then read sysfs or
 * the label links, with libblkid as the last resort for labels. Failures are not reported as
 * errors: each method returns its "unknown" value, such as -1, 0, false or an empty text.
 */
#include "platform/c_mount_source.h"

#include <QFile>

#include <blkid/blkid.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Makes a single read of at most 256 bytes, which is plenty for a one-number attribute; anything
// longer is cut. A missing, unreadable or empty file all give an empty array.
QByteArray read_small_file(const QByteArray& path)
{
    int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char buf[256];
    ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    return n > 0 ? QByteArray(buf, int(n)).trimmed() : QByteArray();
}

// A number from a sysfs attribute; -1 when the file is missing or holds none.
long long read_sysfs_number(const QByteArray& path)
{
    QByteArray text = read_small_file(path);
    bool ok = false;
    long long v = text.toLongLong(&ok);
    return ok ? v : -1;
}

// Btrfs and a few others report an anonymous device number; the block device
// named by the source then holds the sysfs facts.
void resolve_device(unsigned& major_, unsigned& minor_, const QString& device)
{
    // A real major number is kept as it is. A source that is no /dev path, such as "tmpfs", leaves
    // major 0, which the callers take as "no device".
    if (major_ != 0 || !device.startsWith(QLatin1String("/dev/")))
        return;
    struct stat st;
    if (::stat(QFile::encodeName(device).constData(), &st) == 0 && S_ISBLK(st.st_mode)) {
        major_ = major(st.st_rdev);
        minor_ = minor(st.st_rdev);
    }
}

// The attribute of the device, or of the whole disk when the device is a
// partition (its sysfs folder sits inside the disk's folder).
long long device_attribute(unsigned major_, unsigned minor_, const char* rel)
{
    // The entry in /sys/dev/block is a symbolic link, so the kernel resolves "/.." from its
    // target: for partition 8:1 that leads from .../sda/sda1 to .../sda, where the disk's
    // attributes are.
    QByteArray dev = "/sys/dev/block/" + QByteArray::number(major_) + ':' + QByteArray::number(minor_);
    long long v = read_sysfs_number(dev + '/' + rel);
    if (v < 0)
        v = read_sysfs_number(dev + "/../" + rel);
    return v;
}

// udev writes unsafe characters of a label as \xHH in the link name.
QString decode_udev_name(const QByteArray& name)
{
    // Bytes are collected first and decoded as UTF-8 at the end, since one character may be spread
    // over several escapes.
    QByteArray out;
    for (int i = 0; i < name.size(); ++i) {
        // Needs the 'x' and two more bytes after the backslash. In "a\x20b" the digits "20" give
        // 32, a space, and i moves past all four bytes with the loop's own step. Anything that is
        // no valid escape is copied unchanged.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            bool ok = false;
            int v = name.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(v));
                i += 3;
                continue;
            }
        }
        out.append(name[i]);
    }
    return QString::fromUtf8(out);
}

QString label_by_link(unsigned major_, unsigned minor_)
{
    const char* folder = "/dev/disk/by-label";
    DIR* d = ::opendir(folder);
    if (!d)
        return {};
    QString found;
    while (dirent* e = ::readdir(d)) {
        QByteArray name(e->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat st;
        QByteArray link = QByteArray(folder) + '/' + name;
        // stat follows the link, so st describes the block device and st_rdev is the number to
        // compare.
        if (::stat(link.constData(), &st) == 0 && S_ISBLK(st.st_mode)
            && st.st_rdev == makedev(major_, minor_)) {
            found = decode_udev_name(name);
            break;
        }
    }
    ::closedir(d);
    return found;
}

QString label_by_probe(const QString& device)
{
    QByteArray path = QFile::encodeName(device);
    struct stat st;
    if (!device.startsWith(QLatin1String("/dev/")) || ::stat(path.constData(), &st) != 0
        || !S_ISBLK(st.st_mode))
        return {};
    // This reads the device itself, so it gives no label when the user may not open it.
    blkid_probe pr = blkid_new_probe_from_filename(path.constData());
    if (!pr)
        return {};
    QString label;
    blkid_probe_enable_superblocks(pr, 1);
    blkid_probe_set_superblocks_flags(pr, BLKID_SUBLKS_LABEL);
    const char* value = nullptr;
    // The value belongs to the probe, so it is copied into the QString before the probe is freed.
    if (blkid_do_safeprobe(pr) == 0 && blkid_probe_lookup_value(pr, "LABEL", &value, nullptr) == 0
        && value)
        label = QString::fromUtf8(value);
    blkid_free_probe(pr);
    return label;
}

} // namespace

c_mount_source_system::c_mount_source_system()
{
    // Opened before the first read, so that a change after that read is flagged.
    fd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
}

c_mount_source_system::~c_mount_source_system()
{
    if (fd_ >= 0)
        ::close(fd_);
}

QByteArray c_mount_source_system::m_mountinfo()
{
    read_at_ = std::chrono::steady_clock::now();
    int fd = fd_;
    if (fd >= 0) {
        // The descriptor stands at the end after an earlier read and has to be rewound. If that
        // fails, this call reads through a descriptor of its own and closes it afterwards; fd_
        // stays open for polling.
        if (::lseek(fd, 0, SEEK_SET) != 0)
            fd = -1;
    }
    bool own = fd < 0;
    if (own)
        fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray text;
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        text.append(buf, int(n));
    }
    if (own)
        ::close(fd);
    return text;
}

bool c_mount_source_system::m_changed()
{
    if (fd_ < 0)
        return std::chrono::steady_clock::now() - read_at_ >= std::chrono::seconds(1);
    pollfd p{fd_, POLLPRI, 0};
    // The timeout of 0 makes this a check without waiting. Asking uses up the kernel's flag, so a
    // caller that gets true must read the table then; the next call may well say false.
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR));
}

int c_mount_source_system::m_removable(unsigned major_, unsigned minor_, const QString& device)
{
    resolve_device(major_, minor_, device);
    if (major_ == 0)
        return -1;
    long long v = device_attribute(major_, minor_, "removable");
    return v < 0 ? -1 : v == 1 ? 1 : 0;
}

unsigned c_mount_source_system::m_sector_size(unsigned major_, unsigned minor_, const QString& device)
{
    resolve_device(major_, minor_, device);
    if (major_ == 0)
        return 0;
    long long v = device_attribute(major_, minor_, "queue/logical_block_size");
    // Sizes above 1 MiB (1 << 20) count as unknown, as do 0 and the -1 of a missing attribute.
    return v > 0 && v <= 1 << 20 ? unsigned(v) : 0;
}

QString c_mount_source_system::m_label(unsigned major_, unsigned minor_, const QString& device)
{
    unsigned ma = major_, mi = minor_;
    resolve_device(ma, mi, device);
    QString label;
    // The link is tried first because it needs no read access to the device. The probe gets the
    // device's path, so it can still answer when no number was found.
    if (ma != 0)
        label = label_by_link(ma, mi);
    if (label.isEmpty())
        label = label_by_probe(device);
    return label;
}

bool c_mount_source_system::m_statvfs(const QString& path, c_fsspace& out)
{
    struct statvfs s;
    if (::statvfs(QFile::encodeName(path).constData(), &s) != 0)
        return false;
    out.frsize = s.f_frsize;
    out.blocks = s.f_blocks;
    out.bfree = s.f_bfree;
    out.bavail = s.f_bavail;
    return true;
}

bool c_mount_source_system::m_is_dir(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QStringList c_mount_source_system::m_list_dir(const QString& path)
{
    QStringList names;
    DIR* d = ::opendir(QFile::encodeName(path).constData());
    // A folder that cannot be opened gives the same empty list as an empty one.
    if (!d)
        return names;
    while (dirent* e = ::readdir(d)) {
        QByteArray name(e->d_name);
        if (name != "." && name != "..")
            names.append(QFile::decodeName(name));
    }
    ::closedir(d);
    return names;
}
