#include "ui/common/f_text_fit.h"

#include <QPainter>
#include <QRect>

#include <algorithm>

Qt::TextElideMode f_elide_side(Qt::Alignment align)
{
    return (align & Qt::AlignRight) ? Qt::ElideLeft : Qt::ElideRight;
}

namespace {

// Characters enough, at either end of a text, to cover `width` pixels: a glyph
// that shows is at least a pixel wide. A text more than twice that long (a
// path 2,000 folders deep has 200,000 characters) is fitted by its ends alone:
// shaping all of it on every paint held the window for a third of a second.
qsizetype f_end_chars(int width)
{
    return static_cast<qsizetype>(std::max(width, 0)) + 64;
}

} // namespace

QString f_text_fit(const QFontMetrics& fm, const QString& text, int width, Qt::TextElideMode mode, bool* elided)
{
    if (elided)
        *elided = false;
    if (text.isEmpty() || mode == Qt::ElideNone)
        return text;
    // What the mark leaves of a long text lies within its ends, once each end
    // it keeps is wider than the room by itself; then the text is wider still.
    // An end that is not (marks of no width) leaves the whole text to measure.
    QString ends;
    const qsizetype span = f_end_chars(width);
    if (text.size() > 2 * span) {
        const bool keeps_head = mode != Qt::ElideLeft;
        const bool keeps_tail = mode != Qt::ElideRight;
        const QString head = keeps_head ? text.left(span) : QString();
        const QString tail = keeps_tail ? text.right(span) : QString();
        if ((!keeps_head || fm.horizontalAdvance(head) > width) && (!keeps_tail || fm.horizontalAdvance(tail) > width))
            ends = head + tail;
    }
    if (ends.isNull() && fm.horizontalAdvance(text) <= width)
        return text;
    if (elided)
        *elided = true;
    const QString& source = ends.isNull() ? text : ends;
    QString out = fm.elidedText(source, mode, std::max(0, width));
    // Qt gives an empty text where the mark itself does not fit; an empty cell
    // would read as a value not known yet.
    if (out.isEmpty() || out == source)
        out = QString(QChar(0x2026));
    return out;
}

bool f_draw_fitted(QPainter* p, const QRect& rect, Qt::Alignment align, const QString& text)
{
    bool elided = false;
    const Qt::Alignment h = align & Qt::AlignHorizontal_Mask;
    const QString shown = f_text_fit(p->fontMetrics(), text, rect.width(), f_elide_side(h), &elided);
    p->drawText(rect, int(h | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
    return elided;
}
