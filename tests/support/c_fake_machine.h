#pragma once
// An imagined machine for the tests that need drives and a user: drives are
// folders of a temporary folder, described by an injected mount table with
// their statvfs answers; the path rules take their mount roots from that table;
// the user "alice" has her home, desktop and trash below the same folder.
// Everything installed goes back when the object does; what a test installs on
// top (the namespace, scan roots, options) it takes down itself, before this.
//
// Threads: made, changed and destroyed on the main thread; the mount source it
// holds is read by whoever reads the mount table, so drives are added or
// unmounted only while no scan runs.

#include "platform/c_shell_places.h"
#include "tests/platform/c_fake_mount_source.h"
#include "tests/support/c_tempdir.h"

#include <string>
#include <vector>

// One drive of the imagined machine.
struct c_fake_drive {
    std::string rel{};       // its mount point, below the temporary folder
    const char* devno = "";  // "major:minor", the key of the sysfs answers
    const char* fstype = ""; // "ext4", "vfat", "cifs"
    std::string source{};    // "/dev/sda2", "//nas/media"
    int removable = -1;      // the sysfs removable flag; -1: no answer
    QString label{};         // the sysfs label; empty: none
    c_fsspace space{4096, 1000000, 500000, 400000};
};

class c_fake_machine {
public:
    // Makes the home folders and installs the user's places and the mount roots
    // provider. The mount table is empty until drives are added.
    c_fake_machine();
    ~c_fake_machine();
    c_fake_machine(const c_fake_machine&) = delete;
    c_fake_machine& operator=(const c_fake_machine&) = delete;

    // Makes the folder d.rel and mounts it: one mountinfo line, the sysfs
    // answers for d.devno, the statvfs answer for the path with and without its
    // '/'. A drive added after the table was first read shows once src.changed
    // is set.
    void add_drive(const c_fake_drive& d);
    // Takes the drive's line out of the mount table and marks the table changed;
    // its folder and statvfs answers stay.
    void unmount(const std::string& rel);

    // The folder rel as the namespace writes a folder: without a trailing '/'.
    QString path(const std::string& rel) const;
    // The folder rel as the namespace writes a drive root: with its '/'.
    QString dir(const std::string& rel) const;

    c_tempdir tmp;
    c_fake_mount_source src;
    c_shell_places places; // documents stays empty unless a test names one

private:
    struct mounted {
        std::string rel;
        QByteArray line;
    };
    void table_write();

    c_mount_source_scope scope_{&src};
    const c_shell_places* places_before_ = nullptr;
    std::vector<mounted> mounted_;
    int next_id_ = 30; // mountinfo ids; the mount table only parses them
};
