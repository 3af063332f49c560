// Fitting one line of text into a width: whole, or shortened with the mark on
// the side away from what identifies it.

#include "tests/support/f_test_app.h"
#include "ui/common/f_text_fit.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

namespace {

const QChar ellipsis(0x2026);

} // namespace

TEST(f_text_fit, whole_or_marked_on_the_side_that_goes)
{
    f_test_app();
    const QFontMetrics fm(f_font_ui(9));
    const QString size = QStringLiteral("4,788,827 KB");
    const int whole = fm.horizontalAdvance(size);
    const struct {
        int width;
        Qt::TextElideMode mode;
        bool elided;
    } cases[] = {
        {whole, Qt::ElideLeft, false},
        {whole + 20, Qt::ElideRight, false},
        {whole - 1, Qt::ElideLeft, true},
        {whole / 2, Qt::ElideLeft, true},
        {whole / 2, Qt::ElideRight, true},
        {whole / 2, Qt::ElideMiddle, true},
        {1, Qt::ElideLeft, true},
        {0, Qt::ElideRight, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        bool elided = !c.elided;
        const QString shown = f_text_fit(fm, size, c.width, c.mode, &elided);
        EXPECT_EQ(elided, c.elided);
        if (!c.elided) {
            EXPECT_EQ(shown, size);
            continue;
        }
        // Never a shorter text without the mark, never empty.
        ASSERT_TRUE(shown.contains(ellipsis)) << shown.toStdString();
        const qsizetype at = shown.indexOf(ellipsis);
        EXPECT_TRUE(size.startsWith(shown.left(at)));
        EXPECT_TRUE(size.endsWith(shown.mid(at + 1)));
        if (c.mode == Qt::ElideLeft) {
            EXPECT_TRUE(shown.startsWith(ellipsis));
        } else if (c.mode == Qt::ElideRight) {
            EXPECT_TRUE(shown.endsWith(ellipsis));
        }
        if (c.width >= whole / 2) {
            EXPECT_LE(fm.horizontalAdvance(shown), c.width);
        }
    }
    EXPECT_EQ(f_text_fit(fm, QString(), 0, Qt::ElideLeft), QString());
    // Right-aligned figures keep their end (the unit); the rest their beginning.
    EXPECT_EQ(f_elide_side(Qt::AlignRight), Qt::ElideLeft);
    EXPECT_EQ(f_elide_side(Qt::AlignLeft | Qt::AlignVCenter), Qt::ElideRight);
}

TEST(f_text_fit, a_text_far_longer_than_the_room_is_fitted_by_its_ends_as_the_whole_would_be)
{
    f_test_app();
    const QFontMetrics fm(f_font_ui(9));
    // A path two thousand folders deep, of mixed scripts, as the progress panel gets it.
    QString path = QStringLiteral("/tmp/deep");
    for (int i = 0; i < 2000; ++i)
        path += QStringLiteral(u"/階層%1_lib src.image").arg(i, 4, 10, QLatin1Char('0'));
    for (const int width : {0, 40, 300, 1200}) {
        for (const Qt::TextElideMode mode : {Qt::ElideLeft, Qt::ElideRight, Qt::ElideMiddle}) {
            SCOPED_TRACE(testing::Message() << width << " " << mode);
            bool elided = false;
            const QString shown = f_text_fit(fm, path, width, mode, &elided);
            EXPECT_TRUE(elided);
            QString whole = fm.elidedText(path, mode, width);
            if (whole.isEmpty())
                whole = QString(ellipsis);
            EXPECT_EQ(shown, whole);
        }
    }
    // Ends of no width say nothing about the whole: it is measured, and here fits.
    const QString marks = QString(5000, QChar(0x200B)) + QStringLiteral("ab") + QString(5000, QChar(0x200B));
    bool elided = true;
    EXPECT_EQ(f_text_fit(fm, marks, 300, Qt::ElideMiddle, &elided), marks);
    EXPECT_FALSE(elided);
}
