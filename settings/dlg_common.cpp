/*
 * Builds the frame that derived dialogs fill: an empty body layout above a centred button row.
 * Both exist before a derived constructor runs, so it can add controls and relabel or hide buttons
 * at once.
 */
#include "settings/dlg_common.h"

#include "settings/f_font_setup.h"
#include "settings/f_help_show.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TdlgCommon::TdlgCommon(QWidget* owner)
    : QDialog(owner)
{
    setWindowTitle(QStringLiteral("dlgCommon"));
    setModal(true);
    setFont(f_font_ui(9));
    setAttribute(Qt::WA_DeleteOnClose);
    // A dialog border with the close box only: no minimise, maximise or help.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);

    btnOk = new QPushButton(QStringLiteral("OK(&O)"), this);
    btnCancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ(&C)"), this);
    btnHelp = new QPushButton(QStringLiteral("ﾍﾙﾌﾟ(&H)"), this);
    btnOk->setDefault(true);
    btnOk->setAutoDefault(true);
    // Connected with this as receiver, so a derived dialog can disconnect it and put its own
    // handler in place, as TdlgMsgCheck does.
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The lambda makes a virtual call, so an overriding btnHelpClick takes effect without
    // reconnecting.
    connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });

    auto* outer = new QVBoxLayout(this);
    body_ = new QVBoxLayout;
    outer->addLayout(body_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    buttons->addStretch(1);
    outer->addLayout(buttons);
}

void TdlgCommon::btnHelpClick()
{
    f_help_show(help_context);
}
