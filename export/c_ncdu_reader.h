#pragma once
// Reads a saved scan in the JSON export format of ncdu (format 1.x, as ncdu 1.9
// and later, gdu and `dravimo --export` write it) into a new file-information
// tree, which the program shows like a scanned drive.
//
// The file is read in one pass, in pieces, and each entry becomes its node as
// soon as its object ends: besides the tree itself the reader holds one read
// buffer, one name, one small record per folder level that is open, and one bit
// per nesting level of a value it skips. A file that is damaged, cut short, of
// another major version or not JSON at all gives no tree, only a message that
// says where (line, column, byte) and what was expected.
//
// What the file gives becomes what a scan would have recorded:
//   - an array is a folder, an object a file; `name` as raw bytes (a name that
//     is not UTF-8 keeps its bytes), `asize` the size, `mtime` the last write
//     time (the creation and access times stay none), `mode` (when written) the
//     read-only attribute; a name beginning with '.' is hidden;
//   - `read_error` on a folder: the folder failed (it keeps what the file lists
//     in it, and is not summed, like a folder whose listing failed);
//   - `excluded` "othfs", "otherfs" or "kernfs" (another file system), or any
//     `excluded` folder: a folder that is not entered, complete and empty, like
//     a mount point seen from its parent; whatever the file lists inside it is
//     skipped;
//   - `notreg` (neither a regular file nor a folder): a file; with the reparse
//     attribute when `mode` says symbolic link, or when there is no `mode` (most
//     such entries are links);
//   - `dsize`, `ino`, `nlink`, `hlnkc`, `dev`, `uid`, `gid` and unknown keys
//     are read over. Hard links count once per name, as the scan counts them.
// Each folder is summed (c_finf::m_sum) when its array ends, bottom-up, and set
// complete, so every figure is the one the scan would give for the same tree.
// Cluster figures are the tree's own rounding of the sizes (the
// DefaultClusterSize setting, as the tree has no drive).
//
// Threads: any one thread. The tree is the caller's; no other thread sees it
// while it is built.

#include "scan/c_finf_main.h"

#include <QString>

#include <cstdint>
#include <memory>

class QIODevice;

// Why a file could not be read.
struct c_ncdu_error {
    // Where the text is faulty: byte offset from 0, line and column (bytes)
    // from 1. The offset is -1 when the file could not be opened.
    std::int64_t offset = -1;
    std::int64_t line = 0;
    std::int64_t column = 0;
    QString detail; // what was wrong or expected

    // The whole message, naming the file.
    QString m_text(const QString& file) const;
};

class c_ncdu_reader {
public:
    // The tree of the saved scan in `file`, or null with *err filled (err may
    // be null). The tree's path is the scanned folder's path as the file names
    // it, with a trailing '/'; it is marked loaded from `file`.
    static std::unique_ptr<c_finf_main> f_read_file(const QString& file, c_ncdu_error* err);
    // The same from an open device; `file` is only recorded as the origin.
    static std::unique_ptr<c_finf_main> f_read(QIODevice& in, const QString& file, c_ncdu_error* err);
};
