#include "scan/f_scan_path.h"

#include "core/f_name.h"
#include "core/f_path.h"
#include "platform/c_loaded_source.h"
#include "platform/c_mounttab.h"

QByteArray f_scan_local_path(const QString& path)
{
    if (path.startsWith(QLatin1String("//"))) {
        QString local = f_mounttab()->m_to_local(path);
        // A share that is not mounted cannot be listed: an empty path fails to
        // open with ENOENT, like a vanished folder.
        return f_name_encode(local);
    }
    return f_name_encode(path);
}

QString f_scan_root_of(const QString& path)
{
    // A saved scan's folders lie on its own drive, whatever path they had
    // on the machine that was scanned.
    QString loaded_root;
    if (f_loaded_path_split(path, nullptr, &loaded_root, nullptr))
        return loaded_root;
    if (!path.startsWith(u'/'))
        return QString();
    if (path.startsWith(QLatin1String("//")) && !path.startsWith(QLatin1String("///"))) {
        QString first = f_path_first(path);
        return f_path_is_share(first) && !f_path_is_host(first) ? first : QString();
    }
    const QString root = f_path_first(path);
    // The mount that really holds the path: a mount inside the drive that is
    // not a drive itself (proc, a bind duplicate) hides the drive's folder.
    auto tab = f_mounttab();
    if (const c_mountent* m = tab->m_mount_of(path)) {
        QString mp = m->mount_point;
        f_path_addsep(mp);
        if (mp.size() > root.size() && mp.startsWith(root))
            return QString();
    }
    return root;
}
