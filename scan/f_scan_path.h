#pragma once
// Paths of the scan: the bytes the kernel gets for one, and which scanned root
// holds it.

#include <QByteArray>
#include <QString>

// The bytes the kernel gets for a path of the scan: a network share path
// (//host/share/...) becomes its local mount point's path, since the kernel
// never sees a path that starts with "//"; anything else is the path's bytes
// (core/f_name.h).
QByteArray f_scan_local_path(const QString& path);

// The root of the file-information tree that holds a path: its drive root
// ("/", "/home/") or its share root ("//host/share/"), with the trailing '/'.
// A path of a saved scan (platform/c_loaded_source.h) lies on that scan's
// drive, "::{...}/N/". Empty when no tree holds it: a relative path, any other
// virtual folder ("::{...}"),
// or a path that lies on a mount that is no drive (inside /proc, a bind
// mount's duplicate), which the drive's own tree only knows as a mount root it
// never entered. Any thread.
QString f_scan_root_of(const QString& path);
