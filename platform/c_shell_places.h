#pragma once
// The user's special folders as the virtual shell shows them: the home folder,
// the desktop folder, the trash's "files" folder and the documents folder.
// Tests describe an imagined user with folders under a temporary folder.
//
// Threads: main thread only (installing and reading).

#include <QString>

struct c_shell_places {
    QString home;        // without a trailing '/'
    QString user_name;   // the home folder's display name
    QString desktop;     // the XDG desktop folder; the home folder when there is none
    QString trash_files; // $XDG_DATA_HOME/Trash/files (it need not exist)
    QString documents;   // may be empty when the system names none
};

// The places in use: the installed ones, else the running user's (read once).
const c_shell_places& f_shell_places();
// Installs places (null: the running user's again) and returns the previous
// ones. The object must outlive its installation.
const c_shell_places* f_shell_places_set(const c_shell_places* places);
