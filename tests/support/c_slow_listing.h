#pragma once
// A folder that answers slowly, for the tests of the window's listings made on
// a thread: while the object lives, every listing of a folder whose local path
// ends with `suffix` waits until it is let go (20 s at most), and the window
// waits only its short grace for a listing before it goes on.
//
// Threads: made, changed and destroyed on the main thread; the listings'
// threads wait on a state they share, so one still waiting when the object
// goes touches nothing freed.

#include "platform/c_shfolder.h"

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

class c_slow_listing {
public:
    explicit c_slow_listing(QByteArray suffix) : grace_before_(f_enum_ahead_grace())
    {
        state_->suffix = std::move(suffix);
        f_shfolder_listing_hook([st = state_](const QByteArray& local) {
            if (!local.endsWith(st->suffix))
                return;
            st->held.fetch_add(1);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!st->let_go.load() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
        f_enum_ahead_grace_set(std::chrono::milliseconds(30));
    }
    ~c_slow_listing()
    {
        f_shfolder_listing_hook(nullptr);
        m_let_go();
        f_enum_ahead_grace_set(grace_before_);
    }
    c_slow_listing(const c_slow_listing&) = delete;
    c_slow_listing& operator=(const c_slow_listing&) = delete;

    // Listings from now on wait again; the count starts again.
    void m_hold()
    {
        state_->let_go = false;
        state_->held = 0;
    }
    void m_let_go() { state_->let_go = true; }
    // Listings of the folder started since the last m_hold.
    int m_held() const { return state_->held.load(); }

private:
    struct c_state {
        QByteArray suffix;
        std::atomic<bool> let_go{false};
        std::atomic<int> held{0};
    };
    std::shared_ptr<c_state> state_ = std::make_shared<c_state>();
    std::chrono::milliseconds grace_before_;
};
