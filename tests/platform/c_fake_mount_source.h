#pragma once
// A mount source that describes an imagined machine: the mountinfo text, the
// sysfs answers by "major:minor", statvfs answers by path, the mount points that
// are single files and the names in a folder. It records every statvfs path
// asked, so tests can see that no // path reaches the system.

#include "platform/c_mounttab.h"

#include <map>
#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

class c_fake_mount_source final : public c_mount_source {
public:
    QByteArray text;
    bool changed = false;
    std::map<QString, int> removable;     // "8:17" -> 1
    std::map<QString, unsigned> sectors;  // "8:2" -> 4096
    std::map<QString, QString> labels;    // "8:17" -> "STICK"
    std::map<QString, c_fsspace> space;   // local path -> statvfs answer
    QStringList files;                    // mount points that are single files
    std::map<QString, QStringList> dirs;  // folder -> names
    QStringList statvfs_asked;

    QByteArray m_mountinfo() override
    {
        changed = false;
        return text;
    }
    bool m_changed() override { return changed; }
    int m_removable(unsigned ma, unsigned mi, const QString&) override
    {
        auto it = removable.find(key(ma, mi));
        return it == removable.end() ? -1 : it->second;
    }
    unsigned m_sector_size(unsigned ma, unsigned mi, const QString&) override
    {
        auto it = sectors.find(key(ma, mi));
        return it == sectors.end() ? 0 : it->second;
    }
    QString m_label(unsigned ma, unsigned mi, const QString&) override
    {
        auto it = labels.find(key(ma, mi));
        return it == labels.end() ? QString() : it->second;
    }
    bool m_statvfs(const QString& path, c_fsspace& out) override
    {
        statvfs_asked.append(path);
        auto it = space.find(path);
        if (it == space.end())
            return false;
        out = it->second;
        return true;
    }
    bool m_is_dir(const QString& path) override { return !files.contains(path); }
    QStringList m_list_dir(const QString& path) override
    {
        auto it = dirs.find(path);
        return it == dirs.end() ? QStringList() : it->second;
    }

private:
    static QString key(unsigned ma, unsigned mi) { return QString::number(ma) + ':' + QString::number(mi); }
};

// Installs a source for the lifetime of the object and puts the previous one back.
class c_mount_source_scope {
public:
    explicit c_mount_source_scope(c_mount_source* src) : previous_(f_mount_source_set(src)) {}
    ~c_mount_source_scope() { f_mount_source_set(previous_); }
    c_mount_source_scope(const c_mount_source_scope&) = delete;
    c_mount_source_scope& operator=(const c_mount_source_scope&) = delete;

private:
    c_mount_source* previous_;
};
