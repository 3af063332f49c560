// The path box: its back / forward history as the tree's selections, typed
// paths and the history buttons drive it, and the first-click selection.
// The main window's navigation is a stub that records the paths it was asked
// for and answers as the case scripts.

#include "app/c_edit_path.h"

#include "tests/support/f_test_app.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <vector>

namespace {

// One thing that happens to the box.
struct c_step {
    enum kind_t {
        show,  // the tree applies a selection: the main window's m_path_show
        enter, // the user types text and presses Enter; the main window answers `accept`
        back,  // the back button
        forw,  // the forward button
        edit,  // the user changes the text without confirming it
    } kind;
    const char* text = "";
    bool accept = true;
};

struct c_case {
    const char* name;
    bool ignore_case;
    std::vector<c_step> steps;
    QStringList back;
    QStringList forw;
    const char* text;
    bool can_back;
    bool can_forw;
    QStringList gotos; // every path handed to the main window, in order
};

QString q(const char* s) { return QString::fromUtf8(s); }

class edit_path : public ::testing::Test {
protected:
    static void SetUpTestSuite() { f_test_app(); }

    void play(const std::vector<c_step>& steps)
    {
        for (const c_step& s : steps) {
            answer = s.accept;
            switch (s.kind) {
            case c_step::show: box->m_path_set(q(s.text)); break;
            case c_step::enter:
                box->setText(q(s.text));
                QTest::keyClick(box, Qt::Key_Return);
                break;
            case c_step::back: box->m_back(false); break;
            case c_step::forw: box->m_forw(false); break;
            case c_step::edit: box->setText(q(s.text)); break;
            }
        }
    }

    QWidget panel;
    bool answer = true;
    QStringList gotos;
    c_edit_path* box = new c_edit_path(&panel, [this](const QString& p) {
        gotos << p;
        return answer;
    });
};

const c_step show(const char* p) { return {c_step::show, p}; }
const c_step enter(const char* p, bool accept) { return {c_step::enter, p, accept}; }
const c_step back{c_step::back};
const c_step forw{c_step::forw};
const c_step edit(const char* p) { return {c_step::edit, p}; }

TEST_F(edit_path, HistoryFollowsSelectionsTypedPathsAndButtons)
{
    const std::vector<c_case> cases = {
        {"start on the root", false, {show("/")}, {"/"}, {}, "/", false, false, {}},
        {"a second selection", false, {show("/"), show("/home")}, {"/", "/home"}, {}, "/home", true, false, {}},
        {"back",
         false,
         {show("/"), show("/home"), back, show("/")},
         {"/"},
         {"/home"},
         "/",
         false,
         true,
         {"/"}},
        // The forward target stays in its list: it is now the path shown.
        {"back then forward",
         false,
         {show("/"), show("/home"), back, show("/"), forw, show("/home")},
         {"/"},
         {"/home"},
         "/home",
         true,
         false,
         {"/", "/home"}},
        {"a new selection after forward ends the forward history",
         false,
         {show("/"), show("/home"), back, forw, show("/home"), show("/mnt/data")},
         {"/", "/mnt/data"},
         {},
         "/mnt/data",
         true,
         false,
         {"/", "/home"}},
        {"back twice walks the whole list",
         false,
         {show("/"), show("/home"), show("/mnt/data"), back, back},
         {"/"},
         {"/mnt/data", "/home"},
         "/",
         false,
         true,
         {"/home", "/"}},
        {"an accepted typed path ends the forward history",
         false,
         {show("/"), show("/home"), back, enter("/mnt/data", true)},
         {"/", "/mnt/data"},
         {},
         "/mnt/data",
         true,
         false,
         {"/", "/mnt/data"}},
        // Linux names are case sensitive: /Home/x is another folder, and back
        // must still lead to /home/x.
        {"another letter case is another folder",
         false,
         {show("/home/x"), enter("/Home/x", true), show("/Home/x")},
         {"/home/x", "/Home/x"},
         {},
         "/Home/x",
         true,
         false,
         {"/Home/x"}},
        // Where names ignore case the tree answers in its own spelling, which
        // replaces the typed one without a new entry.
        {"letter case ignored when asked",
         true,
         {show("/home/x"), enter("/Home/x", true), show("/home/x")},
         {"/home/x"},
         {},
         "/home/x",
         false,
         false,
         {"/Home/x"}},
        {"a trailing slash is the same folder",
         false,
         {show("/home/x"), enter("/home/x/", true), show("/home/x")},
         {"/home/x"},
         {},
         "/home/x",
         false,
         false,
         {"/home/x/"}},
        {"the path already shown, typed exactly, adds nothing",
         false,
         {show("/home"), enter("/home", false)},
         {"/home"},
         {},
         "/home",
         false,
         false,
         {"/home"}},
        // The text stays for correction; back restores the path shown.
        {"a rejected text is not recorded",
         false,
         {show("/home"), enter("abc", false)},
         {"/home"},
         {},
         "abc",
         true,
         false,
         {"abc"}},
        {"a share that cannot be found is recorded",
         false,
         {show("/"), enter("//nohost/share", true)},
         {"/", "//nohost/share"},
         {},
         "//nohost/share",
         true,
         false,
         {"//nohost/share"}},
        {"a missing folder records the typed path and the folder reached",
         false,
         {show("/home"), enter("/home/NoSuchFolder", true), show("/home")},
         {"/home", "/home/NoSuchFolder", "/home"},
         {},
         "/home",
         true,
         false,
         {"/home/NoSuchFolder"}},
        {"an empty box is never recorded",
         false,
         {enter("", true)},
         {},
         {},
         "",
         false,
         false,
         {""}},
        // An empty text is no path, not even the root.
        {"back from a cleared box shows the path again",
         false,
         {show("/"), edit(""), back},
         {"/"},
         {},
         "/",
         false,
         false,
         {"/"}},
    };
    for (const c_case& c : cases) {
        SCOPED_TRACE(c.name);
        box->hist_back.clear();
        box->hist_forw.clear();
        box->setText(QString());
        gotos.clear();
        box->hist_ignore_case = c.ignore_case;

        play(c.steps);

        EXPECT_EQ(box->hist_back, c.back);
        EXPECT_EQ(box->hist_forw, c.forw);
        EXPECT_EQ(box->text(), q(c.text));
        EXPECT_EQ(box->m_back(true), c.can_back);
        EXPECT_EQ(box->m_forw(true), c.can_forw);
        EXPECT_EQ(gotos, c.gotos);
    }
}

TEST_F(edit_path, QueriesChangeNothing)
{
    play({show("/"), show("/home"), show("/mnt/data"), back});
    const QStringList b = box->hist_back, f = box->hist_forw;
    const QString t = box->text();
    gotos.clear();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(box->m_back(true));
        EXPECT_TRUE(box->m_forw(true));
    }
    EXPECT_EQ(box->hist_back, b);
    EXPECT_EQ(box->hist_forw, f);
    EXPECT_EQ(box->text(), t);
    EXPECT_TRUE(gotos.isEmpty());
}

TEST_F(edit_path, EnterConfirmsAndOtherKeysEdit)
{
    box->m_path_set(QStringLiteral("/home"));
    box->setFocus();
    box->end(false);
    QTest::keyClicks(box, QStringLiteral("/x"));
    EXPECT_TRUE(gotos.isEmpty()) << "typing alone navigates nowhere";
    EXPECT_EQ(box->text(), QStringLiteral("/home/x"));
    QTest::keyClick(box, Qt::Key_Enter); // the keypad's Enter counts too
    EXPECT_EQ(gotos, QStringList{"/home/x"});
    EXPECT_EQ(box->hist_back, (QStringList{"/home", "/home/x"}));
}

TEST_F(edit_path, FirstClickAfterFocusSelectsAllThenCaret)
{
    auto* other = new QLineEdit(&panel);
    box->setGeometry(0, 0, 300, 30);
    other->setGeometry(0, 40, 300, 30);
    panel.show();
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    box->setText(QStringLiteral("/home/user/data"));
    other->setFocus();
    ASSERT_FALSE(box->hasFocus());

    const QPoint mid(60, 15);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first focus" : "focus regained");
        QTest::mouseClick(box, Qt::LeftButton, {}, mid);
        ASSERT_TRUE(box->hasFocus());
        EXPECT_EQ(box->selectedText(), box->text());
        EXPECT_FALSE(box->entered);

        QTest::mouseClick(box, Qt::LeftButton, {}, mid);
        EXPECT_FALSE(box->hasSelectedText());
        EXPECT_GT(box->cursorPosition(), 0);
        EXPECT_LT(box->cursorPosition(), box->text().size());

        other->setFocus();
        EXPECT_FALSE(box->entered);
    }
    EXPECT_TRUE(gotos.isEmpty());
}

TEST_F(edit_path, HintAndFont)
{
    EXPECT_EQ(box->toolTip(), QStringLiteral("フルパスで入力"));
    EXPECT_EQ(box->statusTip(), QStringLiteral("フルパスで入力"));
    box->m_set_bounds(50, 1, 600, 22, 9);
    EXPECT_EQ(box->geometry(), QRect(50, 1, 600, 22));
    EXPECT_EQ(box->font().pointSize(), 10);
    box->m_set_bounds(50, 1, 600, 22, -1); // a font sized in pixels has none
    EXPECT_EQ(box->font().pointSize(), 10);
}

} // namespace
