#pragma once
// The imagined machine of the namespace tests (drives in folders of a
// temporary folder, a network share, a user with home, desktop and trash),
// and the small questions those tests ask of its nodes. Main thread.

#include "core/c_options.h"
#include "scan/c_finfmain_list.h"
#include "shell/c_nmsp_main.h"
#include "tests/support/c_fake_machine.h"
#include "tests/support/c_msg_recorder.h"
#include "tests/support/f_read_to_end.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <string>
#include <vector>

struct machine : c_fake_machine {
    machine()
    {
        tmp.mkdir("home/Documents");
        tmp.write("home/Desktop/note.txt", 10);
        tmp.write("home/.local/share/Trash/files/old.png", 20);
        add_drive({.rel = "drv", .devno = "8:2", .fstype = "ext4", .source = "/dev/sda2", .removable = 0});
        add_drive({.rel = "usb", .devno = "8:17", .fstype = "vfat", .source = "/dev/sdb1", .removable = 1,
                   .label = QStringLiteral("STICK")});
        add_drive({.rel = "nasmedia", .devno = "0:46", .fstype = "cifs", .source = "//nas/media"});
        tmp.write("nasmedia/movie.mkv", 300);
        tmp.mkdir("nasmedia/shows");
        places.documents = path("home/Documents");
        f_finfmain_init();
    }
    ~machine()
    {
        f_nmspmain_close();
        f_finfmain_free();
        opt::f_reset_defaults();
    }

    QString drive(const char* d) const { return dir(d); }

    c_nmsp_main* create()
    {
        f_nmspmain_create();
        return f_nmspmain();
    }
    // The drive node, enumerated.
    c_nmsp* drive_node(const char* d) { return f_drive_node(drive(d)); }
    // Runs a scan of the node's tree to the end.
    void scan(c_nmsp* root) { f_scan_to_end(root->finf_main); }

    c_msg_recorder rec;
};

inline std::vector<c_nmsp*> children(c_nmsp* n)
{
    std::vector<c_nmsp*> out;
    for (c_nmsp* c = n->m_child(); c; c = c->m_next())
        out.push_back(c);
    return out;
}

inline c_nmsp* child(c_nmsp* n, const char* name) { return n ? n->m_find_child(QString::fromUtf8(name)) : nullptr; }

inline void set_mtime(const std::string& path, time_t t)
{
    timespec ts[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0);
}
