#pragma once
// Where the files the program ships with (README.TXT, the help, the icon) are
// found: beside the executable (the build tree), else in ../share/dravimo
// relative to it (an installed program: bin/dravimo, share/dravimo/...).
//
// Threads: any, once the QCoreApplication exists.

#include <QString>

// The first of the two places that holds `name`; when neither does, the path
// beside the executable (so a message names the place a user would look first).
QString f_data_file(const QString& name);

// Looks in `dir` alone instead (tests point it at a temporary folder); an empty
// text puts the two places back. Main thread, before anything looks.
void f_data_dir_set(const QString& dir);
