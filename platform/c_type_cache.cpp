#include "platform/c_type_cache.h"

#include "platform/c_icon_registry.h"

#include <QMimeDatabase>

namespace {

// The part of the name that decides its MIME glob match: the last two endings
// ("x.tar.gz" -> ".tar.gz") so that two-part globs still match; the whole name
// when it has no ending (globs such as "Makefile" match whole names).
QString name_key(const QString& name)
{
    qsizetype last = name.lastIndexOf(u'.');
    if (last <= 0)
        return name;
    qsizetype prev = name.lastIndexOf(u'.', last - 1);
    return name.mid(prev > 0 ? prev : last);
}

} // namespace

const c_type_info& c_type_cache::m_file(const QString& name)
{
    QString key = name_key(name);
    auto it = by_key_.constFind(key);
    if (it != by_key_.constEnd())
        return *it;
    static QMimeDatabase db;
    // A key that starts with '.' stands for any name with that ending.
    QString probe = key.startsWith(u'.') ? QStringLiteral("x") + key : key;
    QMimeType mt = db.mimeTypeForFile(probe, QMimeDatabase::MatchExtension);
    c_type_info info;
    info.text = mt.comment();
    info.icon = f_icon_registry().m_index(mt.iconName(), mt.genericIconName(), icon_file);
    return *by_key_.insert(key, info);
}

const c_type_info& c_type_cache::m_folder()
{
    if (!folder_done_) {
        folder_.text = m_comment(QStringLiteral("inode/directory"));
        folder_.icon = icon_folder;
        folder_done_ = true;
    }
    return folder_;
}

QString c_type_cache::m_comment(const QString& mime)
{
    static QMimeDatabase db;
    return db.mimeTypeForName(mime).comment();
}

c_type_cache& f_type_cache()
{
    static c_type_cache cache;
    return cache;
}
