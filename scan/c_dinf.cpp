#include "scan/c_dinf.h"

#include "core/c_options.h"
#include "core/f_loadstr.h"
#include "platform/c_bounded_call.h"
#include "platform/c_mounttab.h"
#include "platform/f_volume.h"

#include <memory>

c_dinf::c_dinf(const QString& root_path)
    : root(root_path)
{
    m_get_type();
    if (type == drive_fixed || opt::CheckRemovableDrive)
        m_read(true);
}

void c_dinf::m_get_type()
{
    type = f_mounttab()->m_drive_type(root);
}

void c_dinf::m_read(bool suppress)
{
    (void)suppress;
    quint32 spc = 0, bps = 0, free32 = 0, total32 = 0;
    c_volume_space space;
    if (f_fat32_freespace(root.toLocal8Bit(), spc, bps, free32, total32)) {
        space.sec_per_cluster = spc;
        space.bytes_per_sector = bps;
        space.free_clusters = free32;
        space.total_clusters = total32;
        space.used_clusters = total32 >= free32 ? total32 - free32 : 0;
    } else {
        // statvfs of a network mount whose server is gone blocks for minutes:
        // asked on a thread of its own, and a drive that does not answer in
        // time is not ready (`valid` stays unset; the next need asks again).
        struct c_answer {
            bool ok = false;
            c_volume_space space;
        };
        auto answer = std::make_shared<c_answer>();
        const QString path = root;
        const QString key = f_bounded_key(f_mounttab()->m_to_local(root));
        if (!f_bounded_call(key, [answer, path] { answer->ok = f_volume_space(path, answer->space); }) || !answer->ok)
            return;
        space = answer->space;
    }
    sec_per_cluster = space.sec_per_cluster;
    bytes_per_sector = space.bytes_per_sector;
    free_clusters = space.free_clusters;
    total_clusters = space.total_clusters;
    used_clusters = space.used_clusters;
    cluster = int(sec_per_cluster * bytes_per_sector);

    // The volume information: on Linux, the file system name from the mount
    // table. It fails for a path that is no drive root or share.
    QString fs, lb;
    if (f_volume_names(root, fs, lb)) {
        label = lb;
        fsname = fs;
        valid = true;
    }
}

int c_dinf::m_cluster_size() const
{
    return valid ? cluster : 1;
}

namespace {

// clusters x bytes per cluster, at most the largest byte count.
qint64 bytes_of(quint64 clusters, int cluster)
{
    quint64 bytes = 0;
    if (cluster <= 0 || __builtin_mul_overflow(clusters, quint64(cluster), &bytes) || bytes > quint64(INT64_MAX))
        return cluster <= 0 ? 0 : INT64_MAX;
    return qint64(bytes);
}

} // namespace

qint64 c_dinf::m_total_bytes() const
{
    return bytes_of(total_clusters, m_cluster_size());
}

qint64 c_dinf::m_free_bytes() const
{
    return bytes_of(free_clusters, m_cluster_size());
}

qint64 c_dinf::m_used_bytes() const
{
    return bytes_of(used_clusters, m_cluster_size());
}

double c_dinf::m_used_percent() const
{
    const double used = static_cast<double>(used_clusters);
    const double all = used + static_cast<double>(free_clusters);
    if (all <= 0)
        return -1;
    return used * 100.0 / all;
}

QString c_dinf::m_type_text() const
{
    switch (type) {
    case 1: return f_loadstr(12007);
    case 2: return f_loadstr(12008);
    case 3: return f_loadstr(12009);
    case 4: return f_loadstr(12020);
    case 5: return f_loadstr(12021);
    case 6: return f_loadstr(12022);
    default: return QString();
    }
}

bool f_fat32_freespace(const QByteArray& root, quint32& sec_per_cluster, quint32& bytes_per_sector,
                       quint32& free_clusters, quint32& total_clusters)
{
    (void)root;
    (void)sec_per_cluster;
    (void)bytes_per_sector;
    (void)free_clusters;
    (void)total_clusters;
    return false;
}
