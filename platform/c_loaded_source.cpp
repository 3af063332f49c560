/*
 * Builds and takes apart the parsing paths of saved scans, and turns them into texts for the user.
 * f_loaded_path_split yields the scan's number and the raw bytes below its drive; the functions
 * that show a path hand both to the installed source. Without a source the shown texts are empty,
 * while building and splitting paths still work. The source pointer is shared without a lock and
 * is not owned here.
 */
#include "platform/c_loaded_source.h"

#include "core/f_name.h"

namespace {

c_loaded_source* source = nullptr;

} // namespace

c_loaded_source* f_loaded_source() { return source; }

void f_loaded_source_set(c_loaded_source* s) { source = s; }

QString f_loaded_type_name() { return QStringLiteral(u"スキャン結果"); }

const QString& f_loaded_clsid()
{
    static const QString clsid = QStringLiteral("::{6D8A11C0-2E54-4F7B-9D3A-5C0E1B7A4D20}");
    return clsid;
}

QString f_loaded_root_path(int id)
{
    return f_loaded_clsid() + u'/' + QString::number(id) + u'/';
}

bool f_loaded_path_split(const QString& path, int* id, QString* root, QByteArray* rel)
{
    const QString& clsid = f_loaded_clsid();
    // The size test comes before the '/' is read and also guarantees one character after it, so
    // path[from] below is in range.
    if (!path.startsWith(clsid) || path.size() < clsid.size() + 2 || path[clsid.size()] != u'/')
        return false;
    const qsizetype from = clsid.size() + 1;
    qsizetype end = path.indexOf(u'/', from);
    // A path that ends with the number, such as ".../12", is accepted too: the digits run to the
    // end and rel becomes empty.
    if (end < 0)
        end = path.size();
    bool ok = false;
    const int n = QStringView(path).mid(from, end - from).toInt(&ok);
    // Only the digits themselves: "+1", " 1" or "01" would name scan 1 by a
    // second path.
    if (!ok || n <= 0 || path[from] < u'1' || path[from] > u'9')
        return false;
    for (qsizetype i = from; i < end; ++i)
        if (path[i] < u'0' || path[i] > u'9')
            return false;
    if (id)
        *id = n;
    if (root)
        *root = f_loaded_root_path(n);
    if (rel) {
        QStringView rest = QStringView(path).mid(end);
        while (rest.startsWith(u'/'))
            rest = rest.mid(1);
        // Slashes are trimmed at both ends only, so "/usr/lib/" gives "usr/lib".
        while (rest.endsWith(u'/'))
            rest.chop(1);
        *rel = f_name_encode(rest.toString());
    }
    return true;
}

QString f_loaded_name(int id)
{
    if (!source)
        return QString();
    const QString label = source->m_label(id);
    if (label.isEmpty())
        return QString();
    return label + QStringLiteral(" (") + f_name_display(source->m_scanned_path(id, QByteArray())) + u')';
}

QString f_loaded_path_disp(const QString& path)
{
    int id = 0;
    QByteArray rel;
    if (!source || !f_loaded_path_split(path, &id, nullptr, &rel))
        return QString();
    const QString label = source->m_label(id);
    if (label.isEmpty())
        return QString();
    return label + QStringLiteral(" (") + f_name_display(source->m_scanned_path(id, rel)) + u')';
}

QString f_loaded_scanned_path(const QString& path)
{
    int id = 0;
    QByteArray rel;
    if (!source || !f_loaded_path_split(path, &id, nullptr, &rel))
        return QString();
    return f_name_display(source->m_scanned_path(id, rel));
}
