#pragma once
// The shell helpers of the rest of the program: parsing a name into an id
// list, display names, system icon indices, the system image lists, special
// folder paths and the documents folder. The id lists themselves are in
// platform/f_pidl.h.
//
// Threads: main thread only (f_shf_dispname and f_pidl_parse hold no state
// but the folder objects belong to the main thread).

#include "platform/c_icon_registry.h"
#include "platform/c_shfolder.h"
#include "platform/f_pidl.h"

#include <QString>

// Id list of a name relative to the folder, or null with the code in *result.
c_pidl* f_pidl_parse(c_shfolder* folder, const QString& name, int* result);
// The name of an item relative to the folder; empty on any failure.
QString f_shf_dispname(c_shfolder* folder, const c_pidl* rel, unsigned flags);
// Index in the system image list of an absolute id list.
int f_icon_small(const c_pidl* abs, bool open);
int f_icon_large(const c_pidl* abs, bool open);

// The grid's two system image lists, set by f_imagelist_sysget.
extern c_imagelist* imagelist_sys_small;
extern c_imagelist* imagelist_sys_large;
void f_imagelist_sysget();

// The parsing path of a special folder (CSIDL_DESKTOP, CSIDL_DRIVES,
// CSIDL_NETWORK, CSIDL_BITBUCKET), or empty (message 11041 except for the
// network and the trash).
QString f_special_path(int csidl);
// The file-system path of CSIDL_PERSONAL (the documents folder), else the
// current folder; with a trailing '/'.
QString f_folder_path(int csidl);
// The path when it names an existing folder (links followed), else the
// documents folder.
QString f_dir_or_documents(const QString& path);
