#pragma once
// The headless scan: what the program does without a display.
//
//   dravimo --scan PATH        reads PATH's drive with PATH first, stops when PATH
//                              is complete, prints the status bar's summary and a
//                              line "files=N folders=N bytes=N cluster_bytes=N"
//   dravimo --csv FILE PATH    the same scan, then PATH's CSV export into FILE
//
// Messages that the window would show in a box go to standard error as their full
// text. Exit status: 0 read, 1 could not be read (or written), 2 usage.

#include <QString>

#include <cstdio>

int f_cli_scan(const QString& path, const QString& csv_file, FILE* out, FILE* err);
