#pragma once
// The program's fonts. The forms ask for the fonts of the Japanese desktop by
// name ("ＭＳ Ｐゴシック" proportional, "ＭＳ ゴシック" fixed pitch); this maps
// those names onto the Japanese fonts this platform has (Noto Sans CJK JP and
// its monospaced twin, then other common Japanese fonts), so a form that names
// them never falls back to a font without kana and kanji.
//
// Threads: main thread only; f_font_setup after the QApplication exists and
// before the first form is created (the main window and the tests call it).

#include <QFont>

// The names the forms ask for.
QString f_font_ui_family();    // "ＭＳ Ｐゴシック"
QString f_font_fixed_family(); // "ＭＳ ゴシック"

// Registers the substitutions and makes the proportional font at 9 points the
// application's font. Calling it again changes nothing.
void f_font_setup();

// The proportional and the fixed-pitch font at `point` points (a size outside
// 6 to 72 points gives 9: no window can use it).
QFont f_font_ui(int point);
QFont f_font_fixed(int point);
