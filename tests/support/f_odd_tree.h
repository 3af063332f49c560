#pragma once
// The folder the tests of saved scans travel with: every kind of entry a scan
// meets. Below `rel` in a temporary folder:
//   a (6 bytes) and hard (a second name of it), link -> a, fifo, sparse
//   (1,000,000 bytes, no blocks), a name that is not UTF-8 (3 bytes), a name
//   with a quote, a backslash and a control character (7 bytes), .hidden
//   (10 bytes), sub/b (5000 bytes), sub/deeper/ and empty/ (both empty).
// 9 files (the link and the FIFO count as files), 3 folders, 1,005,033 bytes.

#include "tests/support/c_tempdir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

inline const std::string odd_name_bad_utf8 = "bad\xff\xfe";
inline const std::string odd_name_escapes = "q\"b\\c\x01" "d";

inline void f_odd_tree(const c_tempdir& d, const std::string& rel)
{
    const auto check = [](bool ok) {
        if (!ok)
            std::abort();
    };
    d.mkdir(rel);
    d.mkdir(rel + "/sub");
    d.mkdir(rel + "/sub/deeper");
    d.mkdir(rel + "/empty");
    d.write(rel + "/a", 6);
    check(::link((d / (rel + "/a")).c_str(), (d / (rel + "/hard")).c_str()) == 0);
    check(::symlink("a", (d / (rel + "/link")).c_str()) == 0);
    check(::mkfifo((d / (rel + "/fifo")).c_str(), 0644) == 0);
    d.write(rel + "/sparse", 0);
    check(::truncate((d / (rel + "/sparse")).c_str(), 1000000) == 0);
    d.write(rel + "/" + odd_name_bad_utf8, 3);
    d.write(rel + "/" + odd_name_escapes, 7);
    d.write(rel + "/.hidden", 10);
    d.write(rel + "/sub/b", 5000);
}
