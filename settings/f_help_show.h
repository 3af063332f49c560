#pragma once
// The help: one HTML file (dravimo-help.html, found by f_data_file) with one
// anchor per help context ("context-10" the program, "context-30" the options
// dialog), opened in the user's browser at the context's anchor.
//
// Threads: main thread only.

#include <QUrl>

#include <functional>

// The file URL of the help with the context's anchor as its fragment; an empty
// URL when the help file is not there.
QUrl f_help_url(int context);

// Opens the help at the context. False when the file is missing or no browser
// would take it; a box then says so and names the help file's path (the user
// can open it by hand), and the program goes on.
bool f_help_show(int context);

// What opens the URL (default: QDesktopServices::openUrl). Tests put a recorder
// here; an empty function puts the default back. Returns the previous opener.
using c_help_opener = std::function<bool(const QUrl&)>;
c_help_opener f_help_opener_set(c_help_opener opener);
