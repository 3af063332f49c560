#pragma once
// The main-thread calls of the scan and the watchers, on Qt's event loop: a
// call that waits runs through a blocking queued call, one that does not through
// a queued call. The main window derives from it and adds its hooks.
//
// Threads: m_call_main and m_post_main may be called from any thread; from the
// main thread itself m_call_main runs the function at once (a blocking queued
// call there would wait for itself).

#include "monitor/c_mon_host.h"
#include "scan/c_scan_host.h"

class c_qt_main_queue : public c_scan_host, public c_mon_host {
public:
    void m_call_main(const std::function<void()>& fn) override;
    void m_post_main(std::function<void()> fn) override;
    void m_monitor_notify(const QString& root) override { (void)root; }
};
