/*
 * Finds an icon index and a type text for an id list or a local path, then hands both to one
 * helper that fills the fields the flags ask for and picks the image list. For an id list the kind
 * of the last item decides: most virtual items have a constant icon, drives are looked up in the
 * mount table, and folder entries are typed from the metadata and name they carry. The path form
 * has no item to read, so it asks the file system with stat.
 */
#include "platform/f_shfileinfo.h"

#include "platform/c_dirlist.h"
#include "platform/c_loaded_source.h"
#include "platform/c_mounttab.h"
#include "platform/c_type_cache.h"

#include <sys/stat.h>

namespace {

int drive_icon(int type)
{
    switch (type) {
    case drive_removable: return icon_drive_removable;
    case drive_cdrom: return icon_drive_cdrom;
    case drive_remote: return icon_drive_remote;
    case drive_ramdisk: return icon_drive_ramdisk;
    default: return icon_drive_fixed;
    }
}

c_imagelist* answer(unsigned flags, int icon, const QString& type, c_shfileinfo& out, int icon_open = -1)
{
    // A negative value means there is no separate open icon, so both indices are the same.
    if (icon_open < 0)
        icon_open = icon;
    if (flags & SHGFI_SYSICONINDEX) {
        out.icon = (flags & SHGFI_OPENICON) ? icon_open : icon;
        out.icon_open = icon_open;
    }
    if (flags & SHGFI_TYPENAME)
        out.type_name = type;
    return (flags & SHGFI_SMALLICON) ? f_imagelist_small() : f_imagelist_large();
}

} // namespace

c_imagelist* f_shgetfileinfo(const c_pidl* abs, unsigned flags, c_shfileinfo& out)
{
    if (!abs)
        return nullptr;
    const QString sysfolder = QStringLiteral(u"システム フォルダー");
    const c_pidl* last = f_pidl_last(abs);
    // Must come before the switch: the last item of an empty list is the terminator, whose kind
    // reads as 0 and would end in the null answer.
    if (last == abs && f_pidl_empty(abs))
        return answer(flags, icon_desktop, sysfolder, out);
    switch (f_pidl_item_kind(last)) {
    case pidl_kind_home: return answer(flags, icon_home, f_type_cache().m_folder().text, out);
    case pidl_kind_computer: return answer(flags, icon_computer, sysfolder, out);
    case pidl_kind_network: return answer(flags, icon_network, sysfolder, out);
    case pidl_kind_trash: return answer(flags, icon_trash, sysfolder, out);
    case pidl_kind_host: return answer(flags, icon_host, QStringLiteral(u"ネットワーク コンピューター"), out);
    case pidl_kind_share: return answer(flags, icon_share, QStringLiteral(u"共有フォルダー"), out);
    case pidl_kind_loaded: return answer(flags, icon_drive_loaded, f_loaded_type_name(), out);
    case pidl_kind_drive: {
        auto tab = f_mounttab();
        std::string_view name = f_pidl_item_name_view(last);
        const c_drive* d = tab->m_drive(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
        // A path the mount table does not hold is still answered, as a fixed drive.
        int type = d ? d->type : drive_fixed;
        return answer(flags, drive_icon(type), f_drive_kind_name(type), out);
    }
    case pidl_kind_fs: {
        c_pidl_stat st;
        // Without metadata a folder cannot be told from a file, so the entry is then typed by its
        // name.
        bool have = f_pidl_item_stat(last, st);
        if (have && (st.attr & attr_directory)) {
            const c_type_info& t = f_type_cache().m_folder();
            return answer(flags, t.icon, t.text, out, icon_folder_open);
        }
        const c_type_info& t = f_type_cache().m_file_raw(f_pidl_item_name_view(last));
        return answer(flags, t.icon, t.text, out);
    }
    default: return nullptr;
    }
}

c_imagelist* f_shgetfileinfo_path(const QString& path, unsigned flags, c_shfileinfo& out)
{
    struct stat st;
    // Paths starting with "//" are turned away before stat is called. stat follows symbolic links,
    // so a link to a folder is answered as a folder.
    if (path.startsWith(QLatin1String("//")) || ::stat(path.toLocal8Bit().constData(), &st) != 0)
        return nullptr;
    if (S_ISDIR(st.st_mode)) {
        // Any path the table knows as a drive gets the fixed-drive icon, whatever its type.
        const bool root = f_mounttab()->m_drive(path) != nullptr;
        return answer(flags, root ? icon_drive_fixed : icon_folder, f_type_cache().m_folder().text, out);
    }
    const c_type_info& t = f_type_cache().m_file(path.section(u'/', -1));
    return answer(flags, t.icon, t.text, out);
}
