#pragma once
// Where the mount table and the facts about each mounted device come from: the
// running system (c_mount_source_system), or a fake in the tests, which describe
// machines with removable media, CD-ROMs and network mounts that the test
// machine does not have. The program installs no source of its own: the system
// one is the default of f_mount_source() (c_mounttab.h).
//
// Threads: m_mountinfo and m_changed are called only by the mount table cache,
// under its lock. The other operations keep no state and may be called from any
// thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>

// The answer of statvfs, in the units it gives.
struct c_fsspace {
    quint64 frsize = 0; // the fundamental block size, which is the allocation unit
    quint64 blocks = 0; // total size, in frsize units
    quint64 bfree = 0;  // free, including the part reserved for root
    quint64 bavail = 0; // free for an ordinary user
};

class c_mount_source {
public:
    virtual ~c_mount_source() = default;

    // The text of /proc/self/mountinfo; empty when it cannot be read.
    virtual QByteArray m_mountinfo() = 0;
    // True when the table may differ from what the last m_mountinfo() gave.
    virtual bool m_changed() = 0;

    // The device questions name the device both by number and by the source
    // field of the mount table: file systems such as btrfs report an anonymous
    // number (major 0) while their source names the real block device.

    // sysfs "removable" of the device or of the disk it is a partition of:
    // 1 or 0, -1 when the device has no such entry (not a block device).
    virtual int m_removable(unsigned major, unsigned minor, const QString& device) = 0;
    // The logical block (sector) size of the device or its disk; 0 when unknown.
    virtual unsigned m_sector_size(unsigned major, unsigned minor, const QString& device) = 0;
    // The file system's label; empty when it has none or it cannot be read.
    virtual QString m_label(unsigned major, unsigned minor, const QString& device) = 0;

    // statvfs of a local path; false when the call fails.
    virtual bool m_statvfs(const QString& path, c_fsspace& out) = 0;
    // Whether the local path is a folder (a mount can also cover a single file).
    virtual bool m_is_dir(const QString& path) = 0;
    // The names in a local folder, without "." and "..".
    virtual QStringList m_list_dir(const QString& path) = 0;
};

// The running system: /proc/self/mountinfo, /sys/dev/block, /dev/disk/by-label
// (absent on machines without udev) and libblkid for labels.
//
// A change of the mount table is noticed by poll() on an open mountinfo
// descriptor: the kernel flags it POLLPRI once after every mount or unmount.
// Where the descriptor cannot be opened, every call counts as a change once a
// second has passed since the last read.
class c_mount_source_system final : public c_mount_source {
public:
    c_mount_source_system();
    ~c_mount_source_system() override;
    c_mount_source_system(const c_mount_source_system&) = delete;
    c_mount_source_system& operator=(const c_mount_source_system&) = delete;

    QByteArray m_mountinfo() override;
    bool m_changed() override;
    int m_removable(unsigned major, unsigned minor, const QString& device) override;
    unsigned m_sector_size(unsigned major, unsigned minor, const QString& device) override;
    QString m_label(unsigned major, unsigned minor, const QString& device) override;
    bool m_statvfs(const QString& path, c_fsspace& out) override;
    bool m_is_dir(const QString& path) override;
    QStringList m_list_dir(const QString& path) override;

private:
    int fd_ = -1;
    std::chrono::steady_clock::time_point read_at_{};
};
