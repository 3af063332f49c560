#pragma once
// The grid's title row: the table's own horizontal header, so it scrolls with
// the columns and its sections are the columns' widths. Each section shows its
// column's title, the sort column followed by " △" or " ▽". A click on a
// section sorts by that column (again: the other direction); dragging an edge
// resizes the column and stores the widths; a right-button release opens the
// grid's column menu at the pointer; a double click on an edge fits the
// column to its widest text. A title wider than its section is shortened with
// the ellipsis mark, its sort mark kept, and shows whole as a tooltip.
//
// Threads: main thread only.

#include <QHeaderView>

class c_fgrd;

class c_fgrd_head : public QHeaderView {
    Q_OBJECT
public:
    // A column cannot be dragged narrower than this.
    static constexpr int min_width = 5;

    explicit c_fgrd_head(c_fgrd* grid);

    // Section texts and widths from the grid's column state; the height of
    // the grid's title row.
    void m_set_sections();
    // The section handlers (public for the grid and the tests).
    void m_section_click(int section);
    void m_section_resize(int section, int old_size, int new_size);
    // The width a section needs to show the text whole.
    int m_section_need(const QString& text) const;
    // A section's text as it is drawn at its present width.
    QString m_shown_text(int section) const;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override;
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logical) const override;
    bool viewportEvent(QEvent* e) override;

private:
    // The text fitted into a section `width` pixels wide; *elided tells
    // whether it was shortened.
    QString m_fit(int section, int width, bool* elided) const;

    c_fgrd* grid_;
    bool setting_ = false;      // our own resizes are not the user's
    mutable int painting_ = -1; // the width of the section being painted; -1 none
};
