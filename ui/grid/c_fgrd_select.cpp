// The file grid's row selection: the rows' flags, the keyboard that moves a
// current row and the selection with it (as a string grid that selects whole
// rows does), and the user's place kept when the rows are sorted again.

#include "ui/grid/c_fgrd.h"

#include "core/f_msg.h"
#include "shell/c_nmsp.h"
#include "ui/grid/c_fgrd_cells.h"
#include "ui/grid/c_fgrd_host.h"

#include <QKeyEvent>
#include <QScrollBar>

#include <algorithm>
#include <vector>

bool c_fgrd::m_is_selected(int row) const
{
    const c_fgrd_data* d = m_data(row);
    return d && d->selected;
}

int c_fgrd::m_sel_count() const
{
    int n = 0;
    for (int r = sel_lo_; r <= sel_hi_; ++r)
        n += m_is_selected(r);
    return n;
}

void c_fgrd::m_select_range(int a, int b, bool clear, bool value)
{
    const int lo = std::max(1, std::min(a, b));
    const int hi = std::min(static_cast<int>(rows_.size()), std::max(a, b));
    // Rows outside the range change only when they are cleared, and only
    // those that may be selected can change then: a key press on a folder of
    // 200,000 rows visits a few of them, not all.
    int from = lo, to = hi;
    if (clear && sel_lo_ <= sel_hi_) {
        from = std::min(from, sel_lo_);
        to = std::max(to, sel_hi_);
    }
    for (int r = from; r <= to; ++r) {
        c_fgrd_data* d = m_data(r);
        if (!d)
            continue;
        const bool v = (r >= lo && r <= hi) ? value : (clear ? false : d->selected);
        if (v != d->selected) {
            d->selected = v;
            m_redraw_name(r);
        }
    }
    if (clear) {
        sel_lo_ = value && lo <= hi ? lo : 1;
        sel_hi_ = value && lo <= hi ? hi : 0;
    } else if (value && lo <= hi) {
        m_sel_bounds_add(lo, hi);
    }
}

void c_fgrd::m_sel_bounds_add(int lo, int hi)
{
    if (sel_lo_ > sel_hi_) {
        sel_lo_ = lo;
        sel_hi_ = hi;
    } else {
        sel_lo_ = std::min(sel_lo_, lo);
        sel_hi_ = std::max(sel_hi_, hi);
    }
}

void c_fgrd::m_sel_bounds_reset()
{
    sel_lo_ = 1;
    sel_hi_ = 0;
    for (int r = 1; c_fgrd_data* d = m_data(r); ++r)
        if (d->selected)
            m_sel_bounds_add(r, r);
}

void c_fgrd::m_toggle_selected(int row)
{
    c_fgrd_data* d = m_data(row);
    if (!d)
        return;
    d->selected = !d->selected;
    if (d->selected)
        m_sel_bounds_add(row, row);
    m_redraw_name(row);
}

void c_fgrd::m_select_all(bool value) { m_select_range(1, m_rowcount(), false, value); }

int c_fgrd::m_page_rows() const
{
    return std::max(1, viewport()->height() / std::max(1, m_row_height()));
}

void c_fgrd::m_set_current(int row)
{
    if (row == cur_row_)
        return;
    const int old = cur_row_;
    cur_row_ = row;
    if (old > 0)
        m_redraw_name(old);
    if (row > 0)
        m_redraw_name(row);
}

void c_fgrd::m_row_into_view(int row)
{
    if (row < 1 || row > cells_->rowCount())
        return;
    // Only up or down: the columns stay where the user scrolled them.
    const int t = row - 1;
    const int y = rowViewportPosition(t);
    const int h = rowHeight(t);
    QScrollBar* sb = verticalScrollBar();
    if (verticalScrollMode() == QAbstractItemView::ScrollPerItem) {
        const int page = m_page_rows();
        if (t < sb->value())
            sb->setValue(t);
        else if (t >= sb->value() + page)
            sb->setValue(t - page + 1);
    } else if (y < 0) {
        sb->setValue(sb->value() + y);
    } else if (y + h > viewport()->height()) {
        sb->setValue(sb->value() + y + h - viewport()->height());
    }
}

void c_fgrd::m_key_move(int row, Qt::KeyboardModifiers mods)
{
    const int records = static_cast<int>(rows_.size());
    if (records == 0)
        return;
    row = std::clamp(row, 1, records);
    const bool shift = mods & Qt::ShiftModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    if (shift && anchor_ < 1)
        anchor_ = cur_row_ > 0 ? cur_row_ : row;
    m_set_current(row);
    focus_row_ = row;
    if (shift) {
        m_select_range(anchor_, row, !ctrl, true);
    } else if (!ctrl) {
        anchor_ = row;
        m_select_range(row, row, true, true);
    }
    m_row_into_view(row);
    m_sel_summary();
    follow_timer_.start();
}

void c_fgrd::m_key_enter()
{
    c_fgrd_data* d = m_data(cur_row_);
    if (!d || !d->item || !d->item->m_folderchk() || !host_)
        return;
    c_waitcursor wait;
    follow_timer_.stop();
    host_->m_listpane_dblclick(d->item);
}

void c_fgrd::keyPressEvent(QKeyEvent* e)
{
    const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    const int records = static_cast<int>(rows_.size());
    const int cur = cur_row_;
    // With no current row yet, the first move lands on the first row (the
    // last for End), as nothing has been passed over.
    auto step = [&](int delta) { m_key_move(cur > 0 ? cur + delta : 1, mods); };
    if (e->matches(QKeySequence::SelectAll)) {
        m_select_all(true);
        m_sel_summary();
        return;
    }
    switch (e->key()) {
    case Qt::Key_Up: step(-1); return;
    case Qt::Key_Down: step(1); return;
    case Qt::Key_PageUp: step(-m_page_rows()); return;
    case Qt::Key_PageDown: step(m_page_rows()); return;
    case Qt::Key_Home: m_key_move(1, mods); return;
    case Qt::Key_End: m_key_move(records, mods); return;
    case Qt::Key_Left:
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        return;
    case Qt::Key_Right:
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        return;
    case Qt::Key_Space:
        if (mods == Qt::ControlModifier && m_data(cur)) {
            m_toggle_selected(cur);
            anchor_ = cur;
            m_sel_summary();
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!mods) {
            m_key_enter();
            return;
        }
        break;
    default: break;
    }
    // Other keys are not the grid's: the window's shortcuts and the type-ahead
    // of the view (which would move a current cell of its own) stay out.
    e->ignore();
}

void c_fgrd::m_resort_keep_place()
{
    if (disptype_ < 0 || rows_.size() < 2)
        return;
    const std::vector<std::size_t>& order = f_fgrd_order_kept(rows_, coldef_, disptype_);
    bool moved = false;
    for (std::size_t i = 0; i < order.size() && !moved; ++i)
        moved = order[i] != i;
    if (!moved)
        return;
    f_fgrd_apply_order(rows_, order);
    // Grid row numbers that name the user's place follow their records.
    std::vector<int> to(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        to[order[i]] = static_cast<int>(i) + 1;
    auto follow = [&to](int& row) {
        if (row >= 1 && row <= static_cast<int>(to.size()))
            row = to[static_cast<std::size_t>(row - 1)];
    };
    follow(anchor_);
    follow(focus_row_);
    follow(cur_row_);
    m_sel_bounds_reset();
    viewport()->update();
}
