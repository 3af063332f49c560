#pragma once
// The bytes the kernel gets for a path of the scan: a network share path
// (//host/share/...) becomes its local mount point's path, since the kernel
// never sees a path that starts with "//"; anything else is the path encoded as
// a file name.

#include <QByteArray>
#include <QString>

QByteArray f_scan_local_path(const QString& path);
