/*
 * Shows a modal dialog with the program's icon, name, version and read-me text, and carries one
 * start-up option through a check box. The constructor builds the controls, then FormShow fills
 * them from the string table, the option and the file. On the way out btnOkClick writes the option
 * back and sets the flag that reject and closeEvent both test, so other attempts to close are
 * dropped.
 */
#include "settings/dlg_about.h"

#include "core/c_options.h"
#include "core/f_loadstr.h"
#include "core/f_msg.h"
#include "core/f_text.h"
#include "settings/f_data_file.h"
#include "settings/f_font_setup.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Falls back in steps: the SVG data file, the desktop theme's icon, then the style's drive icon.
QIcon program_icon()
{
    const QString svg = f_data_file(QStringLiteral("dravimo.svg"));
    if (QFileInfo::exists(svg)) {
        QIcon icon(svg);
        // An existing file is not enough: without a working SVG plugin QIcon still constructs but
        // yields a null pixmap, so a trial rendering decides.
        if (!icon.pixmap(32, 32).isNull())
            return icon;
    }
    QIcon icon = QIcon::fromTheme(QStringLiteral("dravimo"));
    if (!icon.isNull())
        return icon;
    return QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon);
}

} // namespace

TdlgAbout::TdlgAbout(QWidget* owner, const QString& readme_dir)
    : QDialog(owner),
      readme_path_(readme_dir.isEmpty() ? f_data_file(QStringLiteral("README.TXT"))
                                        : QDir(readme_dir).filePath(QStringLiteral("README.TXT")))
{
    setWindowTitle(QStringLiteral("バージョン情報"));
    setModal(true);
    // Requires an instance made with new; the pointer is dead once exec() returns.
    setAttribute(Qt::WA_DeleteOnClose);
    // A title and nothing else: no system menu, no close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(f_font_ui(9));

    Image1 = new QLabel(this);
    Image1->setPixmap(program_icon().pixmap(32, 32));
    Image1->setFixedSize(32, 32);
    lblProduct = new QLabel(QStringLiteral("xx"), this);
    QFont big = f_font_ui(18);
    lblProduct->setFont(big);
    QPalette black = lblProduct->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    lblProduct->setPalette(black);
    lblVersion = new QLabel(QStringLiteral("lblVersion"), this);
    Label1 = new QLabel(QStringLiteral("作者: Quelvork"), this);
    memAbout = new QPlainTextEdit(this);
    memAbout->setReadOnly(true);
    memAbout->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memAbout->setMinimumSize(681, 475);
    memAbout->setFont(f_font_fixed(9));
    chkShowAbout = new QCheckBox(QStringLiteral("起動時にこのメッセージを表示しない"), this);
    btnOk = new QPushButton(QStringLiteral("閉じる"), this);
    btnOk->setDefault(true);
    btnOk->setAutoDefault(true);
    btnOk->setMinimumWidth(69);
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });

    auto* head = new QGridLayout;
    head->addWidget(Image1, 0, 0, 2, 1, Qt::AlignTop);
    head->addWidget(lblProduct, 0, 1, 1, 2);
    head->addWidget(lblVersion, 1, 1, Qt::AlignBottom);
    head->addWidget(Label1, 1, 2, Qt::AlignRight | Qt::AlignBottom);
    head->setColumnStretch(1, 1);
    head->setHorizontalSpacing(16);
    auto* foot = new QHBoxLayout;
    foot->addWidget(chkShowAbout);
    foot->addStretch(1);
    foot->addWidget(btnOk);
    // Stretches of 1 and 2 share the spare width: with 300 pixels left over, 100 go before the
    // button and 200 after it.
    foot->addStretch(2);
    auto* all = new QVBoxLayout(this);
    all->addLayout(head);
    all->addWidget(memAbout, 1);
    all->addLayout(foot);

    // Must stay last, since it writes to the labels, check box and memo created above.
    FormShow();
}

QString TdlgAbout::f_readme_text(const QByteArray& bytes)
{
    // Gives no value when there is no byte-order mark. Bytes FF FE 41 00 are taken as
    // little-endian UTF-16 and decode to "A", the mark itself being dropped.
    const auto enc = QStringConverter::encodingForData(bytes);
    QStringDecoder decode(enc.value_or(QStringConverter::Utf8));
    QString text = decode(bytes);
    text.replace(QChar(0), QChar::ReplacementCharacter);
    return text;
}

void TdlgAbout::FormShow()
{
    lblVersion->setText(QStringLiteral("Version. ") + f_version_text());
    // The box has the opposite sense of the option: true shows it unticked, and btnOkClick inverts
    // it back.
    chkShowAbout->setChecked(!opt::ShowAboutAtStartup);
    lblProduct->setText(f_loadstr(12001) + u' ' + f_loadstr(11012));

    QFile f(readme_path_);
    if (!f.open(QIODevice::ReadOnly)) {
        f_msgbox(QStringLiteral("ファイル %1 を開けません。%2").arg(QDir::toNativeSeparators(readme_path_), f.errorString()));
        return;
    }
    const QByteArray bytes = f.read(readme_max_bytes);
    // An empty result also comes from an empty file, which is no failure; only error() tells the
    // two apart.
    if (bytes.isEmpty() && f.error() != QFileDevice::NoError) {
        f_msgbox(QStringLiteral("ファイル %1 を読み込めません。%2").arg(QDir::toNativeSeparators(readme_path_), f.errorString()));
        return;
    }
    memAbout->setPlainText(f_readme_text(bytes));
}

void TdlgAbout::btnOkClick()
{
    opt::ShowAboutAtStartup = !chkShowAbout->isChecked();
    // Has to precede accept(), which may, depending on the Qt version, send a close event that
    // closeEvent would otherwise ignore.
    closing_ = true;
    accept();
}

void TdlgAbout::reject()
{
    if (closing_)
        QDialog::reject();
}

void TdlgAbout::closeEvent(QCloseEvent* e)
{
    if (closing_)
        e->accept();
    else
        e->ignore();
}

void f_about_show(QWidget* owner, const QString& readme_dir)
{
    (new TdlgAbout(owner, readme_dir))->exec(); // freed when it closes
}
