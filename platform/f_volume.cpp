#include "platform/f_volume.h"

#include "platform/c_mounttab.h"

bool f_volume_space(const QString& path, c_volume_space& out)
{
    std::shared_ptr<const c_mounttab> tab = f_mounttab();
    QString local = tab->m_to_local(path);
    // A relative path would be taken from the current folder, not the drive.
    if (!local.startsWith(QLatin1Char('/')))
        return false;
    c_mount_source& src = f_mount_source();
    c_fsspace fs;
    if (!src.m_statvfs(local, fs) || fs.frsize == 0 || fs.frsize > 0x40000000u)
        return false;
    quint64 sector = 0;
    if (const c_mountent* e = tab->m_mount_of(local))
        sector = src.m_sector_size(e->major, e->minor, e->source);
    if (sector == 0)
        sector = 512;
    // The cluster must stay exactly f_frsize: where it is not a whole number of
    // sectors (a 1 KiB block on a 4 KiB-sector disk), the cluster is one sector.
    if (fs.frsize < sector || fs.frsize % sector != 0)
        sector = fs.frsize;
    out.bytes_per_sector = quint32(sector);
    out.sec_per_cluster = quint32(fs.frsize / sector);
    out.free_clusters = fs.bavail;
    out.total_clusters = fs.blocks;
    out.used_clusters = fs.bfree <= fs.blocks ? fs.blocks - fs.bfree : 0;
    return true;
}

bool f_volume_names(const QString& path, QString& fsname, QString& label)
{
    std::shared_ptr<const c_mounttab> tab = f_mounttab();
    if (const c_share* s = tab->m_share(path)) {
        fsname = s->fstype;
        label.clear();
        return true;
    }
    const c_drive* d = tab->m_drive(path);
    if (!d)
        return false;
    fsname = d->fstype;
    label = d->type == drive_remote ? QString() : f_mount_source().m_label(d->major, d->minor, d->source);
    return true;
}
