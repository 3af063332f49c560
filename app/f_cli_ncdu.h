#pragma once
// The headless commands of saved scans (the JSON export format of ncdu):
//
//   dravimo --export FILE PATH  the scan of --scan (same reading, summary, exit
//                               statuses and messages), then PATH's whole
//                               subtree written into FILE; FILE appears only
//                               complete, and a failure leaves no file (an
//                               earlier FILE stays as it was)
//   dravimo --open FILE         without a display (with one the window opens
//                               it, TMainForm::m_open_scan): reads a saved
//                               scan (from ncdu, gdu or dravimo) and prints the
//                               summary of its top folder as
//                               --scan prints it (without free space: the disk
//                               is not here)
//
// Messages go to standard error through the message sink. Exit status: 0 done,
// 1 not read or not written, 2 usage. Main thread; no event loop of Qt's needed.

#include <QString>

#include <cstdio>

int f_cli_export(const QString& file, const QString& path, FILE* out, FILE* err);
int f_cli_open(const QString& file, FILE* out);
