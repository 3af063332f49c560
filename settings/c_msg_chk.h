#pragma once
// The keeper of the messages that repeat during a scan (one per unreadable
// folder): it shows each in a dialog whose check box lets the user silence that
// message id for the rest of the run. The silenced ids live in memory only.
//
// Threads: main thread only. The scan thread's messages reach it through the
// scan's synchronised call, while the scan waits.

#include "core/f_msg.h"

#include <QString>

class c_listint;

// The dialog behind the keeper; the window's message dialog implements it.
class c_msg_chk_dialog {
public:
    virtual ~c_msg_chk_dialog() = default;
    // Shows `text` modally under `caption` and returns when it is closed. Sets
    // `dont_show` only when the user closed it with OK and the box ticked;
    // closing it any other way leaves `dont_show` alone.
    virtual void m_run(const QString& caption, const QString& text, bool& dont_show) = 0;
};

class c_msg_chk {
public:
    c_msg_chk();
    ~c_msg_chk();
    c_msg_chk(const c_msg_chk&) = delete;
    c_msg_chk& operator=(const c_msg_chk&) = delete;

    // Shows message `id` with its two arguments unless that id was silenced.
    // Without a dialog the text goes to the message box (f_msgbox): the headless
    // program has no check box, so nothing gets silenced there.
    void m_show(int id, const c_msgarg& text, const c_msgarg& number);

    // The dialog to use (not owned; null: the message box).
    void m_set_dialog(c_msg_chk_dialog* dialog) { dialog_ = dialog; }

    bool dont_show = false;       // set by the dialog: ticked and OK
    c_listint* const silenced;    // owned; ids no longer shown

private:
    c_msg_chk_dialog* dialog_ = nullptr;
};

// The main window's keeper (not owned here; null while there is none).
extern c_msg_chk* msg_chk;

// m_show on the main window's keeper; without one, the message box.
void f_msg_chk_show(int id, const c_msgarg& text = {}, const c_msgarg& number = {});
