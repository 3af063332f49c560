// The about dialog: the read-me in each encoding, a missing, huge or binary
// read-me, the labels, the check box round trip, and that only "閉じる" closes
// it.

#include "settings/dlg_about.h"

#include "core/c_options.h"
#include "tests/settings/dlg_test_app.h"
#include "tests/support/c_msg_recorder.h"
#include "tests/support/c_tempdir.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringEncoder>
#include <QTest>

namespace {

// The sample carries both line ends and the character 𠮷, which lies outside the BMP: a surrogate
// pair in UTF-16, four bytes in UTF-8. A reader that handles one line end or one code unit per
// character would return a different text.
const QString sample = QStringLiteral("フォルダーサイズ調査ツール\r\n読み込み中：/home/ユーザー\nEnd 𠮷.");

class dlg_about : public ::testing::Test {
protected:
    static void SetUpTestSuite() { f_test_app(); }
    // The options are global, and the check box test writes one of them, so they are put back
    // before and after each test.
    void SetUp() override { opt::f_reset_defaults(); }
    void TearDown() override { opt::f_reset_defaults(); }

    // Truncate lets a test call this again to replace the read-me, and the file is closed on
    // return, before a dialog reads it.
    void write_readme(const QByteArray& bytes)
    {
        QFile f(dir + QStringLiteral("/README.TXT"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    c_tempdir tmp;
    // Built from tmp, so tmp must stay declared above it.
    QString dir = QString::fromStdString(tmp.path());
    c_msg_recorder boxes;
};

QByteArray encoded(QStringConverter::Encoding enc, bool bom)
{
    QStringEncoder e(enc, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    // The call gives a lazy result that refers to the encoder; turning it into a QByteArray here
    // does the encoding while e still exists.
    return e(sample);
}

TEST_F(dlg_about, ReadsTheReadmeInEachEncoding)
{
    struct row {
        const char* what;
        QStringConverter::Encoding enc;
        bool bom;
    };
    // Except for plain UTF-8, each row has a BOM to tell its encoding. The UTF-32LE mark FF FE 00
    // 00 begins with the UTF-16LE mark FF FE, so that row fails if the shorter mark is matched
    // first.
    const row rows[] = {
        {"UTF-8", QStringConverter::Utf8, false},         {"UTF-8 with BOM", QStringConverter::Utf8, true},
        {"UTF-16LE with BOM", QStringConverter::Utf16LE, true}, {"UTF-16BE with BOM", QStringConverter::Utf16BE, true},
        {"UTF-32LE with BOM", QStringConverter::Utf32LE, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        write_readme(encoded(r.enc, r.bom));
        TdlgAbout d(nullptr, dir);
        // The dialog lives on the stack, so Qt must not delete it on close as well.
        d.setAttribute(Qt::WA_DeleteOnClose, false);
        // The memo keeps the text; line ends come back as the memo writes them.
        QString want = sample;
        want.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        EXPECT_EQ(d.memAbout->toPlainText(), want);
    }
    // The recorder gathers over the whole loop, so a message from one row is enough to fail here.
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST_F(dlg_about, FillsTheLabels)
{
    write_readme("x");
    TdlgAbout d(nullptr, dir);
    d.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("バージョン情報"));
    EXPECT_EQ(d.lblProduct->text(), QStringLiteral("フォルダーサイズ調査ツール Dravimo"));
    EXPECT_EQ(d.lblVersion->text(), QStringLiteral("Version. 0.6.3"));
    // pointSize() is -1 for a font set in pixels, so the product font has to be sized in points to
    // pass.
    EXPECT_GT(d.lblProduct->font().pointSize(), d.lblVersion->font().pointSize());
    EXPECT_EQ(d.chkShowAbout->text(), QStringLiteral("起動時にこのメッセージを表示しない"));
    EXPECT_EQ(d.btnOk->text(), QStringLiteral("閉じる"));
    EXPECT_FALSE(d.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(d.windowFlags() & Qt::WindowSystemMenuHint);
}

TEST_F(dlg_about, MissingReadmeShowsOneErrorAndLeavesTheMemoEmpty)
{
    // On the heap with delete-on-close left on, so the QPointer can show that the dialog frees
    // itself.
    QPointer<TdlgAbout> d = new TdlgAbout(nullptr, dir);
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].contains(dir + QStringLiteral("/README.TXT")));
    EXPECT_TRUE(d->memAbout->toPlainText().isEmpty());
    EXPECT_EQ(d->lblVersion->text(), QStringLiteral("Version. 0.6.3"));
    d->show();
    d->btnOk->click();
    // Deferred deletions wait for an event loop, and none runs here; sending that event type by
    // hand carries them out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(d.isNull());
    EXPECT_EQ(boxes.texts.size(), 1) << "shown once, not again when the dialog shows";
}

TEST_F(dlg_about, HugeOrBinaryReadmeIsReadBoundedAndWithoutNuls)
{
    // The file is 1 MiB over the limit. An 'a' is one byte and one QChar, so the length of the
    // text equals the number of bytes read.
    QByteArray big(TdlgAbout::readme_max_bytes + 1024 * 1024, 'a');
    write_readme(big);
    {
        TdlgAbout d(nullptr, dir);
        d.setAttribute(Qt::WA_DeleteOnClose, false);
        EXPECT_EQ(d.memAbout->toPlainText().size(), TdlgAbout::readme_max_bytes);
    }
    QByteArray binary;
    // 37 is odd, so i * 37 runs through all 256 byte values, 16 times in 4096 steps. The file
    // starts 00 25 4A, which is no BOM.
    for (int i = 0; i < 4096; ++i)
        binary.append(char(i * 37));
    write_readme(binary);
    {
        TdlgAbout d(nullptr, dir);
        d.setAttribute(Qt::WA_DeleteOnClose, false);
        const QString t = d.memAbout->toPlainText();
        // The first byte is a NUL, so a text cut at the first NUL would be empty.
        EXPECT_FALSE(t.isEmpty());
        EXPECT_FALSE(t.contains(QChar(0)));
    }
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST_F(dlg_about, CheckBoxRoundTripAndOnlyCloseButtonCloses)
{
    write_readme("readme");
    struct row {
        bool start;      // ShowAboutAtStartup before
        bool shown_tick; // the box as shown
        bool tick;       // the box as the user leaves it
        bool after;      // ShowAboutAtStartup after 閉じる
    };
    // The box says "do not show", the inverse of the option: start true shows it unticked, and
    // ticking it ends in false. The last row leaves the box alone and must keep true.
    const row rows[] = {{true, false, true, false}, {false, true, false, true}, {true, false, false, true}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "start=" << r.start << " tick=" << r.tick);
        opt::ShowAboutAtStartup = r.start;
        c_dialog_player<TdlgAbout> user([&](TdlgAbout* d) {
            EXPECT_EQ(d->chkShowAbout->isChecked(), r.shown_tick);
            d->chkShowAbout->setChecked(r.tick);
            QTest::keyClick(d, Qt::Key_Escape);
            EXPECT_TRUE(d->isVisible()) << "Escape does not close it";
            EXPECT_FALSE(d->close());
            EXPECT_TRUE(d->isVisible()) << "a close request does not close it";
            // The box has changed by now, but the option must hold its old value until the close
            // button is clicked.
            EXPECT_EQ(opt::ShowAboutAtStartup, r.start);
            d->btnOk->click();
        });
        f_about_show(nullptr, dir);
        // In the last row the option ends as it began, so without this check a dialog that never
        // came up would pass.
        EXPECT_TRUE(user.m_played());
        EXPECT_EQ(opt::ShowAboutAtStartup, r.after);
    }
}

TEST_F(dlg_about, ShipsAReadableReadme)
{
    TdlgAbout d(nullptr, QStringLiteral(DRAVIMO_SOURCE_DIR "/data"));
    d.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_TRUE(boxes.texts.isEmpty());
    const QString t = d.memAbout->toPlainText();
    EXPECT_TRUE(t.contains(QStringLiteral("フォルダーサイズ調査ツール Dravimo")));
    EXPECT_TRUE(t.contains(QStringLiteral("Quelvork/Dravimo.conf")));
    EXPECT_FALSE(t.contains(QChar::ReplacementCharacter)) << "README.TXT must be valid UTF-8";
}

} // namespace
