/*
 * Hands functions to the application object's thread, or runs them in place without one.
 */
#include "app/c_qt_main_queue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

void c_qt_main_queue::m_call_main(const std::function<void()>& fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    // The caller sleeps until fn returns, so it must hold no lock fn takes.
    QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
}

void c_qt_main_queue::m_post_main(std::function<void()> fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        fn();
        return;
    }
    // Queued even from the main thread: fn never runs inside this call.
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}
