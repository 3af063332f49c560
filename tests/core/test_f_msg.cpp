/*
 * Checks the path from a message id to the text a user sees: the id finds its text in a table, the
 * placeholders are filled from the arguments, an "ID_" prefix with five digits is added, and the
 * result goes to a sink. A recorder takes the place of the sink, so texts, ids and the depth of
 * the busy cursor can be compared without a window.
 */
#include "core/f_loadstr.h"
#include "core/f_msg.h"
#include "tests/support/c_msg_recorder.h"

#include <gtest/gtest.h>

static QString u8(const char* s) { return QString::fromUtf8(s); }

TEST(f_loadstr, every_id_has_its_text_and_unknown_ids_are_empty)
{
    struct row { int id; const char* text; } rows[] = {
        {11001, "レジストリのアクセスに失敗しました"},
        {11017, "ファイル情報取得エラー %s ERR=%d"},
        {11055, "フルパスで入力してください（/path 又は　//host/share のどちらか）"},
        {12001, "フォルダーサイズ調査ツール"},
        {13013, "フォルダーサイズ:%s "},
        {13023, "yy/mm/dd hh:nn:ss"},
        {14116, "フォルダ内%"},
        {14139, "セクターサイズ"},
        {14201, "フルパスで入力"},
    };
    for (const row& r : rows)
        EXPECT_EQ(f_loadstr(r.id), u8(r.text)) << r.id;
    int present = 0;
    // Walks the whole id range, both ends included, so a text added or lost between the sampled
    // rows changes the count.
    for (int id = 11001; id <= 14201; ++id)
        present += !f_loadstr(id).isEmpty();
    EXPECT_EQ(present, 77) << "the table has every id the program uses and no other";
    EXPECT_TRUE(f_loadstr(0).isEmpty());
    EXPECT_TRUE(f_loadstr(12003).isEmpty());
}

TEST(f_msg_text, prefix_and_placeholders)
{
    // This text has no placeholder, so the arguments 7 and 8 leave no trace.
    EXPECT_EQ(f_msg_text(11018, 7, 8), u8("ID_11018: 一部のフォルダーの読み込みに失敗しました"));
    EXPECT_EQ(f_msg_text(11017, QStringLiteral("/a/b"), 32), u8("ID_11017: ファイル情報取得エラー /a/b ERR=32"));
    EXPECT_EQ(f_msg_text(11020, 0x80070005u), u8("ID_11020: フォルダ情報アクセスエラー(BindToObject) ERR=80070005"));
    EXPECT_EQ(f_msg_text(11044, 28, QStringLiteral("/x")), u8("ID_11044: ディスク監視初期化エラー(FindFirstChangeNotification) ERR=28 Path=/x"));
    EXPECT_EQ(f_msg_text(42), u8("ID_00042: ")) << "an id without text shows only the prefix";
}

TEST(f_msg_text, long_argument_is_cut_at_19999_characters)
{
    // The limit holds for the whole message, prefix included, so the cut falls inside the path and
    // the "ERR=5" after it is lost.
    QString path(30000, u'a');
    QString t = f_msg_text(11017, path, 5);
    EXPECT_EQ(t.size(), 19999);
    EXPECT_TRUE(t.startsWith(u8("ID_11017: ファイル情報取得エラー aaa")));
}

TEST(f_format, widths_flags_and_odd_input)
{
    // The zero padding of -3 goes after the sign, which counts towards the width of 5: -0003. The
    // four values run out at %x, so %X and %s print 0, while %% takes none.
    EXPECT_EQ(f_format(QStringLiteral("[%5d|%-4d|%05d|%x|%X|%%|%s]"), 42, 7, -3, 255),
              QStringLiteral("[   42|7   |-0003|ff|0|%|0]"))
        << "a value not given is 0";
    EXPECT_EQ(f_format(QStringLiteral("%s and %s"), QStringLiteral("a")), QStringLiteral("a and 0"));
    EXPECT_EQ(f_format(QStringLiteral("100%")), QStringLiteral("100%"));
    // An unknown placeholder is copied as it stands and uses up no argument, so %d still gets the
    // 5.
    EXPECT_EQ(f_format(QStringLiteral("%q%d"), 5), QStringLiteral("%q5"));
}

TEST(f_msg, boxes_go_to_the_sink)
{
    c_msg_recorder rec;
    f_msg(11059, QStringLiteral("/nowhere"));
    f_msg_str(11058, QStringLiteral("/a/"), QString());
    f_interr(QStringLiteral("m_path_to"), 0, 0);
    f_interr_str(QStringLiteral("f"), QString(), QStringLiteral("x"));
    // An exception with id 0 shows no box, which is why six calls leave five texts.
    f_userexcp_show(c_userexcp(0, 1, 2));
    f_userexcp_show(c_userexcp(11021, 0x80004005u));
    ASSERT_EQ(rec.texts.size(), 5);
    EXPECT_EQ(rec.texts[0], u8("ID_11059: フォルダ参照できませんでした。Folder=/nowhere"));
    EXPECT_EQ(rec.texts[1], u8("ID_11058: ファイル情報を出力しました。Folder=/a/, CSV="));
    EXPECT_EQ(rec.texts[2], u8("内部エラー: func=m_path_to code1=0 code2= 0"));
    EXPECT_EQ(rec.texts[3], u8("内部エラー: func=f code1= code2= x"));
    EXPECT_EQ(rec.texts[4], u8("ID_11021: フォルダ情報アクセスエラー(EnumObject) ERR=80004005"));
    // The internal errors carry no "ID_" prefix and are listed with id 0.
    EXPECT_EQ(rec.m_ids(), (QList<int>{11059, 11058, 0, 0, 11021}));
}

TEST(c_waitcursor, restored_on_every_way_out)
{
    c_msg_recorder rec;
    try {
        c_waitcursor outer;
        EXPECT_EQ(rec.busy_depth, 1);
        {
            c_waitcursor inner;
            EXPECT_EQ(rec.busy_depth, 2);
        }
        // Thrown while outer is still alive, so only its destructor, run during unwinding, can
        // bring the depth from 1 back to 0.
        throw c_userexcp(0);
    } catch (const c_userexcp&) {
    }
    EXPECT_EQ(rec.busy_depth, 0);
}
