#pragma once
// The mount table: what /proc/self/mountinfo says, and the drives and network
// shares the program shows on top of it.
//
// A drive is a mount point of a real file system, written with a trailing '/'
// ("/", "/home/", "/media/usb/"). Not drives: pseudo file systems (proc, sysfs,
// cgroup, devpts, ...), mounts below /proc, /sys, /dev and /run (except
// /run/media), snap packages (squashfs below /snap), a mount that covers a single
// file, a mount hidden by a later mount on the same point, and bind duplicates.
// A bind duplicate is a mount of a device that an earlier drive already shows
// with the same or an enclosing folder of the file system (the mountinfo "root"
// field); so a second mount of a whole disk, or of a folder of it, is not a
// drive, while btrfs subvolumes (same device, disjoint roots) each are. An
// overlay root "/" in a container is the system drive.
//
// A network share is written //host/share/ and named after the mount's source:
//   cifs, smb3, smbfs  //host/share[/sub]       -> //host/share[/sub]/
//   nfs, nfs4, gluster host:/export/path        -> //host/export/path/
//   sshfs              [user@]host:/abs/path    -> //host/abs/path/
//                      [user@]host:rel (home)   -> //host/~user/rel/ ("~" without user)
//   davfs              http(s)://host[:p]/path  -> //host/path/
//   gvfs (a folder in its fuse mount) smb-share:server=H,share=S[,...] -> //H/S/
// As in the Windows NFS client, the first item after the host is the share and
// the rest a folder inside it: a mount of //h/s/sub/ reaches only that folder.
// A mount whose source names no host or no folder (nfs host:/, 9p tags, ceph
// monitor lists) is a network drive without a share path. Hosts and shares
// compare exactly, like every Linux path.
//
// Threads: a c_mounttab is immutable once built; any thread may read it. The
// program's table (f_mounttab) is shared under a lock, see below.

#include "platform/c_mount_source.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// One line of mountinfo. Texts have the kernel's octal escapes (\040 for a
// space, ...) decoded.
struct c_mountent {
    int id = 0;
    int parent = 0;
    unsigned major = 0;
    unsigned minor = 0;
    QString root;        // the folder of the file system shown at the mount point
    QString mount_point; // as the kernel writes it: no trailing '/' except "/"
    QString options;
    QString fstype;
    QString source;
    QString super_options;
};

// The lines of a mountinfo text; a line that does not parse is skipped.
std::vector<c_mountent> f_mountinfo_parse(const QByteArray& text);

// Drive type codes, as the drive information stores them.
enum : int {
    drive_unknown = 0,
    drive_no_root = 1,
    drive_removable = 2,
    drive_fixed = 3,
    drive_remote = 4,
    drive_cdrom = 5,
    drive_ramdisk = 6,
};

// The shell's type name of a drive kind ("ローカル ディスク", ...): the name a
// drive node shows when its volume has no label, and its type text.
QString f_drive_kind_name(int type);

struct c_drive {
    QString path; // the mount point with a trailing '/'
    int type = drive_fixed;
    QString fstype;
    QString source;
    unsigned major = 0;
    unsigned minor = 0;
    QString share; // //host/... of a network mount that names one, else empty
};

// A network folder reachable through a mount.
struct c_share {
    QString host;
    QString path;   // //host/share/ or //host/share/sub/
    QString local;  // the local folder that shows it, with a trailing '/'
    QString fstype;
};

struct c_host {
    QString name;
    QStringList shares; // their paths, //host/share/
};

class c_mounttab {
public:
    c_mounttab() = default;
    // Builds the drives and shares; the source answers the device questions
    // (removable, folder or file, the gvfs folder's names).
    c_mounttab(const QByteArray& mountinfo, c_mount_source& src);

    const std::vector<c_mountent>& m_entries() const { return entries_; }
    const std::vector<c_drive>& m_drives() const { return drives_; }
    const std::vector<c_share>& m_shares() const { return shares_; }
    // True when a share comes from a gvfs folder, which can change without a
    // change of the mount table.
    bool m_has_gvfs() const { return has_gvfs_; }

    // The drive whose root is the path (the trailing '/' may be left out); null
    // for any other path.
    const c_drive* m_drive(const QString& path) const;
    // The share whose path is the path exactly (trailing '/' optional), or null.
    const c_share* m_share(const QString& path) const;
    // The drive type of a root path: a drive's type, drive_remote for a share
    // path, drive_no_root for anything else.
    int m_drive_type(const QString& path) const;
    // The longest drive root that is a prefix of an absolute local path, whole
    // items only ("/home/x" -> "/home/", "/homework" -> "/"); empty for a
    // relative path or a // path. "." and ".." are not resolved.
    QString m_drive_root(const QString& path) const;
    // The mount that holds an absolute local path (the longest mount point
    // prefix, drive or not); null when the table is empty.
    const c_mountent* m_mount_of(const QString& path) const;
    // Every mount point strictly below a local folder (drives or not), each
    // with its trailing '/', in table order, no duplicates.
    QStringList m_mount_points_below(const QString& folder) const;
    // A //host/share/rest path as the local path that shows it (mount point +
    // rest); a path not starting with // comes back unchanged; empty when no
    // mount reaches the share path.
    QString m_to_local(const QString& path) const;
    // The hosts with their shares, in the order of the table.
    std::vector<c_host> m_hosts() const;

private:
    std::vector<c_mountent> entries_;
    std::vector<c_drive> drives_;
    std::vector<c_share> shares_;
    bool has_gvfs_ = false;
};

// The share path of a network mount's source (see the table at the top); empty
// when it names no host or no folder.
QString f_share_path(const QString& fstype, const QString& source);

// The program's mount table, read through the current source and cached. The
// cache is read again when the source reports a change (POLLPRI on mountinfo for
// the system source) and, while gvfs shares are present, at most once a second.
// Any thread may call it: the cache is guarded by a lock and the table returned
// stays valid for as long as the caller holds it.
std::shared_ptr<const c_mounttab> f_mounttab();

// The source in use: the system's unless one was installed.
c_mount_source& f_mount_source();
// Installs a source (null: the system's) and returns the previous one (null for
// the system's). Drops the cache. Tests only; nothing may be reading the table
// or calling the source meanwhile.
c_mount_source* f_mount_source_set(c_mount_source* src);
