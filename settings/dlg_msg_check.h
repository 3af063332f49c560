#pragma once
// The message dialog with the check box "以降、このメッセージを表示しない。":
// the keeper (c_msg_chk) shows the messages that repeat during a scan in it.
// Only OK is offered; OK with the box ticked asks the keeper to silence the
// message id, any other way of closing it (the title bar's close box, Escape)
// silences nothing.
//
//   msg_chk->m_set_dialog(new c_msg_chk_form(main_window));   // once
//
// c_msg_chk_form stays with the keeper and opens one TdlgMsgCheck per message;
// each TdlgMsgCheck runs once and frees itself when closed.
//
// Threads: main thread only (the scan thread's messages arrive through its
// synchronised call while it waits).

#include "settings/c_msg_chk.h"
#include "settings/dlg_common.h"

class QCheckBox;
class QPlainTextEdit;

class TdlgMsgCheck : public TdlgCommon, public c_msg_chk_dialog {
    Q_OBJECT
public:
    explicit TdlgMsgCheck(QWidget* owner);

    // Shows the message modally; OK with the box ticked sets dont_show. The
    // dialog is freed when this returns.
    void m_run(const QString& caption, const QString& text, bool& dont_show) override;

    // Fills the dialog without running it (m_run does this, tests use it alone).
    void m_fill(const QString& caption, const QString& text, bool* dont_show);

    QPlainTextEdit* memMsg;
    QCheckBox* chkDontShow;

    // Takes the box over into dont_show and closes with OK.
    void btnOkClick();

private:
    bool* dont_show_ = nullptr; // the keeper's flag while the dialog runs
};

// The keeper's dialog on the window: a fresh TdlgMsgCheck, owned by `owner`,
// for every message.
class c_msg_chk_form final : public c_msg_chk_dialog {
public:
    explicit c_msg_chk_form(QWidget* owner) : owner_(owner) {}
    void m_run(const QString& caption, const QString& text, bool& dont_show) override;

private:
    QWidget* owner_;
};
