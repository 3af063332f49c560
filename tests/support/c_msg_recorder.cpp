/*
 * Swaps itself in as the message sink, collecting texts from which m_ids cuts five characters
 * after "ID_".
 */
#include "tests/support/c_msg_recorder.h"

c_msg_recorder::c_msg_recorder() : previous_(f_msg_sink_set(this)) {}

c_msg_recorder::~c_msg_recorder() { f_msg_sink_set(previous_); }

QList<int> c_msg_recorder::m_ids() const
{
    QList<int> ids;
    for (const QString& t : texts)
        ids.append(t.startsWith(QLatin1String("ID_")) ? t.mid(3, 5).toInt() : 0);
    return ids;
}
