#pragma once
// The free space, cluster geometry, file system name and label of a mounted
// file system, through the current mount source (c_mounttab.h).
//
// A cluster is the file system's fundamental block (statvfs f_frsize); a sector
// is the device's logical block size from sysfs, 512 where the file system has
// no block device. Free space is what an ordinary user may still use (f_bavail),
// used space is f_blocks - f_bfree: the blocks reserved for root are neither, so
// the figures agree with df's "1B-blocks", "Used" and "Available".
//
// Both calls take a local path or a //host/share/ path, which they translate to
// its mount point first: the kernel never sees a path starting with //.
// Threads: any thread; they keep no state.

#include <QString>

struct c_volume_space {
    quint32 sec_per_cluster = 0;
    quint32 bytes_per_sector = 0;
    quint64 free_clusters = 0;  // available to the user
    quint64 total_clusters = 0;
    quint64 used_clusters = 0;  // in use (the root reserve not counted)
};

// The space and geometry of the file system that holds the path; false when the
// path cannot be reached (a share that is not mounted, statvfs failing, a file
// system that gives no block size).
bool f_volume_space(const QString& path, c_volume_space& out);

// The file system name and label of a drive root or share path; false when the
// path is no root of either (then the outputs are left alone).
bool f_volume_names(const QString& path, QString& fsname, QString& label);
