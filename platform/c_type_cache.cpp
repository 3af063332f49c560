#include "platform/c_type_cache.h"

#include "platform/c_icon_registry.h"

#include <QMimeDatabase>

namespace {

// The part of the name that decides its MIME glob match: the last two endings
// ("x.tar.gz" -> ".tar.gz") so that two-part globs still match; the whole name
// when it has no ending (globs such as "Makefile" match whole names). Worked
// out on the raw bytes: '.' never occurs inside a UTF-8 sequence.
std::string_view name_key(std::string_view name)
{
    std::size_t last = name.rfind('.');
    if (last == std::string_view::npos || last == 0)
        return name;
    std::size_t prev = name.rfind('.', last - 1);
    return name.substr(prev != std::string_view::npos && prev > 0 ? prev : last);
}

} // namespace

const c_type_info& c_type_cache::m_file(const QString& name)
{
    QByteArray raw = name.toUtf8();
    return m_file_raw(std::string_view(raw.constData(), static_cast<std::size_t>(raw.size())));
}

const c_type_info& c_type_cache::m_file_raw(std::string_view name)
{
    std::string_view key = name_key(name);
    // A view of the caller's bytes for the look-up; copied only when stored.
    auto it = by_key_.constFind(QByteArray::fromRawData(key.data(), static_cast<qsizetype>(key.size())));
    if (it != by_key_.constEnd())
        return *it;
    static QMimeDatabase db;
    // A key that starts with '.' stands for any name with that ending.
    QString text = QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
    QString probe = key.starts_with('.') ? QStringLiteral("x") + text : text;
    QMimeType mt = db.mimeTypeForFile(probe, QMimeDatabase::MatchExtension);
    c_type_info info;
    info.text = mt.comment();
    info.icon = f_icon_registry().m_index(mt.iconName(), mt.genericIconName(), icon_file);
    return *by_key_.insert(QByteArray(key.data(), static_cast<qsizetype>(key.size())), info);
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
