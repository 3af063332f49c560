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

#include <cstdint>
#include <cstdio>
#include <functional>

class c_finf;

int f_cli_scan(const QString& path, const QString& csv_file, FILE* out, FILE* err);
// The same scan and summary, then `write` with PATH's complete folder; a false
// answer (whose message has gone to standard error) makes the status 1.
int f_cli_scan_then(const QString& path, const std::function<bool(const c_finf*)>& write, FILE* out, FILE* err);

// The summary of a complete folder as the headless scan prints it: the status
// bar's two texts (the free space only when free_bytes >= 0) and the totals line.
void f_cli_print_summary(FILE* out, const c_finf* folder, std::int64_t free_bytes);
