#pragma once
// The system image list's indices: every icon the namespace hands out is an
// index into this registry. The first indices are fixed (folder, drive kinds,
// computer, network, ...); file types get an index the first time their MIME
// icon is asked for. The registry keeps names only, so it works headless; the
// pictures come from the icon theme (f_icon_pixmap.h, QtGui) with built-in
// fallbacks for a machine without a theme.
//
// Threads: main thread only.

#include <QString>

#include <vector>

enum : int {
    icon_file = 0,
    icon_folder,
    icon_folder_open,
    icon_drive_fixed,
    icon_drive_removable,
    icon_drive_cdrom,
    icon_drive_remote,
    icon_drive_ramdisk,
    icon_computer,
    icon_network,
    icon_host,
    icon_share,
    icon_trash,
    icon_desktop,
    icon_home,
    icon_drive_loaded, // a saved scan shown as a drive
    icon_fixed_count,
};

// A system image list: the size of its icons. The two lists are the program's
// only instances; their addresses are the handles.
struct c_imagelist {
    int icon_size;
};
c_imagelist* f_imagelist_small();
c_imagelist* f_imagelist_large();

struct c_icon_entry {
    QString name;    // the theme's icon name
    QString generic; // a more generic theme name to try next; may be empty
    int fallback;    // the fixed index whose built-in picture stands in
};

class c_icon_registry {
public:
    c_icon_registry();
    // The index of a theme icon, registered on first use.
    int m_index(const QString& name, const QString& generic, int fallback);
    // The entry of an index; null outside the registry.
    const c_icon_entry* m_entry(int index) const;
    int m_count() const { return static_cast<int>(entries_.size()); }

private:
    std::vector<c_icon_entry> entries_;
};

c_icon_registry& f_icon_registry();
