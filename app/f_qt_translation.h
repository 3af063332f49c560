#pragma once
// Qt's own texts (the file dialog, the edit box's context menu, the standard
// buttons) in the user's language: Qt ships them apart from the library, as
// qtbase_<language>.qm in its translations folder (Debian's
// qt6-translations-l10n); without them they stay English.
//
// Threads: main thread, after the application object exists.

#include <QLocale>

// Installs Qt's translation for the locale into the application, once per
// run; false when Qt has none for that language (its texts stay English).
bool f_qt_translation_load(const QLocale& locale = QLocale());
