#pragma once
// Messages by string-table id, the internal-error box, the system's own exception
// and the scoped hourglass.
//
// Every box goes through one replaceable sink: the window installs one that shows
// a modal QMessageBox titled with the application title, the tests install a
// recorder, and without either the text goes to standard error (the headless
// program). Main thread only: the scan thread hands its messages over (see
// c_flthread) instead of calling these.

#include "core/f_name.h"

#include <QString>

#include <exception>

// One argument of a message: a number or a text. The placeholder of the message
// text decides how it is written (%s, %d, %x, ...).
class c_msgarg {
public:
    c_msgarg() = default;
    c_msgarg(int v) : num_(v) {}
    c_msgarg(unsigned v) : num_(v) {}
    c_msgarg(long v) : num_(v) {}
    c_msgarg(long long v) : num_(v) {}
    c_msgarg(unsigned long v) : num_(static_cast<long long>(v)) {}
    // A text argument is for the eyes: a name's bytes that are not UTF-8 show
    // as U+FFFD (core/f_name.h).
    c_msgarg(const QString& s) : text_(f_name_display(s)), is_text_(true) {}
    c_msgarg(const char* s) : text_(QString::fromUtf8(s)), is_text_(true) {}

    bool m_is_text() const { return is_text_; }
    long long m_num() const { return num_; }
    const QString& m_text() const { return text_; }

private:
    long long num_ = 0;
    QString text_;
    bool is_text_ = false;
};

// Where message boxes and the hourglass go.
class c_msg_sink {
public:
    virtual ~c_msg_sink() = default;
    // A modal box with the text and an OK button; returns when it is closed.
    virtual void m_show(const QString& text) = 0;
    // The hourglass on (true) or back to the previous cursor (false); nested.
    virtual void m_busy(bool on) { (void)on; }
};

// Installs a sink (null: standard error) and returns the previous one.
c_msg_sink* f_msg_sink_set(c_msg_sink* sink);

// Formats a printf-style text with up to two arguments (%s %d %i %u %x %X %%,
// with flags, width and precision); the result holds at most 19999 characters.
QString f_format(const QString& fmt, const c_msgarg& a1 = {}, const c_msgarg& a2 = {},
                 const c_msgarg& a3 = {}, const c_msgarg& a4 = {});

// The system's text for an errno ("Permission denied", in the user's language
// where the C library has it), for messages that give the reason of a failure.
QString f_errno_text(int err);

// Shows a text in the application's message box; returns the button pressed (OK, 1).
int f_msgbox(const QString& text, int flags = 0);

// "ID_%05d: " and the id's text, with the two arguments filled in.
QString f_msg_text(int id, const c_msgarg& v1 = {}, const c_msgarg& v2 = {});
int f_msg(int id, const c_msgarg& v1 = {}, const c_msgarg& v2 = {});
void f_msg_str(int id, const QString& t1 = QString(), const QString& t2 = QString());

// The internal-error box: a broken assumption of the program itself, reported with
// the name of the operation that found it. The caller goes on with a neutral result.
QString f_interr_text(const QString& func, int code1, int code2);
void f_interr(const QString& func, int code1, int code2);
void f_interr_str(const QString& func, const QString& code1, const QString& code2);

// The system's own exception, thrown and caught inside the namespace operations.
// msgid 0 abandons a walk silently.
class c_userexcp : public std::exception {
public:
    c_userexcp(int id, c_msgarg v1 = {}, c_msgarg v2 = {})
        : msgid(id), value1(std::move(v1)), value2(std::move(v2)) {}
    const char* what() const noexcept override { return ""; }

    int msgid;
    c_msgarg value1;
    c_msgarg value2;
};

void f_userexcp_show(const c_userexcp& e);

// The hourglass for the lifetime of the object, restored on every way out.
class c_waitcursor {
public:
    c_waitcursor();
    ~c_waitcursor();
    c_waitcursor(const c_waitcursor&) = delete;
    c_waitcursor& operator=(const c_waitcursor&) = delete;
};
