#pragma once
// A folder's listing made on a thread for a view (the grid's rows, a tree node
// opened): the view waits its short grace for it (f_enum_ahead_grace), and
// when the listing is not done by then, goes on with a busy cursor until the
// listing is done or given up.
//
// Threads: main thread.

#include "platform/c_shfolder.h"

#include <QTimer>

#include <functional>
#include <memory>

class QAbstractScrollArea;

class c_listing_wait {
public:
    explicit c_listing_wait(QAbstractScrollArea* view);
    c_listing_wait(const c_listing_wait&) = delete;
    c_listing_wait& operator=(const c_listing_wait&) = delete;

    // Waits the grace for `listing` (c_nmsp::m_readsub_start; null: nothing to
    // wait for) after letting an earlier one go. False when the view fills
    // itself now: the listing is held until m_drop, so that the fill takes
    // it. True when it is still running: `ready` runs once it is done or given
    // up, with the listing held while it runs.
    bool m_wait(std::shared_ptr<c_enum_ahead> listing, std::function<void()> ready);
    bool m_waiting() const { return timer_.isActive(); }
    // Lets the listing go; `ready` will not run.
    void m_drop();

private:
    void m_check();

    QAbstractScrollArea* view_;
    std::shared_ptr<c_enum_ahead> listing_;
    std::function<void()> ready_;
    QTimer timer_;
};
