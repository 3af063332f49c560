#pragma once
// Writes the subtree of one completely read folder in the JSON export format of
// ncdu, version 1.2, which ncdu (-f) and gdu (-f) read and which travels between
// machines: a scan made on a server without a display, looked at elsewhere.
//
// What is written per entry: `name` as the raw bytes of the listing (a name
// that is not UTF-8 keeps its bytes; '"', '\' and control characters are
// escaped), `asize` (the size the scan recorded), `mtime` (seconds, when the
// scan has a time), and from a fresh statx of the entry (never following a
// symbolic link) `dsize` (allocated bytes), `ino`, `mode` (as ncdu's extended
// mode writes it), and for a file with more than one name `hlnkc` and `nlink`;
// `dev` on the top folder. A folder that could
// not be read has `read_error`; what is neither a regular file nor a folder has
// `notreg`; a folder on another file system (a mount point, never entered) is
// written as ncdu writes it, `excluded` "othfs". An entry that is gone (or has
// become something else) since the scan is written from the tree without the
// statx fields.
//
// The tree is the only copy: it is walked in place, in listing order, with a
// stack of one small record per folder level (no recursion, so a chain of any
// depth works), and each folder is reached relative to its parent's descriptor;
// at most a few dozen descriptors are open at a time, and a folder whose
// descriptor was given up is found again through its child's "..", checked to
// be the same folder.
//
// The file appears only when complete: the export goes to a temporary file in
// the target's folder, is synced, and is renamed over the target at the end. On
// any failure the temporary file is removed and an earlier target stays as it
// was.
//
// Threads: any one thread. The tree must not change while m_write runs (no scan
// on it, no re-read mark).

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

class c_finf;

class c_ncdu_writer {
public:
    // Writes everything below `folder` (a complete folder) and the folder itself
    // into `file`. True when `file` holds the whole export; false when it could
    // not be written (m_error_text() says why; `file` is as it was).
    bool m_write(const QString& file, const c_finf* folder);

    // "FILE: the system's error text" for the last failure.
    QString m_error_text() const;
    int m_errno() const { return err_; }

    // The bytes of a JSON string holding `name` (with its quotes): bytes as they
    // stand, '"' and '\' escaped, control characters as \n, \t, ... or \u00XX.
    static void f_append_name(std::string& out, std::string_view name);

private:
    // Hands the buffer to the file; false (and err_ set) when writing failed.
    bool m_flush();

    static constexpr std::size_t flush_at = 256 * 1024;

    int fd_ = -1;
    std::string buf_;
    QString file_;
    int err_ = 0;
};
