/*
 * Checks the typed key and value store that keeps settings in one text file. A caller opens a
 * section, optionally a sub-key, reads or writes by name and type, and closes the key; the close
 * saves the whole tree if a value changed. Reads take a default, which comes back for a missing,
 * damaged or differently typed value. The tests write through one object and read through a new
 * one, or place file text by hand, to separate what is on disk from what is in memory. The later
 * ones make reading or saving fail and count the 11001 messages.
 */
#include "settings/c_regcom.h"

#include "tests/settings/c_config_home.h"
#include "tests/support/c_msg_recorder.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <bit>
#include <csignal>
#include <cstdint>
#include <limits>
#include <random>
#include <sys/resource.h>

namespace {

QString u8(const char* s) { return QString::fromUtf8(s); }

// The store is neither copied nor moved: this relies on guaranteed elision.
c_regcom make_store()
{
    // The first name becomes the folder, the second the top key in front of each section, and the
    // third the file name before .conf.
    return c_regcom(QStringLiteral("Quelvork"), QStringLiteral("V0"), QStringLiteral("Dravimo"));
}

class regcom : public ::testing::Test {
protected:
    c_config_home cfg;
    c_msg_recorder rec;
};

const QString general = QStringLiteral("General");

} // namespace

// Writes the awkward values of each type under one awkward key, then reads them back with defaults
// that differ from what was written, so a lost value cannot pass as a good one.
TEST_F(regcom, every_type_comes_back_exactly_through_a_new_object)
{
    const int32_t ints[] = {0, -20, 1, INT32_MIN, INT32_MAX};
    // Kept as bit patterns because == cannot judge them: a NaN is unequal to itself, and -0.0
    // equals 0.0.
    const uint64_t doubles[] = {
        std::bit_cast<uint64_t>(2.5),
        std::bit_cast<uint64_t>(0.1),
        std::bit_cast<uint64_t>(-0.0),
        0x7ff8000000000123ull, // a NaN with a payload
        0xfff0000000000001ull, // a signalling NaN with the sign set
        std::bit_cast<uint64_t>(std::numeric_limits<double>::infinity()),
        std::bit_cast<uint64_t>(std::numeric_limits<double>::denorm_min()),
    };
    // These hold what a line-based format could trip over: line breaks, quotes, backslashes, outer
    // spaces, a NUL, text that looks like syntax, and surrogates without a partner, which have no
    // valid UTF-8 form.
    const QString texts[] = {
        QString(),
        QStringLiteral("plain"),
        QStringLiteral("two\nlines\r\nand\ttab"),
        QStringLiteral("back\\slash \"quoted\" \\n not a newline"),
        QStringLiteral("  spaces around  "),
        QStringLiteral("ends with a backslash\\"),
        QString(QChar(0)) + QStringLiteral("nul and \x7f del"),
        u8("日本語　全角スペース　"),
        QStringLiteral("= [x] # ; / : int:5"),
        QString(QChar(0xD800)) + QStringLiteral("lone surrogates") + QChar(0xDC00),
        u8("😀 a pair stays a pair"),
    };
    // Names as awkward as the values: spaces, line syntax, non-ASCII.
    const QString names[] = {
        QStringLiteral("Option Setting"), QStringLiteral(" lead"), QStringLiteral("trail "),
        QStringLiteral("a=b"), QStringLiteral("[x]"), QStringLiteral("#c"), QStringLiteral(";d"),
        QStringLiteral("a/b"), u8("名前"), QStringLiteral("q\"\\"), QStringLiteral("tab\tname"),
    };
    // Contains the path separator and the closing bracket, so the key line has to escape them to
    // keep this a single name.
    const QString odd_key = QStringLiteral("Sub/With]Slash [x]");

    {
        c_regcom w = make_store();
        ASSERT_TRUE(w.m_open_section(general));
        ASSERT_TRUE(w.m_open_sub(odd_key));
        for (size_t i = 0; i < std::size(ints); ++i)
            w.m_write_int(QStringLiteral("i%1").arg(i), ints[i]);
        w.m_write_bool(QStringLiteral("yes"), true);
        w.m_write_bool(QStringLiteral("no"), false);
        for (size_t i = 0; i < std::size(doubles); ++i)
            w.m_write_float(QStringLiteral("d%1").arg(i), std::bit_cast<double>(doubles[i]));
        for (size_t i = 0; i < std::size(texts); ++i)
            w.m_write_str(QStringLiteral("s%1").arg(i), texts[i]);
        for (size_t i = 0; i < std::size(names); ++i)
            w.m_write_int(names[i], static_cast<int32_t>(100 + i));
        // Closing saves the file. The block then ends this object, so the reads below start from
        // the disk.
        w.m_key_close();
    }
    EXPECT_TRUE(rec.texts.isEmpty()) << rec.texts.join(u'|').toStdString();

    c_regcom r = make_store();
    ASSERT_TRUE(r.m_open_section(general));
    ASSERT_TRUE(r.m_open_sub(odd_key));
    for (size_t i = 0; i < std::size(ints); ++i)
        EXPECT_EQ(r.m_read_int(QStringLiteral("i%1").arg(i), 77), ints[i]) << i;
    EXPECT_TRUE(r.m_read_bool(QStringLiteral("yes"), false));
    EXPECT_FALSE(r.m_read_bool(QStringLiteral("no"), true));
    EXPECT_EQ(r.m_read_int(QStringLiteral("yes"), 77), 1) << "a boolean is the integer 1";
    // The value returned is turned back into bits, so a changed NaN payload or a lost sign counts
    // as a failure.
    for (size_t i = 0; i < std::size(doubles); ++i)
        EXPECT_EQ(std::bit_cast<uint64_t>(r.m_read_float(QStringLiteral("d%1").arg(i), 7.0)), doubles[i]) << i;
    for (size_t i = 0; i < std::size(texts); ++i)
        EXPECT_EQ(r.m_read_str(QStringLiteral("s%1").arg(i), QStringLiteral("default"), false), texts[i]) << i;
    for (size_t i = 0; i < std::size(names); ++i)
        EXPECT_EQ(r.m_read_int(names[i], 77), static_cast<int32_t>(100 + i)) << names[i].toStdString();
    // This is names[0], "Option Setting", written with 100 + 0.
    EXPECT_EQ(r.m_read_int(QStringLiteral("OPTION setting"), 77), 100) << "names match without regard to case";
    r.m_key_close();

    // The odd key name is one key below General, not a path of its own.
    ASSERT_TRUE(r.m_open_section(QStringLiteral("Sub")));
    EXPECT_EQ(r.m_read_int(QStringLiteral("i1"), 77), 77);
    r.m_key_close();
}

// Reads do not convert: the string "5", the integer 5 and the double 5.0 are each visible only to
// a read of their own type.
TEST_F(regcom, a_value_read_as_another_type_is_absent)
{
    {
        c_regcom w = make_store();
        ASSERT_TRUE(w.m_open_section(general));
        w.m_write_int(QStringLiteral("int"), 5);
        w.m_write_str(QStringLiteral("str"), QStringLiteral("5"));
        w.m_write_str(QStringLiteral("empty"), QString());
        w.m_write_float(QStringLiteral("f64"), 5.0);
        w.m_key_close();
    }
    c_regcom r = make_store();
    ASSERT_TRUE(r.m_open_section(general));
    EXPECT_EQ(r.m_read_int(QStringLiteral("str"), -1), -1);
    EXPECT_EQ(r.m_read_int(QStringLiteral("f64"), -1), -1);
    EXPECT_TRUE(r.m_read_bool(QStringLiteral("str"), true));
    EXPECT_FALSE(r.m_read_bool(QStringLiteral("f64"), false));
    EXPECT_EQ(r.m_read_float(QStringLiteral("int"), -1.0), -1.0);
    EXPECT_EQ(r.m_read_float(QStringLiteral("str"), -1.0), -1.0);
    EXPECT_EQ(r.m_read_str(QStringLiteral("int"), QStringLiteral("d"), false), QStringLiteral("d"));
    EXPECT_EQ(r.m_read_str(QStringLiteral("f64"), QStringLiteral("d"), false), QStringLiteral("d"));
    // The empty-counts-as-absent flag.
    EXPECT_EQ(r.m_read_str(QStringLiteral("empty"), QStringLiteral("d"), false), QString());
    EXPECT_EQ(r.m_read_str(QStringLiteral("empty"), QStringLiteral("d"), true), QStringLiteral("d"));
    EXPECT_EQ(r.m_read_str(QStringLiteral("missing"), QStringLiteral("d"), false), QStringLiteral("d"));
    r.m_key_close();
    // The integer 5 is still stored, but a read needs an open key and otherwise gives the default.
    EXPECT_EQ(r.m_read_int(QStringLiteral("int"), -1), -1) << "no key open, nothing to read";
}

TEST_F(regcom, nothing_is_written_until_a_value_changes_then_the_whole_tree)
{
    const QString folder = QFileInfo(cfg.m_store()).absolutePath();
    {
        c_regcom s = make_store();
        EXPECT_EQ(s.m_file_path(), cfg.m_store());
        ASSERT_TRUE(s.m_open_section(general));
        ASSERT_TRUE(s.m_open_sub(QStringLiteral("Option Setting")));
        // Sort is not stored, so the default 3 comes back, and returning it does not count as a
        // change.
        EXPECT_EQ(s.m_read_int(QStringLiteral("Sort"), 3), 3);
        s.m_key_close();
        EXPECT_FALSE(QFileInfo::exists(folder)) << "reading creates neither the folder nor the file";

        ASSERT_TRUE(s.m_open_section(general));
        // The first real change: from here the tree differs from the disk, and the next close has
        // to save it.
        s.m_write_int(QStringLiteral("SplitBarPos"), 300);
        EXPECT_FALSE(QFileInfo::exists(cfg.m_store())) << "written when the key is closed";
        s.m_key_close();
    }
    EXPECT_TRUE(rec.texts.isEmpty());
    // The file holds the full tree with parents before children. Option Setting was opened but
    // never given a value, yet it has its own empty key line, so opening alone adds a key in
    // memory.
    EXPECT_EQ(c_config_home::f_read(cfg.m_store()),
              "# Dravimo settings. [key/path], then: name = int:N | str:\"text\" | f64:<IEEE 754 bits in hex>\n"
              "\n[V0]\n"
              "\n[V0/General]\nSplitBarPos = int:300\n"
              "\n[V0/General/Option Setting]\n");

    // Writing what is stored already leaves the file alone.
    const QByteArray hand = "# by hand\n[V0/General]\nSplitBarPos = int:300\n";
    // This text lacks the [V0] line and the usual header, so a rewrite of any kind would change
    // its bytes.
    cfg.m_write_store(hand);
    c_regcom s = make_store();
    ASSERT_TRUE(s.m_open_section(general));
    // The name matches in spite of its case and the value is equal, so the close finds nothing to
    // save.
    s.m_write_int(QStringLiteral("splitbarpos"), 300);
    s.m_key_close();
    EXPECT_EQ(c_config_home::f_read(cfg.m_store()), hand);
}

// A save writes back unknown names, keys and value types it was given, though not comment lines.
TEST_F(regcom, what_this_version_does_not_know_survives_a_rewrite)
{
    // Covers another top key, an unknown name, a key with a space and a value type that has no
    // reader here. The lower-case sort shows which spelling is kept.
    cfg.m_write_store("# hand-written\n"
                      "[V1/General]\nNewer = int:1\n"
                      "[V0/General]\n"
                      "sort = int:5\n"
                      "Unknown = str:\"keep me\"\n"
                      "Blob = bin:00ff 10\n"
                      "[V0/Extra Key]\nx = f64:3ff8000000000000\n");
    {
        c_regcom s = make_store();
        ASSERT_TRUE(s.m_open_section(general));
        EXPECT_EQ(s.m_read_int(QStringLiteral("Sort"), 3), 5);
        EXPECT_EQ(s.m_read_str(QStringLiteral("Blob"), QStringLiteral("d"), false), QStringLiteral("d"))
            << "a type this version does not know cannot be read";
        // 6 differs from the stored 5, which forces the rewrite that the checks below depend on.
        s.m_write_int(QStringLiteral("Sort"), 6);
        s.m_key_close();
    }
    QByteArray text = c_config_home::f_read(cfg.m_store());
    EXPECT_TRUE(text.contains("\n[V0/General]\nsort = int:6\nUnknown = str:\"keep me\"\nBlob = bin:00ff 10\n"))
        << "one value of that name, in its stored spelling, with the others in place:\n" << text.constData();
    EXPECT_TRUE(text.contains("\n[V0/Extra Key]\nx = f64:3ff8000000000000\n")) << text.constData();
    EXPECT_TRUE(text.contains("\n[V1/General]\nNewer = int:1\n")) << text.constData();
    // Comments are not part of the tree in memory, so a rewrite drops them.
    EXPECT_FALSE(text.contains("hand-written"));
}

TEST_F(regcom, damaged_lines_read_as_absent_and_the_rest_of_the_file_still_counts)
{
    // The integers 2147483648 and -2147483649 lie one step outside the 32-bit range. An f64 needs
    // exactly 16 hex digits: the samples have 15, 17, and 16 with a g among them. Strings need
    // both quotes and known, complete escapes, and an inner quote must be escaped.
    const char* bad_lines[] = {
        "X = int:",
        "X = int:abc",
        "X = int:99999999999999999999",
        "X = int:2147483648",
        "X = int:-2147483649",
        "X = int:0x10",
        "X = int:+5",
        "X = int:1 2",
        "X = int:-",
        "X = in",
        "X = ",
        "X",
        "X = 5",
        "X = str:\"abc",
        "X = str:abc",
        "X = str:\"",
        "X = str:\"a\\q\"",
        "X = str:\"a\\x4\"",
        "X = str:\"a\\u12\"",
        "X = str:\"a\"b\"",
        "X = str:\"ends in escape\\\"",
        "X = f64:3ff800000000000",
        "X = f64:3ff80000000000000",
        "X = f64:3ff800000000000g",
        "X = f64:2.5",
        "X\\ = int:5",
        "X = :5",
        "X = i-nt:5",
    };
    for (const char* line : bad_lines) {
        // The damaged line stands between a good key line and a good value, so Good proves that
        // reading goes on in the same key.
        cfg.m_write_store(QByteArray("[V0/General]\n") + line + "\nGood = int:7\n");
        c_regcom s = make_store();
        ASSERT_TRUE(s.m_open_section(general)) << line;
        EXPECT_EQ(s.m_read_int(QStringLiteral("X"), -1), -1) << line;
        EXPECT_EQ(s.m_read_str(QStringLiteral("X"), QStringLiteral("d"), false), QStringLiteral("d")) << line;
        // The default is -0.0 and the bits are compared, so a damaged value that came out as plain
        // 0.0 would be noticed.
        EXPECT_EQ(std::bit_cast<uint64_t>(s.m_read_float(QStringLiteral("X"), -0.0)), std::bit_cast<uint64_t>(-0.0))
            << line;
        EXPECT_EQ(s.m_read_int(QStringLiteral("Good"), -1), 7) << line;
        s.m_key_close();
    }
    EXPECT_TRUE(rec.texts.isEmpty()) << "a damaged value is an absent one, not an error";
}

// Damage to the file as a whole is no reason to refuse it: the section opens each time, and what
// can be read around the damage still counts.
TEST_F(regcom, damaged_files_give_defaults_and_never_crash)
{
    // The fixed seed gives the same garbage on every run, so a failure can be repeated.
    std::mt19937 gen(12345);
    QByteArray garbage(4096, '\0');
    // The cast keeps the low 8 bits of each number, so any byte value can turn up, line breaks
    // included.
    for (char& c : garbage)
        c = static_cast<char>(gen());
    struct row {
        const char* what;
        QByteArray bytes;
        int32_t good; // what Good reads as, -1 when it must be absent
    } rows[] = {
        {"empty file", QByteArray(), -1},
        {"binary garbage", garbage, -1},
        {"garbage, then a good key", garbage + "\n[V0/General]\nGood = int:7\n", 7},
        {"invalid UTF-8 in a line", "[V0/General]\nX = str:\"\xff\xfe\"\nGood = int:7\n", 7},
        {"byte-order mark and CR LF", "\xef\xbb\xbf[V0/General]\r\nGood = int:7\r\n", 7},
        {"value before any key", "Good = int:7\n[V0/General]\n", -1},
        {"key line cut off", "[V0/Gen\nGood = int:7\n", -1},
        {"empty key name", "[V0//General]\nGood = int:7\n", -1},
        {"bad escape in a key name", "[V0/Gen\\eral]\nGood = int:7\n", -1},
        {"a damaged key line ends the key before it", "[V0/General]\n[V0\nGood = int:7\n", -1},
        {"file cut in the middle of a line", "[V0/General]\nGood = int:7\nOther = str:\"abc", 7},
        {"the same value twice: the later line", "[V0/General]\nGood = int:1\nGOOD = int:7\n", 7},
        {"the same key twice: merged", "[V0/General]\nGood = int:7\n[V0/Other]\n[v0/general]\nY = int:1\n", 7},
        {"blanks around the syntax", "  [ V0 / General ]  \n\t Good\t=\tint: 7 \n", 7},
        {"NUL bytes", QByteArray("[V0/General]\nGood = int:7\n\0\0\0", 29), 7},
    };
    for (const row& r : rows) {
        cfg.m_write_store(r.bytes);
        c_regcom s = make_store();
        ASSERT_TRUE(s.m_open_section(general)) << r.what;
        EXPECT_EQ(s.m_read_int(QStringLiteral("Good"), -1), r.good) << r.what;
        EXPECT_EQ(s.m_read_int(QStringLiteral("X"), -1), -1) << r.what;
        s.m_key_close();
    }
    EXPECT_TRUE(rec.texts.isEmpty());
}

TEST_F(regcom, whatever_is_kept_of_a_mangled_file_reads_the_same_after_a_rewrite)
{
    // A well-formed file, then random damage: every load must survive, and what
    // was read from the damaged file must be what the rewritten file gives.
    QByteArray good;
    {
        c_regcom w = make_store();
        ASSERT_TRUE(w.m_open_section(general));
        // One value of each stored type, plus a name with a space and non-ASCII text, so random
        // edits can hit each kind of syntax.
        w.m_write_int(QStringLiteral("a"), -123);
        w.m_write_str(QStringLiteral("b"), QStringLiteral("x\ny\"z\\"));
        w.m_write_float(QStringLiteral("c"), 0.1);
        w.m_write_str(QStringLiteral("d e"), u8("日本"));
        w.m_key_close();
        // Read after the close, since the file does not exist before it.
        good = c_config_home::f_read(cfg.m_store());
    }
    std::mt19937 gen(987);
    for (int round = 0; round < 480; ++round) {
        QByteArray bytes = good;
        // One to four edits, each of the kind drawn below.
        int edits = 1 + static_cast<int>(gen() % 4);
        // A truncation at 0 can empty the text, and the remainder by its size would then divide by
        // zero.
        for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
            qsizetype at = static_cast<qsizetype>(gen() % static_cast<unsigned>(bytes.size()));
            switch (gen() % 4) {
            case 0: bytes[at] = static_cast<char>(gen()); break;
            case 1: bytes.truncate(at); break;
            case 2: bytes.insert(at, static_cast<char>(gen() % 128)); break;
            // Removes 1 to 8 bytes; near the end, QByteArray takes only what is left.
            case 3: bytes.remove(at, 1 + static_cast<qsizetype>(gen() % 8)); break;
            }
        }
        cfg.m_write_store(bytes);
        // Returns the four values as text so that two loads compare as lists. The double goes in
        // as hex bits, which lets a NaN equal itself.
        auto read_all = [&](c_regcom& s) {
            QStringList out;
            out << QString::number(s.m_read_int(QStringLiteral("a"), 1))
                << s.m_read_str(QStringLiteral("b"), QStringLiteral("-"), false)
                << QString::number(std::bit_cast<uint64_t>(s.m_read_float(QStringLiteral("c"), 1.0)), 16)
                << s.m_read_str(QStringLiteral("d e"), QStringLiteral("-"), false);
            return out;
        };
        QStringList before;
        {
            c_regcom s = make_store();
            ASSERT_TRUE(s.m_open_section(general));
            // Taken before anything is written, so it shows what the damaged text itself yielded.
            before = read_all(s);
            // Every save waits for the disk, so only some rounds rewrite.
            if (round % 8 != 0)
                continue;
            // A new value that makes the close save. It also proves below that the rewritten file
            // is the one being read.
            s.m_write_int(QStringLiteral("round"), round);
            s.m_key_close();
        }
        c_regcom s = make_store();
        ASSERT_TRUE(s.m_open_section(general));
        // The damaged text is printed on failure, as the edits are hard to retrace from the round
        // number.
        EXPECT_EQ(read_all(s), before) << bytes.toStdString();
        EXPECT_EQ(s.m_read_int(QStringLiteral("round"), -1), round);
        s.m_key_close();
    }
    EXPECT_TRUE(rec.texts.isEmpty());
}

// A missing file is a normal start, so opening succeeds and the trouble appears only at the close,
// when the folder has to be made.
TEST_F(regcom, a_folder_that_cannot_be_made_shows_11001_once_and_keeps_the_values)
{
    // A regular file where a parent folder must be: fails for root too.
    cfg.tmp.write("plain", 10);
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(cfg.tmp / "plain/config"));
    c_regcom s = make_store();
    ASSERT_TRUE(s.m_open_section(general)) << "no file yet is a first start, not a failure";
    s.m_write_int(QStringLiteral("SplitBarPos"), 420);
    s.m_key_close();
    EXPECT_EQ(rec.m_ids(), QList<int>{11001});
    EXPECT_EQ(rec.texts.value(0), u8("ID_11001: レジストリのアクセスに失敗しました"));

    // The same object is opened again: the failed save neither closed the store for good nor
    // dropped the 420.
    ASSERT_TRUE(s.m_open_section(general));
    EXPECT_EQ(s.m_read_int(QStringLiteral("SplitBarPos"), 300), 420) << "the values in memory stay";
}

// A start reads several keys and a close writes several: a store that cannot be
// written shows one box for the start and one for the close, not one per key.
TEST_F(regcom, one_11001_box_for_the_start_and_one_for_the_close)
{
    cfg.tmp.write("plain", 10);
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(cfg.tmp / "plain/config"));
    c_regcom s = make_store();
    for (int round = 1; round <= 2; ++round) {
        // Five keys are changed and closed in each round, so five saves fail, yet only the first
        // may show a box.
        for (const char* key : {"MainWindowState", "Columns", "Option Setting", "More", "Last"}) {
            ASSERT_TRUE(s.m_open_section(general));
            ASSERT_TRUE(s.m_open_sub(QString::fromUtf8(key)));
            // The value differs between rounds, so the second round has real changes to save
            // again.
            s.m_write_int(QStringLiteral("Value"), round);
            s.m_key_close();
        }
        EXPECT_EQ(rec.m_ids().size(), round) << "round " << round;
        // Until this call, further failures stay silent; afterwards the next one may be shown
        // again.
        s.m_msg_rearm();
    }
    EXPECT_EQ(rec.m_ids(), (QList<int>{11001, 11001}));
}

// An existing but unreadable store is treated differently from a missing one: opening fails, so
// that defaults cannot replace whatever is there.
TEST_F(regcom, a_store_that_cannot_be_read_is_not_opened_and_not_overwritten)
{
    QDir().mkpath(cfg.m_store()); // a folder in the file's place
    c_regcom s = make_store();
    EXPECT_FALSE(s.m_open_section(general));
    EXPECT_EQ(rec.m_ids(), QList<int>{11001});
    // No key is open after the failed attempt, so this write has nowhere to go and leaves nothing
    // for the close to save.
    s.m_write_int(QStringLiteral("SplitBarPos"), 1);
    s.m_key_close();
    EXPECT_EQ(rec.m_ids(), QList<int>{11001}) << "nothing was written, so nothing else failed";
    EXPECT_TRUE(QFileInfo(cfg.m_store()).isDir());
}

TEST_F(regcom, a_failed_save_leaves_the_old_file_whole_and_the_next_save_writes_everything)
{
    const QByteArray old = "[V0/General]\nSplitBarPos = int:300\n";
    cfg.m_write_store(old);
    c_regcom s = make_store();
    ASSERT_TRUE(s.m_open_section(general));
    // 2000 characters are far more than the 100 bytes allowed below, so the save has to break off
    // partway.
    s.m_write_str(QStringLiteral("Long"), QString(2000, u'x'));

    // The disk "fills up" after 100 bytes of any file this process writes.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going past the limit raises SIGXFSZ, which ends the process by default. When it is ignored,
    // the write returns an error that the store can handle.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered; the hard one stays, so the process may raise it again
    // afterwards.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    s.m_key_close();
    // The limit covers the whole process, so it is lifted right after the close, before the checks
    // produce any output.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(rec.m_ids(), QList<int>{11001});
    // The old text is intact to the byte, so the failed save cannot have written into the file in
    // place.
    EXPECT_EQ(c_config_home::f_read(cfg.m_store()), old);
    // Hidden entries are listed too, so a leftover with a leading dot would be found.
    EXPECT_EQ(QDir(QFileInfo(cfg.m_store()).absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("Dravimo.conf")})
        << "no temporary file is left behind";

    ASSERT_TRUE(s.m_open_section(general));
    // Only this value changes now, but Long is still unsaved; the new object below has to find
    // both.
    s.m_write_int(QStringLiteral("SplitBarPos"), 301);
    s.m_key_close();
    // Still the one message from the failed save, so the second save went through.
    EXPECT_EQ(rec.m_ids(), QList<int>{11001});
    c_regcom r = make_store();
    ASSERT_TRUE(r.m_open_section(general));
    EXPECT_EQ(r.m_read_str(QStringLiteral("Long"), QString(), false), QString(2000, u'x'));
    EXPECT_EQ(r.m_read_int(QStringLiteral("SplitBarPos"), 0), 301);
}

// An absolute XDG_CONFIG_HOME is used, with or without a trailing slash. If it is unset, empty or
// relative, .config under HOME takes its place. Only the path is asked for, so none of these
// folders has to exist.
TEST_F(regcom, the_config_folder_follows_the_base_directory_rules)
{
    // Remembered apart from the value, because qgetenv gives an empty array both for an unset and
    // for an empty variable.
    const bool had_home = qEnvironmentVariableIsSet("HOME");
    const QByteArray old_home = qgetenv("HOME");
    qputenv("HOME", "/home/someone");
    struct row {
        const char* xdg; // null: unset
        const char* file;
    } rows[] = {
        {"/abs/cfg", "/abs/cfg/Quelvork/Dravimo.conf"},
        {"/abs/cfg/", "/abs/cfg/Quelvork/Dravimo.conf"},
        {nullptr, "/home/someone/.config/Quelvork/Dravimo.conf"},
        {"", "/home/someone/.config/Quelvork/Dravimo.conf"},
        {"relative/cfg", "/home/someone/.config/Quelvork/Dravimo.conf"},
    };
    for (const row& r : rows) {
        if (r.xdg)
            qputenv("XDG_CONFIG_HOME", r.xdg);
        else
            qunsetenv("XDG_CONFIG_HOME");
        // A new store is made for each row, after the environment has been set.
        EXPECT_EQ(make_store().m_file_path(), QString::fromUtf8(r.file)) << (r.xdg ? r.xdg : "(unset)");
    }
    // HOME belongs to the whole process, so later tests must find it as it was, including not set
    // at all.
    if (had_home)
        qputenv("HOME", old_home);
    else
        qunsetenv("HOME");
}
