/*
 * Holds the caller in a nested event loop until the box closes.
 */
#include "app/c_msgbox_sink.h"

#include <QApplication>
#include <QMessageBox>

void c_msgbox_sink::m_show(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, title_, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

void c_msgbox_sink::m_busy(bool on)
{
    // Qt stacks override cursors, so each on needs its own off.
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}
