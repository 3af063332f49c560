// The export of a scan in ncdu's JSON format: read back by our reader and by
// ncdu with the figures of the scan, every kind of entry, a chain 100,000
// folders deep on few descriptors, entries gone since the scan, an unreadable
// folder, and the file appearing only whole (full disk, unwritable folder,
// replacing an earlier file).

#include "export/c_ncdu_writer.h"

#include "export/c_ncdu_reader.h"
#include "platform/c_dirlist.h"
#include "scan/c_finf.h"
#include "scan/c_finf_main.h"
#include "tests/support/c_scanned_folder.h"
#include "tests/support/c_tempdir.h"
#include "tests/support/f_odd_tree.h"
#include "tests/support/f_run_tool.h"
#include "tests/support/f_tree_compare.h"

#include <gtest/gtest.h>

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <vector>
#include <string>

namespace {

// An unreadable file gives a marker text instead of an assertion, so the helper also serves in
// forked children, and the comparison that follows fails by itself.
std::string read_all(const std::string& file)
{
    QFile f(QString::fromStdString(file));
    if (!f.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return f.readAll().toStdString();
}

// A failed ASSERT here leaves only this helper, not the test that called it. The text is flushed
// and the file closed when f goes out of scope.
void write_all(const std::string& file, const std::string& text)
{
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(text.data(), qint64(text.size())), qint64(text.size()));
}

// A set makes comparisons independent of the listing order. A folder that cannot be opened gives
// the empty set too.
std::set<std::string> names_in(const std::string& dir)
{
    std::set<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (struct dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.insert(e->d_name);
        ::closedir(d);
    }
    return names;
}

// why may be null, as in the forked children, and is written only when the read fails.
std::unique_ptr<c_finf_main> read_back(const std::string& file, std::string* why)
{
    c_ncdu_error e;
    std::unique_ptr<c_finf_main> t = c_ncdu_reader::f_read_file(QString::fromStdString(file), &e);
    if (!t && why)
        *why = e.m_text(QString::fromStdString(file)).toStdString();
    return t;
}

std::string figures(const c_finf* n)
{
    return "files=" + std::to_string(n->m_count_files()) + " folders=" + std::to_string(n->m_count_folders()) +
           " bytes=" + std::to_string(n->m_size_real()) + " cluster_bytes=" + std::to_string(n->m_size_cluster());
}

// The line of the file that holds the entry `name` (as it is written).
std::string line_of(const std::string& text, const std::string& quoted_name)
{
    // The comma after the name makes the match whole: "a" finds {"name":"a", and no longer name.
    // An entry with nothing but a name is therefore not found. The result ends at the first '}',
    // so it suits entries without a brace in their name or fields.
    const std::size_t at = text.find("{\"name\":" + quoted_name + ",");
    if (at == std::string::npos)
        return "<no entry " + quoted_name + ">";
    return text.substr(at, text.find('}', at) - at + 1);
}

// Gives the child's exit code, or -1 if a signal killed it, so that a crash cannot pass for the 0
// that means success.
int wait_child(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

TEST(ncdu_writer, names_are_json_strings_of_their_bytes)
{
    struct row {
        std::string name, json;
    };
    const row rows[] = {
        {"plain.txt", "\"plain.txt\""},
        {"q\"b\\c", "\"q\\\"b\\\\c\""},
        {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
        {"\xE6\x97\xA5\xE6\x9C\xAC", "\"\xE6\x97\xA5\xE6\x9C\xAC\""},
        {"bad\xFF\xFE", "\"bad\xFF\xFE\""}, // not UTF-8: the bytes as they stand
    };
    for (const row& r : rows) {
        std::string out;
        c_ncdu_writer::f_append_name(out, r.name);
        EXPECT_EQ(out, r.json) << r.name;
    }
}

TEST(ncdu_writer, read_back_it_shows_what_the_scan_showed)
{
    c_tempdir d;
    f_odd_tree(d, "t");
    const c_scanned_folder scan(d / "t");
    ASSERT_EQ(scan.top()->m_state(), c_finf::st_complete);
    // Pins the fixture, so the comparisons below cannot agree merely because both trees are empty.
    // 1036288 is 253 clusters of 4096. The sparse file of 1000000 bytes takes 245 of them (244.1
    // rounded up) although it occupies no blocks: the sums go by length.
    ASSERT_EQ(figures(scan.top()), "files=9 folders=3 bytes=1005033 cluster_bytes=1036288");

    c_ncdu_writer w;
    const std::string file = d / "scan.json";
    ASSERT_TRUE(w.m_write(QString::fromStdString(file), scan.top())) << w.m_error_text().toStdString();
    std::string why;
    std::unique_ptr<c_finf_main> back = read_back(file, &why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(back->path.toStdString(), d / "t/");
    EXPECT_EQ(f_tree_differences(back->m_top(), scan.top()), "");

    // What other readers find in it.
    const std::string text = read_all(file);
    // rfind with position 0 can match only at the start, so this tests for a prefix without
    // searching the whole text.
    EXPECT_EQ(text.rfind("[1,2,{\"progname\":\"dravimo\",\"progver\":\"", 0), 0u) << text.substr(0, 80);
    EXPECT_NE(text.find("\n[{\"name\":\"" + d.path() + "/t\","), std::string::npos) << "the top by its full path";
    EXPECT_NE(line_of(text, "\"a\"").find("\"hlnkc\":true,\"nlink\":2"), std::string::npos) << line_of(text, "\"a\"");
    EXPECT_NE(line_of(text, "\"hard\"").find("\"hlnkc\":true,\"nlink\":2"), std::string::npos);
    EXPECT_NE(line_of(text, "\"link\"").find("\"notreg\":true"), std::string::npos) << line_of(text, "\"link\"");
    EXPECT_NE(line_of(text, "\"fifo\"").find("\"notreg\":true"), std::string::npos) << line_of(text, "\"fifo\"");
    EXPECT_EQ(line_of(text, "\"a\"").find("notreg"), std::string::npos);
    // dsize is the allocated size, so a file that is all hole has 0 there beside its full length.
    EXPECT_NE(line_of(text, "\"sparse\"").find("\"asize\":1000000,\"dsize\":0,"), std::string::npos)
        << line_of(text, "\"sparse\"");
    EXPECT_NE(line_of(text, "\"bad\xFF\xFE\"").find("\"asize\":3"), std::string::npos) << "raw bytes in the file";
    EXPECT_NE(line_of(text, "\"q\\\"b\\\\c\\u0001d\"").find("\"asize\":7"), std::string::npos);
    EXPECT_NE(text.find("[{\"name\":\"empty\","), std::string::npos) << "an empty folder is an array of one";
    EXPECT_EQ(text.back(), '\n');
}

// A mistake made alike in our writer and our reader would escape a round trip through the two.
// Here an independent program has to understand the export first, and what it writes out again is
// compared with the scan.
TEST(ncdu_writer, ncdu_reads_the_export_with_the_same_sums)
{
    c_tempdir d;
    f_odd_tree(d, "t");
    const c_scanned_folder scan(d / "t");
    c_ncdu_writer w;
    ASSERT_TRUE(w.m_write(QString::fromStdString(d / "ours.json"), scan.top()));
    // ncdu reads it and writes it out again in its own way.
    ASSERT_EQ(f_run_tool({"ncdu", "--ignore-config", "-0", "-f", d / "ours.json", "-o", d / "again.json"}, d / "log"), 0)
        << read_all(d / "log");
    std::string why;
    std::unique_ptr<c_finf_main> again = read_back(d / "again.json", &why);
    ASSERT_TRUE(again) << why;
    EXPECT_EQ(figures(again->m_top()), figures(scan.top()));
    c_compare_what what;
    what.times = false;                 // ncdu keeps times only in its extended mode
    what.attr_mask = attr_directory;    // and modes too
    EXPECT_EQ(f_tree_differences(again->m_top(), scan.top(), what), "");
}

TEST(ncdu_writer, a_deep_chain_on_disk_goes_on_few_descriptors)
{
    // 600 levels, each with three files and the next folder in some listing
    // order: the files listed after the folder are looked at through a
    // descriptor given up on the way down and found again.
    c_tempdir d;
    d.mkdir("t");
    {
        // The chain is built downwards from one open folder with openat and mkdirat. The parent is
        // closed once the child is open, so one folder descriptor is enough and no path of 600
        // names is needed.
        int fd = ::open((d / "t").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        for (int i = 0; i < 600; ++i) {
            // Names differ from level to level, and so does their listing order.
            const std::string level = std::to_string(i);
            for (const char* f : {"a", "b", "c"}) {
                const int file = ::openat(fd, (f + level).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                ASSERT_GE(file, 0);
                ASSERT_EQ(::write(file, "x", 1), 1);
                ::close(file);
            }
            const std::string sub = "d" + level;
            ASSERT_EQ(::mkdirat(fd, sub.c_str(), 0755), 0);
            const int next = ::openat(fd, sub.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            ASSERT_GE(next, 0);
            fd = next;
        }
        ::close(fd);
    }
    const c_scanned_folder scan(d / "t");
    ASSERT_EQ(scan.top()->m_state(), c_finf::st_complete);

    // The export may not need more descriptors than a small limit gives.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    struct rlimit low = old;
    // A hundred descriptors for 600 levels: a writer keeping each folder open on the way down
    // would run out. Only the soft limit is lowered, so the old value can be put back without
    // privilege.
    low.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    c_ncdu_writer w;
    // The outcome is kept and asserted only after the limit is restored. The limit belongs to the
    // whole process, and an assertion leaving the test before that would pass it on to later
    // tests.
    const bool written = w.m_write(QString::fromStdString(d / "deep.json"), scan.top());
    ::setrlimit(RLIMIT_NOFILE, &old);
    ASSERT_TRUE(written) << w.m_error_text().toStdString();

    const std::string text = read_all(d / "deep.json");
    std::size_t entries = 0, looked_at = 0;
    for (std::size_t at = 0; (at = text.find("{\"name\":", at)) != std::string::npos; ++at)
        ++entries;
    for (std::size_t at = 0; (at = text.find("\"ino\":", at)) != std::string::npos; ++at)
        ++looked_at;
    // 600 levels with three files and one folder each, plus the top: 600 * 4 + 1 = 2401.
    EXPECT_EQ(entries, 2401u);
    // An inode number is written just for entries found on the disk during the export, so equal
    // counts show that none had to be written from the tree alone.
    EXPECT_EQ(looked_at, entries) << "every entry was looked at, those after a deep subfolder too";

    std::string why;
    std::unique_ptr<c_finf_main> back = read_back(d / "deep.json", &why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(f_tree_differences(back->m_top(), scan.top()), "");
}

TEST(ncdu_writer, a_chain_100000_folders_deep_is_written_and_read_back)
{
    // Built in memory: 200,000 entries on disk would cost minutes to make and
    // remove. Nothing of it is on the disk, so everything is written from the
    // tree.
    c_tempdir d;
    c_finf_main tree(QString::fromStdString(d / "gone/"), nullptr);
    c_finf* n = tree.m_root_create();
    std::vector<c_finf*> chain{n};
    for (int i = 0; i < 100000; ++i) {
        c_dirent_info file;
        file.name = "f";
        file.name_len = 1;
        file.size = 1;
        c_finf* f = tree.m_node_add(n, nullptr, file);
        c_dirent_info dir;
        dir.name = "d";
        dir.name_len = 1;
        dir.attr = attr_directory;
        n = tree.m_node_add(n, f, dir);
        chain.push_back(n);
    }
    // From the deepest folder up, since a folder's sums include those of the folder in it, which
    // have to be ready first. Going through chain also avoids a recursion 100000 calls deep.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        (*it)->m_sum();
        (*it)->m_set_state(c_finf::st_complete);
    }
    // Each one-byte file takes a whole cluster: 100000 * 4096 = 409600000.
    ASSERT_EQ(figures(tree.m_top()), "files=100000 folders=100000 bytes=100000 cluster_bytes=409600000");

    c_ncdu_writer w;
    ASSERT_TRUE(w.m_write(QString::fromStdString(d / "deep.json"), tree.m_top())) << w.m_error_text().toStdString();
    std::string why;
    std::unique_ptr<c_finf_main> back = read_back(d / "deep.json", &why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(figures(back->m_top()), figures(tree.m_top()));
}

TEST(ncdu_writer, entries_gone_since_the_scan_are_written_from_the_tree)
{
    c_tempdir d;
    f_odd_tree(d, "t");
    // The scan comes first and the disk is changed behind it, so the tree still knows what has
    // gone.
    const c_scanned_folder scan(d / "t");
    ASSERT_EQ(::unlink((d / "t/sub/b").c_str()), 0);
    ASSERT_EQ(::rmdir((d / "t/empty").c_str()), 0);
    ASSERT_EQ(::unlink((d / "t/a").c_str()), 0);
    // The path still exists, but as a folder. The writer has to notice the different kind, or the
    // file's entry would carry the inode number and allocated size of the new folder.
    ASSERT_EQ(::mkdir((d / "t/a").c_str(), 0755), 0) << "a file that became a folder";

    c_ncdu_writer w;
    ASSERT_TRUE(w.m_write(QString::fromStdString(d / "scan.json"), scan.top()));
    const std::string text = read_all(d / "scan.json");
    for (const char* gone : {"\"b\"", "\"empty\"", "\"a\""}) {
        const std::string line = line_of(text, gone);
        // The size comes from the tree and stays. Inode number and allocated size need a look at
        // the disk, so they are left out rather than made up.
        EXPECT_NE(line.find("\"asize\":"), std::string::npos) << line;
        EXPECT_EQ(line.find("\"ino\":"), std::string::npos) << line;
        EXPECT_EQ(line.find("\"dsize\":"), std::string::npos) << line;
    }
    EXPECT_NE(line_of(text, "\"hard\"").find("\"ino\":"), std::string::npos) << "the rest is looked at";
    std::string why;
    std::unique_ptr<c_finf_main> back = read_back(d / "scan.json", &why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(figures(back->m_top()), figures(scan.top()));
}

TEST(ncdu_writer, an_unreadable_folder_is_written_as_a_read_error)
{
    // Root reads everything: the scan and the export run as an unprivileged
    // user in a child.
    c_tempdir d;
    f_odd_tree(d, "t");
    d.mkdir("t/locked");
    d.write("t/locked/secret", 50);
    d.mkdir("out");
    // The child gives up root, so it needs leave to pass through the folder above t and to create
    // files in out. Mode 0 on locked then shuts the unprivileged user out.
    ASSERT_EQ(::chmod(d.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((d / "out").c_str(), 0777), 0);
    ASSERT_EQ(::chmod((d / "t/locked").c_str(), 0), 0);

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group goes first: once the user id has changed, the process may no longer change its
        // group. When an ordinary user runs the test, the ids stay as they are.
        if (::geteuid() == 0 && (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(90);
        int code = 0;
        {
            // The child reports through bits in its exit code, since a gtest assertion failing
            // here would be recorded only in its own copy of the test. The inner block destroys
            // scan, writer and tree before _exit, which runs no destructors; the destructor of d
            // is thereby left to the parent.
            const c_scanned_folder scan(d / "t");
            const c_finf* locked = scan.node("locked/");
            if (!locked || locked->m_state() != c_finf::st_failed)
                code |= 1;
            c_ncdu_writer w;
            if (!w.m_write(QString::fromStdString(d / "out/scan.json"), scan.top()))
                ::_exit(91);
            if (line_of(read_all(d / "out/scan.json"), "\"locked\"").find("\"read_error\":true") == std::string::npos)
                code |= 2;
            std::unique_ptr<c_finf_main> back = read_back(d / "out/scan.json", nullptr);
            if (!back)
                code |= 4;
            else if (!f_tree_differences(back->m_top(), scan.top()).empty())
                code |= 8;
        }
        ::_exit(code);
    }
    EXPECT_EQ(wait_child(pid), 0) << "bits: 1 scan, 2 read_error, 4 read back, 8 differences; 91 not written";
}

TEST(ncdu_writer, a_mount_point_is_written_as_ncdu_writes_it)
{
    c_tempdir d;
    f_odd_tree(d, "t");
    d.mkdir("t/mnt");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A private mount namespace, so nothing outside this child sees the mount.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("dravimo-test", (d / "t/mnt").c_str(), "tmpfs", 0, "size=1m") != 0)
            ::_exit(77);
        // Ten bytes behind the mount point, which neither the scan nor the export may count.
        const int fd = ::open((d / "t/mnt/inside").c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd < 0 || ::write(fd, "0123456789", 10) != 10)
            ::_exit(78);
        ::close(fd);
        // The bits add up to 31 at most, so 77 to 79 stay distinct as codes of a child that
        // stopped early.
        int code = 0;
        {
            // The mount exists only in the child's namespace, so the scan and the export have to
            // run here and not in the parent.
            const c_scanned_folder scan(d / "t");
            c_ncdu_writer w;
            if (!w.m_write(QString::fromStdString(d / "scan.json"), scan.top()))
                ::_exit(79);
            const std::string text = read_all(d / "scan.json");
            // An array of its object alone, with no sizes: it adds nothing.
            const std::string line = line_of(text, "\"mnt\"");
            const std::size_t at = text.find(line);
            // The characters right before and after the entry must be brackets: an array of this
            // one object, which makes it a folder. Searching for "size" covers both asize and
            // dsize.
            if (line.find(",\"excluded\":\"othfs\"}") == std::string::npos ||
                line.find("size") != std::string::npos || at == std::string::npos || at == 0 ||
                text[at - 1] != '[' || text[at + line.size()] != ']')
                code |= 1;
            std::unique_ptr<c_finf_main> back = read_back(d / "scan.json", nullptr);
            if (!back)
                code |= 2;
            else if (!f_tree_differences(back->m_top(), scan.top()).empty())
                code |= 4;
            if (f_run_tool({"ncdu", "--ignore-config", "-0", "-f", d / "scan.json", "-o", d / "again.json"}) != 0)
                code |= 8;
            std::unique_ptr<c_finf_main> again = read_back(d / "again.json", nullptr);
            if (!again || figures(again->m_top()) != figures(scan.top()))
                code |= 16;
        }
        ::umount((d / "t/mnt").c_str());
        ::_exit(code);
    }
    const int code = wait_child(pid);
    if (code == 77)
        GTEST_SKIP() << "no private mount namespace here (needs root)";
    EXPECT_EQ(code, 0) << "bits: 1 text, 2 read back, 4 differences, 8 ncdu, 16 ncdu's figures; 79 not written";
}

TEST(ncdu_writer, a_full_disk_leaves_the_earlier_file_and_nothing_else)
{
    c_tempdir d;
    f_odd_tree(d, "t");
    d.mkdir("full");
    const c_scanned_folder scan(d / "t");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A small tmpfs in a mount namespace of the child's own.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("dravimo-test", (d / "full").c_str(), "tmpfs", 0, "size=64k") != 0)
            ::_exit(77);
        const std::string target = d / "full/scan.json";
        int fd = ::open(target.c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd < 0 || ::write(fd, "earlier", 7) != 7)
            ::_exit(78);
        ::close(fd);
        fd = ::open((d / "full/filler").c_str(), O_WRONLY | O_CREAT, 0644);
        // Blocks go in until a write fails, so the file system of 64 KiB has no room left when the
        // export starts. The earlier file already has its space.
        static char block[4096];
        while (::write(fd, block, sizeof block) > 0) {
        }
        ::close(fd);
        int code = 0;
        c_ncdu_writer w;
        if (w.m_write(QString::fromStdString(target), scan.top()))
            code |= 1;
        // The reason kept has to be the full disk itself, not the outcome of a later step.
        if (w.m_errno() != ENOSPC)
            code |= 2;
        if (w.m_error_text().toStdString().find(target) == std::string::npos)
            code |= 4;
        if (read_all(target) != "earlier")
            code |= 8;
        // Exactly the two files made above: a half-written file under another name would show
        // here.
        if (names_in(d / "full") != std::set<std::string>{"scan.json", "filler"})
            code |= 16;
        ::umount((d / "full").c_str());
        ::_exit(code);
    }
    const int code = wait_child(pid);
    if (code == 77)
        GTEST_SKIP() << "no private mount namespace here (needs root)";
    EXPECT_EQ(code, 0) << "bits: 1 reported written, 2 errno, 4 message, 8 earlier file changed, 16 leftovers";
}

TEST(ncdu_writer, a_folder_it_may_not_write_in_leaves_nothing)
{
    c_tempdir d;
    f_odd_tree(d, "t");
    d.mkdir("ro");
    ASSERT_EQ(::chmod(d.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((d / "ro").c_str(), 0555), 0);
    // Scanned before the fork, with the rights of the test itself. The child inherits the tree in
    // memory, and only the export runs unprivileged.
    const c_scanned_folder scan(d / "t");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::geteuid() == 0 && (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(90);
        int code = 0;
        c_ncdu_writer w;
        const std::string target = d / "ro/scan.json";
        if (w.m_write(QString::fromStdString(target), scan.top()))
            code |= 1;
        if (w.m_errno() != EACCES)
            code |= 2;
        // The text is compared whole: it has to name the target the caller asked for, not a
        // temporary file.
        if (w.m_error_text().toStdString() != target + ": Permission denied")
            code |= 4;
        ::_exit(code);
    }
    EXPECT_EQ(wait_child(pid), 0) << "bits: 1 reported written, 2 errno, 4 message";
    EXPECT_TRUE(names_in(d / "ro").empty());

    // A target that is a folder, and one in a folder that does not exist.
    d.mkdir("dir.json");
    // One writer serves both failures below, and m_errno has to give the reason of the latest
    // attempt: first EISDIR, then ENOENT.
    c_ncdu_writer w;
    EXPECT_FALSE(w.m_write(QString::fromStdString(d / "dir.json"), scan.top()));
    EXPECT_EQ(w.m_errno(), EISDIR);
    EXPECT_TRUE(names_in(d / "dir.json").empty());
    EXPECT_EQ(names_in(d.path()), (std::set<std::string>{"t", "ro", "dir.json"})) << "no temporary file stays";
    EXPECT_FALSE(w.m_write(QString::fromStdString(d / "missing/scan.json"), scan.top()));
    EXPECT_EQ(w.m_errno(), ENOENT);
}

TEST(ncdu_writer, an_earlier_file_is_replaced_whole)
{
    c_tempdir d;
    f_odd_tree(d, "t");
    const c_scanned_folder scan(d / "t");
    write_all(d / "scan.json", "earlier");
    // A second name of the earlier file keeps the earlier text: the new file
    // took the name's place, the old one was never written into.
    ASSERT_EQ(::link((d / "scan.json").c_str(), (d / "old.json").c_str()), 0);
    c_ncdu_writer w;
    ASSERT_TRUE(w.m_write(QString::fromStdString(d / "scan.json"), scan.top()));
    EXPECT_EQ(read_all(d / "old.json"), "earlier");
    EXPECT_EQ(read_all(d / "scan.json").rfind("[1,2,", 0), 0u);
    // Only the fixture and the two names are left, so whatever the export wrote under another name
    // on the way is gone.
    EXPECT_EQ(names_in(d.path()), (std::set<std::string>{"t", "scan.json", "old.json"}));
}
