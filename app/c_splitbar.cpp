#include "app/c_splitbar.h"

#include <QMouseEvent>
#include <QPalette>

#include <algorithm>

c_splitbar::c_splitbar(QWidget* main_panel, std::function<void()> on_placed, Qt::Orientation orientation)
    : QFrame(main_panel)
    , on_placed_(std::move(on_placed))
    , orientation_(orientation)
{
    setFrameStyle(QFrame::NoFrame);
    if (orientation_ == Qt::Vertical) {
        setCursor(Qt::SplitHCursor);
        resize(bar_width, height());
    } else {
        setCursor(Qt::SplitVCursor);
        resize(width(), bar_width);
    }
}

int c_splitbar::m_pos() const { return orientation_ == Qt::Vertical ? x() : y(); }

int c_splitbar::m_thickness() const { return orientation_ == Qt::Vertical ? width() : height(); }

c_splitbar::~c_splitbar()
{
    // The ghost belongs to the panel, which may outlive the bar.
    delete ghost_.data();
}

std::pair<int, int> c_splitbar::m_range() const
{
    QWidget* panel = parentWidget();
    if (!panel)
        return {0, 0};
    const QRect client = panel->contentsRect();
    const bool vertical = orientation_ == Qt::Vertical;
    int lo = vertical ? client.left() : client.top();
    int hi = lo + (vertical ? client.width() : client.height());
    const int left = m_pos();
    const int right = left + m_thickness();
    for (c_splitbar* other : panel->findChildren<c_splitbar*>(Qt::FindDirectChildrenOnly)) {
        if (other == this || other->orientation_ != orientation_)
            continue;
        const int o_left = other->m_pos();
        const int o_right = o_left + other->m_thickness();
        if (o_right < left)
            lo = std::max(lo, o_right);
        if (o_left > right)
            hi = std::min(hi, o_left);
    }
    // The margins only where the range stays usable; the upper test sees the
    // lower margin already taken.
    if (lo + 12 < hi)
        lo += 8;
    if (lo < hi - 12)
        hi -= 8;
    return {lo, hi};
}

int c_splitbar::m_pos_limit(int v_in_bar) const
{
    const auto [lo, hi] = m_range();
    int p = m_pos() + v_in_bar;
    if (p < lo)
        p = lo;
    return std::min(p, hi - m_thickness());
}

void c_splitbar::mousePressEvent(QMouseEvent* e)
{
    // Accepting the press makes Qt grab the mouse for the bar while a button
    // is held (an ignored press would pass the grab to the panel); only a left
    // press starts a drag.
    if (e->button() == Qt::LeftButton)
        captured_ = true;
    e->accept();
}

void c_splitbar::mouseMoveEvent(QMouseEvent* e)
{
    if (!captured_) {
        QFrame::mouseMoveEvent(e);
        return;
    }
    QWidget* panel = parentWidget();
    if (!panel)
        return;
    if (!ghost_) {
        auto* g = new QWidget(panel);
        g->setEnabled(false);
        g->setAutoFillBackground(true);
        QPalette pal = g->palette();
        pal.setColor(QPalette::Window, pal.color(QPalette::Active, QPalette::Dark));
        g->setPalette(pal);
        ghost_ = g;
    }
    if (orientation_ == Qt::Vertical)
        ghost_->setGeometry(m_pos_limit(qRound(e->position().x())), y(), ghost_width, height());
    else
        ghost_->setGeometry(x(), m_pos_limit(qRound(e->position().y())), width(), ghost_width);
    ghost_->raise();
    ghost_->show();
}

void c_splitbar::mouseReleaseEvent(QMouseEvent* e)
{
    // Any button's release drops the bar, as a click on it moves it to the
    // click; the drag goes on only while the left button stays down.
    captured_ = (e->buttons() & Qt::LeftButton) != 0;
    delete ghost_.data();
    if (orientation_ == Qt::Vertical)
        move(m_pos_limit(qRound(e->position().x())), y());
    else
        move(x(), m_pos_limit(qRound(e->position().y())));
    if (on_placed_)
        on_placed_();
}
