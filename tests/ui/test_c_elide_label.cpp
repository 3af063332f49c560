// The one-line label of captions and status panels: a text wider than the
// label is drawn shortened with the mark and shows whole as its tooltip.

#include "tests/support/f_test_app.h"
#include "ui/common/c_elide_label.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

namespace {

const QChar ellipsis(0x2026);

} // namespace

TEST(c_elide_label, a_text_that_does_not_fit_is_marked_and_shown_whole_as_the_tooltip)
{
    f_test_app();
    QWidget window;
    window.resize(400, 100);
    auto* l = new c_elide_label(&window);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const QString text = QStringLiteral(u"フォルダーサイズ:1,234,567.89 KB (空きディスク領域:76.5 GB)");
    l->setText(text);
    l->setGeometry(0, 0, 120, 24);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(l->text(), text);
    EXPECT_TRUE(l->m_elided());
    const QString shown = l->m_shown_text();
    EXPECT_TRUE(shown.endsWith(ellipsis)) << shown.toStdString();
    EXPECT_TRUE(text.startsWith(shown.chopped(1)));
    // The long text does not make the label ask for more room.
    EXPECT_LT(l->minimumSizeHint().width(), 60);

    QHelpEvent help(QEvent::ToolTip, QPoint(10, 10), l->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(l, &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), text);
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());

    // Wide enough: whole, no tooltip.
    l->setGeometry(0, 0, 390, 24);
    EXPECT_FALSE(l->m_elided());
    EXPECT_EQ(l->m_shown_text(), text);
    QHelpEvent help2(QEvent::ToolTip, QPoint(10, 10), l->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(l, &help2);
    EXPECT_FALSE(QToolTip::isVisible());

    // A path loses its middle when asked to, a right-aligned figure its start.
    l->setGeometry(0, 0, 120, 24);
    l->m_set_elide(Qt::ElideMiddle);
    const QString middle = l->m_shown_text();
    EXPECT_TRUE(middle.contains(ellipsis) && !middle.startsWith(ellipsis) && !middle.endsWith(ellipsis))
        << middle.toStdString();
    l->m_set_elide(static_cast<Qt::TextElideMode>(-1));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_TRUE(l->m_shown_text().startsWith(ellipsis));
}

TEST(c_elide_label, size_hints_measure_a_long_text_by_its_beginning_and_a_short_one_as_qlabel_does)
{
    f_test_app();
    // The label's own measure agrees with QLabel's for the texts QLabel measures.
    const struct {
        int frame;
        int margin;
        int indent;
        Qt::Alignment align;
    } cases[] = {
        {QFrame::NoFrame, 0, -1, Qt::AlignLeft | Qt::AlignVCenter},
        {QFrame::Panel | QFrame::Sunken, 0, -1, Qt::AlignLeft | Qt::AlignVCenter},
        {QFrame::Panel | QFrame::Sunken, 2, -1, Qt::AlignRight | Qt::AlignVCenter},
        {QFrame::Box, 1, 6, Qt::AlignLeft | Qt::AlignTop},
        {QFrame::NoFrame, 3, 4, Qt::AlignHCenter | Qt::AlignVCenter},
    };
    const QString text = QStringLiteral(u"読み込み中：/home/alice/写真/2019 旅行");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame << " " << c.margin << " " << c.indent);
        c_elide_label mine;
        QLabel theirs;
        for (QLabel* l : {static_cast<QLabel*>(&mine), &theirs}) {
            l->setFrameStyle(c.frame);
            l->setMargin(c.margin);
            l->setIndent(c.indent);
            l->setAlignment(c.align);
            l->setTextFormat(Qt::PlainText);
            l->setText(text);
        }
        EXPECT_EQ(mine.m_line_hint(text), theirs.sizeHint());
        EXPECT_EQ(mine.sizeHint(), theirs.sizeHint());
    }

    // A path 2,000 folders deep asks for the room of its first characters, at
    // the height of one line, and its minimum stays the mark's.
    QString path = QStringLiteral("/tmp/deep");
    for (int i = 0; i < 2000; ++i)
        path += QStringLiteral(u"/階層%1_lib src.image").arg(i, 4, 10, QLatin1Char('0'));
    c_elide_label l;
    l.setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l.setText(path);
    c_elide_label first;
    first.setFrameStyle(QFrame::Panel | QFrame::Sunken);
    first.setText(path.left(c_elide_label::hint_chars));
    EXPECT_EQ(l.sizeHint(), first.sizeHint());
    EXPECT_EQ(l.minimumSizeHint(), first.minimumSizeHint());
    EXPECT_EQ(l.text(), path);
    // Its tooltip shows its ends around the mark; a short text's, all of it.
    const qsizetype end = c_elide_label::tooltip_end_chars;
    EXPECT_EQ(l.m_tooltip_text(), path.left(end) + ellipsis + path.right(end));
    EXPECT_EQ(first.m_tooltip_text(), first.text());
}
