#pragma once
// Records the message boxes a behaviour shows instead of showing them, for as
// long as it lives; the previous sink comes back afterwards.

#include "core/f_msg.h"

#include <QStringList>

class c_msg_recorder final : public c_msg_sink {
public:
    c_msg_recorder();
    ~c_msg_recorder() override;

    void m_show(const QString& text) override { texts.append(text); }
    void m_busy(bool on) override { busy_depth += on ? 1 : -1; }

    // The message ids shown, read from their "ID_nnnnn: " prefix (0 for others).
    QList<int> m_ids() const;

    QStringList texts;
    int busy_depth = 0;

private:
    c_msg_sink* previous_;
};
