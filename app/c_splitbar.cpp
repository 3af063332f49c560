#include "app/c_splitbar.h"

#include <QMouseEvent>
#include <QPalette>

#include <algorithm>

c_splitbar::c_splitbar(QWidget* main_panel, std::function<void()> on_placed)
    : QFrame(main_panel)
    , on_placed_(std::move(on_placed))
{
    setFrameStyle(QFrame::NoFrame);
    setCursor(Qt::SplitHCursor);
    resize(bar_width, height());
}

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
    int lo = client.left();
    int hi = client.left() + client.width();
    const int left = x();
    const int right = x() + width();
    for (c_splitbar* other : panel->findChildren<c_splitbar*>(Qt::FindDirectChildrenOnly)) {
        if (other == this)
            continue;
        const int o_left = other->x();
        const int o_right = other->x() + other->width();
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

int c_splitbar::m_pos_limit(int x_in_bar) const
{
    const auto [lo, hi] = m_range();
    int p = x() + x_in_bar;
    if (p < lo)
        p = lo;
    return std::min(p, hi - width());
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
    ghost_->setGeometry(m_pos_limit(qRound(e->position().x())), y(), ghost_width, height());
    ghost_->raise();
    ghost_->show();
}

void c_splitbar::mouseReleaseEvent(QMouseEvent* e)
{
    // Any button's release drops the bar, as a click on it moves it to the
    // click; the drag goes on only while the left button stays down.
    captured_ = (e->buttons() & Qt::LeftButton) != 0;
    delete ghost_.data();
    move(m_pos_limit(qRound(e->position().x())), y());
    if (on_placed_)
        on_placed_();
}
