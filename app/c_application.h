#pragma once
// The program's application object: Qt's, except that an exception escaping
// an event handler is shown in the error box and the program goes on, as a
// desktop program's standard exception box does (Qt would end the program).
//
// Threads: main thread (events are delivered there).

#include <QApplication>

#include <functional>

class c_application final : public QApplication {
public:
    c_application(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};

// Runs the delivery of one event; an exception that escapes it is shown with
// f_msgbox (its message text, or a note that it had none) and the event counts
// as not handled.
bool f_deliver_guarded(const std::function<bool()>& deliver);
