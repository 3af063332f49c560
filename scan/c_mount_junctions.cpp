/*
 * Sorts the mount points below a root by the folder that holds them, so that a walk can look them
 * up by relative path.
 */
#include "scan/c_mount_junctions.h"

#include "core/f_name.h"
#include "platform/c_mounttab.h"

#include <algorithm>

c_mount_junctions::c_mount_junctions(const QString& root_local)
{
    QString root = root_local;
    if (!root.endsWith(u'/'))
        root += u'/';
    const QByteArray base = f_name_encode(root);
    for (const QString& mp : f_mounttab()->m_mount_points_below(root)) {
        // For root "/mnt", "/mnt/a/b" becomes "a/b" and is stored as name "b" under folder "a";
        // "/mnt/c" is stored as "c" under the empty key.
        QByteArray rel = f_name_encode(mp).mid(base.size());
        while (rel.endsWith('/'))
            rel.chop(1);
        const qsizetype cut = rel.lastIndexOf('/');
        const std::string folder = cut < 0 ? std::string() : rel.left(cut).toStdString();
        by_folder_[folder].push_back(rel.mid(cut + 1).toStdString());
        longest_ = std::max(longest_, folder.size());
    }
}

const std::vector<std::string>* c_mount_junctions::m_names(std::string_view rel) const
{
    if (by_folder_.empty() || rel.size() > longest_)
        return nullptr;
    auto it = by_folder_.find(std::string(rel));
    return it == by_folder_.end() ? nullptr : &it->second;
}

bool c_mount_junctions::m_on_the_way(std::string_view rel) const
{
    if (rel.size() > longest_)
        return false;
    for (const auto& [folder, names] : by_folder_) {
        const std::string_view f(folder);
        // The slash test keeps whole names apart: "a" is on the way to "a/b" but not to "ab".
        if (rel.empty() || f == rel || (f.size() > rel.size() && f.starts_with(rel) && f[rel.size()] == '/'))
            return true;
    }
    return false;
}
