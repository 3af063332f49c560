#pragma once
// The program's message boxes: modal, OK only, titled with the application
// title; and the hourglass as an override cursor. Main thread only.

#include "core/f_msg.h"

class c_msgbox_sink final : public c_msg_sink {
public:
    explicit c_msgbox_sink(const QString& title) : title_(title) {}
    void m_show(const QString& text) override;
    void m_busy(bool on) override;

private:
    QString title_;
};
