/*
 * Thin helpers over the shell folder, file info and places calls, turning names, id lists and
 * CSIDL values into paths, icon indices and image lists. The two list globals stay null until
 * f_imagelist_sysget runs, so earlier readers need a fallback. A failed name lookup gives an empty
 * string, while the folder path helpers fall back to another folder.
 */
#include "shell/f_shell.h"

#include "core/f_msg.h"
#include "platform/c_mounttab.h"
#include "platform/c_shell_places.h"
#include "platform/f_shfileinfo.h"

#include <QDir>
#include <QFileInfo>

c_imagelist* imagelist_sys_small = nullptr;
c_imagelist* imagelist_sys_large = nullptr;

c_pidl* f_pidl_parse(c_shfolder* folder, const QString& name, int* result)
{
    if (!folder) {
        *result = vs_e_invalidarg;
        return nullptr;
    }
    return folder->m_parse(name, result);
}

QString f_shf_dispname(c_shfolder* folder, const c_pidl* rel, unsigned flags)
{
    QString name;
    if (!folder || folder->m_dispname(rel, flags, name) != vs_ok)
        return QString();
    return name;
}

int f_icon_small(const c_pidl* abs, bool open)
{
    c_shfileinfo info;
    f_shgetfileinfo(abs, SHGFI_SYSICONINDEX | SHGFI_PIDL | SHGFI_SMALLICON | (open ? SHGFI_OPENICON : 0u), info);
    return info.icon;
}

int f_icon_large(const c_pidl* abs, bool open)
{
    c_shfileinfo info;
    f_shgetfileinfo(abs, SHGFI_SYSICONINDEX | SHGFI_PIDL | (open ? SHGFI_OPENICON : 0u), info);
    return info.icon;
}

void f_imagelist_sysget()
{
    c_shfileinfo info;
    // Only the returned list is kept; the icon index that the call may leave in info is not used.
    imagelist_sys_small = f_shgetfileinfo_path(QStringLiteral("/"), SHGFI_SYSICONINDEX | SHGFI_SMALLICON, info);
    imagelist_sys_large = f_shgetfileinfo_path(QStringLiteral("/"), SHGFI_SYSICONINDEX, info);
    if (!imagelist_sys_small)
        f_interr(QStringLiteral("f_imagelist_sysget"), 0, 0);
}

QString f_special_path(int csidl)
{
    int result = 0;
    c_pidl* list = c_shfolder::f_special_location(csidl, &result);
    if (!list) {
        if (csidl != CSIDL_NETWORK && csidl != CSIDL_BITBUCKET)
            f_msg(11041, result);
        return QString();
    }
    std::shared_ptr<c_shfolder> desk = c_shfolder::f_desktop();
    QString name = f_shf_dispname(desk.get(), list, SHGDN_FORPARSING);
    // The id list is owned here, so it is freed once the name has been taken from it.
    f_pidl_free(list);
    return name;
}

QString f_folder_path(int csidl)
{
    QString path;
    if (csidl == CSIDL_PERSONAL)
        path = f_shell_places().documents;
    else if (csidl == CSIDL_DESKTOP)
        path = f_shell_places().desktop;
    // Any other csidl also lands here, since path is then still empty.
    if (path.isEmpty())
        path = QDir::currentPath();
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

QString f_dir_or_documents(const QString& path)
{
    // A share path is asked of the folder that shows it: the kernel never sees //.
    QString local = path.startsWith(QLatin1String("//")) ? f_mounttab()->m_to_local(path) : path;
    if (local.isEmpty() || !QFileInfo(local).isDir())
        return f_folder_path(CSIDL_PERSONAL);
    // The caller's own spelling goes back: //host/share/x is tested through its local path but
    // returned as //host/share/x.
    return path;
}
