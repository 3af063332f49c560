#pragma once
// Fitting one line of text into a width without changing what it says. A
// text clipped at an edge can read as another value ("4,788,827 KB" cut on
// the left reads "788,827 KB"); a text that does not fit is shortened with
// the ellipsis mark instead, on the side away from what identifies it:
// right-aligned figures keep their end (the unit), everything else keeps its
// beginning.
//
// Threads: main thread only (fonts and painters).

#include <QFontMetrics>
#include <QString>

class QPainter;
class QRect;

// The side a text aligned so loses when it does not fit.
Qt::TextElideMode f_elide_side(Qt::Alignment align);

// The text as it fits into `width` pixels: whole, or shortened with the mark
// on the `mode` side. Never empty for a non-empty text: where not even the
// mark fits, the mark alone (which the painter then clips). *elided (when
// given) tells whether it was shortened.
QString f_text_fit(const QFontMetrics& fm, const QString& text, int width, Qt::TextElideMode mode,
                   bool* elided = nullptr);

// Draws one line of text in rect with the painter's font and pen, vertically
// centred, aligned as `align` asks (left, right or centred), shortened as
// f_text_fit does on the side f_elide_side gives. Returns whether it was
// shortened.
bool f_draw_fitted(QPainter* p, const QRect& rect, Qt::Alignment align, const QString& text);
