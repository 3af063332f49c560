#include "settings/dlg_msg_check.h"

#include "settings/f_font_setup.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TdlgMsgCheck::TdlgMsgCheck(QWidget* owner)
    : TdlgCommon(owner)
{
    setWindowTitle(QStringLiteral("キャプション"));
    btnCancel->setText(QStringLiteral("キャンセル(&C)"));
    btnHelp->setText(QStringLiteral("ヘルプ(&H)"));
    btnCancel->hide();
    btnHelp->hide();
    disconnect(btnOk, nullptr, this, nullptr);
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });

    // A memo without a frame in the colour of the dialog: it reads as part of
    // the dialog, and a long path can still be selected and scrolled.
    memMsg = new QPlainTextEdit(this);
    memMsg->setReadOnly(true);
    memMsg->setFrameShape(QFrame::NoFrame);
    memMsg->setFont(f_font_fixed(9));
    memMsg->setBackgroundRole(QPalette::Window);
    memMsg->viewport()->setBackgroundRole(QPalette::Window);
    memMsg->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    memMsg->setFocusPolicy(Qt::NoFocus);
    // Three lines of text, the height the message was designed for; longer
    // texts scroll instead of growing the dialog.
    memMsg->setMinimumWidth(553);
    memMsg->setFixedHeight(qMax(49, memMsg->fontMetrics().lineSpacing() * 3 + 8));
    memMsg->setPlainText(QStringLiteral("memMsg"));

    chkDontShow = new QCheckBox(QStringLiteral("以降、このメッセージを表示しない。"), this);

    m_body()->addWidget(memMsg);
    m_body()->addWidget(chkDontShow);
    btnOk->setFocus();
}

void TdlgMsgCheck::m_fill(const QString& caption, const QString& text, bool* dont_show)
{
    setWindowTitle(caption);
    memMsg->setPlainText(text);
    dont_show_ = dont_show;
}

void TdlgMsgCheck::m_run(const QString& caption, const QString& text, bool& dont_show)
{
    m_fill(caption, text, &dont_show);
    exec(); // frees the dialog on its way out
}

void TdlgMsgCheck::btnOkClick()
{
    if (dont_show_ && chkDontShow->isChecked())
        *dont_show_ = true;
    dont_show_ = nullptr;
    accept();
}

void c_msg_chk_form::m_run(const QString& caption, const QString& text, bool& dont_show)
{
    (new TdlgMsgCheck(owner_))->m_run(caption, text, dont_show);
}
