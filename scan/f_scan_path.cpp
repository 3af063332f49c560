#include "scan/f_scan_path.h"

#include "platform/c_mounttab.h"

#include <QFile>

QByteArray f_scan_local_path(const QString& path)
{
    if (path.startsWith(QLatin1String("//"))) {
        QString local = f_mounttab()->m_to_local(path);
        // A share that is not mounted cannot be listed: an empty path fails to
        // open with ENOENT, like a vanished folder.
        return QFile::encodeName(local);
    }
    return QFile::encodeName(path);
}
