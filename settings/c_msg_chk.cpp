#include "settings/c_msg_chk.h"

#include "core/f_loadstr.h"
#include "settings/c_listint.h"

c_msg_chk* msg_chk = nullptr;

c_msg_chk::c_msg_chk()
    : silenced(new c_listint)
{
}

c_msg_chk::~c_msg_chk()
{
    delete silenced;
}

void c_msg_chk::m_show(int id, const c_msgarg& text, const c_msgarg& number)
{
    if (silenced->m_find(id) != -1)
        return;
    dont_show = false;
    const QString message = f_msg_text(id, text, number);
    if (!dialog_) {
        f_msgbox(message);
        return;
    }
    dialog_->m_run(f_loadstr(12001), message, dont_show);
    // A list that cannot grow leaves the id unsilenced: it shows again next
    // time, which is all the user loses.
    if (dont_show)
        silenced->m_add(id);
}

void f_msg_chk_show(int id, const c_msgarg& text, const c_msgarg& number)
{
    if (msg_chk)
        msg_chk->m_show(id, text, number);
    else
        f_msgbox(f_msg_text(id, text, number));
}
