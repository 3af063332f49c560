/*
 * Loads Qt's qtbase catalogue for a locale and hands it to the application; after one success,
 * later calls return true at once, whatever locale they pass.
 */
#include "app/f_qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool f_qt_translation_load(const QLocale& locale)
{
    // Set only after a successful load, so a failed call can be repeated with another locale.
    static QTranslator* installed = nullptr;
    if (installed)
        return true;
    auto* t = new QTranslator(QCoreApplication::instance());
    // Tries qtbase_ja_JP, then qtbase_ja, for each of the locale's languages.
    if (!t->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    installed = t;
    return true;
}
