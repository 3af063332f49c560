/*
 * Polls a listing by timer after a short blocking grace, and calls back once it is no longer
 * running.
 */
#include "ui/common/c_listing_wait.h"

#include <QAbstractScrollArea>

c_listing_wait::c_listing_wait(QAbstractScrollArea* view) : view_(view)
{
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, view, [this] { m_check(); });
}

bool c_listing_wait::m_wait(std::shared_ptr<c_enum_ahead> listing, std::function<void()> ready)
{
    m_drop();
    listing_ = std::move(listing);
    // On false the timer stays stopped but listing_ remains set, until m_drop or the next m_wait.
    if (!listing_ || listing_->m_job().m_done_within(f_enum_ahead_grace()))
        return false;
    ready_ = std::move(ready);
    timer_.start();
    view_->viewport()->setCursor(Qt::BusyCursor);
    return true;
}

void c_listing_wait::m_drop()
{
    // The busy cursor is set only along with the timer, so an active timer means there is one to
    // undo.
    if (timer_.isActive()) {
        timer_.stop();
        view_->viewport()->unsetCursor();
    }
    ready_ = nullptr;
    listing_.reset();
}

void c_listing_wait::m_check()
{
    if (listing_->m_job().m_poll() == c_bounded_job::c_poll::running)
        return;
    // Held while the view fills itself, so that the namespace takes it.
    const std::shared_ptr<c_enum_ahead> held = listing_;
    // Taken out before m_drop clears it; ready may then start a new m_wait.
    const std::function<void()> ready = std::move(ready_);
    m_drop();
    ready();
}
