// The split bar: the range it may be dragged in (with the end margins and other
// split bars), where a drop puts it, and the ghost line of a drag.

#include "app/c_splitbar.h"

#include "tests/support/f_test_app.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>
#include <QWidget>

namespace {

class splitbar : public ::testing::Test {
protected:
    static void SetUpTestSuite() { f_test_app(); }

    // A main panel of the given width with one bar at `left`, full height.
    c_splitbar* make(int panel_width, int left)
    {
        panel.resize(panel_width, 200);
        auto* b = new c_splitbar(&panel, [this] { ++placed; });
        b->setGeometry(left, 0, b->width(), 200);
        return b;
    }

    QWidget panel;
    int placed = 0;
};

TEST_F(splitbar, RangeKeepsMarginsWhereThereIsRoom)
{
    struct row {
        int panel_width;
        int lo, hi;
    };
    const row rows[] = {
        {746, 8, 738}, {12, 0, 12},  {13, 8, 13},  // the lower margin fits, the upper not
        {20, 8, 20},   {21, 8, 13},  {0, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.panel_width);
        c_splitbar* b = make(r.panel_width, 0);
        EXPECT_EQ(b->width(), 4);
        EXPECT_EQ(b->m_range(), std::make_pair(r.lo, r.hi));
        delete b;
    }
}

TEST_F(splitbar, PositionIsLimitedToTheRange)
{
    struct row {
        int panel_width, left, x;
        int pos;
    };
    const row rows[] = {
        {746, 300, 0, 300},     {746, 300, 2, 302},   {746, 300, -1000, 8},
        {746, 300, -292, 8},    {746, 300, 434, 734}, {746, 300, 435, 734},
        {746, 300, 5000, 734},
        // Too narrow for margins: the width is the only limit at the top.
        {10, 0, 50, 6},         {10, 0, -5, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.panel_width << " " << r.left << " " << r.x);
        c_splitbar* b = make(r.panel_width, r.left);
        EXPECT_EQ(b->m_pos_limit(r.x), r.pos);
        delete b;
    }
}

TEST_F(splitbar, OtherSplitBarsNarrowTheRange)
{
    c_splitbar* a = make(746, 300);
    c_splitbar* b = make(746, 500);
    auto* other = new QWidget(&panel); // not a split bar: no limit
    other->setGeometry(400, 0, 4, 200);
    EXPECT_EQ(a->m_range(), std::make_pair(8, 492));
    EXPECT_EQ(b->m_range(), std::make_pair(312, 738));
    EXPECT_EQ(a->m_pos_limit(1000), 488);
    EXPECT_EQ(b->m_pos_limit(-1000), 312);
}

TEST_F(splitbar, ClickWithoutMoveShiftsTheBar)
{
    panel.show();
    c_splitbar* b = make(746, 300);
    b->show();
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(2, 50));
    EXPECT_EQ(b->x(), 302);
    EXPECT_EQ(placed, 1);
    EXPECT_EQ(b->m_ghost(), nullptr);
}

TEST_F(splitbar, DragShowsAGhostAndDropsWithinTheLimits)
{
    struct row {
        const char* name;
        int move_x;  // relative to the bar, which starts at 300
        int ghost_x;
        int release_x;
        int bar_x;
    };
    const row rows[] = {
        {"past the left end", -1000, 8, -1000, 8},
        {"past the right end", 1000, 734, 1000, 734},
        {"inside", 50, 350, 40, 340},
    };
    panel.show();
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        placed = 0;
        c_splitbar* b = make(746, 300);
        b->setGeometry(300, 10, 4, 180);
        b->show();

        QTest::mousePress(b, Qt::LeftButton, {}, QPoint(2, 50));
        EXPECT_EQ(b->m_ghost(), nullptr) << "a press alone shows no ghost";
        QTest::mouseMove(b, QPoint(r.move_x, 60));
        QPointer<QWidget> ghost = b->m_ghost();
        ASSERT_NE(ghost, nullptr);
        EXPECT_EQ(ghost->parentWidget(), &panel);
        EXPECT_EQ(ghost->geometry(), QRect(r.ghost_x, 10, 2, 180));
        EXPECT_TRUE(ghost->isVisible());
        EXPECT_FALSE(ghost->isEnabled());
        EXPECT_EQ(b->x(), 300) << "the bar waits for the drop";
        EXPECT_EQ(placed, 0);

        QTest::mouseMove(b, QPoint(r.move_x + 1, 60));
        EXPECT_EQ(b->m_ghost(), ghost.data()) << "one ghost per drag";

        QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(r.release_x, 60));
        EXPECT_TRUE(ghost.isNull());
        EXPECT_EQ(b->m_ghost(), nullptr);
        EXPECT_EQ(b->x(), r.bar_x);
        EXPECT_EQ(placed, 1);
        delete b;
    }
}

TEST_F(splitbar, OnlyTheLeftButtonDrags)
{
    panel.show();
    c_splitbar* b = make(746, 300);
    b->show();
    QTest::mousePress(b, Qt::RightButton, {}, QPoint(2, 50));
    QTest::mouseMove(b, QPoint(100, 50));
    EXPECT_EQ(b->m_ghost(), nullptr);
    QTest::mouseRelease(b, Qt::RightButton, {}, QPoint(100, 50));
    EXPECT_EQ(b->m_ghost(), nullptr);
}

TEST_F(splitbar, GhostGoesWithTheBar)
{
    panel.show();
    c_splitbar* b = make(746, 300);
    b->show();
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(2, 50));
    QTest::mouseMove(b, QPoint(60, 50));
    QPointer<QWidget> ghost = b->m_ghost();
    ASSERT_NE(ghost, nullptr);
    delete b;
    EXPECT_TRUE(ghost.isNull()) << "a bar destroyed mid-drag leaves no line on the panel";
    QTest::mouseRelease(&panel, Qt::LeftButton, {}, QPoint(60, 50));
}

TEST_F(splitbar, AHorizontalBarMovesUpAndDownBesideAVerticalOne)
{
    // The panel of the window: a vertical bar between tree and grid, and below
    // the grid a horizontal bar above the treemap.
    panel.resize(746, 400);
    panel.show();
    auto* v = new c_splitbar(&panel, [] {});
    v->setGeometry(300, 0, 4, 400);
    auto* b = new c_splitbar(&panel, [this] { ++placed; }, Qt::Horizontal);
    b->setGeometry(304, 250, 442, b->height());
    b->show();
    EXPECT_EQ(b->m_orientation(), Qt::Horizontal);
    EXPECT_EQ(b->height(), 4);
    EXPECT_EQ(b->cursor().shape(), Qt::SplitVCursor);
    EXPECT_EQ(v->cursor().shape(), Qt::SplitHCursor);
    // Along y, and the vertical bar is no limit to it (nor it to the vertical one).
    EXPECT_EQ(b->m_range(), std::make_pair(8, 392));
    EXPECT_EQ(v->m_range(), std::make_pair(8, 738));
    EXPECT_EQ(b->m_pos(), 250);
    EXPECT_EQ(b->m_pos_limit(-1000), 8);
    EXPECT_EQ(b->m_pos_limit(1000), 388);
    // A second horizontal bar below narrows it.
    auto* below = new c_splitbar(&panel, [] {}, Qt::Horizontal);
    below->setGeometry(304, 350, 442, 4);
    EXPECT_EQ(b->m_range(), std::make_pair(8, 342));
    delete below;

    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(100, 2));
    QTest::mouseMove(b, QPoint(120, -50));
    QPointer<QWidget> ghost = b->m_ghost();
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->geometry(), QRect(304, 200, 442, 2));
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(120, -40));
    EXPECT_TRUE(ghost.isNull());
    EXPECT_EQ(b->geometry(), QRect(304, 210, 442, 4));
    EXPECT_EQ(placed, 1);
    delete b;
    delete v;
}

} // namespace
