#pragma once
// The base of the program's dialogs: OK, Cancel and Help in a row at the
// bottom, modal, centred on the owner, freed when it closes (WA_DeleteOnClose:
// after exec() returns the dialog is gone, so callers take what they need from
// it before, in the dialog's own handlers). Help opens the HTML help at the
// dialog's help context.
//
// A derived dialog puts its controls into m_body() and may rename or hide the
// buttons. Threads: main thread only.

#include <QDialog>

class QPushButton;
class QVBoxLayout;

class TdlgCommon : public QDialog {
    Q_OBJECT
public:
    explicit TdlgCommon(QWidget* owner);

    QPushButton* btnOk;     // "OK(&O)", the default button
    QPushButton* btnCancel; // "ｷｬﾝｾﾙ(&C)", closes with Rejected
    QPushButton* btnHelp;   // "ﾍﾙﾌﾟ(&H)"

    // The help context the Help button opens (0: the help's top).
    int help_context = 0;

protected:
    // Where a derived dialog lays out its controls (above the buttons).
    QVBoxLayout* m_body() const { return body_; }

    // Opens the help at help_context.
    virtual void btnHelpClick();

private:
    QVBoxLayout* body_;
};
