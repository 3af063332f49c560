/*
 * Resolves a shipped file's name to a path, asking the disk on each call unless an override folder
 * is set, which wins without an existence check.
 */
#include "settings/f_data_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString& override_dir()
{
    static QString dir;
    return dir;
}

} // namespace

void f_data_dir_set(const QString& dir)
{
    override_dir() = dir;
}

QString f_data_file(const QString& name)
{
    if (!override_dir().isEmpty())
        return QDir(override_dir()).filePath(name);
    const QDir exe(QCoreApplication::applicationDirPath());
    const QString beside = exe.filePath(name);
    if (QFileInfo::exists(beside))
        return beside;
    // cleanPath folds the "..": from /opt/bin it gives /opt/share/dravimo/name.
    const QString shared = QDir::cleanPath(exe.filePath(QStringLiteral("../share/dravimo/") + name));
    if (QFileInfo::exists(shared))
        return shared;
    return beside;
}
