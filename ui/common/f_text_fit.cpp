#include "ui/common/f_text_fit.h"

#include <QPainter>
#include <QRect>

#include <algorithm>

Qt::TextElideMode f_elide_side(Qt::Alignment align)
{
    return (align & Qt::AlignRight) ? Qt::ElideLeft : Qt::ElideRight;
}

QString f_text_fit(const QFontMetrics& fm, const QString& text, int width, Qt::TextElideMode mode, bool* elided)
{
    const bool fits = text.isEmpty() || mode == Qt::ElideNone || fm.horizontalAdvance(text) <= width;
    if (elided)
        *elided = !fits;
    if (fits)
        return text;
    QString out = fm.elidedText(text, mode, std::max(0, width));
    // Qt gives an empty text where the mark itself does not fit; an empty cell
    // would read as a value not known yet.
    if (out.isEmpty() || out == text)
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
