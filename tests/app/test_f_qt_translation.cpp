// Qt's own texts (standard buttons, the file dialog, the edit box's menu) in
// the user's language, from Qt's translation files.

#include "app/f_qt_translation.h"
#include "tests/support/f_test_app.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>

TEST(f_qt_translation, qt_speaks_japanese_for_a_japanese_user)
{
    f_test_app();
    ASSERT_TRUE(f_qt_translation_load(QLocale(QLocale::Japanese, QLocale::Japan)))
        << "qtbase_ja.qm (Debian's qt6-translations-l10n) is missing";
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral(u"キャンセル"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Save As"), QStringLiteral(u"名前を付けて保存"));
    // Once is enough: a second call keeps the one translation.
    EXPECT_TRUE(f_qt_translation_load(QLocale(QLocale::Japanese, QLocale::Japan)));
}
