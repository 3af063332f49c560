#pragma once
// The drive information of one scan root (a drive root such as "/" or "/home/",
// or a share such as "//host/share/"): drive type, cluster geometry, space,
// file system name and label. Every file-information tree owns one.
//
// Threads: written on the main thread only (construction, m_get_type, m_read,
// and clearing `valid` on a re-read mark). The scan thread reads it only while
// it runs, and the main thread does not change it meanwhile.

#include <QByteArray>
#include <QString>

class c_dinf {
public:
    // Reads the type at once, and the details too for a fixed drive, or for any
    // drive when CheckRemovableDrive is on.
    explicit c_dinf(const QString& root_path);
    // No drive behind it (a tree read from a saved scan): nothing is read, and
    // it stays not valid.
    c_dinf() = default;

    // `type` = the drive type of `root` (the codes of platform/c_mounttab.h).
    void m_get_type();
    // Reads geometry, space, label and file system; sets `valid` when the space
    // and the file system name could both be read. The space is stored even when
    // the name cannot be read, and `valid` then stays as it was. No message is
    // shown: the callers test `valid`. `suppress` asks that the system show no
    // "insert a medium" prompt; Linux never shows one, so it changes nothing here.
    // A drive whose space is not told within about 2 s (a network mount whose
    // server is gone) is not ready: nothing is stored, and the caller's thread
    // is not held longer than that.
    void m_read(bool suppress);

    // Bytes per cluster while valid, else 1 (so the totals count clusters).
    int m_cluster_size() const;
    // Clusters times the cluster size; a product past the largest 64-bit byte
    // count gives that largest count rather than a wrapped one.
    qint64 m_total_bytes() const;
    // Free: what an ordinary user may still use. Used: what is in use. The
    // blocks reserved for root are neither, as df counts them.
    qint64 m_free_bytes() const;
    qint64 m_used_bytes() const;
    // Used / (used + free) in percent, as df's Use% before its rounding up;
    // -1 when the drive reports neither.
    double m_used_percent() const;
    // The display text of `type`; empty for 0 and for unknown codes.
    QString m_type_text() const;

    bool valid = false;
    int type = 0;
    quint32 sec_per_cluster = 0;
    quint32 bytes_per_sector = 0;
    int cluster = 0;
    // 64-bit: a 32-bit count wraps on a 16 TiB file system with 4 KiB clusters.
    quint64 free_clusters = 0;
    quint64 total_clusters = 0;
    quint64 used_clusters = 0;
    QString fsname;
    QString label;
    QString root;
};

// The free-space query of the old 9x family's DOS interface. That interface does
// not exist here: it always answers false and leaves the out-values alone.
bool f_fat32_freespace(const QByteArray& root, quint32& sec_per_cluster, quint32& bytes_per_sector,
                       quint32& free_clusters, quint32& total_clusters);
