/*
 * Works out the home, desktop, trash and documents folders from the password database, Qt's
 * standard paths and the environment on the first call that finds no installed set, and keeps that
 * answer for the rest of the run.
 */
#include "platform/c_shell_places.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

namespace {

const c_shell_places* installed = nullptr;

QString strip_sep(QString p)
{
    // Stops at one character, so the root folder stays "/".
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p;
}

c_shell_places read_system()
{
    c_shell_places p;
    p.home = strip_sep(QDir::homePath());
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name)
        p.user_name = QString::fromLocal8Bit(pw->pw_name);
    if (p.user_name.isEmpty())
        p.user_name = QFileInfo(p.home).fileName();
    QString desk = strip_sep(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    p.desktop = (!desk.isEmpty() && QFileInfo(desk).isDir()) ? desk : p.home;
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME counts as unset: ".local/share" below the home folder is used
    // instead.
    if (data.isEmpty() || !data.startsWith(u'/'))
        data = p.home + QStringLiteral("/.local/share");
    p.trash_files = strip_sep(data) + QStringLiteral("/Trash/files");
    p.documents = strip_sep(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    return p;
}

} // namespace

const c_shell_places& f_shell_places()
{
    if (installed)
        return *installed;
    static const c_shell_places system = read_system();
    return system;
}

const c_shell_places* f_shell_places_set(const c_shell_places* places)
{
    const c_shell_places* prev = installed;
    installed = places;
    return prev;
}
