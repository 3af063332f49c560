#pragma once
// Icon indices and type texts of namespace items, as the desktop's shell gives
// them for an absolute id list: folders and files by their MIME type (by name,
// c_type_cache), drives by their kind, the virtual folders by their own icons.
//
// Threads: main thread only.

#include "platform/c_icon_registry.h"
#include "platform/f_pidl.h"

#include <QString>

enum : unsigned {
    SHGFI_SMALLICON = 0x1,
    SHGFI_OPENICON = 0x2,
    SHGFI_PIDL = 0x8,
    SHGFI_TYPENAME = 0x400,
    SHGFI_SYSICONINDEX = 0x4000,
};

struct c_shfileinfo {
    int icon = 0;
    int icon_open = 0; // with SHGFI_SYSICONINDEX: the open icon too, whatever the flags
    QString type_name;
};

// With SHGFI_SYSICONINDEX the icon index is filled and the system image list
// (small with SHGFI_SMALLICON) is returned; with SHGFI_TYPENAME the type text.
// Null for an id list that names nothing known. Only the last item of the list
// decides the answer (the empty list is the desktop), so a caller holding an
// item's one-item relative list may pass that instead of the absolute one.
c_imagelist* f_shgetfileinfo(const c_pidl* abs, unsigned flags, c_shfileinfo& out);
// The same for a local path (the image list question at start-up); null when
// the path does not exist.
c_imagelist* f_shgetfileinfo_path(const QString& path, unsigned flags, c_shfileinfo& out);
