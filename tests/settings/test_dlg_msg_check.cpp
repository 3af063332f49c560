// The message dialog behind the keeper: what it shows, and that only OK with
// the box ticked silences the id, for that id alone.

#include "settings/dlg_msg_check.h"

#include "core/f_loadstr.h"
#include "tests/settings/dlg_test_app.h"
#include "tests/support/c_msg_recorder.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

// The first two ways accept the dialog; the other two close it without accepting, so a tick made
// before them must not count.
enum class close_by { ok, enter, title_bar, escape };

class dlg_msg_check : public ::testing::Test {
protected:
    static void SetUpTestSuite() { f_test_app(); }

    // Shows one message through the keeper; the user ticks the box (or not) and
    // closes the dialog as told. Answers whether a dialog came up.
    bool show(c_msg_chk& keeper, int id, bool tick, close_by how)
    {
        c_dialog_player<TdlgMsgCheck> user([&](TdlgMsgCheck* d) {
            captions.append(d->windowTitle());
            texts.append(d->memMsg->toPlainText());
            d->chkDontShow->setChecked(tick);
            switch (how) {
            case close_by::ok: d->btnOk->click(); break;
            case close_by::enter: QTest::keyClick(d, Qt::Key_Return); break;
            case close_by::title_bar: d->close(); break;
            case close_by::escape: QTest::keyClick(d, Qt::Key_Escape); break;
            }
        });
        // Both ids get the same arguments. The text of 11017 takes them in, ending in
        // "/srv/data/secret ERR=13", while that of 11018 shows neither.
        keeper.m_show(id, QStringLiteral("/srv/data/secret"), 13);
        // False means that the keeper showed no dialog, which is how the tests see that an id is
        // silenced.
        return user.m_played();
    }

    // Kept in the fixture because the keepers get its address and are local to the tests, so it
    // outlives them.
    c_msg_chk_form form{nullptr};
    c_msg_recorder boxes; // nothing may fall through to a plain message box
    QStringList captions;
    QStringList texts;
};

TEST_F(dlg_msg_check, ShowsTheMessageWithOnlyOkAndFreesItself)
{
    TdlgMsgCheck* d = new TdlgMsgCheck(nullptr);
    // Once m_run returns, d may point to a freed dialog; from there on only this guarded pointer
    // may be asked.
    QPointer<TdlgMsgCheck> alive(d);
    bool dont_show = false;
    c_dialog_player<TdlgMsgCheck> user([](TdlgMsgCheck* d) {
        EXPECT_TRUE(d->btnOk->isVisible());
        EXPECT_FALSE(d->btnCancel->isVisible());
        EXPECT_FALSE(d->btnHelp->isVisible());
        EXPECT_TRUE(d->isModal());
        EXPECT_EQ(d->windowTitle(), QStringLiteral("cap"));
        EXPECT_EQ(d->memMsg->toPlainText(), QStringLiteral("text"));
        EXPECT_EQ(d->chkDontShow->text(), QStringLiteral("以降、このメッセージを表示しない。"));
        EXPECT_FALSE(d->chkDontShow->isChecked());
        EXPECT_TRUE(d->memMsg->isReadOnly());
        EXPECT_TRUE(d->memMsg->font().fixedPitch());
        d->btnOk->click();
    });
    d->m_run(QStringLiteral("cap"), QStringLiteral("text"), dont_show);
    EXPECT_TRUE(user.m_played());
    EXPECT_TRUE(alive.isNull()) << "the dialog frees itself when it closes";
    EXPECT_FALSE(dont_show);
}

TEST_F(dlg_msg_check, OnlyOkWithTheBoxTickedSilences)
{
    struct row {
        bool tick;
        close_by how;
        bool silenced;
    };
    // A tick with OK or Enter silences. The same tick with the title bar or Escape does not, nor
    // does OK without a tick.
    const row rows[] = {
        {true, close_by::ok, true},         {true, close_by::enter, true},
        {false, close_by::ok, false},       {true, close_by::title_bar, false},
        {true, close_by::escape, false},    {false, close_by::title_bar, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "tick=" << r.tick << " how=" << int(r.how));
        c_msg_chk keeper; // one per row: the silenced ids last as long as it
        keeper.m_set_dialog(&form);
        ASSERT_TRUE(show(keeper, 11017, r.tick, r.how));
        // The second call is the probe: after a ticked OK it must return false, and in the other
        // rows true. Its own tick is off, so it does not silence the id itself.
        EXPECT_EQ(show(keeper, 11017, false, close_by::ok), !r.silenced);
    }
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST_F(dlg_msg_check, SilencingOneScanErrorKeepsTheOther)
{
    c_msg_chk keeper;
    keeper.m_set_dialog(&form);
    ASSERT_TRUE(show(keeper, 11017, true, close_by::ok));
    EXPECT_EQ(captions.value(0), f_loadstr(12001));
    EXPECT_EQ(texts.value(0), QStringLiteral("ID_11017: ファイル情報取得エラー /srv/data/secret ERR=13"));
    // A silenced call adds nothing to captions or texts, so the message of 11018 below lands at
    // index 1.
    EXPECT_FALSE(show(keeper, 11017, false, close_by::ok));

    // The same keeper is used on purpose: with a new one, the silence of 11017 could not spill
    // over to 11018 and the test would prove nothing.
    EXPECT_TRUE(show(keeper, 11018, false, close_by::ok));
    EXPECT_EQ(texts.value(1), QStringLiteral("ID_11018: 一部のフォルダーの読み込みに失敗しました"));
    EXPECT_TRUE(show(keeper, 11018, false, close_by::ok)) << "not ticked: shown again";
    EXPECT_TRUE(boxes.texts.isEmpty());
}

} // namespace
