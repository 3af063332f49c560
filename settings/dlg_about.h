#pragma once
// The about dialog: the product name, the version, the author, the read-me
// that ships with the program, and the check box that decides whether the
// dialog appears at every start (ticked: ShowAboutAtStartup becomes false).
// Only "閉じる" (or Enter) closes it, so the check box is always taken over:
// there is no close box, and Escape and the window manager's close do nothing.
//
// The read-me is README.TXT in the given folder (by default where f_data_file
// finds it: beside the executable, else ../share/dravimo). It is decoded as
// UTF-8 unless a byte-order mark names UTF-16 or UTF-32, and at most
// readme_max_bytes of it are read, so a huge or binary file cannot hold the
// dialog up. A read-me that cannot be opened leaves the memo empty and shows
// one message box; the dialog opens all the same.
//
// Threads: main thread only.

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class TdlgAbout : public QDialog {
    Q_OBJECT
public:
    // `readme_dir` empty: where f_data_file finds README.TXT. The controls are
    // filled at once (FormShow), so a read error is shown before the dialog.
    explicit TdlgAbout(QWidget* owner, const QString& readme_dir = QString());

    QLabel* Image1;
    QLabel* lblProduct;
    QLabel* lblVersion;
    QLabel* Label1;
    QPlainTextEdit* memAbout;
    QCheckBox* chkShowAbout;
    QPushButton* btnOk;

    void FormShow();
    // Takes the check box over into ShowAboutAtStartup and closes the dialog.
    void btnOkClick();

    static constexpr qint64 readme_max_bytes = 1024 * 1024;

    // The text of a read-me's bytes: the encoding its byte-order mark names,
    // UTF-8 without one; invalid sequences become U+FFFD and NUL characters
    // U+FFFD too (the memo would stop at them).
    static QString f_readme_text(const QByteArray& bytes);

public slots:
    void reject() override; // Escape: ignored

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    QString readme_path_;
    bool closing_ = false; // set by btnOkClick: the one way out
};

// Shows the about dialog modally (owned by `owner`, freed when it closes).
void f_about_show(QWidget* owner = nullptr, const QString& readme_dir = QString());
