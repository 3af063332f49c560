#include "app/c_application.h"

#include "core/f_msg.h"

#include <exception>

bool c_application::notify(QObject* receiver, QEvent* event)
{
    return f_deliver_guarded([&] { return QApplication::notify(receiver, event); });
}

bool f_deliver_guarded(const std::function<bool()>& deliver)
{
    QString text;
    try {
        return deliver();
    } catch (const std::exception& e) {
        text = QString::fromLocal8Bit(e.what());
    } catch (...) {
        // An exception of no known kind has no text of its own.
    }
    if (text.isEmpty())
        text = QStringLiteral("Exception");
    // Shown after the handler's frames are gone, so the box's own events are
    // delivered normally.
    f_msgbox(text);
    return false;
}
