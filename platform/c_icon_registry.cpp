/*
 * Maps icon names to small integer indices, which are positions in one growing vector. The
 * constructor fills the fixed positions, m_index appends further names behind them, and m_entry
 * turns an index back into its names. Nothing is removed, so an index stays valid for as long as
 * the registry lives.
 */
#include "platform/c_icon_registry.h"

c_imagelist* f_imagelist_small()
{
    static c_imagelist list{16};
    return &list;
}

c_imagelist* f_imagelist_large()
{
    static c_imagelist list{32};
    return &list;
}

// The order of the calls must follow the enum, because the position becomes the index:
// "folder-open" is added third and so gets 2, icon_folder_open.
c_icon_registry::c_icon_registry()
{
    auto add = [this](const char* name, const char* generic, int fallback) {
        entries_.push_back({QString::fromLatin1(name), QString::fromLatin1(generic), fallback});
    };
    add("text-x-generic", "", icon_file);
    add("folder", "", icon_folder);
    add("folder-open", "folder", icon_folder_open);
    add("drive-harddisk", "", icon_drive_fixed);
    add("drive-removable-media", "drive-harddisk", icon_drive_removable);
    add("drive-optical", "media-optical", icon_drive_cdrom);
    add("folder-remote", "network-server", icon_drive_remote);
    add("drive-harddisk", "", icon_drive_ramdisk);
    add("computer", "", icon_computer);
    add("network-workgroup", "network-server", icon_network);
    add("network-server", "computer", icon_host);
    add("folder-remote", "folder", icon_share);
    add("user-trash", "", icon_trash);
    add("user-desktop", "", icon_desktop);
    add("user-home", "folder", icon_home);
    // A saved scan is the picture of a drive at one moment.
    add("document-open-recent", "drive-harddisk", icon_drive_loaded);
}

// The search skips the fixed entries, so asking for "folder" first yields a new index, 16, not 1.
// For a name already registered, the earlier generic and fallback stay.
int c_icon_registry::m_index(const QString& name, const QString& generic, int fallback)
{
    // Few distinct icons exist (one per MIME icon name), so a walk is enough;
    // the type cache keeps the result per file-name key.
    for (std::size_t i = icon_fixed_count; i < entries_.size(); ++i)
        if (entries_[i].name == name)
            return static_cast<int>(i);
    entries_.push_back({name, generic, fallback});
    return static_cast<int>(entries_.size() - 1);
}

const c_icon_entry* c_icon_registry::m_entry(int index) const
{
    if (index < 0 || index >= m_count())
        return nullptr;
    // The pointer goes into the vector, so a later m_index that appends may invalidate it; keep
    // the index instead.
    return &entries_[static_cast<std::size_t>(index)];
}

c_icon_registry& f_icon_registry()
{
    static c_icon_registry reg;
    return reg;
}
