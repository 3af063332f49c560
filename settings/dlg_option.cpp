/*
 * Builds the options form in code, fills it from the settings in opt, and on OK parses, checks and
 * stores the values back. The constructor ends by calling FormShow, so the controls hold the
 * current settings before the dialog runs; here btnOkClick is the one place that writes them.
 * f_option_show runs the dialog and calls the given callback after acceptance, when the new values
 * are already stored.
 */
#include "settings/dlg_option.h"

#include "core/c_options.h"
#include "core/f_msg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

QComboBox* combo(QWidget* parent, const QStringList& items, bool editable, int width)
{
    auto* c = new QComboBox(parent);
    c->addItems(items);
    c->setEditable(editable);
    // Without NoInsert, pressing Enter in the edit field would add the typed text to the list.
    if (editable)
        c->setInsertPolicy(QComboBox::NoInsert);
    c->setMinimumWidth(width);
    return c;
}

// A whole number in the user's notation or in plain digits; surrounding blanks
// are allowed, nothing else.
bool to_int(const QString& text, int& value)
{
    const QString t = text.trimmed();
    bool ok = false;
    // The locale's reading comes first, so grouped digits such as "1,000" pass where the locale
    // groups that way; the plain reading then takes digits the locale refuses.
    int v = QLocale().toInt(t, &ok);
    if (!ok)
        v = t.toInt(&ok);
    // On failure the caller's variable keeps what it held.
    if (ok)
        value = v;
    return ok;
}

} // namespace

TdlgOption::TdlgOption(QWidget* owner)
    : TdlgCommon(owner)
{
    setWindowTitle(QStringLiteral("オプション設定"));
    help_context = 30;
    btnCancel->setText(QStringLiteral("キャンセル(&C)"));
    btnHelp->setText(QStringLiteral("ヘルプ(&H)"));
    btnOk->setMinimumWidth(109);
    btnCancel->setMinimumWidth(117);
    btnHelp->setMinimumWidth(91);
    // Drops every connection from the button to this dialog, so a click reaches only btnOkClick; a
    // leftover handler could close the form before its fields are checked.
    disconnect(btnOk, nullptr, this, nullptr);
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });

    GroupBox3 = new QGroupBox(QStringLiteral("表示オプション"), this);
    cmbFontSize = combo(GroupBox3, {QStringLiteral("9"), QStringLiteral("11"), QStringLiteral("13")}, false, 61);
    // These texts are also the stored values: FormShow looks the setting up by text and btnOkClick
    // stores the chosen text itself, so renaming an item changes what the setting holds.
    cmbSizeUnit = combo(GroupBox3, {QStringLiteral("B"), QStringLiteral("KB"), QStringLiteral("MB"), QStringLiteral("GB")},
                        false, 61);
    cmbSizeFrac = combo(GroupBox3, {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}, true, 44);
    auto* g3 = new QGridLayout(GroupBox3);
    // Column 0 is only an indent of 16 pixels: the captions of the first two rows span it, while
    // the digits caption starts behind it.
    g3->setColumnMinimumWidth(0, 16);
    g3->addWidget(new QLabel(QStringLiteral("文字サイズ"), GroupBox3), 0, 0, 1, 2);
    g3->addWidget(cmbFontSize, 0, 2);
    g3->addWidget(new QLabel(QStringLiteral("サイズ表示単位"), GroupBox3), 1, 0, 1, 2);
    g3->addWidget(cmbSizeUnit, 1, 2);
    // The digits belong to the unit: indented below it.
    g3->addWidget(new QLabel(QStringLiteral("小数表示桁"), GroupBox3), 2, 1);
    g3->addWidget(cmbSizeFrac, 2, 2);
    g3->setRowStretch(3, 1);
    g3->setColumnStretch(1, 1);

    GroupBox1 = new QGroupBox(QStringLiteral("スキャン処理オプション"), this);
    chkGetCompSize = new QCheckBox(QStringLiteral("圧縮後のサイズを取得"), GroupBox1);
    chkDontShowFinfErr = new QCheckBox(QStringLiteral("エラーメッセージを表示しない"), GroupBox1);
    cmbWaitCoef = combo(GroupBox1,
                        {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                         QStringLiteral("5")},
                        true, 57);
    Memo2 = new QLabel(QStringLiteral("１なら通常スピード（ウェイトしない）\n"
                                      "２なら倍の時間をかけてゆっくりスキャン\n"
                                      "３なら3倍の時間をかけてもっとゆっくり"),
                       GroupBox1);
    Memo2->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* g1 = new QGridLayout(GroupBox1);
    g1->addWidget(chkGetCompSize, 0, 0, 1, 2);
    g1->addWidget(chkDontShowFinfErr, 1, 0, 1, 2);
    g1->addWidget(new QLabel(QStringLiteral("ゆっくりスキャン係数"), GroupBox1), 2, 0);
    g1->addWidget(cmbWaitCoef, 2, 1);
    g1->addWidget(Memo2, 3, 0, 1, 3);
    g1->setColumnStretch(2, 1);
    g1->setRowStretch(4, 1);

    auto* groups = new QHBoxLayout;
    // The numbers are stretch factors, not widths: the two groups share the width at 309 to 347,
    // about 47% to 53%.
    groups->addWidget(GroupBox3, 309);
    groups->addWidget(GroupBox1, 347);
    m_body()->addLayout(groups);

    // Has to stay last, because it writes to the controls created above.
    FormShow();
}

void TdlgOption::FormShow()
{
    const int point = parentWidget() ? parentWidget()->font().pointSize() : opt::FontSize.load();
    // pointSize() is -1 for a font set in pixels; the dialog then keeps its own font.
    if (point > 0) {
        QFont f = font();
        f.setPointSize(point);
        setFont(f);
    }
    cmbSizeUnit->setCurrentIndex(cmbSizeUnit->findText(opt::FolerSizeUnit));
    // The box is editable, so a value missing from its list still appears as text.
    cmbSizeFrac->setCurrentText(QString::number(opt::NumberOfFractionInSize.load()));
    chkGetCompSize->setChecked(opt::GetCompressedFileSize);
    chkDontShowFinfErr->setChecked(!opt::ShowFileScanError);
    // Written in the locale's notation, which btnOkClick reads back, and in the shortest exact
    // form: an untouched 1.5 shows as "1,5" in a German locale and is stored as 1.5 again.
    cmbWaitCoef->setCurrentText(QLocale().toString(opt::WaitCoefficient.load(), 'g', QLocale::FloatingPointShortest));
    // A stored size missing from the list, say 10, makes findText return -1 and leaves nothing
    // selected; btnOkClick then refuses until a size is chosen.
    cmbFontSize->setCurrentIndex(cmbFontSize->findText(QString::number(opt::FontSize.load())));
}

bool TdlgOption::btnOkClick()
{
    // Everything is checked before anything is assigned, so an invalid field
    // never leaves the settings half taken over.
    int frac = 0;
    if (!to_int(cmbSizeFrac->currentText(), frac) || frac < 0 || frac > max_fraction_digits) {
        // The typed text is inserted by the last arg, so a "%1" typed by the user is shown as it
        // is and not taken for a marker.
        f_msgbox(QStringLiteral("小数表示桁には 0 から %1 までの整数を入力してください。（入力: \"%2\"）")
                     .arg(max_fraction_digits)
                     .arg(cmbSizeFrac->currentText()));
        cmbSizeFrac->setFocus();
        cmbSizeFrac->lineEdit()->selectAll();
        return false;
    }
    int font_size = 0;
    if (cmbFontSize->currentIndex() < 0 || !to_int(cmbFontSize->currentText(), font_size)) {
        f_msgbox(QStringLiteral("文字サイズを選択してください。"));
        cmbFontSize->setFocus();
        return false;
    }
    bool ok = false;
    double wait = QLocale().toDouble(cmbWaitCoef->currentText().trimmed(), &ok);
    // Not a number: full speed, as the box has always done. Infinity or NaN
    // would make the reader's pause endless, so they count as not a number.
    if (!ok || !std::isfinite(wait))
        wait = 1.0;
    // A coefficient past the range would park the scan for minutes, and would
    // read as absent at the next start: refused here as the digits are.
    if (!opt::f_wait_coefficient_ok(wait)) {
        f_msgbox(QStringLiteral("ゆっくりスキャン係数には %1 以下の数を入力してください。（入力: \"%2\"）")
                     .arg(QLocale().toString(opt::wait_coefficient_max, 'g', QLocale::FloatingPointShortest))
                     .arg(cmbWaitCoef->currentText()));
        cmbWaitCoef->setFocus();
        cmbWaitCoef->lineEdit()->selectAll();
        return false;
    }

    opt::FolerSizeUnit = cmbSizeUnit->currentText();
    opt::NumberOfFractionInSize = frac;
    opt::GetCompressedFileSize = chkGetCompSize->isChecked();
    opt::ShowFileScanError = !chkDontShowFinfErr->isChecked();
    opt::WaitCoefficient = wait;
    opt::FontSize = font_size;
    // Closing comes after the assignments, so whoever waits in exec finds the new values in place.
    accept();
    return true;
}

bool f_option_show(QWidget* owner, const std::function<void()>& apply)
{
    auto* dlg = new TdlgOption(owner);
    const bool ok = dlg->exec() == QDialog::Accepted; // the dialog is freed here
    // Calling an empty std::function would throw, so a caller with nothing to refresh may pass
    // one.
    if (ok && apply)
        apply();
    return ok;
}
