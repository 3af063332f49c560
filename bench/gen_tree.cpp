// dravimo_gen_tree: builds the synthetic folder trees the scan benchmarks run on
// (bench/README.md). The same kind, size and seed always give the same names, sizes
// and shape, so figures from different days compare.
//
// Safety: everything is created relative to a descriptor of --out or of a folder the
// program itself made below it, with O_EXCL/O_NOFOLLOW and names that never contain
// '/' and are never "." or "..". Nothing can therefore land outside --out, even when
// a symlink made here points elsewhere: links are created, never followed.
//
// Regular files get their size from ftruncate only, so they are sparse and cost an
// inode each but no data blocks; the scan reads metadata only.
//
// Output: one line "kind=... symlinks=N max_depth=N longest_path_bytes=N", then
// "files=N folders=N bytes=N" in the format `dravimo --scan` uses (folders do not
// count --out itself; bytes is the sum of lstat sizes of the files and links).

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// xoshiro256** seeded through splitmix64. Only integer arithmetic is used anywhere
// below, so a seed gives the same tree with any compiler or C library.
class c_rng {
public:
    explicit c_rng(std::uint64_t seed)
    {
        for (auto& s : m_s) {
            seed += 0x9e3779b97f4a7c15ull;
            std::uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
            s = z ^ (z >> 31);
        }
    }

    std::uint64_t m_next()
    {
        const std::uint64_t result = f_rotl(m_s[1] * 5, 7) * 9;
        const std::uint64_t t = m_s[1] << 17;
        m_s[2] ^= m_s[0];
        m_s[3] ^= m_s[1];
        m_s[1] ^= m_s[2];
        m_s[0] ^= m_s[3];
        m_s[2] ^= t;
        m_s[3] = f_rotl(m_s[3], 45);
        return result;
    }

    // Uniform in [0, n); n > 0. Rejection keeps it unbiased.
    std::uint64_t m_below(std::uint64_t n)
    {
        const std::uint64_t limit = UINT64_MAX - UINT64_MAX % n;
        std::uint64_t v;
        do {
            v = m_next();
        } while (v >= limit);
        return v % n;
    }

    // Uniform in [lo, hi].
    std::uint64_t m_range(std::uint64_t lo, std::uint64_t hi) { return lo + m_below(hi - lo + 1); }

    // True with probability percent/100.
    bool m_percent(unsigned percent) { return m_below(100) < percent; }

private:
    static std::uint64_t f_rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    std::uint64_t m_s[4];
};

template <std::size_t N>
std::string_view f_pick(c_rng& rng, const std::string_view (&list)[N])
{
    return list[rng.m_below(N)];
}

constexpr std::string_view k_ascii_words[] = {
    "report", "data", "image", "backup", "final", "draft", "project", "notes", "src",
    "lib", "cache", "build", "Photos", "Invoice", "Music", "thumbnails", "old", "v2",
    "Meeting", "README", "config", "assets", "tmp", "export", "2019", "archive",
};
constexpr std::string_view k_japanese_words[] = {
    "資料", "写真", "議事録", "見積書", "新しいフォルダー", "ダウンロード", "音楽",
    "テスト", "設定", "バックアップ", "請求書", "東京", "作業中", "旅行", "最終版",
};
constexpr std::string_view k_extensions[] = {
    ".txt", ".jpg", ".png", ".pdf", ".docx", ".xlsx", ".cpp", ".h", ".tar.gz",
    ".mp4", ".log", ".json", ".o", ".JPG", ".html", "", "",
};

// Cuts s to at most max bytes without splitting a UTF-8 sequence.
void f_cut_utf8(std::string& s, std::size_t max)
{
    if (s.size() <= max) return;
    std::size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xc0) == 0x80) --n;
    s.resize(n);
}

// A name that is unique in its folder because it carries the folder-local serial.
// The mix covers what a scanner must not trip over: non-ASCII, spaces (also leading
// and trailing), many dots, a leading dot, and lengths up to 200 bytes.
std::string f_make_name(c_rng& rng, std::uint64_t serial, bool folder)
{
    const std::string num = std::to_string(serial);
    const std::string_view ext = folder ? std::string_view() : f_pick(rng, k_extensions);
    const unsigned kind = static_cast<unsigned>(rng.m_below(100));
    std::string name;
    if (kind < 55) {  // plain ASCII
        name.append(f_pick(rng, k_ascii_words)).append("_").append(num).append(ext);
    } else if (kind < 70) {  // Japanese
        name.append(f_pick(rng, k_japanese_words)).append(f_pick(rng, k_japanese_words));
        name.append("_").append(num).append(ext);
    } else if (kind < 80) {  // spaces inside
        name.append(f_pick(rng, k_ascii_words)).append(" ").append(f_pick(rng, k_japanese_words));
        name.append(" (").append(num).append(")").append(ext);
    } else if (kind < 82) {  // leading and trailing spaces
        name.append(" ").append(f_pick(rng, k_ascii_words)).append(num).append(ext).append(" ");
    } else if (kind < 87) {  // long: 100 to 200 bytes
        const std::size_t target = rng.m_range(100, 200);
        const std::string tail = "_" + num + std::string(ext);
        while (name.size() + tail.size() < target) {
            if (rng.m_percent(30))
                name.append(f_pick(rng, k_japanese_words));
            else
                name.append(f_pick(rng, k_ascii_words));
            name.append(rng.m_percent(50) ? " " : "-");
        }
        f_cut_utf8(name, target - tail.size());
        name.append(tail);
    } else if (kind < 95) {  // many dots
        name.append(f_pick(rng, k_ascii_words)).append(".v").append(num).append(".1.2");
        name.append(folder ? ".d" : ".backup").append(ext);
    } else {  // hidden
        name.append(".").append(f_pick(rng, k_ascii_words)).append(num).append(ext);
    }
    return name;
}

// Mostly small files with a long tail up to 8 GiB; the exponent is drawn first so
// the sizes spread evenly on a log scale inside each band.
std::uint64_t f_pick_size(c_rng& rng)
{
    const unsigned band = static_cast<unsigned>(rng.m_below(100));
    unsigned lo_exp, hi_exp;
    if (band < 4) return 0;
    if (band < 14) {
        lo_exp = 0, hi_exp = 5;  // 1 B .. 63 B
    } else if (band < 64) {
        lo_exp = 6, hi_exp = 13;  // 64 B .. 16 KiB
    } else if (band < 89) {
        lo_exp = 14, hi_exp = 19;  // 16 KiB .. 1 MiB
    } else if (band < 98) {
        lo_exp = 20, hi_exp = 26;  // 1 MiB .. 128 MiB
    } else {
        lo_exp = 27, hi_exp = 32;  // 128 MiB .. 8 GiB
    }
    const unsigned e = static_cast<unsigned>(rng.m_range(lo_exp, hi_exp));
    const std::uint64_t base = std::uint64_t(1) << e;
    return base + rng.m_below(base);
}

// Link targets, none of which creates anything: loops back to the folder and its
// parent (a scanner that follows links would never end), siblings, dangling ones.
std::string f_pick_link_target(c_rng& rng, const std::string& previous_file)
{
    switch (rng.m_below(6)) {
    case 0: return ".";
    case 1: return "..";
    case 2: return previous_file.empty() ? std::string("missing") : previous_file;
    case 3: return "../" + std::string(f_pick(rng, k_ascii_words));
    case 4: return "does/not/exist/" + std::to_string(rng.m_below(1000));
    default: return "/nonexistent-dravimo-bench/" + std::string(f_pick(rng, k_japanese_words));
    }
}

// Creates the entries and keeps the totals the scan must report.
class c_maker {
public:
    std::uint64_t files = 0;
    std::uint64_t folders = 0;
    std::uint64_t bytes = 0;
    std::uint64_t symlinks = 0;
    std::uint64_t max_depth = 0;
    std::uint64_t longest_path = 0;  // bytes of the longest path below --out

    bool m_file(int dirfd, const std::string& name, std::uint64_t size)
    {
        const int fd = openat(dirfd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) return f_fail("openat", name);
        if (size > 0 && ftruncate(fd, static_cast<off_t>(size)) != 0) {
            const int err = errno;
            close(fd);
            errno = err;
            return f_fail("ftruncate", name);
        }
        close(fd);
        ++files;
        bytes += size;
        return true;
    }

    bool m_symlink(int dirfd, const std::string& name, const std::string& target)
    {
        if (symlinkat(target.c_str(), dirfd, name.c_str()) != 0) return f_fail("symlinkat", name);
        // The link's own size is what an lstat-based scan adds; ask rather than assume.
        struct stat st;
        if (fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return f_fail("fstatat", name);
        ++files;
        ++symlinks;
        bytes += static_cast<std::uint64_t>(st.st_size);
        return true;
    }

    // Makes a folder and returns an open descriptor of it, or -1.
    int m_folder(int dirfd, const std::string& name)
    {
        if (mkdirat(dirfd, name.c_str(), 0755) != 0) {
            f_fail("mkdirat", name);
            return -1;
        }
        const int fd = openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            f_fail("openat", name);
            return -1;
        }
        ++folders;
        return fd;
    }

    void m_note_folder(std::uint64_t depth, std::uint64_t path_bytes)
    {
        max_depth = std::max(max_depth, depth);
        m_note_path(path_bytes);
    }
    void m_note_path(std::uint64_t path_bytes) { longest_path = std::max(longest_path, path_bytes); }

private:
    static bool f_fail(const char* what, const std::string& name)
    {
        std::fprintf(stderr, "dravimo_gen_tree: %s \"%s\": %s\n", what, name.c_str(), std::strerror(errno));
        return false;
    }
};

// Makes n entries in one folder: about one in a hundred a symlink, the rest sparse files.
bool f_fill_folder(c_maker& mk, c_rng& rng, int dirfd, std::uint64_t n, std::uint64_t first_serial,
                   std::uint64_t path_bytes)
{
    std::string previous;
    for (std::uint64_t i = 0; i < n; ++i) {
        std::string name = f_make_name(rng, first_serial + i, false);
        const bool ok = rng.m_percent(1) ? mk.m_symlink(dirfd, name, f_pick_link_target(rng, previous))
                                         : mk.m_file(dirfd, name, f_pick_size(rng));
        if (!ok) return false;
        mk.m_note_path(path_bytes + 1 + name.size());
        previous = std::move(name);
    }
    return true;
}

// Tens of thousands of folders 1 to 8 levels deep, most of them 3 to 5 levels down,
// with files spread unevenly: most folders hold a handful, a few hold thousands,
// some hold only subfolders.
struct c_plan_folder {
    std::uint32_t parent;
    std::uint32_t depth;  // 0 = --out itself
    std::uint64_t files = 0;
    std::vector<std::uint32_t> children;
};

bool f_make_big_below(c_maker& mk, c_rng& rng, std::vector<c_plan_folder>& plan, std::uint32_t index,
                      int fd, std::uint64_t path_bytes)
{
    c_plan_folder& f = plan[index];
    // Serials for files and folders come from separate ranges so names cannot collide.
    if (!f_fill_folder(mk, rng, fd, f.files, 0, path_bytes)) return false;
    std::uint64_t serial = 1000000;
    for (const std::uint32_t child : f.children) {
        const std::string name = f_make_name(rng, serial++, true);
        const int child_fd = mk.m_folder(fd, name);
        if (child_fd < 0) return false;
        const std::uint64_t child_path = path_bytes + 1 + name.size();
        mk.m_note_folder(plan[child].depth, child_path);
        const bool ok = f_make_big_below(mk, rng, plan, child, child_fd, child_path);
        close(child_fd);
        if (!ok) return false;
    }
    return true;
}

bool f_make_big(c_maker& mk, c_rng& rng, int outfd, std::uint64_t n_files, std::uint64_t n_folders)
{
    // Share of the folders at each depth 1..8, in percent.
    static constexpr unsigned k_depth_share[] = {2, 8, 18, 24, 22, 14, 8, 4};
    std::vector<c_plan_folder> plan;
    plan.reserve(n_folders + 1);
    plan.push_back({0, 0, 0, {}});
    std::vector<std::vector<std::uint32_t>> at_depth(9);
    at_depth[0].push_back(0);
    for (std::uint64_t i = 0; i < n_folders; ++i) {
        unsigned roll = static_cast<unsigned>(rng.m_below(100));
        unsigned depth = 1;
        while (depth < 8 && roll >= k_depth_share[depth - 1]) roll -= k_depth_share[depth - 1], ++depth;
        // The parent is a folder one level up; early on, when that level is still
        // empty, the deepest level that has folders is taken instead.
        unsigned parent_depth = depth - 1;
        while (at_depth[parent_depth].empty()) --parent_depth;
        const auto& candidates = at_depth[parent_depth];
        const std::uint32_t parent = candidates[rng.m_below(candidates.size())];
        const auto index = static_cast<std::uint32_t>(plan.size());
        plan.push_back({parent, parent_depth + 1, 0, {}});
        plan[parent].children.push_back(index);
        at_depth[parent_depth + 1].push_back(index);
    }
    // Weights 4096/u for u in 1..4096: the share of folders with weight >= w falls
    // as 1/w, which gives the few very full folders real trees have. One folder in
    // ten holds no files of its own.
    std::vector<std::uint64_t> weight(plan.size());
    std::uint64_t total = 0;
    for (auto& w : weight) {
        w = rng.m_percent(10) ? 0 : 4096 / rng.m_range(1, 4096);
        total += w;
    }
    if (total == 0) weight[0] = total = 1;
    std::uint64_t given = 0;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        plan[i].files = n_files * weight[i] / total;
        given += plan[i].files;
    }
    for (std::size_t i = 0; given < n_files; i = (i + 1) % plan.size()) {
        if (weight[i] == 0) continue;
        ++plan[i].files;
        ++given;
    }
    return f_make_big_below(mk, rng, plan, 0, outfd, 0);
}

bool f_make_flat(c_maker& mk, c_rng& rng, int outfd, std::uint64_t n_files)
{
    return f_fill_folder(mk, rng, outfd, n_files, 0, 0);
}

// A chain of folders whose full path is far longer than PATH_MAX: each level is
// made and opened relative to the previous one, and only two descriptors are open
// at a time. n_files files are spread along the chain, the last at the bottom.
bool f_make_deep(c_maker& mk, c_rng& rng, int outfd, std::uint64_t depth, std::uint64_t n_files)
{
    int fd = outfd;
    std::uint64_t path_bytes = 0;
    std::uint64_t next_file = 0;
    bool ok = true;
    for (std::uint64_t level = 1; ok && level <= depth; ++level) {
        char num[8];
        std::snprintf(num, sizeof num, "%04u", static_cast<unsigned>(level % 10000));
        std::string name = std::string("階層") + num + "_" + std::string(f_pick(rng, k_ascii_words)) + " ";
        while (name.size() < 110) name.append(f_pick(rng, k_ascii_words)).append(".");
        f_cut_utf8(name, 120);
        const int child = mk.m_folder(fd, name);
        if (fd != outfd) close(fd);
        if (child < 0) return false;
        fd = child;
        path_bytes += 1 + name.size();
        mk.m_note_folder(level, path_bytes);
        // File k (1-based) sits at level ceil(k * depth / n_files).
        while (ok && next_file < n_files && (next_file + 1) * depth <= level * n_files) {
            ok = f_fill_folder(mk, rng, fd, 1, next_file, path_bytes);
            ++next_file;
        }
    }
    if (fd != outfd) close(fd);
    return ok;
}

void f_usage()
{
    std::fprintf(stderr,
                 "usage: dravimo_gen_tree --kind big|flat|deep|empty --out DIR [--files N] [--folders N]\n"
                 "                        [--depth N] [--seed N]\n"
                 "  big:   --files files (default 1000000) in --folders folders (default files/25)\n"
                 "  flat:  --files files (default 200000) in DIR itself\n"
                 "  deep:  a chain --depth folders deep (default 2000) with --files files (default 10)\n"
                 "  empty: DIR only\n"
                 "DIR is created if missing (its parent must exist) and must otherwise be empty.\n");
}

bool f_parse_u64(const char* text, std::uint64_t& out)
{
    const char* end = text + std::strlen(text);
    const auto [p, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && p == end && p != text;
}

// Opens --out, creating it when missing; refuses a folder that already has entries,
// so a tree is never mixed into someone's files.
int f_open_out(const std::string& out)
{
    if (mkdir(out.c_str(), 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "dravimo_gen_tree: mkdir \"%s\": %s\n", out.c_str(), std::strerror(errno));
        return -1;
    }
    const int fd = open(out.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "dravimo_gen_tree: open \"%s\": %s\n", out.c_str(), std::strerror(errno));
        return -1;
    }
    const int probe = dup(fd);
    DIR* dir = probe >= 0 ? fdopendir(probe) : nullptr;
    bool empty = dir != nullptr;
    while (dir != nullptr) {
        const dirent* e = readdir(dir);
        if (e == nullptr) break;
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    if (dir != nullptr)
        closedir(dir);
    else if (probe >= 0)
        close(probe);
    if (!empty) {
        std::fprintf(stderr, "dravimo_gen_tree: \"%s\" is not an empty folder\n", out.c_str());
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string kind, out;
    std::uint64_t seed = 1, depth = 2000;
    std::uint64_t files = UINT64_MAX, folders = UINT64_MAX;  // MAX = the kind's default
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            f_usage();
            return 0;
        }
        if (i + 1 >= argc) {
            f_usage();
            return 2;
        }
        const char* value = argv[++i];
        bool ok = true;
        if (arg == "--kind")
            kind = value;
        else if (arg == "--out")
            out = value;
        else if (arg == "--files")
            ok = f_parse_u64(value, files);
        else if (arg == "--folders")
            ok = f_parse_u64(value, folders);
        else if (arg == "--depth")
            ok = f_parse_u64(value, depth);
        else if (arg == "--seed")
            ok = f_parse_u64(value, seed);
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "dravimo_gen_tree: bad option %s %s\n", argv[i - 1], value);
            f_usage();
            return 2;
        }
    }
    if (out.empty() || (kind != "big" && kind != "flat" && kind != "deep" && kind != "empty")) {
        f_usage();
        return 2;
    }
    if (kind == "big") {
        if (files == UINT64_MAX) files = 1000000;
        if (folders == UINT64_MAX) folders = std::max<std::uint64_t>(1, files / 25);
        if (folders > UINT32_MAX - 1) {
            std::fprintf(stderr, "dravimo_gen_tree: too many folders\n");
            return 2;
        }
    } else if (kind == "flat" && files == UINT64_MAX) {
        files = 200000;
    } else if (kind == "deep" && files == UINT64_MAX) {
        files = 10;
    }

    const int outfd = f_open_out(out);
    if (outfd < 0) return 1;
    c_maker mk;
    c_rng rng(seed);
    bool ok = true;
    if (kind == "big")
        ok = f_make_big(mk, rng, outfd, files, folders);
    else if (kind == "flat")
        ok = f_make_flat(mk, rng, outfd, files);
    else if (kind == "deep")
        ok = f_make_deep(mk, rng, outfd, depth, files);
    close(outfd);
    if (!ok) return 1;
    std::printf("kind=%s symlinks=%llu max_depth=%llu longest_path_bytes=%llu\n", kind.c_str(),
                static_cast<unsigned long long>(mk.symlinks), static_cast<unsigned long long>(mk.max_depth),
                static_cast<unsigned long long>(mk.longest_path));
    std::printf("files=%llu folders=%llu bytes=%llu\n", static_cast<unsigned long long>(mk.files),
                static_cast<unsigned long long>(mk.folders), static_cast<unsigned long long>(mk.bytes));
    return 0;
}
