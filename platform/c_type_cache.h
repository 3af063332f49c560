#pragma once
// Type texts and icon indices of folder entries, from the MIME database by the
// file name alone: no file is ever opened, so a folder of 100,000 files costs
// 100,000 hash look-ups and one MIME match per distinct name ending.
//
// The comments come in the user's language when the MIME database has them
// ("PNG 画像" under a Japanese LANG).
//
// Threads: main thread only.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <string_view>

struct c_type_info {
    QString text;
    int icon = 0;
};

class c_type_cache {
public:
    // A file of that name (a symbolic link is typed by its name too).
    const c_type_info& m_file(const QString& name);
    // The same for the name as the file system spells it; a name already seen
    // (by its ending) costs one hash look-up and no allocation.
    const c_type_info& m_file_raw(std::string_view name);
    // A folder.
    const c_type_info& m_folder();
    // The comment of a MIME type by its name ("inode/directory").
    QString m_comment(const QString& mime);

private:
    QHash<QByteArray, c_type_info> by_key_; // by the raw bytes of the name's key
    c_type_info folder_;
    bool folder_done_ = false;
};

c_type_cache& f_type_cache();
