// The reader of saved scans: what each field of the file becomes in the tree,
// odd and damaged files (each either read as it says or refused with where and
// why, never half a tree), the exports of ncdu and gdu of a fixture against our
// own scan of it, and the loaded tree's refusal to be scanned.

#include "export/c_ncdu_reader.h"

#include "core/c_options.h"
#include "scan/c_dinf.h"
#include "scan/c_finf.h"
#include "scan/c_finf_main.h"
#include "tests/support/c_scanned_folder.h"
#include "tests/support/c_tempdir.h"
#include "tests/support/f_odd_tree.h"
#include "tests/support/f_run_tool.h"
#include "tests/support/f_tree_compare.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <fcntl.h>

#include <string>

namespace {

// What one read gives back: a tree, or a null pointer with the position and reason in error. Tests
// look at tree first and at error when there is none.
struct result {
    std::unique_ptr<c_finf_main> tree;
    c_ncdu_error error;
};

// Feeds the text from memory by pointer and length, so bytes that are not UTF-8 reach the reader
// unchanged. The buffer works on the local byte array, which has to outlive the read. The path is
// not opened; it comes back as the tree's loaded_from.
result read_text(const std::string& json)
{
    QByteArray bytes(json.data(), qsizetype(json.size()));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    result r;
    r.tree = c_ncdu_reader::f_read(in, QStringLiteral("/saved/scan.json"), &r.error);
    return r;
}

std::string figures(const c_finf* n)
{
    return "files=" + std::to_string(n->m_count_files()) + " folders=" + std::to_string(n->m_count_folders()) +
           " bytes=" + std::to_string(n->m_size_real()) + " cluster_bytes=" + std::to_string(n->m_size_cluster());
}

// Looks among the direct children only and compares raw name bytes, which also finds names that
// are not UTF-8. The first match wins; a missing name gives null.
c_finf* child(const c_finf* n, const std::string& name)
{
    for (c_finf* c = n->m_child(); c; c = c->m_next())
        if (c->m_name_bytes() == name)
            return c;
    return nullptr;
}

const std::string head = "[1,2,{\"progname\":\"ncdu\",\"progver\":\"1.18\",\"timestamp\":1700000000},\n";

} // namespace

TEST(ncdu_reader, each_field_becomes_what_the_scan_would_have_recorded)
{
    // The unknown key "future" holds nested arrays and objects and must be skipped whole, with no
    // effect on .dot. a and b share ino 5 as hard links, and both are counted with their full
    // size.
    const std::string json = head +
        "[{\"name\":\"/srv/data\",\"asize\":4096,\"dsize\":4096,\"dev\":65024,\"mtime\":1700000000},\n"
        "{\"name\":\"a\",\"asize\":100,\"dsize\":4096,\"mtime\":1600000000,\"ino\":5,\"hlnkc\":true,\"nlink\":2},\n"
        "{\"name\":\"b\",\"asize\":5000,\"dsize\":8192,\"ino\":5,\"hlnkc\":true,\"nlink\":2,\"mode\":33060},\n"
        "{\"name\":\".dot\",\"asize\":1,\"uid\":0,\"gid\":0,\"future\":{\"x\":[1,{\"y\":null}]}},\n"
        "{\"name\":\"link\",\"asize\":7,\"notreg\":true},\n"
        "{\"name\":\"fifo\",\"notreg\":true,\"mode\":4516},\n"
        "[{\"name\":\"mnt\",\"dev\":40,\"excluded\":\"othfs\"}],\n"
        "[{\"name\":\"proc\",\"excluded\":\"kernfs\"},{\"name\":\"inside\",\"asize\":999}],\n"
        "{\"name\":\"skipped\",\"asize\":0,\"excluded\":\"pattern\"},\n"
        "{\"name\":\"mnt2\",\"excluded\":\"otherfs\"},\n"
        "[{\"name\":\"locked\",\"asize\":4096,\"read_error\":true},{\"name\":\"seen\",\"asize\":50}],\n"
        "[{\"name\":\"sub\",\"asize\":4096},{\"name\":\"c\",\"asize\":1},[{\"name\":\"empty\"}]]]]\n";
    result r = read_text(json);
    ASSERT_TRUE(r.tree) << r.error.m_text("f").toStdString();
    c_finf_main& t = *r.tree;
    // The sums checked at the root come from files alone: 100 + 5000 + 1 + 7 + 0 + 0 + 1 = 5109
    // bytes. In clusters of 4096, b needs two and a, .dot, link and c one each, six in all; the
    // empty files need none.
    const c_finf* root = t.m_top();
    EXPECT_EQ(t.path, QStringLiteral("/srv/data/"));
    EXPECT_TRUE(t.loaded);
    EXPECT_EQ(t.loaded_from, QStringLiteral("/saved/scan.json"));
    EXPECT_EQ(root->m_state(), c_finf::st_complete);
    EXPECT_EQ(root->m_t_write(), 1700000000000);

    // Files: a, b, .dot, link, fifo, skipped, sub/c; folders: mnt, proc, mnt2,
    // locked (one folder, nothing counted inside: it failed), sub, sub/empty.
    EXPECT_EQ(figures(root), "files=7 folders=6 bytes=5109 cluster_bytes=" + std::to_string(6 * 4096));

    const c_finf* a = child(root, "a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->size, 100);
    EXPECT_EQ(a->m_t_write(), 1600000000000);
    EXPECT_EQ(a->m_t_create(), time_none) << "the file has no creation or access time";
    EXPECT_EQ(a->m_t_access(), time_none);
    EXPECT_EQ(a->m_attr(), 0u);
    // 33060 is octal 100444, a regular file that nobody may write, which becomes the read-only
    // attribute. a has no mode, so nothing is claimed about it.
    EXPECT_EQ(child(root, "b")->m_attr(), std::uint32_t(attr_readonly)) << "mode 0444";
    EXPECT_EQ(child(root, ".dot")->m_attr(), std::uint32_t(attr_hidden));
    EXPECT_EQ(child(root, "link")->m_attr(), std::uint32_t(attr_reparse)) << "notreg without a mode: a link";
    // 4516 is octal 10644, whose type bits say FIFO; they outrank the guess made from notreg
    // alone.
    EXPECT_EQ(child(root, "fifo")->m_attr(), 0u) << "the mode says FIFO";

    // Three forms of a folder that was not entered: an array with "othfs", an array with "kernfs"
    // and a plain object with "otherfs". The last shows that the reason alone can make an entry a
    // folder.
    for (const char* name : {"mnt", "proc", "mnt2"}) {
        const c_finf* m = child(root, name);
        ASSERT_TRUE(m) << name;
        EXPECT_TRUE(m->m_dirchk()) << name;
        EXPECT_EQ(m->m_attr() & attr_reparse, std::uint32_t(attr_reparse)) << name;
        EXPECT_EQ(m->m_state(), c_finf::st_complete) << name;
        // The array of proc lists "inside" with 999 bytes. It has to be dropped, or the root's sum
        // would be wrong too.
        EXPECT_EQ(m->m_child(), nullptr) << name << ": another file system is not entered";
    }
    // An object with an "excluded" key like mnt2, but "pattern" says nothing about the kind of
    // entry, so it stays a file and counts among the seven.
    const c_finf* skipped = child(root, "skipped");
    EXPECT_FALSE(skipped->m_dirchk()) << "an excluded object is what it says it is";

    const c_finf* locked = child(root, "locked");
    EXPECT_EQ(locked->m_state(), c_finf::st_failed);
    ASSERT_TRUE(child(locked, "seen")) << "a failed folder keeps what was listed";
    // -1 stands for contents not known in full. The 50 bytes of seen do not reach the root's sum,
    // though the folder itself is counted there.
    EXPECT_EQ(locked->m_count_files(), -1);

    const c_finf* empty = t.m_find_node(QStringLiteral("/srv/data/sub/empty/"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->m_state(), c_finf::st_complete);
    EXPECT_EQ(figures(empty), "files=0 folders=0 bytes=0 cluster_bytes=0");
}

// A loaded tree has no folder on this disk to be filled from, so a scan request gives null without
// setting failed, and a reset must leave the folder in place: what it threw away could not be read
// again.
TEST(ncdu_reader, a_loaded_tree_is_never_scanned_or_reset)
{
    result r = read_text(head + "[{\"name\":\"/x\"},[{\"name\":\"d\"},{\"name\":\"f\",\"asize\":3}]]]");
    ASSERT_TRUE(r.tree);
    c_finf_main& t = *r.tree;
    c_main_queue host;
    EXPECT_EQ(t.m_read_all(QStringLiteral("/x/"), nullptr, &host), nullptr);
    EXPECT_FALSE(t.failed);
    t.m_reset(QStringLiteral("/x/d/"));
    const c_finf* d = t.m_find_node(QStringLiteral("/x/d/"));
    ASSERT_TRUE(d) << "the folder is still there";
    EXPECT_EQ(d->m_state(), c_finf::st_complete);
    EXPECT_TRUE(t.m_root_done());
    EXPECT_EQ(t.m_dinf(), nullptr) << "no drive of this machine stands behind it";
    EXPECT_EQ(t.m_top()->m_size_real(), 3);
}

TEST(ncdu_reader, names_keep_their_bytes)
{
    const std::string json = head + "[{\"name\":\"/r\"},\n{\"name\":\"bad\xFF\xFE\"},\n"
                                    "{\"name\":\"q\\\"b\\\\c\\u0001d\"},\n{\"name\":\"\\ud83d\\ude00\"},\n"
                                    "{\"name\":\"\xE6\x97\xA5\xE6\x9C\xAC\"}]]";
    result r = read_text(json);
    ASSERT_TRUE(r.tree) << r.error.m_text("f").toStdString();
    const c_finf* root = r.tree->m_top();
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
    // and the d would become part of it.
    for (const std::string& name : {std::string("bad\xFF\xFE"), std::string("q\"b\\c\x01" "d"),
                                   std::string("\xF0\x9F\x98\x80"), std::string("\xE6\x97\xA5\xE6\x9C\xAC")})
        EXPECT_TRUE(child(root, name)) << name;
}

// Positions point at the offending value or at the character that could not stand there: a bad
// asize at column 36, a missing name at the closing brace in column 26.
TEST(ncdu_reader, odd_and_damaged_files_are_read_or_refused_with_where_and_why)
{
    const std::string ok_file = head + "[{\"name\":\"/r\"},{\"name\":\"f\",\"asize\":10}]]\n";
    // Each round opens one more folder inside the last. The 100000 brackets added afterwards close
    // them, and the final "]]" closes the top folder and the outer array. A reader calling itself
    // for each level would risk its stack here.
    std::string deep = head + "[{\"name\":\"/r\"}";
    for (int i = 0; i < 100000; ++i)
        deep += ",[{\"name\":\"d\"}";
    deep += ",{\"name\":\"f\",\"asize\":1}";
    deep += std::string(100000, ']') + "]]";
    std::string deep_meta = "[1,2," + std::string(100000, '[') + std::string(100000, ']') + ",[{\"name\":\"/r\"}]]";
    // The limit is 2^24 = 16777216 open brackets. "[1,2," fills five columns, so the metadata
    // starts in column 6 and the refused bracket stands in column 6 + 16777216. Twenty million are
    // enough to get there.
    std::string too_deep_meta = "[1,2," + std::string(20000000, '[');

    // figures decides the kind of row. When it is set, the text must be read and the last three
    // fields are ignored; when it is null, the text must be refused and they are compared.
    struct row {
        const char* what;
        std::string json;
        const char* figures;   // when read: the root's figures
        const char* detail;    // when refused: a part of the reason
        std::int64_t line, column;
    };
    // Sums are signed 64-bit numbers in clusters of 4096. 9223372036854771712 is 2^63 - 4096,
    // whole clusters, and fits; 9223372036854775807 would round up to 2^63, which does not. Two
    // sizes of 5000000000000000000 fit singly, but their sum is refused at column 111, the bracket
    // closing d. The time 9223372036854776 fits as seconds and overflows once multiplied by 1000.
    const row rows[] = {
        {"the smallest file", "[1,0,{},[{\"name\":\"/r\"}]]", "files=0 folders=0 bytes=0 cluster_bytes=0", nullptr, 0, 0},
        {"a later minor version", "[1,10000,{},[{\"name\":\"/r\"}],{\"new\":1}]", "files=0 folders=0 bytes=0 cluster_bytes=0",
         nullptr, 0, 0},
        {"nesting 100,000 folders deep", deep, "files=1 folders=100000 bytes=1 cluster_bytes=4096", nullptr, 0, 0},
        {"metadata nested 100,000 deep", deep_meta, "files=0 folders=0 bytes=0 cluster_bytes=0", nullptr, 0, 0},
        {"the biggest size whole clusters can hold",
         head + "[{\"name\":\"/r\"},{\"name\":\"f\",\"asize\":9223372036854771712}]]",
         "files=1 folders=0 bytes=9223372036854771712 cluster_bytes=9223372036854771712", nullptr, 0, 0},
        {"an empty file", "", nullptr, "空のファイル", 1, 1},
        {"not JSON", "hello", nullptr, "ncdu 形式のファイルではありません", 1, 1},
        {"JSON of something else", "{\"a\":1}", nullptr, "ncdu 形式のファイルではありません", 1, 1},
        {"an HTML page", "<!DOCTYPE html>", nullptr, "ncdu 形式のファイルではありません", 1, 1},
        {"major version 2", "[2,0,{},[{\"name\":\"/r\"}]]", nullptr, "バージョン 2.0", 1, 2},
        {"major version 0", "[0,9,{},[{\"name\":\"/r\"}]]", nullptr, "バージョン 0.9", 1, 2},
        {"a size beyond 64 bits", head + "[{\"name\":\"/r\"},{\"name\":\"f\",\"asize\":99999999999999999999}]]", nullptr,
         "数値が大きすぎます（99999999999999999999）", 2, 36},
        {"a size beyond whole clusters", head + "[{\"name\":\"/r\"},{\"name\":\"f\",\"asize\":9223372036854775807}]]",
         nullptr, "数値が大きすぎます", 2, 36},
        {"sizes that add up beyond 64 bits",
         head + "[{\"name\":\"/r\"},{\"name\":\"f\",\"asize\":5000000000000000000},"
                "[{\"name\":\"d\"},{\"name\":\"g\",\"asize\":5000000000000000000}]]",
         nullptr, "合計", 2, 111},
        {"a negative size", head + "[{\"name\":\"/r\"},{\"name\":\"f\",\"asize\":-1}]]", nullptr, "負の数", 2, 36},
        {"a fraction for a size", head + "[{\"name\":\"/r\"},{\"name\":\"f\",\"asize\":1.5}]]", nullptr, "整数でない数値 1.5",
         2, 36},
        {"a time beyond milliseconds", head + "[{\"name\":\"/r\"},{\"name\":\"f\",\"mtime\":9223372036854776}]]", nullptr,
         "時刻", 2, 36},
        {"a size as text", head + "[{\"name\":\"/r\"},{\"name\":\"f\",\"asize\":\"10\"}]]", nullptr,
         "0 以上の整数 が必要な位置に 文字列", 2, 36},
        {"a flag as a number", head + "[{\"name\":\"/r\",\"read_error\":1}]]", nullptr, "true か false", 2, 28},
        {"an entry without a name", head + "[{\"name\":\"/r\"},{\"asize\":1}]]", nullptr, "名前", 2, 26},
        {"a name with a slash", head + "[{\"name\":\"/r\"},{\"name\":\"a/b\"}]]", nullptr, "'/'", 2, 24},
        {"a name \"..\"", head + "[{\"name\":\"/r\"},{\"name\":\"..\"}]]", nullptr, "\"..\"", 2, 24},
        {"a NUL in a name", head + "[{\"name\":\"/r\"},{\"name\":\"a\\u0000b\"}]]", nullptr, "NUL", 2, 24},
        {"a name of 70,000 bytes", head + "[{\"name\":\"/r\"},{\"name\":\"" + std::string(70000, 'x') + "\"}]]",
         nullptr, "長すぎ", 2, 24},
        {"a file at the top", head + "{\"name\":\"/r\"}]", nullptr, "'['（調べたフォルダー）", 2, 1},
        {"a number among the entries", head + "[{\"name\":\"/r\"},5]]", nullptr, "'{' か '['", 2, 16},
        {"a missing comma", head + "[{\"name\":\"/r\"}{\"name\":\"f\"}]]", nullptr, "',' か ']'", 2, 15},
        {"a missing colon", head + "[{\"name\" \"/r\"}]]", nullptr, "':'", 2, 10},
        {"a raw control character in a name", head + "[{\"name\":\"/r\"},{\"name\":\"a\tb\"}]]", nullptr, "制御文字",
         2, 26},
        {"something after the end", ok_file + "[]", nullptr, "データの終わりの後", 3, 1},
        {"one closing bracket too few", head + "[{\"name\":\"/r\"},[{\"name\":\"d\"}]]", nullptr, "途中で終わっています",
         2, 31},
        {"metadata nested too deep", too_deep_meta, nullptr, "入れ子が深すぎます", 1, 6 + (1 << 24)},
    };
    for (const row& r : rows) {
        result got = read_text(r.json);
        if (r.figures) {
            ASSERT_TRUE(got.tree) << r.what << ": " << got.error.m_text("f").toStdString();
            EXPECT_EQ(figures(got.tree->m_top()), r.figures) << r.what;
            continue;
        }
        EXPECT_FALSE(got.tree) << r.what << ": read, though it should not be";
        const std::string text = got.error.m_text(QStringLiteral("/saved/scan.json")).toStdString();
        EXPECT_NE(text.find(r.detail), std::string::npos) << r.what << ": " << text;
        EXPECT_NE(text.find("/saved/scan.json"), std::string::npos) << r.what << ": " << text;
        EXPECT_EQ(got.error.line, r.line) << r.what << ": " << text;
        EXPECT_EQ(got.error.column, r.column) << r.what << ": " << text;
    }
}

// The text ends with its last bracket and no line break, so each shorter prefix lacks something.
// The cuts fall inside escapes, numbers, keywords and nested unknown values, and the reported
// offset may not lie beyond the cut.
TEST(ncdu_reader, a_file_cut_short_anywhere_gives_no_tree)
{
    const std::string json = head +
        "[{\"name\":\"/srv\",\"asize\":4096},\n{\"name\":\"q\\\"\\u00e9\",\"asize\":12,\"mtime\":1700000000},\n"
        "[{\"name\":\"sub\",\"read_error\":false},{\"name\":\"f\",\"asize\":3,\"x\":[1,{\"y\":true}]}],\n"
        "[{\"name\":\"empty\"}]]]";
    ASSERT_TRUE(read_text(json).tree);
    for (std::size_t len = 0; len < json.size(); ++len) {
        result r = read_text(json.substr(0, len));
        ASSERT_FALSE(r.tree) << "read a file cut after " << len << " bytes";
        EXPECT_FALSE(r.error.detail.isEmpty()) << len;
        EXPECT_LE(r.error.offset, std::int64_t(len)) << len;
    }
}

TEST(ncdu_reader, a_file_that_cannot_be_opened_says_why)
{
    c_tempdir d;
    c_ncdu_error e;
    EXPECT_FALSE(c_ncdu_reader::f_read_file(QString::fromStdString(d / "missing.json"), &e));
    // -1 marks an error without a place in the file, as nothing of it was read.
    EXPECT_EQ(e.offset, -1);
    const std::string text = e.m_text(QString::fromStdString(d / "missing.json")).toStdString();
    EXPECT_NE(text.find("missing.json"), std::string::npos) << text;
    EXPECT_NE(text.find("ERR="), std::string::npos) << text;
    EXPECT_FALSE(c_ncdu_reader::f_read_file(QString::fromStdString(d.path()), &e)) << "a folder is no file";
}

// The exports of ncdu and gdu of the same folder give the figures of our own
// scan of it (the tree's cluster rounding on both sides).
TEST(ncdu_reader, exports_of_ncdu_and_gdu_show_what_our_scan_shows)
{
    c_tempdir d;
    f_odd_tree(d, "t");
    const c_scanned_folder ours(d / "t");
    ASSERT_EQ(ours.top()->m_state(), c_finf::st_complete);

    struct tool {
        std::vector<std::string> args;
        bool names_as_bytes; // gdu writes names that are not UTF-8 as U+FFFD
        bool times;          // ncdu writes times only in its extended mode
    };
    const std::string out = d / "out.json";
    // All three write to the same file, which is read before the next run replaces it. -x keeps
    // ncdu on one file system, as our scan stays on one, and --ignore-config keeps a user's
    // settings out of the result.
    const tool tools[] = {
        {{"ncdu", "--ignore-config", "-0", "-x", "-o", out, d / "t"}, true, false},
        {{"ncdu", "--ignore-config", "-0", "-x", "-e", "-o", out, d / "t"}, true, true},
        {{"gdu", "-n", "-o", out, d / "t"}, false, true},
    };
    for (const tool& t : tools) {
        const std::string& name = t.args[0];
        ASSERT_EQ(f_run_tool(t.args, d / "log"), 0) << name << " (installed by scripts/setup.sh) failed";

        c_ncdu_error e;
        const QString file = QString::fromStdString(out);
        std::unique_ptr<c_finf_main> theirs = c_ncdu_reader::f_read_file(file, &e);
        ASSERT_TRUE(theirs) << name << ": " << e.m_text(file).toStdString();
        EXPECT_EQ(figures(theirs->m_top()), figures(ours.top())) << name;
        // Names changed by gdu would show up as differences, so for gdu the sums alone are
        // compared.
        if (t.names_as_bytes) {
            c_compare_what what;
            what.times = t.times;
            // Without a mode a FIFO cannot be told from a link, and nothing is
            // known to be read-only.
            what.attr_mask = attr_directory | attr_hidden;
            EXPECT_EQ(f_tree_differences(theirs->m_top(), ours.top(), what), "") << name;
        }
    }
}
