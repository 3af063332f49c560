#pragma once
// What a pane asked of its window stub: one text per call, in order. The calls
// both panes make (following a node, the status texts) are written the same
// way for both.

#include "shell/c_nmsp.h"

#include <QString>
#include <QStringList>

struct c_call_log {
    QStringList calls;

    void m_log_fread(bool restart, c_nmsp* n)
    {
        calls << QStringLiteral("fread %1 %2").arg(restart).arg(n ? n->nmspname : QStringLiteral("-"));
    }
    void m_log_status(qint64 files, qint64 folders, qint64 size)
    {
        calls << QStringLiteral("status %1 %2 %3").arg(files).arg(folders).arg(size);
    }
    void m_log_status2(const QString& a, const QString& b) { calls << QStringLiteral("status2 ") + a + b; }

    // How many calls begin with the prefix.
    int count(const QString& prefix) const
    {
        int n = 0;
        for (const QString& c : calls)
            n += c.startsWith(prefix);
        return n;
    }
    // The last call that begins with the prefix; empty when none does.
    QString last(const QString& prefix) const
    {
        for (qsizetype i = calls.size() - 1; i >= 0; --i)
            if (calls[i].startsWith(prefix))
                return calls[i];
        return {};
    }
};
