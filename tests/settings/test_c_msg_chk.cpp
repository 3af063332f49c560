// The message keeper and its id list: which messages show, which are silenced,
// and a list that keeps its values when it grows or fails to.

#include "settings/c_listint.h"
#include "settings/c_msg_chk.h"

#include "tests/support/c_msg_recorder.h"

#include <gtest/gtest.h>

#include <new>

namespace {

// Makes the next nothrow array allocation fail, to see a list that cannot grow.
bool fail_next_array_alloc = false;

} // namespace

// The nothrow form goes through the ordinary form, so whatever the sanitizers
// put behind new[] / delete[] stays paired.
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    if (fail_next_array_alloc) {
        fail_next_array_alloc = false;
        return nullptr;
    }
    try {
        return ::operator new[](n);
    } catch (...) {
        return nullptr;
    }
}

namespace {

// Plays the user: answers each dialog with a box state and a way of closing it.
class fake_dialog final : public c_msg_chk_dialog {
public:
    void m_run(const QString& caption, const QString& text, bool& dont_show) override
    {
        captions.append(caption);
        texts.append(text);
        if (tick && close_by_ok)
            dont_show = true;
    }
    bool tick = false;
    bool close_by_ok = true;
    QStringList captions;
    QStringList texts;
};

TEST(msg_chk, TickAndOkSilencesOnlyThatId)
{
    c_msg_chk keeper;
    fake_dialog dlg;
    keeper.m_set_dialog(&dlg);

    dlg.tick = true;
    keeper.m_show(11017, QStringLiteral("/a/b"), 5);
    ASSERT_EQ(dlg.texts.size(), 1);
    EXPECT_EQ(dlg.captions[0], QStringLiteral("フォルダーサイズ調査ツール"));
    EXPECT_EQ(dlg.texts[0], QStringLiteral("ID_11017: ファイル情報取得エラー /a/b ERR=5"));

    dlg.tick = false;
    keeper.m_show(11017, QStringLiteral("/c"), 13);
    EXPECT_EQ(dlg.texts.size(), 1);
    keeper.m_show(11018, 0, 0);
    ASSERT_EQ(dlg.texts.size(), 2);
    EXPECT_EQ(dlg.texts[1], QStringLiteral("ID_11018: 一部のフォルダーの読み込みに失敗しました"));
    keeper.m_show(11018, 0, 0);
    EXPECT_EQ(dlg.texts.size(), 3); // not ticked: shown again
}

TEST(msg_chk, ClosingWithoutOkDoesNotSilence)
{
    c_msg_chk keeper;
    fake_dialog dlg;
    keeper.m_set_dialog(&dlg);
    dlg.tick = true;
    dlg.close_by_ok = false;
    keeper.m_show(11017, QStringLiteral("/a"), 5);
    keeper.m_show(11017, QStringLiteral("/a"), 5);
    EXPECT_EQ(dlg.texts.size(), 2);
    EXPECT_EQ(keeper.silenced->count, 0);

    // The flag of an earlier message does not carry over to the next one.
    keeper.dont_show = true;
    keeper.m_show(11018, 0, 0);
    EXPECT_EQ(keeper.silenced->m_find(11018), -1);
}

TEST(msg_chk, WithoutDialogTheMessageBoxShowsEveryTime)
{
    c_msg_recorder rec;
    c_msg_chk keeper;
    keeper.m_show(11017, QStringLiteral("/a"), 2);
    keeper.m_show(11017, QStringLiteral("/a"), 2);
    EXPECT_EQ(rec.m_ids(), (QList<int>{11017, 11017}));

    // The global entry: the main window's keeper when there is one, else the box.
    ASSERT_EQ(msg_chk, nullptr);
    f_msg_chk_show(11018);
    fake_dialog dlg;
    dlg.tick = true;
    keeper.m_set_dialog(&dlg);
    msg_chk = &keeper;
    f_msg_chk_show(11018);
    f_msg_chk_show(11018);
    msg_chk = nullptr;
    EXPECT_EQ(rec.m_ids(), (QList<int>{11017, 11017, 11018}));
    EXPECT_EQ(dlg.texts.size(), 1);
}

TEST(listint, GrowsByFourKeepingOrder)
{
    c_listint list;
    EXPECT_EQ(list.items, nullptr);
    EXPECT_EQ(list.m_find(1), -1);
    for (int i = 0; i < 13; ++i) {
        ASSERT_EQ(list.m_add(100 + i % 5), i);
        EXPECT_EQ(list.capacity, (i / 4 + 1) * 4);
    }
    ASSERT_EQ(list.count, 13);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(list.items[i], 100 + i % 5);
    EXPECT_EQ(list.m_find(102), 2); // the first of three
    EXPECT_EQ(list.m_find(104), 4);
    EXPECT_EQ(list.m_find(99), -1);
}

TEST(listint, FailedGrowthLeavesTheListAsItWas)
{
    c_listint list;
    fail_next_array_alloc = true;
    EXPECT_EQ(list.m_add(1), -1);
    EXPECT_EQ(list.items, nullptr);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.capacity, 0);

    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(list.m_add(i), i);
    const std::int32_t* before = list.items;
    fail_next_array_alloc = true;
    EXPECT_EQ(list.m_add(4), -1);
    EXPECT_EQ(list.items, before);
    EXPECT_EQ(list.count, 4);
    EXPECT_EQ(list.capacity, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list.items[i], i);
    EXPECT_EQ(list.m_add(4), 4); // and it grows once memory is there again
}

TEST(msg_chk, IdStaysUnsilencedWhenTheListCannotGrow)
{
    c_msg_chk keeper;
    fake_dialog dlg;
    dlg.tick = true;
    keeper.m_set_dialog(&dlg);
    fail_next_array_alloc = true;
    keeper.m_show(11017, QStringLiteral("/a"), 5);
    keeper.m_show(11017, QStringLiteral("/a"), 5);
    EXPECT_EQ(dlg.texts.size(), 2);
    keeper.m_show(11017, QStringLiteral("/a"), 5);
    EXPECT_EQ(dlg.texts.size(), 2);
}

} // namespace
