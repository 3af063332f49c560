// The CSV export on trees scanned from fixture folders: the exact bytes of the
// file (quoting, odd names, times, sizes, order), replacing, failures, depth,
// and the event pump.

#include "export/c_save_text.h"

#include "core/c_options.h"
#include "core/f_text.h"
#include "scan/c_finf.h"
#include "scan/c_finf_main.h"
#include "scan/c_flthread.h"
#include "scan/c_main_queue.h"
#include "tests/support/c_msg_recorder.h"
#include "tests/support/c_scanned_folder.h"
#include "tests/support/c_tempdir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

// 2023-11-14 22:13:20, 2020-09-13 12:26:40 and 2024-03-09 16:00:00 UTC.
constexpr qint64 t_w = 1700000000000;
constexpr qint64 t_c = 1600000000000;
constexpr qint64 t_a = 1710000000000;
const std::string times = ",\"23/11/14 22:13:20\",\"20/09/13 12:26:40\",\"24/03/09 16:00:00\"";
const std::string header = "\xEF\xBB\xBF"
                           "フォルダ,ファイル名,種別,サイズ,更新日時,作成日時,アクセス日時\r\n";

// A fixture folder read completely, with the times the lines spell out.
struct scanned : c_scanned_folder {
    using c_scanned_folder::c_scanned_folder;

    // Fixed times on every node below the top, so the lines can be spelled out.
    void set_times(qint64 w, qint64 c, qint64 a) const
    {
        std::vector<c_finf*> stack{top()};
        while (!stack.empty()) {
            c_finf* n = stack.back();
            stack.pop_back();
            for (c_finf* k = n->m_child(); k; k = k->m_next()) {
                k->m_set_t_write(w);
                k->m_set_t_create(c);
                k->m_set_t_access(a);
                stack.push_back(k);
            }
        }
    }
};

std::string read_all(const std::string& file)
{
    QFile f(QString::fromStdString(file));
    if (!f.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return f.readAll().toStdString();
}

class save_text : public ::testing::Test {
protected:
    void SetUp() override
    {
        opt::f_reset_defaults();
        ::setenv("TZ", "UTC", 1);
        f_filetime_tz_reset();
    }
    void TearDown() override { opt::f_reset_defaults(); }

    bool save(const c_finf* folder) { return writer.m_save(QString::fromStdString(out), folder); }

    c_tempdir dir;
    std::string root = dir / "t";
    std::string out = dir / "out.csv";
    c_save_text writer;
    c_msg_recorder msgs;
};

TEST_F(save_text, EmptySubfolderGivesHeaderAndOneDirLine)
{
    dir.mkdir("t");
    dir.mkdir("t/empty");
    scanned s(root);
    s.set_times(t_w, t_c, t_a);
    ASSERT_TRUE(save(s.top()));
    EXPECT_EQ(read_all(out), header + root + "/empty/,,DIR,0" + times + "\r\n");
    EXPECT_TRUE(msgs.texts.isEmpty());
    EXPECT_EQ(msgs.busy_depth, 0);
}

TEST_F(save_text, NamesAreQuotedOnlyWhenTheyMustBe)
{
    dir.mkdir("t");
    const char* const names[] = {"a,b", "with space", "say \"hi\"", "=cmd", "new\nline", "tab\there",
                                 "bad\xFF", "bad \xFE", "日本語.txt"};
    for (const char* n : names)
        dir.write(std::string("t/") + n, 3);
    dir.write("t/zero", 7);
    dir.write("t/~epoch", 1);
    scanned s(root);
    s.set_times(t_w, t_c, t_a);
    c_finf* zero = s.node("zero");
    ASSERT_NE(zero, nullptr);
    zero->m_set_t_write(time_none);
    zero->m_set_t_create(time_none);
    zero->m_set_t_access(time_none);
    // 0 s since 1970 is a date like any other, kept apart from "no time".
    c_finf* epoch = s.node("~epoch");
    ASSERT_NE(epoch, nullptr);
    epoch->m_set_t_write(0);
    epoch->m_set_t_create(0);
    epoch->m_set_t_access(0);

    ASSERT_TRUE(save(s.top()));
    const std::string p = root + "/";
    // Sort 3: by upper-cased name, code unit by code unit.
    EXPECT_EQ(read_all(out), header                                                   //
                                 + p + ",=cmd,FILE,3" + times + "\r\n"                //
                                 + p + ",\"a,b\",FILE,3" + times + "\r\n"             //
                                 + p + ",\"bad \xEF\xBF\xBD\",FILE,3" + times + "\r\n" //
                                 + p + ",bad\xEF\xBF\xBD,FILE,3" + times + "\r\n"     //
                                 + p + ",\"new\nline\",FILE,3" + times + "\r\n"       //
                                 + p + ",\"say \"\"hi\"\"\",FILE,3" + times + "\r\n"  //
                                 + p + ",\"tab\there\",FILE,3" + times + "\r\n"       //
                                 + p + ",\"with space\",FILE,3" + times + "\r\n"      //
                                 + p + ",zero,FILE,7,,,\r\n"                          //
                                 + p + ",~epoch,FILE,1,\"70/01/01 00:00:00\",\"70/01/01 00:00:00\",\"70/01/01 00:00:00\"\r\n"
                                 + p + ",日本語.txt,FILE,3" + times + "\r\n");
}

TEST_F(save_text, FoldersFirstBySizeKeepsEachFolderWithItsContents)
{
    opt::Sort = opt::sort_folders_first | opt::sort_size;
    dir.mkdir("t");
    dir.mkdir("t/small");
    dir.write("t/small/f1", 10);
    dir.mkdir("t/big");
    dir.mkdir("t/big/sub");
    dir.write("t/big/sub/x", 300);
    dir.write("t/big/y", 50);
    dir.write("t/f_a", 100);
    dir.write("t/f_b", 200);
    scanned s(root);
    s.set_times(time_none, time_none, time_none);
    ASSERT_TRUE(save(s.top()));
    const std::string p = root + "/";
    EXPECT_EQ(read_all(out), header                                     //
                                 + p + "big/,,DIR,350,,,\r\n"           //
                                 + p + "big/sub/,,DIR,300,,,\r\n"       //
                                 + p + "big/sub/,x,FILE,300,,,\r\n"     //
                                 + p + "big/,y,FILE,50,,,\r\n"          //
                                 + p + "small/,,DIR,10,,,\r\n"          //
                                 + p + "small/,f1,FILE,10,,,\r\n"       //
                                 + p + ",f_b,FILE,200,,,\r\n"           //
                                 + p + ",f_a,FILE,100,,,\r\n");

    // A subfolder exported on its own: its contents only, with full paths.
    ASSERT_TRUE(save(s.node("big/")));
    EXPECT_EQ(read_all(out), header                                 //
                                 + p + "big/sub/,,DIR,300,,,\r\n"   //
                                 + p + "big/sub/,x,FILE,300,,,\r\n" //
                                 + p + "big/,y,FILE,50,,,\r\n");
}

// The export sorts with keys made once per child; its order must stay the one
// f_finf_compare gives, under every Sort value, in a folder still being read
// (sizes do not count there) as well as in a complete one.
TEST_F(save_text, OrderIsTheSiblingOrderUnderEverySortValue)
{
    dir.mkdir("t");
    const std::pair<const char*, int> files[] = {
        {"b.TXT", 10}, {"a.txt", 10}, {"B.doc", 300}, {"c", 5},          {"A", 7},          {".hidden", 10},
        {"x.tar.gz", 1}, {"y.txt", 300}, {"Z.Doc", 2}, {"straße.txt", 9}, {"STRASSE.txt", 9}, {"a", 7},
    };
    for (const auto& [name, size] : files)
        dir.write(std::string("t/") + name, static_cast<std::size_t>(size));
    for (const char* d : {"dirB", "dira", "Dir.c"})
        dir.mkdir(std::string("t/") + d);
    dir.write("t/dirB/f", 300);
    dir.write("t/dira/g", 300);
    scanned s(root);
    s.set_times(time_none, time_none, time_none);
    qint64 t = 1700000000000;
    int i = 0;
    for (c_finf* c = s.top()->m_child(); c; c = c->m_next())
        c->m_set_t_write(t + 1000 * (i++ % 4)); // ties among the times too

    const std::string p = root + "/";
    for (int state : {c_finf::st_complete, c_finf::st_listed}) {
        s.top()->m_set_state(state);
        for (int sort = 0; sort < 32; ++sort) {
            SCOPED_TRACE("Sort " + std::to_string(sort) + " state " + std::to_string(state));
            std::vector<const c_finf*> kids;
            for (const c_finf* c = s.top()->m_child(); c; c = c->m_next())
                kids.push_back(c);
            std::stable_sort(kids.begin(), kids.end(),
                             [sort](const c_finf* a, const c_finf* b) { return f_finf_compare(a, b, sort) < 0; });
            std::vector<std::string> want;
            for (const c_finf* c : kids)
                want.push_back(c->m_name().toStdString());

            opt::Sort = sort;
            ASSERT_TRUE(save(s.top()));
            // The top folder's own lines: its files, and its folders' DIR lines.
            std::vector<std::string> got;
            const std::string text = read_all(out);
            for (std::size_t at = header.size(); at < text.size();) {
                const std::size_t end = text.find("\r\n", at);
                const std::string line = text.substr(at, end - at);
                at = end + 2;
                const std::size_t c1 = line.find(','), c2 = line.find(',', c1 + 1);
                const std::string folder = line.substr(0, c1), name = line.substr(c1 + 1, c2 - c1 - 1);
                if (folder == p)
                    got.push_back(name);
                else if (name.empty() && folder.find('/', p.size()) == folder.size() - 1)
                    got.push_back(folder.substr(p.size(), folder.size() - p.size() - 1));
            }
            EXPECT_EQ(got, want);
        }
    }
}

TEST_F(save_text, ExportReplacesTheFile)
{
    dir.mkdir("t");
    dir.write("t/f", 1);
    dir.write("out.csv", 100000); // longer than the export: nothing of it may stay
    scanned s(root);
    s.set_times(time_none, time_none, time_none);
    const std::string expected = header + root + "/,f,FILE,1,,,\r\n";
    ASSERT_TRUE(save(s.top()));
    EXPECT_EQ(read_all(out), expected);
    ASSERT_TRUE(save(s.top()));
    EXPECT_EQ(read_all(out), expected);
}

TEST_F(save_text, FailuresShow11051AndAnswerFalse)
{
    dir.mkdir("t");
    dir.write("t/f", 1);
    scanned s(root);

    struct case_t {
        std::string file;
        const char* error;
    };
    std::vector<case_t> cases{{dir / "missing/out.csv", "No such file or directory"}};
    if (::access("/dev/full", W_OK) == 0)
        cases.push_back({"/dev/full", "No space left on device"}); // every write fails
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.file);
        msgs.texts.clear();
        EXPECT_FALSE(writer.m_save(QString::fromStdString(c.file), s.top()));
        ASSERT_EQ(msgs.m_ids(), QList<int>{11051});
        EXPECT_TRUE(msgs.texts[0].startsWith(QStringLiteral("ID_11051: テキストファイル出力エラー ERR=")));
        EXPECT_TRUE(msgs.texts[0].contains(QString::fromUtf8(c.error))) << msgs.texts[0].toStdString();
        EXPECT_EQ(msgs.busy_depth, 0);
        EXPECT_FALSE(writer.m_running());
    }
    // The writer is usable again after a failure.
    EXPECT_TRUE(save(s.top()));
}

// The lines go to a file beside the target that takes its name only when it
// is complete: a disk that fills up leaves the earlier file byte for byte and
// no part of the new one, and the message gives the system's words.
TEST_F(save_text, AFullDiskLeavesTheEarlierFileAsItWasAndNoPartialFile)
{
    dir.mkdir("t");
    for (int i = 0; i < 2000; ++i)
        dir.write("t/file_with_a_long_name_" + std::to_string(i), 10);
    scanned s(root);
    s.set_times(t_w, t_c, t_a);
    const std::string good = "a good earlier file\r\n";

    // A tmpfs that is full (root, in a private mount namespace), else a file
    // size limit, which fails the same writes without privileges.
    std::string target = out;
    bool tmpfs = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0
                 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    if (tmpfs) {
        dir.mkdir("full");
        tmpfs = ::mount("tmpfs", (dir / "full").c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    if (tmpfs) {
        target = dir / "full/out.csv";
        FILE* f = std::fopen(target.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(good.c_str(), f);
        std::fclose(f);
        // Fill what is left.
        f = std::fopen((dir / "full/filler").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::string block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
        }
        std::fclose(f);
    } else {
        FILE* f = std::fopen(target.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(good.c_str(), f);
        std::fclose(f);
    }
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    if (!tmpfs) {
        rlimit small = saved;
        small.rlim_cur = 4096;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    const bool ok = writer.m_save(QString::fromStdString(target), s.top());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(ok);
    ASSERT_EQ(msgs.m_ids(), QList<int>{11051});
    EXPECT_TRUE(msgs.texts[0].contains(QString::fromLocal8Bit(std::strerror(tmpfs ? ENOSPC : EFBIG))))
        << msgs.texts[0].toStdString();
    EXPECT_EQ(read_all(target), good) << "the earlier file is as it was";
    const std::string folder = target.substr(0, target.rfind('/'));
    for (const auto& name : QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden))
        EXPECT_TRUE(name == QLatin1String("out.csv") || name == QLatin1String("filler")) << name.toStdString();
    if (tmpfs)
        ::umount2((dir / "full").c_str(), MNT_DETACH);
}

TEST_F(save_text, DeepChainExportsInPreOrder)
{
    // 3,000 levels: the full path is far beyond PATH_MAX, so it is built relative
    // to each folder's descriptor.
    constexpr int depth = 3000;
    dir.mkdir("t");
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(::mkdirat(fd, "d", 0700), 0);
        int sub = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        ASSERT_GE(sub, 0);
        fd = sub;
    }
    int f = ::openat(fd, "leaf", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(f, 0);
    ASSERT_EQ(::write(f, "12345", 5), 5);
    ::close(f);
    ::close(fd);

    scanned s(root);
    ASSERT_EQ(s.top()->m_state(), c_finf::st_complete);
    s.set_times(time_none, time_none, time_none);
    ASSERT_TRUE(save(s.top()));

    const std::string text = read_all(out);
    ASSERT_EQ(text.compare(0, header.size(), header), 0);
    std::string path = root + "/";
    std::string expected = header;
    for (int i = 0; i < depth; ++i) {
        path += "d/";
        expected += path + ",,DIR,5,,,\r\n";
    }
    expected += path + ",leaf,FILE,5,,,\r\n";
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected);
}

TEST_F(save_text, PumpRunsAtTheFirstFolderAndEvery500th)
{
    dir.mkdir("t");
    for (int i = 0; i < 250; ++i)
        dir.mkdir("t/d" + std::to_string(i));
    scanned s(root); // 251 folders per export, the top one included
    int calls = 0;
    bool running = false;
    int busy = 0;
    writer.m_set_pump([&] {
        ++calls;
        running = writer.m_running();
        busy = msgs.busy_depth;
    });
    ASSERT_TRUE(save(s.top()));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(running);
    EXPECT_EQ(busy, 1);
    // The count goes on across exports: the 501st folder is in the second one.
    ASSERT_TRUE(save(s.top()));
    EXPECT_EQ(calls, 2);
    ASSERT_TRUE(save(s.top()));
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(writer.m_running());
}

TEST(save_text_size, FifteenSignificantDigits)
{
    struct case_t {
        qint64 size;
        const char* text;
    };
    const case_t cases[] = {
        {0, "0"},
        {1, "1"},
        {1234567, "1234567"},
        {999999999999999, "999999999999999"},
        {1000000000000000, "1e+15"},
        {1000000000000001, "1e+15"},
        {1000000000000005, "1.00000000000001e+15"}, // a tie rounds up
        {1234567890123456, "1.23456789012346e+15"},
        {999999999999999999, "1e+18"},
        {INT64_MAX, "9.22337203685478e+18"},
    };
    for (const case_t& c : cases)
        EXPECT_EQ(c_save_text::f_size_field(c.size), c.text) << c.size;

    // The same as the class library's 15-digit general form of the double,
    // around the switch to exponents and at random sizes above it.
    std::mt19937_64 rng(7);
    std::vector<qint64> sizes;
    for (qint64 v = 1000000000000000 - 2000; v <= 1000000000000000 + 2000; ++v)
        sizes.push_back(v);
    for (int i = 0; i < 20000; ++i)
        sizes.push_back(static_cast<qint64>(rng() >> (1 + rng() % 40)));
    for (qint64 v : sizes)
        ASSERT_EQ(c_save_text::f_size_field(v), QString::number(static_cast<double>(v), 'g', 15).toStdString()) << v;
}

TEST(save_text_name, InvalidBytesBecomeReplacementCharacters)
{
    struct case_t {
        std::string bytes;
        std::string text;
    };
    const case_t cases[] = {
        {"plain", "plain"},
        {"日本語", "日本語"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"a\xC0\x80", "a\xEF\xBF\xBD\xEF\xBF\xBD"},                 // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},     // surrogate
        {"x\xE3\x81", "x\xEF\xBF\xBD\xEF\xBF\xBD"},                   // cut short
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                     // beyond the BMP
        // A name may begin with U+FEFF; it is part of the name, not a byte-order mark.
        {"\xEF\xBB\xBF" "x", "\xEF\xBB\xBF" "x"},
    };
    for (const case_t& c : cases) {
        std::string got;
        c_save_text::f_append_name(got, c.bytes);
        EXPECT_EQ(got, c.text);
    }

    // The same text as c_finf::m_name gives (Qt's decoder), for arbitrary bytes.
    const unsigned char pool[] = {'a', ' ', 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0,
                                  0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF8, 0xFE, 0xFF};
    std::mt19937 rng(11);
    for (int i = 0; i < 200000; ++i) {
        std::string bytes(rng() % 10, '\0');
        for (char& ch : bytes)
            ch = static_cast<char>(pool[rng() % sizeof pool]);
        if (bytes.rfind("\xEF\xBB\xBF", 0) == 0)
            continue; // Qt drops a leading U+FEFF; the export keeps it (above)
        std::string got;
        c_save_text::f_append_name(got, bytes);
        const QByteArray want = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toUtf8();
        ASSERT_EQ(got, want.toStdString()) << QByteArray::fromStdString(bytes).toHex().toStdString();
    }
}

} // namespace
