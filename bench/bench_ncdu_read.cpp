// dravimo_bench_ncdu_read: reading a saved scan of about a million entries (the
// JSON export format of ncdu) into a file-information tree: time, and peak memory
// against what the tree itself takes (bench/README.md).
//
//   dravimo_bench_ncdu_read [FILE]
//
// Without FILE a file of 1,040,040 entries (40,040 folders, 1,000,000 files;
// ASCII and Japanese names, escapes, sizes, times, links and hard links, the
// fields ncdu writes in its extended mode) is generated in a temporary folder
// first and removed at the end. FILE may be any export, from ncdu, gdu or dravimo.

#include "export/c_ncdu_reader.h"
#include "scan/c_finf.h"
#include "scan/c_finf_main.h"

#include <QString>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Peak resident memory of this process so far, in KiB.
long peak_kib()
{
    // Stays -1 when the status file can't be opened or has no VmHWM line. strtol skips the blanks
    // after the label and stops at the unit, so "VmHWM:   51234 kB" gives 51234.
    long kib = -1;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "VmHWM:", 6) == 0)
                kib = std::strtol(line + 6, nullptr, 10);
        std::fclose(f);
    }
    return kib;
}

// A million entries, written as they are made: the generator takes no memory.
bool generate(const std::string& file, long* entries)
{
    FILE* f = std::fopen(file.c_str(), "w");
    if (!f)
        return false;
    // Static because the stream uses this buffer until fclose, and a megabyte is a lot for the
    // stack. setvbuf has to come before the first write.
    static char buf[1 << 20];
    std::setvbuf(f, buf, _IOFBF, sizeof buf);
    // A fixed seed makes every generated file the same, so runs can be compared. It must not be
    // zero: the shifts and xors below would then return zero for ever.
    std::uint64_t rng = 88172645463325252ULL;
    const auto next = [&] {
        rng ^= rng << 13;
        rng ^= rng >> 7;
        rng ^= rng << 17;
        return rng;
    };
    // Counts the root already, and doubles as the inode number, so each entry that has one gets
    // its own. It ends at 1 + 40 + 40,000 + 1,000,000.
    long n = 1;
    // A folder is an array whose first element describes the folder itself; a file is a bare
    // object. Both brackets opened here stay open until the last line written.
    std::fprintf(f, "[1,2,{\"progname\":\"ncdu\",\"progver\":\"1.18\",\"timestamp\":1700000000},\n"
                    "[{\"name\":\"/srv/bench\",\"asize\":4096,\"dsize\":4096,\"dev\":2049}");
    long file_no = 0;
    for (int a = 0; a < 40; ++a) {
        std::fprintf(f, ",\n[{\"name\":\"project-%02d\",\"asize\":4096,\"dsize\":4096,\"mtime\":1690000000}", a);
        ++n;
        for (int b = 0; b < 1000; ++b) {
            std::fprintf(f, ",\n[{\"name\":\"%s%04d\",\"asize\":4096,\"dsize\":4096,\"ino\":%ld,\"mode\":16877,"
                            "\"mtime\":%llu}",
                         b % 3 ? "folder_" : "\xE5\x86\x99\xE7\x9C\x9F_", b, n,
                         1600000000ULL + next() % 100000000ULL);
            ++n;
            for (int c = 0; c < 25; ++c, ++file_no, ++n) {
                // One draw gives both size and time. About one file in 16 may reach 8 GB, the
                // others stay below 16 KiB.
                const std::uint64_t r = next();
                const unsigned long long size = r % 16 == 0 ? r % 8000000000ULL : r % 16384;
                // The test for 5 comes first, so c = 0 takes the Japanese name; 7, 14 and 21 take
                // the escaped one. The text serves as a format below, so each variant needs
                // exactly one %ld.
                const char* name = c % 5 == 0 ? "\xE8\xB3\x87\xE6\x96\x99 %ld.pdf"
                                              : c % 7 == 0 ? "odd \\\"name\\\\ %ld\\u0001.txt" : "file_%ld.dat";
                std::fprintf(f, ",\n{\"name\":\"");
                std::fprintf(f, name, file_no);
                // The disk size is rounded up to whole 4096-byte blocks: 0 stays 0, 1 gives 4096,
                // 4097 gives 8192.
                std::fprintf(f, "\",\"asize\":%llu,\"dsize\":%llu,\"ino\":%ld,\"uid\":1000,\"gid\":1000,"
                                "\"mode\":33188,\"mtime\":%llu",
                             size, (size + 4095) / 4096 * 4096, n, 1600000000ULL + r % 100000000ULL);
                if (c == 24)
                    std::fprintf(f, ",\"hlnkc\":true,\"nlink\":2");
                if (c == 23)
                    std::fprintf(f, ",\"notreg\":true");
                std::fputc('}', f);
            }
            std::fputc(']', f);
        }
        std::fputc(']', f);
    }
    std::fprintf(f, "]]\n");
    *entries = n;
    // Closing writes out what is still buffered, so a disk that fills up at the end is noticed
    // here.
    return std::fclose(f) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string file;
    std::string made_dir;
    if (argc >= 2) {
        file = argv[1];
    } else {
        // A writable array, since mkdtemp puts the final name in place of the X's.
        char tmpl[] = "/tmp/dravimo-bench-ncdu.XXXXXX";
        if (!::mkdtemp(tmpl)) {
            std::perror("mkdtemp");
            return 1;
        }
        made_dir = tmpl;
        file = made_dir + "/scan.json";
        long entries = 0;
        const auto t0 = std::chrono::steady_clock::now();
        if (!generate(file, &entries)) {
            std::perror(file.c_str());
            return 1;
        }
        std::printf("generated %s: %ld entries in %.1f s\n", file.c_str(), entries,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }

    // Taken after generating, so that the generator's memory is not counted as growth.
    const long base_kib = peak_kib();
    double best = 1e9;
    std::size_t tree_bytes = 0;
    long entries = 0;
    int status = 0;
    // Each tree is freed before the next run reads its own, so the peak never includes two trees.
    for (int run = 0; run < 3; ++run) {
        c_ncdu_error e;
        const auto t0 = std::chrono::steady_clock::now();
        std::unique_ptr<c_finf_main> tree = c_ncdu_reader::f_read_file(QString::fromStdString(file), &e);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!tree) {
            std::fprintf(stderr, "%s\n", e.m_text(QString::fromStdString(file)).toUtf8().constData());
            status = 1;
            break;
        }
        best = std::min(best, s);
        tree_bytes = tree->m_reserved_bytes();
        const c_finf* top = tree->m_top();
        entries = long(top->m_count_files()) + top->m_count_folders() + 1;
        if (run == 0)
            std::printf("files=%d folders=%d bytes=%lld\n", top->m_count_files(), top->m_count_folders(),
                        static_cast<long long>(top->m_size_real()));
    }
    if (status == 0) {
        const long peak = peak_kib();
        struct stat st {};
        ::stat(file.c_str(), &st);
        const long growth = peak - base_kib;
        // What reading needed beyond the finished tree: 150,000 KiB of growth with a tree of
        // 120,000 KiB leaves 30,000. It can be negative, as the peak before reading may already
        // cover part of the tree.
        const double extra_kib = double(growth) - double(tree_bytes) / 1024.0;
        std::printf("bench-ncdu-read entries=%ld file_mb=%.1f best_s=%.3f peak_growth_kib=%ld tree_kib=%zu "
                    "extra_kib=%.0f tree_bytes_per_entry=%.1f\n",
                    entries, double(st.st_size) / 1e6, best, growth, tree_bytes / 1024,
                    extra_kib, entries ? double(tree_bytes) / double(entries) : 0.0);
    }
    // Empty when FILE was given, so the user's own file is never deleted.
    if (!made_dir.empty()) {
        ::unlink(file.c_str());
        ::rmdir(made_dir.c_str());
    }
    return status;
}
