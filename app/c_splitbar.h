#pragma once
// The thin bar between two panes of the main panel. A vertical bar (between the
// folder tree and the file grid) is dragged left and right; a horizontal bar
// (between the grid and the treemap below it) up and down. Dragging it with the
// left button shows a 2-pixel ghost line that follows the mouse within the
// allowed range; releasing places the bar where the ghost was and runs the main
// window's layout pass (on_placed), which lays the panes out anew and keeps the
// bar inside the panel.
//
// Positions are in the main panel's coordinates, along the axis the bar moves
// on: a vertical bar's left edge, a horizontal bar's top edge. The allowed range
// is the panel's contents rectangle along that axis, narrowed to the space
// between this bar and its nearest sibling split bars of the same orientation,
// with 8 pixels kept free at each end when there is room for it.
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
    // Qt::Vertical: a bar bar_width wide that moves along x; Qt::Horizontal: a
    // bar bar_width high that moves along y.
    c_splitbar(QWidget* main_panel, std::function<void()> on_placed, Qt::Orientation orientation = Qt::Vertical);
    ~c_splitbar() override;

    Qt::Orientation m_orientation() const { return orientation_; }
    // Lowest and highest positions (panel coordinates, along the bar's axis)
    // the bar may cover.
    std::pair<int, int> m_range() const;
    // The position (left or top edge) for a mouse at v along the axis,
    // relative to the bar, kept in m_range; the bar's own thickness is kept
    // inside the upper end.
    int m_pos_limit(int v) const;
    // The bar's position along its axis: its left edge or its top edge.
    int m_pos() const;
    // The drag's ghost line; null when no drag is under way.
    QWidget* m_ghost() const { return ghost_; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    // The bar's extent along its axis (its width or its height).
    int m_thickness() const;

    std::function<void()> on_placed_;
    Qt::Orientation orientation_;
    QPointer<QWidget> ghost_;
    bool captured_ = false; // the left button went down on the bar
};
