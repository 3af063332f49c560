// The options dialog: each control shows its setting and takes it back as the
// mapping says; invalid input keeps the dialog open and changes no setting;
// f_option_show applies only after OK; Help opens the options topic.

#include "settings/dlg_option.h"

#include "core/c_options.h"
#include "settings/f_data_file.h"
#include "settings/f_help_show.h"
#include "tests/settings/dlg_test_app.h"
#include "tests/support/c_msg_recorder.h"
#include "tests/support/c_tempdir.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

class dlg_option : public ::testing::Test {
protected:
    static void SetUpTestSuite() { f_test_app(); }
    // The coefficient is written and read with the locale's decimal separator, so the C locale
    // makes "2.5" mean the same on each machine. One test switches to German, and TearDown goes
    // back to the system locale.
    void SetUp() override
    {
        opt::f_reset_defaults();
        QLocale::setDefault(QLocale::c());
    }
    void TearDown() override
    {
        opt::f_reset_defaults();
        QLocale::setDefault(QLocale::system());
    }

    // A shown dialog, watched: it frees itself when it closes.
    QPointer<TdlgOption> open()
    {
        auto* d = new TdlgOption(nullptr);
        d->show();
        return d;
    }

    c_msg_recorder boxes;
};

// The member initialisers read the options at the moment of construction, so settings_snapshot()
// means "the settings now". The defaulted == compares member by member, the double exactly.
struct settings_snapshot {
    QString unit = opt::FolerSizeUnit;
    int frac = opt::NumberOfFractionInSize;
    bool comp = opt::GetCompressedFileSize;
    bool show_err = opt::ShowFileScanError;
    double wait = opt::WaitCoefficient;
    int font = opt::FontSize;
    bool operator==(const settings_snapshot&) const = default;
};

TEST_F(dlg_option, ShowsEachSetting)
{
    struct row {
        const char* what;
        QString unit;
        int frac;
        bool comp;
        bool show_err;
        double wait;
        int font;
        int unit_index, font_index;
        const char* wait_text;
    };
    // The rows pin the list positions: KB is unit 1 and GB unit 3; font 9 is item 0, 11 item 1 and
    // 13 item 2. A value off the lists, such as TB or font 10, gives index -1, while the digits
    // and the coefficient are still shown as text.
    const row rows[] = {
        {"defaults", "KB", 0, false, true, 1.0, 9, 1, 0, "1"},
        {"others", "GB", 2, true, false, 2.5, 13, 3, 2, "2.5"},
        {"off the lists", "TB", 7, false, true, 0.125, 10, -1, -1, "0.125"},
        {"empty unit, negative wait", "", 1, false, true, -3.0, 11, -1, 1, "-3"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        opt::FolerSizeUnit = r.unit;
        opt::NumberOfFractionInSize = r.frac;
        opt::GetCompressedFileSize = r.comp;
        opt::ShowFileScanError = r.show_err;
        opt::WaitCoefficient = r.wait;
        opt::FontSize = r.font;
        // Built after the options are set, because the controls are checked straight after
        // construction, without showing the dialog.
        TdlgOption d(nullptr);
        d.setAttribute(Qt::WA_DeleteOnClose, false);
        EXPECT_EQ(d.cmbSizeUnit->currentIndex(), r.unit_index);
        EXPECT_EQ(d.cmbSizeFrac->currentText(), QString::number(r.frac));
        EXPECT_EQ(d.chkGetCompSize->isChecked(), r.comp);
        // The box asks not to show the errors, the option says to show them, so one is the inverse
        // of the other.
        EXPECT_EQ(d.chkDontShowFinfErr->isChecked(), !r.show_err);
        EXPECT_EQ(d.cmbWaitCoef->currentText(), QString::fromUtf8(r.wait_text));
        EXPECT_EQ(d.cmbFontSize->currentIndex(), r.font_index);
        EXPECT_EQ(d.help_context, 30);
    }
}

TEST_F(dlg_option, TakesEachSettingBack)
{
    struct row {
        const char* wait_text;
        double wait;
    };
    // Text that gives no finite number ends as 1.0, and "inf" and "nan" belong there too. "0" must
    // stay 0.0, so a zero cannot be taken as the sign of a failed reading. Blanks around the
    // number are allowed.
    const row rows[] = {{"2.5", 2.5}, {"abc", 1.0}, {"", 1.0}, {" 3 ", 3.0}, {"inf", 1.0}, {"nan", 1.0}, {"0", 0.0}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.wait_text);
        // Without the reset, the values left by the row before would satisfy most checks below
        // even if OK stored nothing.
        opt::f_reset_defaults();
        QPointer<TdlgOption> d = open();
        d->cmbSizeUnit->setCurrentIndex(3);
        d->cmbSizeFrac->setCurrentText(QStringLiteral("2"));
        d->chkGetCompSize->setChecked(true);
        d->chkDontShowFinfErr->setChecked(true);
        d->cmbWaitCoef->setCurrentText(QString::fromUtf8(r.wait_text));
        d->cmbFontSize->setCurrentIndex(2);
        d->btnOk->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(d.isNull()) << "OK closes and frees the dialog";
        EXPECT_EQ(opt::FolerSizeUnit, QStringLiteral("GB"));
        EXPECT_EQ(opt::NumberOfFractionInSize, 2);
        EXPECT_TRUE(opt::GetCompressedFileSize);
        EXPECT_FALSE(opt::ShowFileScanError);
        // Exact comparison works here because 2.5, 1.0, 3.0 and 0.0 have exact binary forms; a NaN
        // that got through would equal nothing and fail.
        EXPECT_EQ(opt::WaitCoefficient, r.wait);
        EXPECT_EQ(opt::FontSize, 13);
    }
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST_F(dlg_option, CoefficientFollowsTheUsersDecimalSeparator)
{
    // Set before the dialog is opened, since the text it shows is already expected with a comma:
    // 2.5 appears as "2,5", and "1,5" is read back as 1.5.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    opt::WaitCoefficient = 2.5;
    QPointer<TdlgOption> d = open();
    EXPECT_EQ(d->cmbWaitCoef->currentText(), QStringLiteral("2,5"));
    d->cmbWaitCoef->setCurrentText(QStringLiteral("1,5"));
    d->btnOk->click();
    EXPECT_EQ(opt::WaitCoefficient, 1.5);
}

TEST_F(dlg_option, InvalidInputKeepsItOpenAndChangesNothing)
{
    struct row {
        const char* what;
        const char* frac;
        int font_index; // -1: no size chosen
    };
    // Each row is wrong in one field. Six have digits that are no whole number in range, and
    // "99999999999" does not even fit a 32-bit int. The last has good digits but no font size.
    const row rows[] = {
        {"letters", "abc", 0},     {"fraction", "1.5", 0},  {"empty", "", 0},      {"negative", "-1", 0},
        {"too many", "19", 0},     {"huge", "99999999999", 0}, {"no font size", "1", -1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        opt::f_reset_defaults();
        opt::FontSize = 10; // no item: the font box starts empty
        // Taken after the last change by hand, so it holds font 10. In the first six rows the user
        // picks item 0, font 9, and a stray write would show as a difference.
        const settings_snapshot before;
        QPointer<TdlgOption> d = open();
        // Cleared for each row, so the count of 1 below belongs to this row's OK.
        boxes.texts.clear();
        // Every other field changed, so a half-done OK would show.
        d->cmbSizeUnit->setCurrentIndex(0);
        d->cmbSizeFrac->setCurrentText(QString::fromUtf8(r.frac));
        d->chkGetCompSize->setChecked(true);
        d->chkDontShowFinfErr->setChecked(true);
        d->cmbWaitCoef->setCurrentText(QStringLiteral("4"));
        d->cmbFontSize->setCurrentIndex(r.font_index);
        d->btnOk->click();
        // A deletion posted by OK would be carried out here, so a live d afterwards proves that
        // the dialog was really kept.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(d.isNull());
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(boxes.texts.size(), 1);
        EXPECT_TRUE(settings_snapshot() == before);
        // Cancel after the error still changes nothing.
        d->btnCancel->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(d.isNull());
        EXPECT_TRUE(settings_snapshot() == before);
    }
}

TEST_F(dlg_option, ShowAppliesOnlyAfterOk)
{
    int applied = 0;
    // Runs from within f_option_show. It checks that item 1, font 11, is already stored when the
    // callback comes, and counts the calls so that a second one would be noticed.
    auto apply = [&] {
        ++applied;
        EXPECT_EQ(opt::FontSize, 11) << "the settings are in place when the window applies them";
    };
    {
        c_dialog_player<TdlgOption> user([](TdlgOption* d) {
            d->cmbFontSize->setCurrentIndex(1);
            d->btnCancel->click();
        });
        EXPECT_FALSE(f_option_show(nullptr, apply));
        EXPECT_TRUE(user.m_played());
    }
    EXPECT_EQ(applied, 0);
    // Font 9 is the default, so the 11 picked before Cancel was dropped.
    EXPECT_EQ(opt::FontSize, 9);
    {
        // A first OK with bad digits is refused; the user mends them and OK
        // then goes through, once.
        c_dialog_player<TdlgOption> user([&](TdlgOption* d) {
            d->cmbFontSize->setCurrentIndex(1);
            d->cmbSizeFrac->setCurrentText(QStringLiteral("x"));
            d->btnOk->click();
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(applied, 0);
            d->cmbSizeFrac->setCurrentText(QStringLiteral("1"));
            // Enter goes the same way as a click on OK, so the second try also covers the
            // keyboard.
            QTest::keyClick(d, Qt::Key_Return);
        });
        EXPECT_TRUE(f_option_show(nullptr, apply));
        EXPECT_TRUE(user.m_played());
    }
    // There were two dialogs and two attempts at OK in the second, yet one call: neither Cancel
    // nor the refused OK may apply.
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(opt::NumberOfFractionInSize, 1);
    EXPECT_EQ(boxes.texts.size(), 1);
}

TEST(dlg_help, OpensTheTopicOfTheContext)
{
    // This test has no fixture, so it sets up the application itself.
    f_test_app();
    c_tempdir tmp;
    const QString dir = QString::fromStdString(tmp.path());
    QList<QUrl> opened;
    // The opener is replaced so that no browser starts, and the one before is kept to be put back
    // at the end. Returning true reports the page as opened.
    c_help_opener previous = f_help_opener_set([&](const QUrl& u) {
        opened.append(u);
        return true;
    });
    f_data_dir_set(dir);
    c_msg_recorder boxes;

    // The missing file must be noticed before the opener is asked, since opened has to stay empty.
    EXPECT_FALSE(f_help_show(10)) << "no help file: nothing opens";
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(boxes.texts.size(), 1) << "the user is told, with the file's path";
    EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral("dravimo-help.html"))) << boxes.texts[0].toStdString();

    ASSERT_TRUE(QFile::copy(QStringLiteral(DRAVIMO_SOURCE_DIR "/data/dravimo-help.html"),
                            dir + QStringLiteral("/dravimo-help.html")));
    EXPECT_TRUE(f_help_show(10));
    {
        auto* d = new TdlgOption(nullptr);
        // The button takes the topic from the dialog's help_context, 30, which gives the fragment
        // "context-30" below.
        d->btnHelp->click();
        d->close();
    }
    ASSERT_EQ(opened.size(), 2);
    const QUrl file = QUrl::fromLocalFile(dir + QStringLiteral("/dravimo-help.html"));
    // The file part is compared without its fragment, which is checked apart.
    EXPECT_EQ(opened[0].adjusted(QUrl::RemoveFragment), file);
    EXPECT_EQ(opened[0].fragment(), QStringLiteral("context-10"));
    EXPECT_EQ(opened[1].fragment(), QStringLiteral("context-30"));

    // The shipped file has a topic at each anchor the program opens.
    QFile help(QStringLiteral(DRAVIMO_SOURCE_DIR "/data/dravimo-help.html"));
    ASSERT_TRUE(help.open(QIODevice::ReadOnly));
    const QByteArray html = help.readAll();
    EXPECT_TRUE(html.contains("id=\"context-10\""));
    EXPECT_TRUE(html.contains("id=\"context-30\""));

    EXPECT_EQ(boxes.texts.size(), 1) << "help that opens says nothing";
    // Now the file exists but the opener refuses, which is the other way to fail and has a message
    // of its own.
    f_help_opener_set([](const QUrl&) { return false; });
    EXPECT_FALSE(f_help_show(30)) << "no browser: false, and the user is told where the file is";
    ASSERT_EQ(boxes.texts.size(), 2);
    EXPECT_TRUE(boxes.texts[1].contains(dir + QStringLiteral("/dravimo-help.html"))) << boxes.texts[1].toStdString();

    // The data folder and the opener are set for the whole program, so both go back before the
    // temporary folder is gone.
    f_data_dir_set(QString());
    f_help_opener_set(previous);
}

} // namespace
