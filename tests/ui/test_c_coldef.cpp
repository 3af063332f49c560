/*
 * Tests the column definitions of the grid: which columns each display type has, their order,
 * visibility, width and sort, and how these travel to the settings store and back. Many tests work
 * on a local c_coldef; those for copying and for the settings client change the program-wide
 * coldef_main, which the fixture resets. The fixture also holds the store location and a message
 * recorder, so internal errors and store messages become texts to compare. Tests that expect
 * messages check their number or exact text as well as the values, and clear rec.texts where a new
 * round begins.
 */
#include "ui/grid/c_coldef.h"

#include "core/c_options.h"
#include "core/f_msg.h"
#include "settings/c_reg.h"
#include "ui/grid/c_coldef_client.h"
#include "ui/grid/fgrd_inf.h"
#include "tests/settings/c_config_home.h"
#include "tests/support/c_msg_recorder.h"

#include <QDir>
#include <QSet>

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

QString u8(const char* s) { return QString::fromUtf8(s); }

// Builds the expected text with the program's own f_interr_text, so the tests pin the reporting
// function and its two codes, not the wording. Codes left out count as 0.
QString interr(const char* func, int code1 = 0, int code2 = 0)
{
    return f_interr_text(QString::fromUtf8(func), code1, code2);
}

// The titles of the shown columns of d, in grid order.
QStringList shown_titles(const c_coldef& cd, int32_t d)
{
    QStringList out;
    for (int n = 0; n < cd.m_dispcount(d); ++n)
        out << f_fgrd_inf_header(cd.m_colinf(d, n));
    return out;
}

class coldef : public ::testing::Test {
protected:
    // googletest makes a new fixture object for each test, but the settings object, its client,
    // coldef_main and the options outlive it. A change left in them would reach the next test; the
    // test of the defaults, for one, expects coldef_main to equal a new c_coldef.
    void TearDown() override
    {
        f_reg_free();
        f_reg_client_set(nullptr);
        coldef_main = c_coldef();
        opt::f_reset_defaults();
    }

    QStringList stored_key(const QString& path) const { return cfg.m_stored_key(path); }

    c_config_home cfg;
    // TearDown runs before the members are destroyed, so a message raised while it frees the
    // settings object still lands here and not in the previous sink.
    c_msg_recorder rec;
};

struct expected_col {
    int32_t id;
    bool disp;
    int32_t width;
    bool right;
    bool after_scan;
};

} // namespace

TEST_F(coldef, each_display_type_starts_with_its_columns_in_order_and_no_sort_column)
{
    // Rows stand in table order, which is not id order: folder contents begin 1, 2, 13, 17, 4. A
    // change to the default columns has to be repeated here and in the counts of the settings
    // store test.
    struct {
        int32_t d;
        std::vector<expected_col> cols;
    } const cases[] = {
        {disptype::file_info,
         {{1, true, 180, false, false},   {2, true, 90, true, true},      {13, false, 90, true, true},
          {17, false, 90, true, true},    {4, true, 90, false, true},     {14, false, 90, false, true},
          {15, false, 90, false, true},   {16, false, 90, false, true},   {9, true, 100, false, false},
          {28, false, 100, false, false}, {29, false, 100, false, false}, {10, true, 80, false, false},
          {12, true, 40, true, false},    {18, false, 70, true, true},    {19, false, 70, true, true}}},
        {disptype::drive_info,
         {{1, true, 160, false, false}, {3, true, 80, false, false},  {6, true, 60, true, true},
          {7, true, 60, true, true},    {20, false, 60, true, true},  {8, true, 60, true, true},
          {11, true, 80, false, true},  {21, false, 60, true, true},  {22, false, 60, false, true},
          {23, false, 60, true, true},  {24, false, 60, true, true},  {18, false, 60, true, true},
          {19, false, 60, true, true},  {27, false, 60, true, false}, {25, false, 60, false, false},
          {26, false, 60, false, false}}},
        {disptype::net_resource_info, {{1, true, 180, false, false}, {5, true, 120, false, false}}},
        {disptype::other_info, {{1, true, 180, false, false}}},
    };
    const c_coldef cd;
    for (const auto& c : cases) {
        SCOPED_TRACE(f_disptype_text(c.d).toStdString());
        int entries = -1;
        int shown = cd.m_dispcount(c.d, &entries);
        // Fatal on a mismatch, because the loop below uses entries as its bound when indexing
        // cols.
        ASSERT_EQ(entries, static_cast<int>(c.cols.size()));
        EXPECT_EQ(cd.m_colcount(c.d), entries);
        int expected_shown = 0;
        for (int i = 0; i < entries; ++i) {
            const expected_col& x = c.cols[static_cast<size_t>(i)];
            // Starts as the opposite of the expected flag, so the check fails if m_colinf_at
            // leaves it untouched.
            bool disp = !x.disp;
            EXPECT_EQ(cd.m_colinf_at(c.d, i, &disp), x.id) << "entry " << i;
            EXPECT_EQ(disp, x.disp) << "column " << x.id;
            EXPECT_EQ(cd.m_getdisp(c.d, x.id), x.disp) << "column " << x.id;
            EXPECT_EQ(cd.m_width(c.d, x.id), x.width) << "column " << x.id;
            EXPECT_EQ(cd.m_right(c.d, x.id), x.right) << "column " << x.id;
            EXPECT_EQ(cd.m_after_scan(c.d, x.id), x.after_scan) << "column " << x.id;
            expected_shown += x.disp ? 1 : 0;
        }
        EXPECT_EQ(shown, expected_shown);
        bool ascending = false;
        // -1 means no sort column. The direction is ascending even so, and the first m_setsort
        // takes it over.
        EXPECT_EQ(cd.m_getsort(c.d, &ascending), -1);
        EXPECT_TRUE(ascending);
    }

    EXPECT_EQ(shown_titles(cd, disptype::file_info),
              (QStringList{u8("名前"), u8("サイズ"), u8("フォルダ内%"), u8("更新日時"), u8("ファイルの種類"), u8("属性")}));
    EXPECT_EQ(shown_titles(cd, disptype::drive_info),
              (QStringList{u8("名前"), u8("タイプ"), u8("合計サイズ"), u8("使用領域"), u8("空き領域"), u8("使用率")}));
    EXPECT_EQ(shown_titles(cd, disptype::net_resource_info), (QStringList{u8("名前"), u8("コメント")}));
    EXPECT_EQ(shown_titles(cd, disptype::other_info), QStringList{u8("名前")});
    EXPECT_TRUE(rec.texts.isEmpty());
    EXPECT_TRUE(coldef_main == cd) << "the program-wide state starts as the defaults";
}

TEST_F(coldef, the_catalogue_gives_every_column_its_own_title_and_key_name)
{
    QSet<QString> titles, keys;
    QSet<int32_t> title_ids;
    for (int32_t c = 1; c <= 29; ++c) {
        const fgrd_inf_rec* r = f_fgrd_inf_find(c);
        ASSERT_NE(r, nullptr) << c;
        EXPECT_GE(r->title, 14111);
        EXPECT_LE(r->title, 14139);
        title_ids.insert(r->title);
        keys.insert(f_fgrd_inf_regkey(c));
        titles.insert(f_fgrd_inf_header(c));
    }
    // The range 14111 to 14139 holds exactly 29 ids, so 29 distinct ones mean that each is used
    // once. Key names must differ too, because two columns sharing one would share their stored
    // values.
    EXPECT_EQ(title_ids.size(), 29);
    EXPECT_EQ(keys.size(), 29);
    EXPECT_FALSE(titles.contains(QString()));

    // The checks above would still pass if two columns had swapped their titles or keys; these
    // samples tie ids to their texts.
    struct {
        int32_t c;
        const char* title;
        const char* key;
    } const samples[] = {
        {1, "名前", "Name"},
        {3, "タイプ", "DriveType"},
        {13, "サイズ(クラスタ)", "SizeCluster"},
        {17, "浪費サイズ", "SizeWaste"},
        {16, "ディスク内%(クラスタ)", "SizeGraphDiskCluster"},
        {22, "全クラスタ数", "TotalClusters"},
        {27, "セクターサイズ", "SectorSize"},
        {29, "アクセス日時", "AccessDate"},
    };
    for (const auto& s : samples) {
        EXPECT_EQ(f_fgrd_inf_header(s.c), u8(s.title)) << s.c;
        EXPECT_EQ(f_fgrd_inf_regkey(s.c), u8(s.key)) << s.c;
    }
    // These names are also the key names of the display types in the store, as in
    // V0/General/FileInfo, so after a change here saved columns would no longer be found.
    EXPECT_EQ(f_disptype_text(1), u8("FileInfo"));
    EXPECT_EQ(f_disptype_text(2), u8("DriveInfo"));
    EXPECT_EQ(f_disptype_text(3), u8("NetResourceInfo"));
    EXPECT_EQ(f_disptype_text(4), u8("OtherInfo"));
    EXPECT_EQ(f_sortmark_text(true), u8("△"));
    EXPECT_EQ(f_sortmark_text(false), u8("▽"));
    EXPECT_TRUE(rec.texts.isEmpty());
}

TEST_F(coldef, an_id_outside_the_tables_gives_an_empty_text_after_the_internal_error)
{
    // 0 and 30 lie just outside the catalogue's 1 to 29. Each call must report once, in the order
    // called.
    for (int32_t c : {0, -1, 30, INT_MIN}) {
        rec.texts.clear();
        EXPECT_EQ(f_fgrd_inf_header(c), QString());
        EXPECT_EQ(f_fgrd_inf_regkey(c), QString());
        EXPECT_EQ(rec.texts, (QStringList{interr("f_fgrd_inf_header"), interr("f_fgrd_inf_regkey")})) << c;
    }
    for (int32_t d : {0, -1, 5}) {
        rec.texts.clear();
        EXPECT_EQ(f_disptype_text(d), QString());
        EXPECT_EQ(rec.texts, QStringList{interr("f_disptype_text")}) << d;
    }
}

TEST_F(coldef, grid_columns_count_shown_columns_only)
{
    c_coldef cd;
    const int32_t d = disptype::file_info;
    // Shown are now 1, 4, 9, 10 and 12, so grid column 1 moves from Size to SizeGraph (4) and five
    // columns remain.
    cd.m_setdisp(d, fgrd_col::size, false);
    EXPECT_EQ(cd.m_colinf(d, 1), fgrd_col::size_graph);
    EXPECT_EQ(cd.m_dispcount(d), 5);

    cd.m_setdisp(d, fgrd_col::number_of_folders, true);
    EXPECT_EQ(cd.m_colinf(d, 5), fgrd_col::number_of_folders) << "shown in its table place, the last";
    // The shown ids become 1, 17, 4, 9, 10, 12, 19. That is seven columns, so valid grid indexes
    // end at 6 and 7 is the first one refused below.
    cd.m_setdisp(d, fgrd_col::size_waste, true);
    EXPECT_EQ(cd.m_colinf(d, 1), fgrd_col::size_waste) << "shown before SizeGraph, where the table has it";
    EXPECT_TRUE(rec.texts.isEmpty());

    for (int n : {7, -1}) {
        rec.texts.clear();
        EXPECT_EQ(cd.m_colinf(d, n), -1) << n;
        EXPECT_EQ(rec.texts, QStringList{interr("c_coldef::m_colinf")});
    }
    rec.texts.clear();
    // m_colinf_at counts hidden entries too: the 15 entries have indexes 0 to 14, and the report
    // carries the type and the index as its codes.
    EXPECT_EQ(cd.m_colinf_at(d, 15), -1);
    EXPECT_EQ(rec.texts, QStringList{interr("c_coldef::m_colinf_at", d, 15)});
}

TEST_F(coldef, name_cannot_be_hidden_and_a_foreign_column_changes_nothing)
{
    c_coldef cd;
    const c_coldef before = cd;
    for (int32_t d = 1; d <= 4; ++d)
        cd.m_setdisp(d, fgrd_col::name, false);
    EXPECT_TRUE(cd == before);
    // One report for each of the four display types, under the name of m_setdisp itself, because
    // the column does exist in each of them.
    EXPECT_EQ(rec.texts, QStringList(4, interr("c_coldef::m_setdisp")));

    rec.texts.clear();
    cd.m_setdisp(disptype::file_info, fgrd_col::name, true);
    EXPECT_TRUE(rec.texts.isEmpty()) << "showing it is no change, not a fault";

    // DriveFree is no column of the folder contents.
    cd.m_setdisp(disptype::file_info, fgrd_col::drive_free, true);
    cd.m_setwidth(disptype::file_info, fgrd_col::drive_free, 50);
    cd.m_setsort(disptype::file_info, fgrd_col::drive_free);
    EXPECT_FALSE(cd.m_getdisp(disptype::file_info, fgrd_col::drive_free));
    EXPECT_EQ(cd.m_width(disptype::file_info, fgrd_col::drive_free), 0);
    EXPECT_TRUE(cd == before);
    // Three setters and two getters make five lookups of the column. Each reports once under the
    // lookup's name, and the getters fall back to false and 0.
    EXPECT_EQ(rec.texts, QStringList(5, interr("c_coldef::m_coldef_colinf")));
}

TEST_F(coldef, an_unknown_display_type_reports_once_per_call_and_gives_neutral_values)
{
    c_coldef cd;
    const c_coldef before = cd;
    const int32_t d = 7;
    int entries = -1;
    bool flag = true;
    EXPECT_EQ(cd.m_coldef_data(d), nullptr);
    EXPECT_EQ(cd.m_dispcount(d, &entries), 0);
    EXPECT_EQ(entries, 0);
    EXPECT_EQ(cd.m_colcount(d), 0);
    EXPECT_EQ(cd.m_colinf_at(d, 0, &flag), -1);
    EXPECT_FALSE(flag);
    EXPECT_EQ(cd.m_colinf(d, 0), -1);
    EXPECT_EQ(cd.m_coldef_colinf(d, 1), nullptr);
    EXPECT_FALSE(cd.m_getdisp(d, 1));
    EXPECT_EQ(cd.m_width(d, 1), 0);
    EXPECT_EQ(cd.m_getsort(d, &flag), -1);
    cd.m_setdisp(d, 2, true);
    cd.m_setwidth(d, 2, 50);
    cd.m_setsort(d, 2);
    EXPECT_TRUE(cd == before);
    // Nine reading calls and three setters make 12. The report names m_coldef_data whichever
    // method was called, and a method that looked the type up twice would break the count.
    EXPECT_EQ(rec.texts, QStringList(12, interr("c_coldef::m_coldef_data", d)));
}

TEST_F(coldef, header_clicks_invert_on_the_same_column_and_keep_the_direction_on_another)
{
    c_coldef cd;
    const int32_t f = disptype::file_info;
    const int32_t dr = disptype::drive_info;
    bool asc = false;

    cd.m_setsort(f, fgrd_col::size);
    EXPECT_EQ(cd.m_getsort(f, &asc), fgrd_col::size);
    EXPECT_TRUE(asc);
    cd.m_setsort(f, fgrd_col::size);
    EXPECT_EQ(cd.m_getsort(f, &asc), fgrd_col::size);
    EXPECT_FALSE(asc) << "the sort column again inverts";
    cd.m_setsort(f, fgrd_col::name);
    EXPECT_EQ(cd.m_getsort(f, &asc), fgrd_col::name);
    EXPECT_FALSE(asc) << "another column keeps the direction";

    cd.m_setsort(dr, fgrd_col::drive_free);
    EXPECT_EQ(cd.m_getsort(dr, &asc), fgrd_col::drive_free);
    EXPECT_TRUE(asc);
    EXPECT_EQ(cd.m_getsort(f, &asc), fgrd_col::name) << "each display type sorts on its own";
    EXPECT_FALSE(asc);

    // At this point folders sort descending and drives ascending; the reset puts the columns back
    // to -1 and leaves the directions.
    cd.m_sort_reset();
    for (int32_t d = 1; d <= 4; ++d)
        EXPECT_EQ(cd.m_getsort(d), -1) << d;
    cd.m_setsort(f, fgrd_col::update_date);
    EXPECT_EQ(cd.m_getsort(f, &asc), fgrd_col::update_date);
    EXPECT_FALSE(asc) << "the reset keeps the direction last used";

    // Hiding the sort column keeps it the sort column.
    cd.m_setdisp(f, fgrd_col::update_date, false);
    EXPECT_EQ(cd.m_getsort(f), fgrd_col::update_date);
    EXPECT_TRUE(rec.texts.isEmpty());
}

TEST_F(coldef, widths_are_kept_within_the_usable_range)
{
    c_coldef cd;
    const int32_t d = disptype::drive_info;
    // The setter clamps: 0, -5 and INT_MIN all become width_min. Loading differs, since a stored
    // width out of range is dropped and the default stays, as the test of damaged values expects.
    struct {
        int32_t set;
        int32_t got;
    } const cases[] = {
        {123, 123}, {c_coldef::width_min, c_coldef::width_min}, {0, c_coldef::width_min},
        {-5, c_coldef::width_min}, {INT_MIN, c_coldef::width_min}, {c_coldef::width_max, c_coldef::width_max},
        {INT_MAX, c_coldef::width_max},
    };
    for (const auto& c : cases) {
        cd.m_setwidth(d, fgrd_col::drive_used, c.set);
        EXPECT_EQ(cd.m_width(d, fgrd_col::drive_used), c.got) << c.set;
    }
    EXPECT_EQ(cd.m_width(disptype::file_info, fgrd_col::name), 180) << "other types keep theirs";
}

TEST_F(coldef, a_copy_is_a_separate_value)
{
    c_coldef grid_copy = coldef_main;
    grid_copy.m_setdisp(disptype::file_info, fgrd_col::size, false);
    grid_copy.m_setsort(disptype::file_info, fgrd_col::size);
    EXPECT_TRUE(coldef_main.m_getdisp(disptype::file_info, fgrd_col::size));
    EXPECT_EQ(coldef_main.m_getsort(disptype::file_info), -1);
    coldef_main = grid_copy;
    EXPECT_FALSE(coldef_main.m_getdisp(disptype::file_info, fgrd_col::size));
    EXPECT_EQ(coldef_main.m_getsort(disptype::file_info), fgrd_col::size);
}

TEST_F(coldef, the_settings_store_saves_every_value_under_general_and_reads_them_back)
{
    // The client has to be set before f_reg_create, because that call loads coldef_main through
    // it; the end of this test relies on that.
    f_reg_client_set(f_coldef_main_client());
    f_reg_create();
    coldef_main.m_setsort(disptype::file_info, fgrd_col::size);
    // The second call on the same column inverts the direction, which gives the SortAscending of 0
    // expected below.
    coldef_main.m_setsort(disptype::file_info, fgrd_col::size);
    coldef_main.m_setdisp(disptype::file_info, fgrd_col::size_waste, true);
    coldef_main.m_setdisp(disptype::file_info, fgrd_col::file_type, false);
    coldef_main.m_setwidth(disptype::file_info, fgrd_col::name, 321);
    coldef_main.m_setsort(disptype::drive_info, fgrd_col::drive_free);
    coldef_main.m_setwidth(disptype::other_info, fgrd_col::name, 222);
    const c_coldef changed = coldef_main;
    f_reg_save();
    f_reg_free();
    EXPECT_TRUE(rec.texts.isEmpty()) << rec.texts.join(u'\n').toStdString();

    EXPECT_EQ(stored_key(QStringLiteral("V0/General/FileInfo")),
              (QStringList{QStringLiteral("SortInf = int:2"), QStringLiteral("SortAscending = int:0")}));
    EXPECT_EQ(stored_key(QStringLiteral("V0/General/FileInfo/Name")),
              (QStringList{QStringLiteral("Display = int:1"), QStringLiteral("Width = int:321")}));
    EXPECT_EQ(stored_key(QStringLiteral("V0/General/FileInfo/FileType")),
              (QStringList{QStringLiteral("Display = int:0"), QStringLiteral("Width = int:80")}));
    EXPECT_EQ(stored_key(QStringLiteral("V0/General/DriveInfo")),
              (QStringList{QStringLiteral("SortInf = int:8"), QStringLiteral("SortAscending = int:1")}));
    EXPECT_EQ(stored_key(QStringLiteral("V0/General/NetResourceInfo/NetComment")),
              (QStringList{QStringLiteral("Display = int:1"), QStringLiteral("Width = int:120")}));
    // Every column of every type is written, changed or not: 4 type keys and 34 column keys.
    const QString text = QString::fromUtf8(c_config_home::f_read(cfg.m_store()));
    EXPECT_EQ(text.count(QStringLiteral("SortInf = ")), 4);
    // One Width line for each column: 15 for folders, 16 for drives, 2 for network resources and 1
    // for the rest.
    EXPECT_EQ(text.count(QStringLiteral("Width = ")), 15 + 16 + 2 + 1);
    EXPECT_TRUE(text.contains(QStringLiteral("[V0/General/Option Setting]"))) << "the options follow";

    // Without this reset the comparison below would hold even if nothing were loaded.
    coldef_main = c_coldef();
    f_reg_create();
    EXPECT_TRUE(coldef_main == changed);
    EXPECT_TRUE(rec.texts.isEmpty());
}

TEST_F(coldef, through_the_settings_object_of_the_run_only_when_there_is_one)
{
    c_coldef cd;
    // f_reg_create has not run yet in this test, so both calls must return false, and the refused
    // save must not leave a store file behind.
    EXPECT_FALSE(cd.m_load());
    EXPECT_FALSE(cd.m_save());
    EXPECT_FALSE(QFileInfo::exists(cfg.m_store()));

    f_reg_create(); // no client: the options alone
    cd.m_setwidth(disptype::other_info, fgrd_col::name, 99);
    EXPECT_TRUE(cd.m_save());
    // Starts with the default width of 180, so it equals cd only if m_load really brings in the
    // 99.
    c_coldef back;
    EXPECT_TRUE(back.m_load());
    EXPECT_TRUE(back == cd);
}

TEST_F(coldef, absent_values_keep_the_defaults_one_by_one)
{
    // Each key holds only part of its values: Size has no Width, UpdateDate and FileType have no
    // Display, DriveInfo has no SortInf. What is there must be taken while the rest stays at its
    // default.
    cfg.m_write_store("[V0/General/FileInfo/Size]\nDisplay = int:0\n"
                      "[V0/General/FileInfo/UpdateDate]\nWidth = int:140\n"
                      "[V0/General/FileInfo/FileType]\nWidth = int:95\n"
                      "[V0/General/DriveInfo]\nSortAscending = int:0\n");
    c_coldef cd;
    c_reg reg;
    cd.m_load(reg);
    c_coldef expected;
    expected.m_setdisp(disptype::file_info, fgrd_col::size, false);
    expected.m_setwidth(disptype::file_info, fgrd_col::update_date, 140);
    expected.m_setwidth(disptype::file_info, fgrd_col::file_type, 95);
    // Set on the data directly, because m_setsort would also give the type a sort column.
    expected.m_coldef_data(disptype::drive_info)->ascending = false;
    EXPECT_TRUE(cd == expected);
    EXPECT_EQ(cd.m_width(disptype::file_info, fgrd_col::size), 90) << "no Width stored: the default";
    EXPECT_TRUE(rec.texts.isEmpty());
}

TEST_F(coldef, damaged_stored_values_are_ignored)
{
    // Loading any of these must give exactly the defaults, without a message. Sort columns 8 and 2
    // are valid ids in the catalogue, but do not belong to the display type they are stored under.
    struct {
        const char* file;
        const char* why;
    } const cases[] = {
        {"[V0/General/FileInfo/Name]\nDisplay = int:0\n", "a hidden Name column"},
        {"[V0/General/OtherInfo/Name]\nDisplay = int:0\n", "a hidden Name column, the only one"},
        {"[V0/General/FileInfo]\nSortInf = int:30\n", "a sort column outside the catalogue"},
        {"[V0/General/FileInfo]\nSortInf = int:0\n", "sort column 0"},
        {"[V0/General/FileInfo]\nSortInf = int:-7\n", "a negative sort column"},
        {"[V0/General/FileInfo]\nSortInf = int:-2147483648\n", "the lowest int as sort column"},
        {"[V0/General/FileInfo]\nSortInf = int:8\n", "a drive column as folder sort column"},
        {"[V0/General/NetResourceInfo]\nSortInf = int:2\n", "Size as network sort column"},
        {"[V0/General/FileInfo]\nSortInf = str:\"2\"\n", "a sort column of another type"},
        {"[V0/General/FileInfo/Size]\nWidth = int:0\n", "width 0"},
        {"[V0/General/FileInfo/Size]\nWidth = int:-5\n", "a negative width"},
        {"[V0/General/FileInfo/Size]\nWidth = int:7\n", "a width below the minimum"},
        {"[V0/General/FileInfo/Size]\nWidth = int:10001\n", "a width past the maximum"},
        {"[V0/General/FileInfo/Size]\nWidth = int:2147483647\n", "the highest int as width"},
        {"[V0/General/FileInfo/Size]\nWidth = int:99999999999\n", "a width past 32 bits"},
        {"[V0/General/FileInfo/Size]\nWidth = f64:4059000000000000\n", "a width of another type"},
        {"[V0/General/FileInfo/Size]\nDisplay = str:\"no\"\n", "a shown flag of another type"},
        {"[V0/General/FileInfo/Bogus]\nDisplay = int:1\nWidth = int:50\n", "a column key nobody knows"},
        {"[V0/General/Bogus/Size]\nDisplay = int:0\n", "a display type key nobody knows"},
        {"[V0/General/FileInfo/Size\nDisplay = int:0\n", "a cut-off key line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        cfg.m_write_store(c.file);
        // New objects for each entry, so nothing loaded from an earlier one can hide or cause a
        // difference.
        c_coldef cd;
        c_reg reg;
        cd.m_load(reg);
        EXPECT_TRUE(cd == c_coldef());
        EXPECT_TRUE(rec.texts.isEmpty()) << rec.texts.join(u'\n').toStdString();
    }

    // Values at the edges of what is accepted are taken.
    cfg.m_write_store("[V0/General/FileInfo]\nSortInf = int:19\n"
                      "[V0/General/NetResourceInfo]\nSortInf = int:5\n"
                      "[V0/General/FileInfo/Size]\nWidth = int:8\n"
                      "[v0/general/fileinfo/sizegraph]\nwidth = int:10000\n");
    c_coldef cd;
    c_reg reg;
    cd.m_load(reg);
    EXPECT_EQ(cd.m_getsort(disptype::file_info), fgrd_col::number_of_folders) << "a hidden column may sort";
    EXPECT_EQ(cd.m_getsort(disptype::net_resource_info), fgrd_col::net_comment);
    EXPECT_EQ(cd.m_width(disptype::file_info, fgrd_col::size), 8);
    EXPECT_EQ(cd.m_width(disptype::file_info, fgrd_col::size_graph), 10000) << "names match in any letter case";
}

TEST_F(coldef, a_store_that_cannot_be_read_shows_one_message_and_keeps_the_state)
{
    QDir().mkpath(cfg.m_store()); // a folder in the file's place
    c_coldef cd;
    // A width other than the default of 180 shows that a failed load leaves the current state
    // alone instead of resetting it.
    cd.m_setwidth(disptype::file_info, fgrd_col::name, 250);
    const c_coldef before = cd;
    c_reg reg;
    cd.m_load(reg);
    EXPECT_TRUE(cd == before);
    EXPECT_EQ(rec.m_ids(), QList<int>{11001});

    // The close is a new round of accesses (the window re-arms the message).
    rec.texts.clear();
    reg.m_msg_rearm();
    cd.m_save(reg);
    EXPECT_EQ(rec.m_ids(), QList<int>{11001});
    // The failed save must not have put a file in the folder's place.
    EXPECT_TRUE(QFileInfo(cfg.m_store()).isDir());
}

TEST_F(coldef, a_store_that_cannot_be_written_does_not_repeat_its_message_for_every_column)
{
    // A regular file where the store's folder must be.
    cfg.tmp.write("plain", 10);
    // The path leads through a regular file, so creating the folder fails for root as well, which
    // permission bits would not ensure.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(cfg.tmp / "plain/config"));
    c_coldef cd;
    c_reg reg;
    cd.m_load(reg);
    EXPECT_TRUE(rec.texts.isEmpty()) << "no file yet is a first start";
    cd.m_save(reg);
    // A save covers 34 columns, so one message for each failed value would give dozens; one or two
    // are accepted.
    EXPECT_GE(rec.m_ids().size(), 1);
    EXPECT_LE(rec.m_ids().size(), 2);
    for (int id : rec.m_ids())
        EXPECT_EQ(id, 11001);
}
