#pragma once
// The mount points below one scanned root, as the mount table gives them, by
// the folder that holds each: the scan treats such a folder entry as a mount
// root (never entered) even where the kernel does not mark it so (an older
// kernel without STATX_ATTR_MOUNT_ROOT, or a table that tests inject).
//
// Threads: made on the main thread when a scan starts, then read only, by the
// scan thread.

#include <QString>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class c_mount_junctions {
public:
    c_mount_junctions() = default;
    // The mount points strictly below `root_local`, the root's local path
    // (with its trailing '/').
    explicit c_mount_junctions(const QString& root_local);

    bool m_empty() const { return by_folder_.empty(); }
    // The names of the mount points right inside the folder at `rel` (bytes
    // below the root, without a trailing '/'; empty for the root itself); null
    // when there are none.
    const std::vector<std::string>* m_names(std::string_view rel) const;
    // Whether the folder at `rel` holds mount points or lies on the way to
    // one that does: below any other folder, no path needs keeping for them.
    bool m_on_the_way(std::string_view rel) const;

private:
    std::unordered_map<std::string, std::vector<std::string>> by_folder_;
    // The longest folder path among them: a longer path is no key, and a
    // deep walk asks with long paths at every level.
    std::size_t longest_ = 0;
};
