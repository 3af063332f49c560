// Reading ahead of the walk: what a scan reads is the same with and without
// it (entries, figures, failed folders, the folders listed), a stopped scan
// leaves no helper working, and a folder that changes or vanishes after it
// was read ahead leaves a tree whose figures add up.

#include "core/c_options.h"
#include "platform/c_stat_pool.h"
#include "scan/c_finf.h"
#include "scan/c_finf_main.h"
#include "scan/c_flthread.h"
#include "scan/c_main_queue.h"
#include "scan/c_prefetch.h"
#include "tests/support/c_tempdir.h"
#include "tests/support/f_as_nobody.h"
#include "tests/support/f_in_child.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <iterator>
#include <filesystem>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

struct ahead_guard {
    explicit ahead_guard(bool on) { c_prefetch::f_set_enabled(on); }
    ~ahead_guard()
    {
        c_prefetch::f_set_enabled(true);
        opt::f_reset_defaults();
    }
};

// A fixture folder read by a scan; `rel` is read first.
struct scanned {
    explicit scanned(const std::string& dir, const QString& rel = QString(), std::function<void()> progress = {})
        : tree(QString::fromStdString(dir) + u'/', nullptr)
    {
        tree.m_root_create();
        const long before = f_finf_listings();
        cur_flthread = new c_flthread(&tree, std::move(progress), rel, &host);
        host.m_pump_until([] { return cur_flthread == nullptr; });
        listings = f_finf_listings() - before;
    }
    c_finf_main tree;
    c_main_queue host;
    long listings = 0;
};

void describe(const c_finf* n, const std::string& path, std::string& out)
{
    for (const c_finf* c = n->m_child(); c; c = c->m_next()) {
        const std::string p = path + '/' + std::string(c->m_name_bytes());
        out += p + " state=" + std::to_string(c->m_state()) + " attr=" + std::to_string(c->m_attr())
               + " size=" + std::to_string(c->m_size_real()) + " t=" + std::to_string(c->m_t_write());
        if (c->m_dirchk())
            out += " files=" + std::to_string(c->m_count_files()) + " folders=" + std::to_string(c->m_count_folders());
        out += '\n';
        describe(c, p, out);
    }
}

// Every entry in listing order with its figures.
std::string picture(const c_finf_main& t)
{
    const c_finf* r = t.m_top();
    std::string out = "root state=" + std::to_string(r->m_state()) + " size=" + std::to_string(r->m_size_real())
                      + " files=" + std::to_string(r->m_count_files())
                      + " folders=" + std::to_string(r->m_count_folders()) + '\n';
    describe(r, "", out);
    return out;
}

// More folders than the read-ahead keeps at once (380), some big enough for
// several listing batches, links to folders (never entered), a FIFO, empty
// folders, and a chain deep enough that the read-ahead's order keys run out
// between neighbours many times over.
void build_mixed(const c_tempdir& d, const std::string& top)
{
    d.mkdir(top);
    for (int i = 0; i < 20; ++i) {
        const std::string a = top + "/a" + std::to_string(i);
        d.mkdir(a);
        for (int j = 0; j < 15; ++j) {
            const std::string b = a + "/b" + std::to_string(j);
            d.mkdir(b);
            for (int k = 0; k < (j % 4); ++k)
                d.write(b + "/f" + std::to_string(k), std::size_t(i * 100 + j * 10 + k));
            if (j % 5 == 0)
                d.mkdir(b + "/c");
        }
        ASSERT_EQ(::symlink("b0", (d / (a + "/link")).c_str()), 0);
    }
    // A folder whose names fill several 64 KiB listing batches.
    const std::string big = top + "/a3/big";
    d.mkdir(big);
    const std::string pad(150, 'x');
    for (int i = 0; i < 1500; ++i)
        d.write(big + "/" + pad + std::to_string(i), std::size_t(i));
    d.mkdir(big + "/inner");
    d.write(big + "/inner/g", 5);
    ASSERT_EQ(::mkfifo((d / (top + "/a5/b1/fifo")).c_str(), 0600), 0);
    std::string chain = top + "/a6/b2";
    for (int level = 0; level < 300; ++level) {
        chain += "/d";
        d.mkdir(chain);
        if (level % 7 == 0)
            d.write(chain + "/f", std::size_t(level));
    }
}

} // namespace

TEST(prefetch, what_is_read_is_the_same_with_and_without_reading_ahead)
{
    c_tempdir d;
    build_mixed(d, "t");
    struct run {
        const char* what;
        QString first;
    };
    for (const run& r : {run{"the whole tree", QString()}, run{"a folder read first", QStringLiteral("a7/b5/")}}) {
        SCOPED_TRACE(r.what);
        std::string with, without;
        long listed_with = 0, listed_without = 0;
        {
            ahead_guard g(false);
            scanned s(d / "t", r.first);
            without = picture(s.tree);
            listed_without = s.listings;
        }
        {
            ahead_guard g(true);
            scanned s(d / "t", r.first);
            with = picture(s.tree);
            listed_with = s.listings;
        }
        EXPECT_EQ(with, without);
        // Read-ahead results the walk drops are no listings of the tree.
        EXPECT_EQ(listed_with, listed_without);
        EXPECT_NE(with.find("root state=2"), std::string::npos);
    }
}

TEST(prefetch, an_unreadable_folder_fails_the_same_way_when_read_ahead)
{
    // Root reads everything; the scans run as an unprivileged user in a child.
    c_tempdir d;
    build_mixed(d, "t");
    d.mkdir("t/a2/b3/locked_below");
    d.write("t/a2/b3/locked_below/x", 3);
    ASSERT_EQ(::chmod(d.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((d / "t/a2/b3/locked_below").c_str(), 0), 0);
    ASSERT_EQ(::chmod((d / "t/a9").c_str(), 0), 0); // with subfolders of its own

    const int exit_code = f_as_nobody([&] {
        int code = 0;
        std::string pictures[2];
        for (int on = 0; on < 2; ++on) {
            ahead_guard g(on != 0);
            opt::ShowFileScanError = true;
            scanned s(d / "t");
            pictures[on] = picture(s.tree);
            const c_finf* locked = s.tree.m_find_node(s.tree.path + "a2/b3/locked_below/");
            const c_finf* a9 = s.tree.m_find_node(s.tree.path + "a9/");
            if (!locked || locked->m_state() != c_finf::st_failed || !a9 || a9->m_state() != c_finf::st_failed)
                code |= 1;
            if (s.tree.m_top()->m_state() != c_finf::st_complete)
                code |= 2;
        }
        if (pictures[0] != pictures[1])
            code |= 4;
        return code;
    });
    EXPECT_EQ(exit_code, 0) << "bits: 1 failed states, 2 root complete, 4 same tree both ways";
}

TEST(prefetch, a_read_ahead_short_of_descriptors_reads_the_folder_in_place)
{
    // Few descriptors to spare (the rest of the program holds many): the
    // walk's own fit, the read-ahead's window of open folders, sized by the
    // limit alone, does not. No folder may come out unreadable for that, and
    // the tree is the one read without reading ahead.
    c_tempdir d;
    build_mixed(d, "t");
    const int exit_code = f_in_child([&] {
        const auto in_use = std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
        const rlim_t most = rlim_t(in_use) + 1024;
        const rlimit limit{most, most};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return 8;
        for (rlim_t held = rlim_t(in_use); held + 200 < most; ++held)
            if (::dup(0) < 0)
                return 8;
        int code = 0;
        std::string pictures[2];
        for (int on = 0; on < 2; ++on) {
            ahead_guard g(on != 0);
            scanned s(d / "t");
            pictures[on] = picture(s.tree);
            if (s.tree.m_top()->m_state() != c_finf::st_complete)
                code |= 1;
        }
        if (pictures[0] != pictures[1])
            code |= 2;
        if (pictures[1].find("state=3") != std::string::npos)
            code |= 4;
        return code;
    });
    EXPECT_EQ(exit_code, 0) << "bits: 1 root complete, 2 same tree both ways, 4 a folder failed, 8 no limit set";
}

namespace {

int thread_count()
{
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (struct dirent* e = ::readdir(d))
            n += e->d_name[0] != '.';
        ::closedir(d);
    }
    return n;
}

} // namespace

TEST(prefetch, a_stopped_scan_stops_its_helpers_and_resumes_to_the_same_figures)
{
    c_tempdir d;
    build_mixed(d, "t");
    ahead_guard g(true);
    c_stat_pool::f_get(); // the program's pool lives on: counted before
    const int threads_before = thread_count();

    c_finf_main tree(QString::fromStdString(d / "t") + u'/', nullptr);
    tree.m_root_create();
    c_main_queue host;
    // Stopped at its first callback, well inside the walk.
    c_flthread* th = nullptr;
    th = new c_flthread(&tree, [&th] { th->m_terminate(); }, QString(), &host);
    cur_flthread = th;
    const auto start = std::chrono::steady_clock::now();
    host.m_pump_until([] { return cur_flthread == nullptr; });
    EXPECT_NE(tree.m_top()->m_state(), c_finf::st_complete);

    // The helpers end on their own, promptly.
    while (thread_count() > threads_before && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(thread_count(), threads_before);

    cur_flthread = new c_flthread(&tree, {}, QString(), &host);
    host.m_pump_until([] { return cur_flthread == nullptr; });
    scanned fresh(d / "t");
    EXPECT_EQ(picture(tree), picture(fresh.tree));
}

TEST(prefetch, folders_changed_or_gone_after_being_read_ahead_leave_figures_that_add_up)
{
    // The scan rests often while helpers read ahead; meanwhile folders further
    // on are emptied, removed and filled. Whichever state each was read in,
    // every folder's figures are its children's.
    c_tempdir d;
    build_mixed(d, "t");
    ahead_guard g(true);
    opt::WaitCoefficient = 3.0;
    int calls = 0;
    auto change = [&] {
        if (++calls != 1)
            return;
        fs::remove_all(d / "t/a10");
        fs::remove_all(d / "t/a11/b3");
        d.write("t/a11/b4/new", 77);
        fs::remove_all(d / "t/a3/big/inner");
    };
    scanned s(d / "t", QString(), change);
    ASSERT_EQ(s.tree.m_top()->m_state(), c_finf::st_complete);

    // Sums: each complete folder holds what its children hold.
    std::function<void(const c_finf*)> check = [&](const c_finf* n) {
        qint64 size = 0;
        int files = 0, folders = 0;
        for (const c_finf* c = n->m_child(); c; c = c->m_next()) {
            size += c->m_size_real();
            if (c->m_dirchk()) {
                check(c);
                ++folders;
                if (c->m_state() == c_finf::st_complete) {
                    files += c->m_count_files();
                    folders += c->m_count_folders();
                }
            } else {
                ++files;
            }
        }
        if (n->m_state() != c_finf::st_complete || (n->m_attr() & c_finf::attr_reparse))
            return;
        EXPECT_EQ(n->m_size_real(), size) << n->m_fullpath().toStdString();
        EXPECT_EQ(n->m_count_files(), files) << n->m_fullpath().toStdString();
        EXPECT_EQ(n->m_count_folders(), folders) << n->m_fullpath().toStdString();
    };
    check(s.tree.m_top());
    EXPECT_GE(calls, 1);
}
