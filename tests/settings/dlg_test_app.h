#pragma once
// What the dialog tests share: the test program's QApplication, and a way to
// play the user in a modal dialog.

#include "tests/support/f_test_app.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

// Plays the user for as long as it lives: calls `act` once with the first
// visible top-level T that appears, from the event loop of whatever modal
// exec() runs by then. A dialog that never appears leaves `act` uncalled.
template <class T>
class c_dialog_player {
public:
    explicit c_dialog_player(std::function<void(T*)> act)
        : act_(std::move(act))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* d = qobject_cast<T*>(w); d && d->isVisible()) {
                    timer_.stop();
                    act_(d);
                    return;
                }
            }
        });
        timer_.start(5);
    }
    c_dialog_player(const c_dialog_player&) = delete;
    c_dialog_player& operator=(const c_dialog_player&) = delete;

    bool m_played() const { return !timer_.isActive(); }

private:
    std::function<void(T*)> act_;
    QTimer timer_;
};
