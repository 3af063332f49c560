#pragma once
// A one-line label that never cuts its text silently: a text wider than the
// label is drawn shortened with the ellipsis mark (see f_text_fit; a path
// loses its middle, other texts their end, right-aligned ones their start),
// and the whole text shows as its tooltip (of a very long text, its ends).
// text() is always the whole text.
//
// Its minimum width does not follow the text, so a long text never widens
// the window around it; its size hints measure at most the text's first
// hint_chars characters (a wider text is wider than any screen already), so a
// path of 200,000 characters costs no more to lay out than a short one.
//
// Threads: main thread only.

#include <QLabel>

class c_elide_label : public QLabel {
    Q_OBJECT
public:
    explicit c_elide_label(QWidget* parent = nullptr);

    // The side that goes when the text does not fit; by default the one that
    // f_elide_side gives for the alignment.
    void m_set_elide(Qt::TextElideMode mode) { mode_ = mode; update(); }
    Qt::TextElideMode m_elide() const;
    // The text as it is drawn at the present width.
    QString m_shown_text() const;
    // Whether the text is drawn shortened.
    bool m_elided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr qsizetype hint_chars = 512;
    // The tooltip: the whole text, or of a very long one its first and last
    // tooltip_end_chars characters around the ellipsis mark.
    static constexpr qsizetype tooltip_end_chars = 2048;
    QString m_tooltip_text() const;
    // What QLabel asks for one line of plain text, `line` standing for the text.
    QSize m_line_hint(const QString& line) const;

protected:
    void paintEvent(QPaintEvent* e) override;
    bool event(QEvent* e) override;

private:
    // The rectangle the text is drawn into: inside the frame, margin and indent.
    QRect m_text_rect() const;

    int mode_ = -1; // -1: from the alignment
};
