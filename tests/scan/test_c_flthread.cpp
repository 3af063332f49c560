// The folder reader and the scan thread on real folders built under a temporary
// folder: totals, order, stopping and resuming, failures, odd entries, depth, and
// the main thread reading the tree while the scan writes it.

#include "core/c_options.h"
#include "platform/c_dirlist.h"
#include "scan/c_finf.h"
#include "scan/c_finf_main.h"
#include "scan/c_flthread.h"
#include "scan/c_main_queue.h"
#include "tests/platform/c_fake_mount_source.h"
#include "tests/support/c_msg_recorder.h"
#include "tests/support/c_tempdir.h"
#include "tests/support/f_as_nobody.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <dirent.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/sysmacros.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Records what a scan hands to the main thread.
class rec_host final : public c_main_queue {
public:
    void m_progress(const QString& text) override
    {
        if (!text.isEmpty())
            progress.append(text);
    }
    bool m_shows_progress() const override { return shows; }
    void m_thread_end() override { ++ends; }
    void m_scan_msg(int id, const c_msgarg& v1, const c_msgarg& v2) override
    {
        msgs.append(id);
        msg_texts.append(f_msg_text(id, v1, v2));
    }
    bool shows = true;
    QStringList progress;
    QList<int> msgs;
    QStringList msg_texts;
    int ends = 0;
};

// A tree rooted at a fixture folder. Its drive details are not read (it is no
// mount point), so the scan is started the way m_read_all would start it.
struct scan_fixture {
    explicit scan_fixture(const std::string& dir)
        : tree(QString::fromStdString(dir) + u'/', nullptr)
    {
        tree.m_root_create();
    }

    c_flthread* start(const QString& rel = QString(), std::function<void()> on_progress = {}, bool stop = false)
    {
        c_flthread* th = new c_flthread(&tree, std::move(on_progress), rel, &host, stop);
        cur_flthread = th;
        return th;
    }
    void wait() { host.m_pump_until([] { return cur_flthread == nullptr; }); }
    void run(const QString& rel = QString(), std::function<void()> on_progress = {})
    {
        start(rel, std::move(on_progress));
        wait();
    }
    c_finf* node(const std::string& rel) const { return tree.m_find_node(tree.path + QString::fromStdString(rel)); }

    c_finf_main tree;
    rec_host host;
};

struct options_guard {
    ~options_guard() { opt::f_reset_defaults(); }
};

// Totals of a fixture as find(1) sees them: non-folders and their lstat sizes,
// folders below the top (not entering other file systems).
struct totals {
    long files = 0, folders = 0;
    long long bytes = 0;
};

void count_below(int fd, dev_t dev, totals& t)
{
    int dup = ::dup(fd);
    DIR* d = ::fdopendir(dup);
    ASSERT_NE(d, nullptr);
    while (struct dirent* e = ::readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
            continue;
        struct stat st;
        ASSERT_EQ(::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW), 0);
        if (S_ISDIR(st.st_mode)) {
            ++t.folders;
            if (st.st_dev != dev)
                continue;
            int sub = ::openat(fd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            ASSERT_GE(sub, 0);
            count_below(sub, dev, t);
            ::close(sub);
        } else {
            ++t.files;
            t.bytes += st.st_size;
        }
    }
    ::closedir(d);
}

totals find_totals(const std::string& dir)
{
    totals t;
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    struct stat st;
    ::fstat(fd, &st);
    count_below(fd, st.st_dev, t);
    ::close(fd);
    return t;
}

void expect_totals(const c_finf* n, const totals& want)
{
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(n->m_state(), c_finf::st_complete);
    EXPECT_EQ(n->m_count_files(), want.files);
    EXPECT_EQ(n->m_count_folders(), want.folders);
    EXPECT_EQ(n->m_size_real(), want.bytes);
}

// A tree of `folders` folders in a few levels with files of varied sizes.
void build_wide(const c_tempdir& d, const std::string& top, int folders)
{
    d.mkdir(top);
    for (int i = 0; i < folders; ++i) {
        std::string a = top + "/d" + std::to_string(i % 10);
        if (i < 10)
            d.mkdir(a);
        else
            d.mkdir(a + "/s" + std::to_string(i));
        d.write((i < 10 ? a : a + "/s" + std::to_string(i)) + "/f" + std::to_string(i), std::size_t(i * 37 % 5000));
    }
}

} // namespace

TEST(scan, totals_match_the_file_system_and_odd_entries_are_listed_not_opened)
{
    c_tempdir d;
    d.mkdir("t");
    d.mkdir("t/empty");
    d.mkdir("t/sub");
    d.write("t/sub/a", 100);
    d.write("t/sub/b", 5000);
    d.write("t/.hidden", 7);
    // A FIFO would block anyone who opened it; a socket cannot be opened; a
    // device node must not be touched.
    ASSERT_EQ(::mkfifo((d / "t/fifo").c_str(), 0644), 0);
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string sock = d / "t/sock";
    if (sock.size() < sizeof(addr.sun_path)) {
        std::strcpy(addr.sun_path, sock.c_str());
        ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    }
    ::close(s);
    ::mknod((d / "t/null").c_str(), S_IFCHR | 0600, makedev(1, 3)); // only as root; fine without
    ASSERT_EQ(::symlink("sub", (d / "t/link-to-dir").c_str()), 0);
    ASSERT_EQ(::symlink("loop", (d / "t/loop").c_str()), 0);
    for (const char* odd : {"bad\xff\xfe", "new\nline", "tab\tname", "=SUM(A1)", "スペース 名前.txt"})
        d.write(std::string("t/sub/") + odd, 3);

    scan_fixture f(d / "t");
    f.run();
    expect_totals(f.tree.m_top(), find_totals(d / "t"));
    EXPECT_FALSE(f.tree.failed);
    EXPECT_EQ(f.host.ends, 1);
    EXPECT_TRUE(f.host.msgs.isEmpty());

    c_finf* link = f.node("link-to-dir");
    ASSERT_NE(link, nullptr);
    EXPECT_FALSE(link->m_dirchk()) << "a symbolic link is a file entry, never followed";
    EXPECT_TRUE(link->m_attr() & c_finf::attr_reparse);
    EXPECT_EQ(link->size, 3) << "its own size: the length of its target";
    EXPECT_TRUE(f.node(".hidden")->m_attr() & attr_hidden);
    EXPECT_EQ(f.node("sub/b")->size, 5000);
    EXPECT_NE(f.node("sub/b")->m_t_write(), 0);
    EXPECT_EQ(f.node("empty/")->m_state(), c_finf::st_complete);
    EXPECT_EQ(f.node("empty/")->m_size_real(), 0);
    EXPECT_NE(f.tree.m_top()->m_find_child_bytes("sub")->m_find_child_bytes("bad\xff\xfe"), nullptr);
}

TEST(scan, the_folder_read_first_is_complete_before_its_siblings_are_listed)
{
    c_tempdir d;
    for (const char* p : {"a", "a/b", "a/b/c", "a/x", "z", "z/deep"})
        d.mkdir(p);
    d.write("a/b/c/f", 10);
    d.write("z/deep/g", 10);

    scan_fixture f(d.path());
    f.start(QStringLiteral("a/b"), {}, true);
    f.wait();
    EXPECT_EQ(f.node("a/b/")->m_state(), c_finf::st_complete);
    EXPECT_EQ(f.node("a/b/")->m_size_real(), 10);
    EXPECT_EQ(f.node("a/x/")->m_state(), c_finf::st_unread) << "a sibling of a/b waits";
    EXPECT_EQ(f.node("z/")->m_state(), c_finf::st_unread) << "a sibling of a waits";
    EXPECT_EQ(f.node("a/")->m_state(), c_finf::st_listed);
    EXPECT_EQ(f.host.ends, 1) << "a stopped scan ends normally";

    // The next scan goes on from there and completes everything.
    f.run();
    expect_totals(f.tree.m_top(), find_totals(d.path()));
}

TEST(scan, a_scan_that_stops_after_its_target_stops_when_the_target_fails)
{
    // Root reads everything; the check runs as an unprivileged user in a child.
    c_tempdir d;
    for (const char* p : {"a", "a/locked", "a/x", "z", "in", "in/locked", "in/locked/t"})
        d.mkdir(p);
    ASSERT_EQ(::chmod(d.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((d / "a/locked").c_str(), 0), 0);
    ASSERT_EQ(::chmod((d / "in/locked").c_str(), 0), 0);
    const int exit_code = f_as_nobody([&] {
        int code = 0;
        {
            scan_fixture f(d.path());
            f.start(QStringLiteral("a/locked"), {}, true);
            f.wait();
            if (f.node("a/locked/")->m_state() != c_finf::st_failed)
                code |= 1;
            if (f.node("a/x/")->m_state() != c_finf::st_unread || f.node("z/")->m_state() != c_finf::st_unread)
                code |= 2; // nothing beyond the target is read
        }
        {
            // A folder on the way that fails: the target is never reached.
            scan_fixture f(d.path());
            f.start(QStringLiteral("in/locked/t"), {}, true);
            f.wait();
            if (f.node("in/locked/")->m_state() != c_finf::st_failed)
                code |= 4;
            if (f.node("a/")->m_state() != c_finf::st_unread || f.node("z/")->m_state() != c_finf::st_unread)
                code |= 8;
        }
        return code;
    });
    EXPECT_EQ(exit_code, 0) << "bits: 1, 4 failed state; 2, 8 read on past the failure";
}

TEST(scan, stopped_and_resumed_scan_sums_like_an_uninterrupted_one)
{
    c_tempdir d;
    build_wide(d, "w", 400);
    scan_fixture whole(d / "w");
    whole.run();
    const int entries = whole.tree.entry_count;

    scan_fixture f(d / "w");
    c_flthread* th = nullptr;
    int callbacks = 0;
    th = f.start(QString(), [&] {
        // Called on the main thread while the scan waits: stop it the first time.
        if (callbacks++ == 0)
            th->m_terminate();
    });
    f.wait();
    ASSERT_EQ(callbacks, 1);
    EXPECT_EQ(f.tree.m_top()->m_state(), c_finf::st_listed);
    const int first = f.tree.entry_count;
    EXPECT_LT(first, entries);

    f.run();
    EXPECT_EQ(f.tree.entry_count, entries) << "complete folders are not listed a second time";
    EXPECT_EQ(f.tree.m_top()->m_size_real(), whole.tree.m_top()->m_size_real());
    EXPECT_EQ(f.tree.m_top()->m_size_cluster(), whole.tree.m_top()->m_size_cluster());
    EXPECT_EQ(f.tree.m_top()->m_count_files(), whole.tree.m_top()->m_count_files());
    EXPECT_EQ(f.tree.m_top()->m_count_folders(), whole.tree.m_top()->m_count_folders());
    expect_totals(f.tree.m_top(), find_totals(d / "w"));
}

TEST(scan, progress_text_every_tenth_folder_and_callback_every_fiftieth)
{
    c_tempdir d;
    build_wide(d, "w", 120); // 121 folders with the top
    scan_fixture f(d / "w");
    const long before = progress_count.load();
    int callbacks = 0;
    f.run(QString(), [&] { ++callbacks; });
    const long steps = progress_count.load() - before;
    EXPECT_EQ(steps, 121);
    const long tens = (before + steps) / 10 - before / 10;
    const long fifties = (before + steps) / 50 - before / 50;
    // A tenth folder whose text would queue behind one not shown yet posts none.
    EXPECT_LE(f.host.progress.size(), tens);
    EXPECT_GE(f.host.progress.size(), 1);
    EXPECT_EQ(callbacks, fifties);
    for (const QString& p : f.host.progress)
        EXPECT_TRUE(p.startsWith(QString::fromUtf8("読み込み中：") + f.tree.path)) << p.toStdString();

    // update_now asks for the callback at the next folder. Set during a callback
    // (the scan waits meanwhile), so the next step must call back again.
    scan_fixture g(d / "w");
    std::vector<long> at;
    c_flthread* th = nullptr;
    th = g.start(QString(), [&] {
        at.push_back(progress_count.load());
        if (at.size() == 1)
            th->update_now = true;
    });
    g.wait();
    ASSERT_GE(at.size(), 2u);
    EXPECT_EQ(at[1], at[0] + 1);
}

TEST(scan, a_progress_text_waits_until_the_last_one_is_shown)
{
    // The window lays out each text it is given; on a busy window texts that
    // queued behind each other would each be laid out, then replaced.
    class posts_host final : public c_main_queue {
    public:
        void m_progress(const QString& text) override
        {
            if (!text.isEmpty())
                shown.append(text);
        }
        void m_post_main(std::function<void()> fn) override
        {
            ++posts;
            c_main_queue::m_post_main(std::move(fn));
        }
        std::atomic<int> posts{0};
        QStringList shown;
    };
    c_tempdir d;
    build_wide(d, "w", 120); // 121 folders: twelve tenth folders at least
    c_finf_main tree(QString::fromStdString(d / "w") + u'/', nullptr);
    tree.m_root_create();
    posts_host host;
    // No callback: the scan never waits for the main thread, which runs
    // nothing until the scan has posted its end.
    cur_flthread = new c_flthread(&tree, {}, QString(), &host);
    for (int i = 0; i < 1000 && host.posts.load() < 2; ++i)
        ::usleep(10 * 1000);
    EXPECT_EQ(host.posts.load(), 2); // one text, and the end
    host.m_pump_until([] { return cur_flthread == nullptr; });
    EXPECT_EQ(host.shown.size(), 1);
    expect_totals(tree.m_top(), find_totals(d / "w"));
}

TEST(scan, a_callback_asked_for_comes_within_a_folder_of_many_entries)
{
    // A folder that the window shows while the scan lists a folder of a
    // million entries gets its figures without waiting for that folder's end,
    // and the progress panel names that folder, not the one read before it.
    c_tempdir d;
    d.mkdir("w");
    d.mkdir("w/big");
    for (int i = 0; i < 13000; ++i)
        d.write("w/big/f" + std::to_string(i), 0);
    scan_fixture f(d / "w");
    // Entries counted and the state of "big" at each callback; every callback
    // asks for the next one.
    std::vector<std::pair<int, int>> seen;
    c_flthread* th = nullptr;
    th = f.start(QString(), [&] {
        const c_finf* big = f.node("big");
        seen.emplace_back(f.tree.entry_count, big ? big->m_state() : -1);
        th->update_now = true;
    });
    th->update_now = true;
    f.wait();
    bool within = false;
    for (const auto& [entries, state] : seen)
        within = within || (state == c_finf::st_unread && entries >= 4096);
    EXPECT_TRUE(within);
    // The progress panel names the folder being listed meanwhile.
    bool named = false;
    for (const QString& p : f.host.progress)
        named = named || p.endsWith(QStringLiteral("/w/big")) || p.endsWith(QStringLiteral("/w/big/"));
    EXPECT_TRUE(named) << f.host.progress.join(u'\n').toStdString();
    expect_totals(f.tree.m_top(), find_totals(d / "w"));
}

TEST(scan, a_host_that_shows_no_progress_gets_no_texts_but_every_callback)
{
    c_tempdir d;
    build_wide(d, "w", 120);
    scan_fixture f(d / "w");
    f.host.shows = false;
    const long before = progress_count.load();
    int callbacks = 0;
    f.run(QString(), [&] { ++callbacks; });
    const long steps = progress_count.load() - before;
    EXPECT_EQ(steps, 121);
    EXPECT_TRUE(f.host.progress.isEmpty());
    EXPECT_EQ(callbacks, (before + steps) / 50 - before / 50);
    expect_totals(f.tree.m_top(), find_totals(d / "w"));
}

TEST(scan, a_missing_folder_on_the_path_shows_11018)
{
    c_tempdir d;
    d.mkdir("a");
    d.write("a/x", 3);
    scan_fixture f(d.path());
    c_msg_recorder rec;

    // Missing below a folder on the path: that folder gives up, the scan goes on.
    f.run(QStringLiteral("a/gone"));
    EXPECT_EQ(f.host.msgs, QList<int>{11018});
    EXPECT_FALSE(f.tree.failed);
    EXPECT_EQ(f.tree.m_top()->m_state(), c_finf::st_complete);

    // Missing right below the root: the whole scan fails, and no view refresh.
    f.tree.m_reset(f.tree.path);
    f.host.ends = 0;
    f.run(QStringLiteral("gone"));
    EXPECT_EQ(f.host.msgs, (QList<int>{11018, 11018}));
    EXPECT_TRUE(f.tree.failed);
    EXPECT_EQ(f.host.ends, 0);
    EXPECT_TRUE(rec.texts.isEmpty()) << "no internal error was recorded";

    // A re-read mark clears the failure, and the next scan completes.
    f.tree.m_reset(f.tree.path);
    EXPECT_FALSE(f.tree.failed);
    f.run();
    EXPECT_EQ(f.tree.m_top()->m_state(), c_finf::st_complete);
    EXPECT_EQ(f.tree.m_top()->m_size_real(), 3);
}

TEST(scan, vanished_and_replaced_folders_end_listed)
{
    c_tempdir d;
    for (const char* p : {"t", "t/gone", "t/to-file", "t/to-link", "t/ok"})
        d.mkdir(p);
    d.write("t/ok/x", 5);
    scan_fixture f(d / "t");
    c_finf* root = f.tree.m_top();
    c_flthread* th = f.start(QString(), {});
    f.wait(); // a first full scan, then make the children unread again
    (void)th;
    for (const char* name : {"gone", "to-file", "to-link"})
        f.tree.m_reset(f.tree.path + QString::fromUtf8(name));
    ASSERT_EQ(::rmdir((d / "t/gone").c_str()), 0);
    ASSERT_EQ(::rmdir((d / "t/to-file").c_str()), 0);
    d.write("t/to-file", 1);
    ASSERT_EQ(::rmdir((d / "t/to-link").c_str()), 0);
    ASSERT_EQ(::symlink("/", (d / "t/to-link").c_str()), 0);

    f.run();
    EXPECT_EQ(root->m_state(), c_finf::st_complete);
    for (const char* name : {"gone/", "to-file/", "to-link/"}) {
        c_finf* n = f.node(name);
        ASSERT_NE(n, nullptr) << name;
        EXPECT_EQ(n->m_state(), c_finf::st_complete) << name << ": listed empty, then summed";
        EXPECT_EQ(n->m_child(), nullptr) << name;
    }
    EXPECT_TRUE(f.host.msgs.isEmpty());
    EXPECT_EQ(root->m_size_real(), 5);
}

TEST(scan, deep_chains_beyond_any_path_limit_scan_completely)
{
    // 10,000 folders deep with a 20-byte name each: a path of 210,000 bytes, far
    // beyond PATH_MAX, and more folders than descriptors a process usually gets.
    c_tempdir d;
    d.mkdir("deep");
    const std::string name(20, 'n');
    d.chain("deep", 10000, name, 1);
    scan_fixture f(d / "deep");
    f.run();
    c_finf* root = f.tree.m_top();
    ASSERT_EQ(root->m_state(), c_finf::st_complete);
    EXPECT_EQ(root->m_count_folders(), 10000);
    EXPECT_EQ(root->m_count_files(), 10000);
    EXPECT_EQ(root->m_size_real(), 10000);
    EXPECT_TRUE(f.host.msgs.isEmpty());

    // The same chain read with a path to follow first, down to the deepest folder.
    scan_fixture g(d / "deep");
    QString rel;
    for (int i = 0; i < 10000; ++i)
        rel += QString::fromStdString(name) + u'/';
    g.start(rel, {}, true);
    g.wait();
    EXPECT_EQ(g.tree.m_find_node(g.tree.path + rel)->m_state(), c_finf::st_complete);
}

TEST(scan, listing_errors_are_classified_by_errno)
{
    struct { int err; bool ok, denied; int code; } rows[] = {
        {0, true, false, 0},           {ENOENT, true, false, 2},     {ENOTDIR, true, false, 3},
        {ENOMEDIUM, true, false, 21},  {EACCES, false, true, 5},     {EPERM, false, true, 5},
        {EIO, false, false, EIO},      {EXDEV, false, false, EXDEV}, {ESRCH, false, false, ESRCH},
        {ENOMEM, false, false, ENOMEM},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(f_listing_ok(r.err), r.ok) << r.err;
        EXPECT_EQ(f_listing_denied(r.err), r.denied) << r.err;
        EXPECT_EQ(f_listing_code(r.err), r.code) << r.err;
    }
}

TEST(scan, denied_folders_fail_silently_and_leave_their_parent_complete)
{
    // Root reads everything; the check runs as an unprivileged user in a child.
    c_tempdir d;
    for (const char* p : {"t", "t/locked", "t/open"})
        d.mkdir(p);
    d.write("t/locked/secret", 50);
    d.write("t/open/x", 7);
    ASSERT_EQ(::chmod(d.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((d / "t/locked").c_str(), 0), 0);

    const int exit_code = f_as_nobody([&] {
        int code = 0;
        {
            options_guard g;
            opt::ShowFileScanError = true;
            scan_fixture f(d / "t");
            f.run();
            c_finf* locked = f.node("locked/");
            if (f.tree.m_top()->m_state() != c_finf::st_complete) code |= 1;
            if (!locked || locked->m_state() != c_finf::st_failed) code |= 2;
            if (!f.host.msgs.isEmpty()) code |= 4; // access denied is silent
            if (f.tree.m_top()->m_size_real() != 7) code |= 8;
            if (f.tree.m_top()->m_count_folders() != 2 || f.tree.m_top()->m_count_files() != 1) code |= 16;
        }
        return code;
    });
    EXPECT_EQ(exit_code, 0) << "bits: 1 parent, 2 failed state, 4 message, 8 size, 16 counts";
}

TEST(scan, mount_roots_are_never_entered_a_bind_mount_neither)
{
    c_tempdir d;
    for (const char* p : {"t", "t/mnt", "t/a", "t/bind"})
        d.mkdir(p);
    d.write("t/x", 11);
    d.write("t/a/f", 5);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A private mount namespace, so nothing outside this child sees the mounts.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", (d / "t/mnt").c_str(), "tmpfs", 0, "size=1m") != 0
            || ::mount((d / "t/a").c_str(), (d / "t/bind").c_str(), nullptr, MS_BIND, nullptr) != 0)
            ::_exit(77);
        int fd = ::open((d / "t/mnt/inside").c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd < 0 || ::write(fd, "0123456789", 10) != 10)
            ::_exit(78);
        ::close(fd);
        int code = 0;
        {
            scan_fixture f(d / "t");
            f.run();
            for (const char* name : {"mnt/", "bind/"}) {
                c_finf* m = f.node(name);
                if (!m || !(m->m_attr() & c_finf::attr_reparse) || !m->m_dirchk()) code |= 1;
                if (m && (m->m_child() || m->m_state() != c_finf::st_complete)) code |= 2;
            }
            // x and a/f; the bound copy of a is not counted twice.
            if (f.tree.m_top()->m_size_real() != 16) code |= 4;
            if (f.tree.m_top()->m_count_folders() != 3 || f.tree.m_top()->m_count_files() != 2) code |= 8;
        }
        ::umount((d / "t/bind").c_str());
        ::umount((d / "t/mnt").c_str());
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "bits: 1 reparse bit, 2 entered, 4 size, 8 counts";
}

TEST(scan, a_btrfs_subvolume_with_its_own_device_number_is_part_of_its_parent)
{
    // A subvolume that is not mounted has an st_dev of its own, yet it is a
    // folder of the file system like any other: counted, not a mount root.
    if (std::system("command -v mkfs.btrfs >/dev/null 2>&1 && command -v btrfs >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "btrfs-progs not installed";
    c_tempdir d;
    d.mkdir("mnt");
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const std::string img = d / "fs.img";
        const std::string mnt = d / "mnt";
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(77);
        const std::string make = "truncate -s 128M '" + img + "' && mkfs.btrfs -q '" + img + "' >/dev/null 2>&1 && mount -o loop '" +
                                 img + "' '" + mnt + "' 2>/dev/null && btrfs -q subvolume create '" + mnt + "/sub' >/dev/null";
        if (std::system(make.c_str()) != 0)
            ::_exit(77);
        int fd = ::open((mnt + "/sub/f").c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd < 0 || ::write(fd, "0123456", 7) != 7)
            ::_exit(78);
        ::close(fd);
        struct stat top, sub;
        if (::stat(mnt.c_str(), &top) != 0 || ::stat((mnt + "/sub").c_str(), &sub) != 0 || top.st_dev == sub.st_dev)
            ::_exit(79);
        int code = 0;
        {
            scan_fixture f(mnt);
            f.run();
            c_finf* s = f.node("sub/");
            if (!s || (s->m_attr() & c_finf::attr_reparse)) code |= 1;
            if (f.tree.m_top()->m_size_real() != 7 || f.tree.m_top()->m_count_files() != 1) code |= 2;
        }
        ::umount(mnt.c_str());
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no loop-mounted btrfs here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "bits: 1 taken for a mount root, 2 not counted; 79 no own device number";
}

TEST(scan, the_mount_table_marks_mount_points_the_kernel_does_not_show)
{
    // An injected table names t/m as a mount point: the scan leaves it alone as
    // it would a real one.
    c_tempdir d;
    for (const char* p : {"t", "t/m", "t/m/deep", "t/k"})
        d.mkdir(p);
    d.write("t/m/deep/f", 100);
    d.write("t/k/g", 3);
    c_fake_mount_source src;
    src.text = QByteArray("40 1 8:2 / ") + QByteArray::fromStdString(d / "t/m") + " rw - ext4 /dev/sda2 rw\n";
    c_mount_source_scope scope(&src);
    scan_fixture f(d / "t");
    f.run();
    c_finf* m = f.node("m/");
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->m_attr() & c_finf::attr_reparse);
    EXPECT_EQ(m->m_child(), nullptr);
    EXPECT_EQ(f.tree.m_top()->m_size_real(), 3);
    EXPECT_EQ(f.tree.m_top()->m_count_files(), 1);
}

TEST(scan, compressed_sizes_come_from_the_allocation_when_asked)
{
    // No file system here marks files compressed, so the node is filled from a
    // listing entry directly.
    options_guard g;
    c_finf_main tree(QStringLiteral("/nowhere/"), nullptr);
    c_finf* root = tree.m_root_create();
    c_dirent_info e;
    e.name = "packed";
    e.name_len = 6;
    e.attr = c_finf::attr_compressed;
    e.size = 10000;
    e.allocated = 3000;
    opt::GetCompressedFileSize = false;
    EXPECT_EQ(tree.m_node_add(root, nullptr, e)->size, 10000);
    opt::GetCompressedFileSize = true;
    EXPECT_EQ(tree.m_node_add(root, nullptr, e)->size, 3000);
    e.attr = 0;
    EXPECT_EQ(tree.m_node_add(root, nullptr, e)->size, 10000) << "only compressed entries";
}

TEST(scan, starting_a_scan_is_refused_when_it_cannot_run)
{
    c_tempdir d;
    scan_fixture f(d.path());
    // No drive details for a folder that is no mount point: nothing to scan.
    EXPECT_EQ(f.tree.m_read_all(f.tree.path, {}, &f.host), nullptr);
    EXPECT_TRUE(f.tree.failed);

    // A second scan while one runs is the caller's mistake.
    c_finf_main root(QStringLiteral("/"), nullptr);
    root.m_root_create();
    c_msg_recorder rec;
    c_flthread* th = f.start();
    EXPECT_EQ(root.m_read_all(QStringLiteral("/"), {}, &f.host), nullptr);
    f.wait();
    (void)th;
    ASSERT_EQ(rec.texts.size(), 1);
    EXPECT_EQ(rec.texts[0], QString::fromUtf8("内部エラー: func=c_finf_main::m_read_all code1=0 code2= 0"));
}

TEST(scan, main_thread_reads_the_tree_while_the_scan_writes_it)
{
    c_tempdir d;
    build_wide(d, "w", 1500);
    scan_fixture f(d / "w");
    f.start();
    long reads = 0;
    while (cur_flthread) {
        // Everything a view reads, straight from the tree while it grows.
        for (c_finf* n = f.tree.m_top(); n; n = n->m_next_all()) {
            reads += n->m_name().size() + (n->m_state() == c_finf::st_complete ? n->m_count_files() : 0);
            reads += n->m_size_real() > 0 ? 1 : 0;
            reads += n->m_dirchk() ? n->m_count_folders() : 0;
        }
        f.host.m_pump(1);
    }
    EXPECT_GT(reads, 0);
    expect_totals(f.tree.m_top(), find_totals(d / "w"));
}

// As an unprivileged user (a forked child after setuid): the folder asked for
// below a folder with x but no r is reached and read, as du reads it; the folder
// asked for that may not be listed ends the scan at once (the rest of the tree
// is not read) with a message that names it and gives the reason.
TEST(scan, a_target_behind_a_search_only_folder_is_read_and_an_unreadable_one_ends_the_scan)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to become an unprivileged user";
    c_tempdir d;
    ASSERT_EQ(::chmod(d.path().c_str(), 0755), 0);
    d.mkdir("r");
    d.mkdir("r/xonly");
    d.mkdir("r/xonly/open");
    d.write("r/xonly/open/f", 700);
    d.mkdir("r/xonly/open/s");
    d.write("r/xonly/open/s/g", 300);
    d.mkdir("r/locked");
    d.write("r/locked/h", 5);
    for (int i = 0; i < 50; ++i)
        d.mkdir("r/other" + std::to_string(i));
    ASSERT_EQ(::chmod((d / "r/xonly").c_str(), 0711), 0);
    ASSERT_EQ(::chmod((d / "r/locked").c_str(), 0700), 0);

    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        int code = 0;
        {
            scan_fixture s(d / "r");
            s.start(QStringLiteral("xonly/open/"), {}, true);
            s.wait();
            const c_finf* open = s.node("xonly/open/");
            if (!open || open->m_state() != c_finf::st_complete || open->m_size_total() != 1000
                || open->m_count_files() != 2 || open->m_count_folders() != 1)
                code |= 1;
            const c_finf* xonly = s.node("xonly/");
            if (!xonly || xonly->m_state() != c_finf::st_failed)
                code |= 2; // passed through, not read: its own figures stay unknown
            if (!s.host.msgs.isEmpty())
                code |= 4;
        }
        {
            scan_fixture s(d / "r");
            s.start(QStringLiteral("locked/"), {}, true);
            s.wait();
            if (s.host.msgs != QList<int>{11017})
                code |= 8;
            else if (!s.host.msg_texts[0].startsWith(QStringLiteral("ID_11017: ")
                                                        + QString::fromUtf8("ファイル情報取得エラー ")
                                                        + QString::fromStdString(d / "r/locked/ (")))
                code |= 16;
            // Ended at once: the folders beside it were never listed.
            const c_finf* other = s.node("other7/");
            if (other && other->m_state() != c_finf::st_unread)
                code |= 32;
        }
        ::_exit(code);
    }
    int ws = 0;
    ASSERT_EQ(::waitpid(pid, &ws, 0), pid);
    ASSERT_TRUE(WIFEXITED(ws));
    EXPECT_EQ(WEXITSTATUS(ws), 0) << "1 target not read, 2 search-only folder not failed, 4 message, "
                                     "8 no 11017, 16 wrong text, 32 rest of the tree read";
    ::chmod((d / "r/xonly").c_str(), 0755);
    ::chmod((d / "r/locked").c_str(), 0755);
}
