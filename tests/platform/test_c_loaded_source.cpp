// The parsing paths of saved scans: one spelling for each folder, and nothing
// that a local path could be taken for.

#include "platform/c_loaded_source.h"

#include <gtest/gtest.h>

namespace {

// In a row with ok false, id and rel are only fillers: the loop goes no further than the return
// value there.
struct split_case {
    const char* what;
    QString path;
    bool ok;
    int id;
    QByteArray rel;
};

TEST(loaded_source, parsing_paths_are_taken_apart_only_in_their_one_spelling)
{
    // The rows build on the class id the code itself hands out, so they hold whatever its value
    // is.
    const QString c = f_loaded_clsid();
    const split_case cases[] = {
        {"the drive", c + QStringLiteral("/1/"), true, 1, {}},
        {"the drive without its '/'", c + QStringLiteral("/12"), true, 12, {}},
        {"a folder in it", c + QStringLiteral("/3/usr/lib"), true, 3, "usr/lib"},
        {"a folder with a trailing '/'", c + QStringLiteral("/3/usr/lib/"), true, 3, "usr/lib"},
        {"a name that is not UTF-8 keeps its byte", c + QStringLiteral("/2/a") + QChar(0xdcff), true, 2,
         QByteArray("a\xff")},
        {"a leading zero", c + QStringLiteral("/01/"), false, 0, {}},
        {"a sign", c + QStringLiteral("/+1/"), false, 0, {}},
        {"no number", c + QStringLiteral("/x/"), false, 0, {}},
        {"zero", c + QStringLiteral("/0/"), false, 0, {}},
        {"the class id alone", c, false, 0, {}},
        {"a local path", QStringLiteral("/srv/1/"), false, 0, {}},
        {"another virtual folder", QStringLiteral("::{6D8A11C0-2E54-4F7B-9D3A-5C0E1B7A4D11}/1/"), false, 0, {}},
    };
    for (const split_case& t : cases) {
        int id = 0;
        QString root;
        QByteArray rel;
        EXPECT_EQ(f_loaded_path_split(t.path, &id, &root, &rel), t.ok) << t.what;
        if (!t.ok)
            continue;
        EXPECT_EQ(id, t.id) << t.what;
        // The root has to come back in one spelling however the path was written: "/12" without
        // its closing '/' must still give exactly f_loaded_root_path(12).
        EXPECT_EQ(root, f_loaded_root_path(t.id)) << t.what;
        // The rest is bytes with no '/' at either end: "/3/usr/lib/" gives "usr/lib", and the lone
        // surrogate U+DCFF turns back into the single byte 0xff.
        EXPECT_EQ(rel, t.rel) << t.what;
    }
}

TEST(loaded_source, without_an_open_scan_no_path_has_a_name)
{
    // The empty names below mean something only while no scan is open in this process, so the test
    // stops here if one is.
    ASSERT_EQ(f_loaded_source(), nullptr);
    EXPECT_TRUE(f_loaded_name(1).isEmpty());
    EXPECT_TRUE(f_loaded_path_disp(f_loaded_root_path(1)).isEmpty());
    EXPECT_TRUE(f_loaded_scanned_path(f_loaded_root_path(1)).isEmpty());
    // A drive's parsing path never starts with '/': no local path is one.
    EXPECT_FALSE(f_loaded_root_path(1).startsWith(u'/'));
}

} // namespace
