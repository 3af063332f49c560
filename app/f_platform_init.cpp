#include "app/f_platform_init.h"

#include "core/f_path.h"
#include "platform/c_mounttab.h"

void f_platform_init()
{
    // The table is a cached snapshot that notices mount changes, and is safe to
    // ask from the scan thread too.
    f_path_set_mount_roots([] {
        QStringList roots;
        for (const c_drive& d : f_mounttab()->m_drives())
            roots.append(d.path);
        return roots;
    });
}
