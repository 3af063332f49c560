/*
 * Checks how paths are split into items, compared, cut and classified, under Windows rules and
 * under POSIX rules, with the style passed as an argument and POSIX expected when it is left out.
 * Most tests are tables of literal rows run through the path functions; the splitting tests go
 * through one helper that records each item and what remains after it. Two pieces of state lie
 * outside the arguments: the table of mount roots, which a scope object installs and removes, and
 * the reported messages, which a recorder collects. A recorder therefore has to exist before the
 * first call whose reports are counted.
 */
#include "core/f_path.h"
#include "tests/support/c_msg_recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr c_path_style win = c_path_style::windows;
constexpr c_path_style posix = c_path_style::posix;

// Decodes as UTF-8, so that literals such as "Ä" or "内部エラー" become the intended characters and not
// one character per byte.
QString q(const char* s) { return QString::fromUtf8(s); }

// Mount roots for the lifetime of the object; the default comes back after.
class c_roots_scope {
public:
    explicit c_roots_scope(QStringList roots)
    {
        // The lambda keeps its own copy of the list, because the constructor's argument is gone by
        // the time the path functions ask for the roots.
        f_path_set_mount_roots([roots] { return roots; });
    }
    // An empty function brings back the default, not whatever was installed before. These scopes
    // must therefore not be nested: the inner one would take away the outer one's roots too.
    ~c_roots_scope() { f_path_set_mount_roots({}); }
};

// Splits the path item by item until it is empty: the items, and after each
// item the rest.
struct c_split {
    QStringList items;
    QStringList rests;
};

// The path is taken by value because the split eats it from the front; the caller's text stays
// whole.
c_split split_all(QString path, c_path_style style)
{
    c_split s;
    // Every split must shorten a non-empty path, so this many rounds always end it.
    for (qsizetype round = path.size() + 1; round > 0; --round) {
        // The item has to be taken before the rest is stored, since this call is what shortens the
        // path. An empty path still gets one round, so "" gives one empty item and one empty rest.
        // If a split ever failed to shorten the path, the loop would run out and the row would
        // fail instead of hanging.
        s.items.append(f_pathchk_firstitem(path, style));
        s.rests.append(path);
        if (path.isEmpty())
            break;
    }
    return s;
}

// The start shared by the reports expected below. What follows it is the rest of the path after
// the split, not the item that caused the report.
const char* interr_prefix = "内部エラー: func=f_pathchk_firstitem ";

} // namespace

TEST(f_path_windows, addsep_equal_and_root_tests)
{
    // An empty path gets a separator as well, while a path that already ends in one is left alone.
    QString s;
    f_path_addsep(s, win);
    EXPECT_EQ(s, q("\\"));
    for (const char* t : {"C:\\", "a\\"}) {
        s = q(t);
        f_path_addsep(s, win);
        EXPECT_EQ(s, q(t));
    }
    s = q("C:/x");
    f_path_addsep(s, win);
    EXPECT_EQ(s, q("C:/x\\")) << "the forward slash is an ordinary character";

    // Equality folds case, also beyond ASCII, and makes up for one missing separator at the end.
    // Only one: "C:\a" equals "C:\a\" but a doubled separator at the end makes a different path.
    // By the same rule "" equals a lone separator.
    struct eq_row { const char* a; const char* b; bool equal; } eq_rows[] = {
        {"C:\\Windows", "c:\\windows\\", true},
        {"C:\\Win", "C:\\Windows", false},
        {"C:\\Ä\\Ω", "c:\\ä\\ω\\", true},
        {"", "\\", true},
        {"C:\\a\\\\", "C:\\a\\", false},
        {"C:/a", "C:\\a", false},
    };
    for (const eq_row& r : eq_rows)
        EXPECT_EQ(f_path_equal(q(r.a), q(r.b), win), r.equal) << r.a << " | " << r.b;

    // The three tests overlap on purpose: "\\host\" counts as share and host, "\\host" only as
    // host, "\\host\share" only as share. A drive needs its closing separator, so "C:" is none.
    // The shortest share root here is "\\ab\" with five characters; "\\h\" has four and fails.
    struct root_row { const char* text; bool drive, share, host; } rows[] = {
        {"C:\\", true, false, false},
        {"1:\\", true, false, false}, // the first character is not checked
        {"C:", false, false, false},
        {"C:\\a", false, false, false},
        {"C:/", false, false, false},
        {"\\\\ab\\", false, true, true},
        {"\\\\host", false, false, true},
        {"\\\\host\\", false, true, true},
        {"\\\\host\\share", false, true, false},
        {"\\\\host\\share\\", false, true, false},
        {"\\\\h\\", false, false, true},  // too short for a share root
        {"\\\\host\\\\x", false, false, false},
        {"\\\\host\\share\\dir", false, false, false},
        {"\\\\\\x", false, false, false},
        {"\\\\", false, false, false},
        {"", false, false, false},
    };
    for (const root_row& r : rows) {
        EXPECT_EQ(f_path_is_drive(q(r.text), win), r.drive) << r.text;
        EXPECT_EQ(f_path_is_share(q(r.text), win), r.share) << r.text;
        EXPECT_EQ(f_path_is_host(q(r.text), win), r.host) << r.text;
    }

    // The number counts separators, and the path is kept up to and including that one. The two
    // leading ones count, so in "\\srv\pub\a\b" the fourth is the one after "pub". With a count of
    // 0, or fewer separators than asked for, the path comes back whole.
    EXPECT_EQ(f_path_prefix_n(q("\\\\srv\\pub\\a\\b"), 4, win), q("\\\\srv\\pub\\"));
    EXPECT_EQ(f_path_prefix_n(q("a\\b"), 1, win), q("a\\"));
    EXPECT_EQ(f_path_prefix_n(q("a\\b"), 4, win), q("a\\b"));
    EXPECT_EQ(f_path_prefix_n(q("a\\b"), 0, win), q("a\\b"));
}

TEST(f_path_windows, first_items_one_after_the_other)
{
    c_msg_recorder rec;
    // Roots keep their closing separator and get one when it is missing, so "\\srv" gives an item
    // longer than the path; ordinary names come without. One separator goes with each item:
    // "C:\\a" leaves "\a", and the next split skips that leading separator. A path of separators
    // alone ends in a single empty item.
    struct row { const char* path; QStringList items; QStringList rests; } rows[] = {
        {"C:\\a\\b", {q("C:\\"), q("a"), q("b")}, {q("a\\b"), q("b"), q("")}},
        {"\\\\srv\\pub\\a\\b", {q("\\\\srv\\pub\\"), q("a"), q("b")}, {q("a\\b"), q("b"), q("")}},
        {"a\\b", {q("a"), q("b")}, {q("b"), q("")}},
        {"\\a", {q("a")}, {q("")}},
        {"C:", {q("C:")}, {q("")}},
        {"", {q("")}, {q("")}},
        {"\\\\srv", {q("\\\\srv\\")}, {q("")}},
        {"\\\\srv\\pub", {q("\\\\srv\\pub\\")}, {q("")}},
        {"C:\\\\a", {q("C:\\"), q("a")}, {q("\\a"), q("")}},
        {"a\\\\b\\", {q("a"), q("b")}, {q("\\b\\"), q("")}},
        {"\\\\", {q("")}, {q("")}},
        {"\\", {q("")}, {q("")}},
    };
    for (const row& r : rows) {
        c_split s = split_all(q(r.path), win);
        EXPECT_EQ(s.items, r.items) << r.path;
        EXPECT_EQ(s.rests, r.rests) << r.path;
    }
    // None of these shapes may be reported, not even the incomplete ones such as "\\srv" or a lone
    // separator.
    EXPECT_TRUE(rec.texts.isEmpty()) << rec.texts.join(u'\n').toStdString();

    // The same variable goes through four calls: each continues where the last one stopped, and
    // the call on the emptied path returns "" again.
    QString p = q("C:\\a\\b");
    for (const char* item : {"C:\\", "a", "b", ""})
        EXPECT_EQ(f_pathchk_firstitem(p, win), q(item));
    EXPECT_TRUE(p.isEmpty());

    EXPECT_EQ(f_path_first(q("\\\\srv\\pub\\x"), win), q("\\\\srv\\pub\\"));
    // The host comes back with a closing separator even if the path had none; a drive path or a
    // relative one gives "".
    EXPECT_EQ(f_path_host(q("\\\\srv\\pub\\x"), win), q("\\\\srv\\"));
    EXPECT_EQ(f_path_host(q("\\\\srv"), win), q("\\\\srv\\"));
    EXPECT_EQ(f_path_host(q("C:\\x"), win), q(""));
    EXPECT_EQ(f_path_host(q("x\\y"), win), q(""));
    for (const char* t : {"C:\\x", "C:\\", "\\\\srv\\pub", "\\\\srv"})
        EXPECT_TRUE(f_path_is_full(q(t), win)) << t;
    // "C:", "\x" and "C:x" are not full on Windows, because none of them begins with a complete
    // root.
    for (const char* t : {"x\\y", "", "C:", "\\x", "C:x"})
        EXPECT_FALSE(f_path_is_full(q(t), win)) << t;
    EXPECT_TRUE(rec.texts.isEmpty());
}

TEST(f_path_windows, network_item_that_is_no_share_root_is_reported)
{
    c_msg_recorder rec;
    // The share name between the doubled separators is empty, so the item "\\host\\" is no share
    // root. It is still returned and removed from the path; the report comes on top of that.
    QString p = q("\\\\host\\\\x\\y");
    EXPECT_EQ(f_pathchk_firstitem(p, win), q("\\\\host\\\\")) << "returned all the same";
    EXPECT_EQ(p, q("x\\y"));
    p = q("\\\\\\x");
    EXPECT_EQ(f_pathchk_firstitem(p, win), q("\\\\\\x\\"));
    EXPECT_TRUE(p.isEmpty());
    // This test splits the path internally, which is why it adds the third report, with the rest
    // "z" in it.
    EXPECT_FALSE(f_path_is_full(q("\\\\host\\\\z"), win));
    ASSERT_EQ(rec.texts.size(), 3);
    EXPECT_EQ(rec.texts[0], q(interr_prefix) + q("x\\y code1=0 code2= 0"));
    // Here the split used up the whole path, so the rest is empty and the text after the prefix
    // starts with a space.
    EXPECT_EQ(rec.texts[1], q(interr_prefix) + q(" code1=0 code2= 0"));
    EXPECT_EQ(rec.texts[2], q(interr_prefix) + q("z code1=0 code2= 0"));
}

TEST(f_path_posix, first_items_under_the_mount_roots)
{
    c_msg_recorder rec;
    // "/home" without its '/', and one root that is not absolute and so ignored.
    c_roots_scope roots({q("/"), q("/home"), q("/media/usb/"), q("relative/")});
    // The table is normalised when read: absolute roots get their closing separator, relative ones
    // are dropped and the order stays. The closing separator is what keeps "/home/" from matching
    // "/homework/x".
    EXPECT_EQ(f_path_mount_roots(), (QStringList{q("/"), q("/home/"), q("/media/usb/")}));
    // Unlike the Windows rules, a run of separators after an item goes in one step: "/home//x"
    // leaves "x". Exactly two leading slashes with a long enough name start a network path; "//h"
    // is too short and falls back to "/", and so does "///home/x", where "home" is then an
    // ordinary name. A backslash is part of a name.
    struct row { const char* path; QStringList items; QStringList rests; } rows[] = {
        {"/home/x", {q("/home/"), q("x")}, {q("x"), q("")}},
        {"/home/x/y/", {q("/home/"), q("x"), q("y")}, {q("x/y/"), q("y/"), q("")}},
        {"/homework/x", {q("/"), q("homework"), q("x")}, {q("homework/x"), q("x"), q("")}},
        {"/home", {q("/home/")}, {q("")}},
        {"/home/", {q("/home/")}, {q("")}},
        {"/home//x", {q("/home/"), q("x")}, {q("x"), q("")}},
        {"/media/usb/a/b", {q("/media/usb/"), q("a"), q("b")}, {q("a/b"), q("b"), q("")}},
        {"/media/usbx", {q("/"), q("media"), q("usbx")}, {q("media/usbx"), q("usbx"), q("")}},
        {"/media/x", {q("/"), q("media"), q("x")}, {q("media/x"), q("x"), q("")}},
        {"/", {q("/")}, {q("")}},
        {"//", {q("/")}, {q("")}},
        {"///", {q("/")}, {q("")}},
        {"///home/x", {q("/"), q("home"), q("x")}, {q("home/x"), q("x"), q("")}},
        {"//h", {q("/"), q("h")}, {q("h"), q("")}},
        {"//srv/pub/a", {q("//srv/pub/"), q("a")}, {q("a"), q("")}},
        {"//srv/pub", {q("//srv/pub/")}, {q("")}},
        {"//srv/pub//a", {q("//srv/pub/"), q("a")}, {q("a"), q("")}},
        {"//srv", {q("//srv/")}, {q("")}},
        {"a/b", {q("a"), q("b")}, {q("b"), q("")}},
        {"a//b/", {q("a"), q("b")}, {q("b/"), q("")}},
        {"a\\b", {q("a\\b")}, {q("")}},
        {"C:\\x", {q("C:\\x")}, {q("")}},
        {"", {q("")}, {q("")}},
    };
    for (const row& r : rows) {
        c_split s = split_all(q(r.path), posix);
        EXPECT_EQ(s.items, r.items) << r.path;
        EXPECT_EQ(s.rests, r.rests) << r.path;
        EXPECT_EQ(f_path_first(q(r.path), posix), r.items.front()) << r.path;
    }
    EXPECT_TRUE(rec.texts.isEmpty()) << rec.texts.join(u'\n').toStdString();
}

TEST(f_path_posix, root_tests_equality_host_and_full)
{
    c_msg_recorder rec;
    c_roots_scope roots({q("/"), q("/home/"), q("/media/usb/")});
    // A drive is an entry of the mount table with its closing slash, so "/media/" is none although
    // "/media/usb/" below it is.
    struct root_row { const char* text; bool drive, share, host; } rows[] = {
        {"/", true, false, false},
        {"/home/", true, false, false},
        {"/home", false, false, false}, // as "C:" is no drive
        {"/homework/", false, false, false},
        {"/media/usb/", true, false, false},
        {"/media/", false, false, false},
        {"//ab/", false, true, true},
        {"//host", false, false, true},
        {"//host/", false, true, true},
        {"//host/share", false, true, false},
        {"//host/share/", false, true, false},
        {"//h/", false, false, true},
        {"//host//x", false, false, false},
        {"//host/share/dir", false, false, false},
        {"//", false, false, false},
        {"///", false, false, false},
        {"", false, false, false},
        {"C:\\", false, false, false},
    };
    for (const root_row& r : rows) {
        EXPECT_EQ(f_path_is_drive(q(r.text), posix), r.drive) << r.text;
        EXPECT_EQ(f_path_is_drive(q(r.text)), r.drive) << r.text << " (the default style)";
        EXPECT_EQ(f_path_is_share(q(r.text), posix), r.share) << r.text;
        EXPECT_EQ(f_path_is_host(q(r.text), posix), r.host) << r.text;
    }

    struct eq_row { const char* a; const char* b; bool equal; } eq_rows[] = {
        {"/a/b", "/a/b/", true},
        {"/a/B", "/a/b/", false},
        {"/a/b/", "/a/b/", true},
        {"/", "", true},
        {"/a//", "/a/", false},
        {"/a\\", "/a", false},
        {"/ä", "/Ä", false},
    };
    for (const eq_row& r : eq_rows) {
        EXPECT_EQ(f_path_equal(q(r.a), q(r.b), posix), r.equal) << r.a << " | " << r.b;
        // The arguments are swapped and the style left out, so this checks symmetry and the
        // default style together.
        EXPECT_EQ(f_path_equal(q(r.b), q(r.a)), r.equal) << r.a << " | " << r.b;
    }

    QString s;
    f_path_addsep(s);
    EXPECT_EQ(s, q("/"));
    s = q("/home");
    f_path_addsep(s);
    EXPECT_EQ(s, q("/home/"));
    f_path_addsep(s);
    EXPECT_EQ(s, q("/home/"));
    EXPECT_EQ(f_path_sep(), QChar(u'/'));
    EXPECT_EQ(f_path_sep(win), QChar(u'\\'));

    EXPECT_EQ(f_path_prefix_n(q("//srv/pub/a/b"), 4), q("//srv/pub/"));
    EXPECT_EQ(f_path_host(q("//srv/pub/x")), q("//srv/"));
    EXPECT_EQ(f_path_host(q("//srv")), q("//srv/"));
    EXPECT_EQ(f_path_host(q("/home/x")), q(""));
    EXPECT_EQ(f_path_host(q("x/y")), q(""));
    for (const char* t : {"/x", "/", "/home", "//srv/pub", "//srv/pub/x", "//srv", "///x"})
        EXPECT_TRUE(f_path_is_full(q(t))) << t;
    for (const char* t : {"x/y", "", "home/", "C:\\x"})
        EXPECT_FALSE(f_path_is_full(q(t))) << t;
    // This must come before the next split, which reports into the same recorder.
    EXPECT_TRUE(rec.texts.isEmpty()) << rec.texts.join(u'\n').toStdString();

    // As on Windows, an empty share name is reported but still split off; the second report comes
    // from the fullness test.
    QString p = q("//host//x/y");
    EXPECT_EQ(f_pathchk_firstitem(p), q("//host//"));
    EXPECT_EQ(p, q("x/y"));
    EXPECT_FALSE(f_path_is_full(q("//host//z")));
    ASSERT_EQ(rec.texts.size(), 2);
    EXPECT_EQ(rec.texts[0], q(interr_prefix) + q("x/y code1=0 code2= 0"));
    EXPECT_EQ(rec.texts[1], q(interr_prefix) + q("z code1=0 code2= 0"));
}

TEST(f_path_posix, default_roots_know_only_the_root)
{
    f_path_set_mount_roots({});
    EXPECT_EQ(f_path_mount_roots(), QStringList{q("/")});
    EXPECT_EQ(f_path_first(q("/home/x")), q("/"));
    EXPECT_FALSE(f_path_is_drive(q("/home/")));
    EXPECT_TRUE(f_path_is_drive(q("/")));
    {
        // A provider that returns an empty list is a different case from having no provider, and
        // "/" has to be found in both.
        c_roots_scope none({});
        EXPECT_EQ(f_path_first(q("/x")), q("/")) << "\"/\" is a root even when the table lacks it";
    }
    {
        // The Windows rules never ask for mount roots.
        c_roots_scope roots({q("/home/")});
        EXPECT_TRUE(f_path_is_drive(q("C:\\"), win));
        EXPECT_FALSE(f_path_is_drive(q("/home/"), win));
    }
}

TEST(f_path, odd_input_never_breaks_a_rule)
{
    // Some of these inputs are reported; the recorder takes the texts, and nothing is asserted
    // about them here.
    c_msg_recorder rec;
    c_roots_scope roots({q("/"), q("/home/")});
    const QString long_name(100000, u'a');
    QString long_path;
    for (int i = 0; i < 20000; ++i)
        long_path += q("/ab");
    QStringList inputs = {
        q(""), q("/"), q("//"), q("///"), q("////"), q("//host"), q("//host/"), q("\\"), q("\\\\"),
        q("\\\\\\"), q("\\\\\\\\"), q("\\\\h"), q("\n"), q("/a\n/b"), q("a\nb\\c"), q("C:"), q(":"),
        q("C:\\"), q("/home\n/x"), q("/\xef\xbf\xbd/x\xef\xbf\xbd"), long_name, q("/") + long_name,
        q("//") + long_name, q("\\\\") + long_name, long_path, q("/") + long_path, long_path + q("/"),
        QString(100000, u'/'), QString(1001, u'\\'), // each four backslashes report on Windows
    };
    for (c_path_style style : {posix, win}) {
        const QChar sep = f_path_sep(style);
        for (const QString& in : inputs) {
            // Failure messages show 20 characters and the size, since some inputs hold 100000
            // characters or more.
            const std::string what = in.left(20).toStdString() + " (" + std::to_string(in.size()) + ")";
            QString copy = in;
            f_path_addsep(copy, style);
            EXPECT_EQ(copy.back(), sep) << what;
            // Follows from the equality rule: adding the one missing separator may not make a
            // different path. The calls after this one drop their results; it is enough that they
            // return.
            EXPECT_TRUE(f_path_equal(in, copy, style)) << what;
            (void)f_path_is_drive(in, style);
            (void)f_path_is_share(in, style);
            (void)f_path_is_host(in, style);
            (void)f_path_is_full(in, style);
            (void)f_path_host(in, style);
            EXPECT_LE(f_path_prefix_n(in, 3, style).size(), in.size()) << what;

            // Every split shortens the path, and the items put back together
            // never hold more than the path did.
            QString rest = in;
            qsizetype total = 0;
            for (qsizetype round = in.size() + 1; round > 0 && !rest.isEmpty(); --round)
                total += f_pathchk_firstitem(rest, style).size();
            EXPECT_TRUE(rest.isEmpty()) << "splitting ends for " << what;
            // The one extra character is the separator added to an unfinished root: "//host" has 6
            // characters and its item "//host/" has 7.
            EXPECT_LE(total, in.size() + 1) << what;
        }
    }
}

TEST(f_path, mount_roots_can_change_while_another_thread_splits)
{
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::thread splitter([&] {
        while (!stop.load()) {
            // Only two answers are possible: "/home/" while the provider is installed and "/"
            // under the default. Anything else would mean the table was seen half changed.
            const QString first = f_path_first(q("/home/x/y"));
            if (first != q("/") && first != q("/home/"))
                ++wrong;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        if (i % 2)
            f_path_set_mount_roots([] { return QStringList{q("/"), q("/home/")}; });
        else
            f_path_set_mount_roots({});
    }
    // The flag has to be set before the join, or the thread would never end. The join in turn has
    // to come before the counters go out of scope, because the lambda refers to them.
    stop = true;
    splitter.join();
    // The last round, i = 1999, is odd and leaves the provider installed, so the default is put
    // back for later tests.
    f_path_set_mount_roots({});
    EXPECT_EQ(wrong.load(), 0);
}
