#include "ui/common/c_elide_label.h"

#include "ui/common/f_text_fit.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

c_elide_label::c_elide_label(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

Qt::TextElideMode c_elide_label::m_elide() const
{
    return mode_ < 0 ? f_elide_side(alignment()) : static_cast<Qt::TextElideMode>(mode_);
}

QRect c_elide_label::m_text_rect() const
{
    QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // QLabel's own rule: a framed label without an indent of its own indents
    // by half an "x".
    int ind = indent();
    if (ind < 0 && frameWidth() > 0)
        ind = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
    if (ind > 0) {
        const Qt::Alignment h = alignment() & Qt::AlignHorizontal_Mask;
        if (h & Qt::AlignRight)
            r.setRight(r.right() - ind);
        else if (!(h & Qt::AlignHCenter))
            r.setLeft(r.left() + ind);
    }
    return r;
}

QString c_elide_label::m_shown_text() const
{
    return f_text_fit(fontMetrics(), text(), m_text_rect().width(), m_elide());
}

bool c_elide_label::m_elided() const
{
    bool elided = false;
    f_text_fit(fontMetrics(), text(), m_text_rect().width(), m_elide(), &elided);
    return elided;
}

QSize c_elide_label::m_line_hint(const QString& line) const
{
    const QFontMetrics fm = fontMetrics();
    const int m = margin();
    int wide = 2 * m;
    int high = 2 * m;
    // A framed label without an indent of its own is indented by an "x" less
    // its margins, on the side it is aligned to.
    int ind = indent();
    if (ind < 0 && frameWidth() > 0)
        ind = fm.horizontalAdvance(QLatin1Char('x')) - 2 * m;
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    if (ind > 0) {
        if (align & (Qt::AlignLeft | Qt::AlignRight))
            wide += ind;
        if (align & (Qt::AlignTop | Qt::AlignBottom))
            high += ind;
    }
    const QRect box = fm.boundingRect(0, 0, 0, 2000, int(align & ~(Qt::AlignVCenter | Qt::AlignHCenter)), line);
    const QMargins cm = contentsMargins();
    return QSize(box.width() + wide + cm.left() + cm.right(), box.height() + high + cm.top() + cm.bottom())
        .expandedTo(minimumSize());
}

QSize c_elide_label::sizeHint() const
{
    if (text().size() <= hint_chars)
        return QLabel::sizeHint();
    return m_line_hint(text().left(hint_chars));
}

QSize c_elide_label::minimumSizeHint() const
{
    const QSize s = text().size() <= hint_chars ? QLabel::minimumSizeHint() : sizeHint();
    return {std::min(s.width(), frameWidth() * 2 + margin() * 2 + fontMetrics().horizontalAdvance(QChar(0x2026))),
            s.height()};
}

void c_elide_label::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    drawFrame(&p);
    const QRect r = m_text_rect();
    const QString shown = f_text_fit(fontMetrics(), text(), r.width(), m_elide());
    style()->drawItemText(&p, r, int(alignment()) | Qt::TextSingleLine, palette(), isEnabled(), shown,
                          foregroundRole());
}

QString c_elide_label::m_tooltip_text() const
{
    // A path 2,000 folders deep would make a tooltip taller than any screen,
    // laid out for 150 ms on each hover: its ends show, as much as a few
    // screens of lines hold, and its middle is marked as left out.
    const QString t = text();
    if (t.size() <= 2 * tooltip_end_chars)
        return t;
    return t.left(tooltip_end_chars) + QChar(0x2026) + t.right(tooltip_end_chars);
}

bool c_elide_label::event(QEvent* e)
{
    // The whole text as the tooltip, only while it is shortened; a tooltip
    // set by the program takes precedence.
    if (e->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        auto* he = static_cast<QHelpEvent*>(e);
        if (m_elided())
            QToolTip::showText(he->globalPos(), m_tooltip_text(), this, rect());
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(e);
}
