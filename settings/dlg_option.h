#pragma once
// The options dialog: the display options (font size, size unit, digits after
// the decimal point) and the scan options (compressed sizes, error messages,
// slow-scan coefficient). It edits the in-memory settings of namespace opt; the
// settings file is written when the main window closes.
//
// OK checks every field first and takes nothing over while one is invalid: a
// message names the field, the dialog stays open with that field focused, and
// every setting keeps its value. Only when all are valid are they assigned.
//
// Threads: main thread only (the scan thread reads some of these settings
// while it runs; each is an atomic, and what it reads afterwards changes).

#include "core/c_options.h"
#include "settings/dlg_common.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;

class TdlgOption : public TdlgCommon {
    Q_OBJECT
public:
    // The controls show the settings at once; the dialog's font follows the
    // owner's (the main window's font size), or FontSize without an owner.
    explicit TdlgOption(QWidget* owner);

    QGroupBox* GroupBox3;         // 表示オプション
    QComboBox* cmbFontSize;       // FontSize: "9", "11", "13", list only
    QComboBox* cmbSizeUnit;       // FolerSizeUnit: "B", "KB", "MB", "GB", list only
    QComboBox* cmbSizeFrac;       // NumberOfFractionInSize: "0", "1", "2", free text
    QGroupBox* GroupBox1;         // スキャン処理オプション
    QCheckBox* chkGetCompSize;    // GetCompressedFileSize
    QCheckBox* chkDontShowFinfErr;// not ShowFileScanError
    QComboBox* cmbWaitCoef;       // WaitCoefficient: "1" .. "5", free text
    QLabel* Memo2;                // what the coefficient means

    // Fills the controls from the settings (done by the constructor).
    void FormShow();
    // Validates, then takes every value over and closes with OK; with an invalid
    // field shows why, focuses it and changes nothing. True when taken over.
    bool btnOkClick();

    // The largest number of digits after the decimal point that OK accepts.
    static constexpr int max_fraction_digits = opt::fraction_digits_max;
};

// Shows the options dialog modally, owned by `owner`. When it ends with OK the
// settings have changed and `apply` is called (the window applies the font,
// refreshes the grid and lets the tree re-apply its selection). True for OK.
bool f_option_show(QWidget* owner, const std::function<void()>& apply);
