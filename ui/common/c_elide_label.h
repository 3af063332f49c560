#pragma once
// A one-line label that never cuts its text silently: a text wider than the
// label is drawn shortened with the ellipsis mark (see f_text_fit; a path
// loses its middle, other texts their end, right-aligned ones their start),
// and the whole text shows as its tooltip. text() is always the whole text.
//
// Its minimum width does not follow the text, so a long text never widens
// the window around it.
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

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    bool event(QEvent* e) override;

private:
    // The rectangle the text is drawn into: inside the frame, margin and indent.
    QRect m_text_rect() const;

    int mode_ = -1; // -1: from the alignment
};
