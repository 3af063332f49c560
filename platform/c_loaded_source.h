#pragma once
// Saved scans shown as read-only drives under the computer. Such a drive has
// nothing on this machine behind it: its folders are listed from the file
// information the saved scan was read into, never from the disk, and the
// path the file names (the scanned machine's) is never given to the kernel.
//
// The virtual shell reaches a saved scan through a parsing path of its own,
//
//   ::{6D8A11C0-2E54-4F7B-9D3A-5C0E1B7A4D20}/N/        the drive (scan N)
//   ::{6D8A11C0-2E54-4F7B-9D3A-5C0E1B7A4D20}/N/usr/lib  a folder in it
//
// so no such path can be taken for a local one (f_scan_root_of, the mount
// table and the kernel only see paths that start with '/'). Names below the
// drive are texts of core/f_name.h, their bytes kept.
//
// The scan side implements c_loaded_source over its trees and installs it;
// the virtual shell asks it. Threads: main thread only, like the shell.

#include "platform/f_pidl.h"

#include <QByteArray>
#include <QString>

#include <vector>

// One entry of a saved scan's folder, as the virtual shell carries it.
struct c_loaded_entry {
    QByteArray name; // raw bytes
    c_pidl_stat st;
};

class c_loaded_source {
public:
    virtual ~c_loaded_source() = default;
    // The saved scans shown, in the order they were opened.
    virtual std::vector<int> m_ids() const = 0;
    // What tells the scan apart from the others: its file's name (with a
    // number when two open files have the same name); empty for an unknown id.
    virtual QString m_label(int id) const = 0;
    // The path the saved scan names for an entry of it (`rel` is the raw
    // relative path below its top, '/'-separated; empty for the top): the
    // scanned machine's path (a text of core/f_name.h), with no trailing '/'
    // but for "/"; empty for an unknown id.
    virtual QString m_scanned_path(int id, const QByteArray& rel) const = 0;
    // The entries of a folder of scan `id`; false when there is no such
    // folder (or it is no folder). A folder whose listing failed when it was
    // scanned lists what the scan found in it before.
    virtual bool m_list(int id, const QByteArray& rel, std::vector<c_loaded_entry>& out) const = 0;
    // What the saved scan says of one entry; false when there is none.
    virtual bool m_stat(int id, const QByteArray& rel, c_pidl_stat& out) const = 0;
};

// The installed source, or null. The source removes itself before it goes.
c_loaded_source* f_loaded_source();
void f_loaded_source_set(c_loaded_source* source);

// The type text of a saved scan's drive (the grid's type columns).
QString f_loaded_type_name();

// The class id that the parsing paths of saved scans start with.
const QString& f_loaded_clsid();
// The parsing path of scan `id`'s drive, with its trailing '/'.
QString f_loaded_root_path(int id);
// Takes a parsing path apart: true for a path of a saved scan, with its id,
// its drive's path (with '/') and the rest below it as raw bytes (no
// leading or trailing '/'). Any of the outputs may be null.
bool f_loaded_path_split(const QString& path, int* id, QString* root, QByteArray* rel);
// The name the computer lists a saved scan's drive by: its label and the
// scanned path, "scan.json (/srv)", in the form of a drive's "label (mount
// point)"; it never starts with '/', so the path box cannot take it for a
// local path. Empty for an unknown id.
QString f_loaded_name(int id);
// The text the path box and the caption show for a path of a saved scan, in
// the same form: "scan.json (/srv/usr)"; empty for any other path.
QString f_loaded_path_disp(const QString& path);
// The scanned machine's path of a path of a saved scan, as the user reads it
// (f_name_display): what a copy puts on the clipboard. Empty for any other
// path.
QString f_loaded_scanned_path(const QString& path);
