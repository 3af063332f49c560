#pragma once
// The thin vertical bar between the folder tree and the file grid. Dragging it
// with the left button shows a 2-pixel ghost line that follows the mouse within
// the allowed range; releasing places the bar where the ghost was and runs the
// main window's layout pass (on_placed), which lays both panes out anew and
// keeps the bar inside the panel.
//
// Positions are in the main panel's coordinates. The allowed range is the
// panel's contents rectangle, narrowed to the space between this bar and its
// nearest sibling split bars, with 8 pixels kept free at each end when there
// is room for it.
//
// The ghost is a child of the main panel (so it can be drawn over both panes);
// the bar deletes it when the drag ends or the bar goes first.
//
// Threads: main thread only.

#include <QFrame>
#include <QPointer>

#include <functional>
#include <utility>

class c_splitbar : public QFrame {
    Q_OBJECT
public:
    static constexpr int bar_width = 4;
    static constexpr int ghost_width = 2;

    // The main panel is parent and owner; on_placed runs after every drop.
    c_splitbar(QWidget* main_panel, std::function<void()> on_placed);
    ~c_splitbar() override;

    // Lowest and highest positions (panel coordinates) the bar may cover.
    std::pair<int, int> m_range() const;
    // The left edge for a mouse at x (relative to the bar), kept in m_range;
    // the bar's own width is kept inside the upper end.
    int m_pos_limit(int x) const;
    // The drag's ghost line; null when no drag is under way.
    QWidget* m_ghost() const { return ghost_; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    std::function<void()> on_placed_;
    QPointer<QWidget> ghost_;
    bool captured_ = false; // the left button went down on the bar
};
