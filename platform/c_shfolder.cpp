/*
 * Turns item id lists into folder objects, names, paths, attributes and listings for a tree that
 * starts at the desktop and covers local folders, drives, network shares, the trash and saved
 * scans. An item carries a kind and name bytes; m_child_path makes its parsing path and m_bind_one
 * the folder object behind it, while m_bind, m_dispname and m_parse handle longer lists by
 * repeating such steps. Local metadata and listings are fetched through bounded jobs, so a file
 * system that hangs gives an error code. Saved scans answer from their recorded data, without
 * asking the disk.
 */
#include "platform/c_shfolder.h"

#include "core/f_name.h"
#include "platform/c_bounded_call.h"
#include "platform/c_dirlist.h"
#include "platform/c_loaded_source.h"
#include "platform/c_mounttab.h"
#include "platform/c_shell_places.h"
#include "platform/f_volume.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <strings.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

namespace {

// Class ids of the virtual folders: the parsing paths start with "::{".
const QString clsid_computer = QStringLiteral("::{6D8A11C0-2E54-4F7B-9D3A-5C0E1B7A4D11}");
const QString clsid_network = QStringLiteral("::{6D8A11C0-2E54-4F7B-9D3A-5C0E1B7A4D12}");
const QString clsid_trash = QStringLiteral("::{6D8A11C0-2E54-4F7B-9D3A-5C0E1B7A4D0A}");

const char16_t* const name_desktop = u"デスクトップ";
const char16_t* const name_computer = u"コンピューター";
const char16_t* const name_network = u"ネットワーク";
const char16_t* const name_trash = u"ごみ箱";

// Adds a separator only where the base lacks one: "/" and "home" give "/home", "/home" and "u"
// give "/home/u".
QString join_path(const QString& base, const QString& name)
{
    return base.endsWith(u'/') ? base + name : base + u'/' + name;
}

QByteArray with_sep(QByteArray p)
{
    if (!p.endsWith('/'))
        p += '/';
    return p;
}

// Makes a one-item list that the caller must free with f_pidl_free. Only file system items are
// given metadata here; for the other kinds `st` stays null.
c_pidl* item_of(std::uint8_t kind, const QByteArray& name, const c_pidl_stat* st = nullptr)
{
    return f_pidl_item_make(kind, name.constData(), static_cast<std::size_t>(name.size()), st);
}

std::int64_t ms_of(const statx_timestamp& t)
{
    return f_stamp_ms(t.tv_sec, t.tv_nsec);
}

bool stat_path_now(const QByteArray& path, c_pidl_stat& st);

// statx of one local path without following a link; false with errno. Asked on
// a thread of its own: a path on a file system that does not answer within the
// bound fails with ETIMEDOUT instead of holding the window.
bool stat_path(const QByteArray& path, c_pidl_stat& st)
{
    struct c_answer {
        bool ok = false;
        int err = 0;
        c_pidl_stat st;
    };
    // Shared between caller and worker: after a timeout the worker may still be inside statx and
    // write its answer later. It therefore holds its own reference and does not touch the caller's
    // `st`.
    auto answer = std::make_shared<c_answer>();
    if (!f_bounded_call(f_bounded_key(f_name_decode(path)), [answer, path] {
            answer->ok = stat_path_now(path, answer->st);
            // errno belongs to a thread, so the worker's value has to be carried back and set
            // again on the calling thread.
            answer->err = errno;
        })) {
        errno = ETIMEDOUT;
        return false;
    }
    if (!answer->ok) {
        errno = answer->err;
        return false;
    }
    st = answer->st;
    return true;
}

// A folder that is the root of a mount is a reparse folder, as the listing
// marks it.
bool stat_path_now(const QByteArray& path, c_pidl_stat& st)
{
    struct statx sx{};
    // AT_SYMLINK_NOFOLLOW describes a link itself rather than its target, and AT_NO_AUTOMOUNT
    // keeps a mere question from mounting something.
    if (::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_BLOCKS | STATX_MTIME | STATX_ATIME | STATX_BTIME,
                &sx) != 0)
        return false;
    st = c_pidl_stat{};
    bool dir = S_ISDIR(sx.stx_mode);
    if (dir)
        st.attr |= attr_directory;
    // The mask says which attributes the kernel and file system can report. With the bit clear
    // there, a zero in stx_attributes would mean "unknown", so the folder is left unmarked.
    const bool mount_root = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    if (S_ISLNK(sx.stx_mode) || (dir && mount_root))
        st.attr |= attr_reparse;
    // Judged by the owner's write bit alone; whether the running user may write is not asked.
    if (!(sx.stx_mode & S_IWUSR))
        st.attr |= attr_readonly;
    if (sx.stx_attributes & STATX_ATTR_COMPRESSED)
        st.attr |= attr_compressed;
    // Starting the search at size - 2 steps over a trailing '/': in "/a/.b/" it finds the slash at
    // index 2, and the '.' at index 3 marks the entry as hidden.
    int slash = path.lastIndexOf('/', path.size() - 2);
    if (path.size() > slash + 1 && path.at(slash + 1) == '.')
        st.attr |= attr_hidden;
    st.size = static_cast<std::int64_t>(sx.stx_size);
    // stx_blocks counts units of 512 bytes whatever the file system's block size, so 8 blocks are
    // 4096 bytes. A sparse file can have less allocated than its size.
    st.allocated = static_cast<std::int64_t>(sx.stx_blocks) * 512;
    st.t_write = ms_of(sx.stx_mtime);
    st.t_access = ms_of(sx.stx_atime);
    // Not every file system records a creation time; the returned mask tells whether stx_btime was
    // filled in.
    st.t_create = (sx.stx_mask & STATX_BTIME) ? ms_of(sx.stx_btime) : time_none;
    return true;
}

// A link to a folder answers false, since stat_path describes the link itself. A timeout answers
// false as well.
bool is_folder(const QString& path)
{
    c_pidl_stat st;
    return !path.isEmpty() && stat_path(f_name_encode(path), st) && (st.attr & attr_directory);
}

// A zip archive shows as a folder, as the desktop's shell shows it; the
// namespace then tells it from a real folder by its find data.
bool is_zip_name(std::string_view name)
{
    // The name must be longer than the extension, so a file called just ".zip" is no archive; case
    // is ignored, so "A.ZIP" is one.
    return name.size() > 4 && ::strncasecmp(name.data() + name.size() - 4, ".zip", 4) == 0;
}

// A name's bytes as a path item (core/f_name.h: kept exactly).
QString name_text(std::string_view name)
{
    return f_name_decode(name);
}

// A name as the user sees it.
QString name_shown(std::string_view name)
{
    return f_name_display(f_name_decode(name));
}

// Keeps the trailing '/', because the mount table lists and compares share paths in the form
// "//srv/pub/".
QString share_path(const QString& host, const QString& share)
{
    return QStringLiteral("//") + host + u'/' + share + u'/';
}

const c_drive* find_drive(const c_mounttab& tab, const QString& path)
{
    return tab.m_drive(path);
}

// The saved scan a drive item names; 0 for none (or one no longer open).
int loaded_id(std::string_view name)
{
    bool ok = false;
    // A string view need not end in a null byte, so the digits are copied before toInt reads them.
    // The id then counts only while the source has a label for it, which turns an item kept after
    // its scan was closed into 0.
    const int id = QByteArray(name.data(), static_cast<qsizetype>(name.size())).toInt(&ok);
    c_loaded_source* src = f_loaded_source();
    return ok && id > 0 && src && !src->m_label(id).isEmpty() ? id : 0;
}

} // namespace

// Puts the code in the low 16 bits under the prefix 0x8007: 3 becomes 0x80070003 and 53 becomes
// 0x80070035. f_vs_result_is_win32 recognizes the result by that prefix.
int f_vs_result_win32(int code) { return static_cast<int>(0x80070000u | (static_cast<unsigned>(code) & 0xffffu)); }
int f_vs_result_errno(int err) { return f_vs_result_win32(f_listing_code(err)); }
bool f_vs_result_is_win32(int result) { return (static_cast<unsigned>(result) >> 16) == 0x8007u; }

// --- folder objects ------------------------------------------------------------

c_shfolder::c_shfolder(c_kind kind, QString path, QString base, QByteArray local, QString host)
    : kind_(kind), path_(std::move(path)), base_(std::move(base)), local_(std::move(local)), host_(std::move(host))
{
}

// Reads the places on each call, so a newly installed set shows in the next desktop object, while
// existing objects keep the paths they were made with.
std::shared_ptr<c_shfolder> c_shfolder::f_desktop()
{
    const c_shell_places& pl = f_shell_places();
    // The desktop's own entries are listed only when it is a folder of its own:
    // where it is the home folder, the home item already shows them.
    QByteArray local = pl.desktop == pl.home ? QByteArray() : with_sep(f_name_encode(pl.desktop));
    return std::shared_ptr<c_shfolder>(new c_shfolder(c_kind::desktop, pl.desktop, pl.desktop, local));
}

// The desktop is the root of the tree, so its location is the empty list; the other places are a
// single item below it. The caller frees the list.
c_pidl* c_shfolder::f_special_location(int csidl, int* result)
{
    *result = vs_ok;
    switch (csidl) {
    case CSIDL_DESKTOP: return f_pidl_alloc(2);
    case CSIDL_DRIVES: return item_of(pidl_kind_computer, {});
    case CSIDL_NETWORK: return item_of(pidl_kind_network, {});
    case CSIDL_BITBUCKET: return item_of(pidl_kind_trash, {});
    default: *result = vs_e_invalidarg; return nullptr;
    }
}

// The item must be a direct child of this folder: share and file system items hold only their own
// name, which host_ or base_ completes. Drive items hold their whole root path. An empty result
// means an unknown kind or a scan that is no longer open, and m_dispname reports it as an error.
QString c_shfolder::m_child_path(const c_pidl* item) const
{
    std::string_view name = f_pidl_item_name_view(item);
    switch (f_pidl_item_kind(item)) {
    case pidl_kind_home: return f_shell_places().home;
    case pidl_kind_computer: return clsid_computer;
    case pidl_kind_network: return clsid_network;
    case pidl_kind_trash: return clsid_trash;
    case pidl_kind_drive: return name_text(name);
    case pidl_kind_host: return QStringLiteral("//") + name_text(name);
    case pidl_kind_share: return share_path(host_, name_text(name));
    case pidl_kind_fs: return join_path(base_, name_text(name));
    case pidl_kind_loaded: {
        const int id = loaded_id(name);
        return id ? f_loaded_root_path(id) : QString();
    }
    default: return QString();
    }
}

// `rel` is the folder's path inside the scan, empty at the scan's root. local_ stays empty, which
// keeps m_enum away from its disk listing.
std::shared_ptr<c_shfolder> c_shfolder::f_loaded_folder(const QString& path, int id, const QByteArray& rel)
{
    std::shared_ptr<c_shfolder> f(new c_shfolder(c_kind::loaded, path, path, {}));
    f->scan_id_ = id;
    f->rel_ = rel;
    return f;
}

QByteArray c_shfolder::m_loaded_rel(const QByteArray& name) const
{
    return rel_.isEmpty() ? name : rel_ + '/' + name;
}

// Makes the folder object for one direct child. Home, drive, trash and share items bind without a
// check that the folder is there, so a missing one shows up only when it is listed or parsed into.
// File system items must exist and be folders.
int c_shfolder::m_bind_one(const c_pidl* item, std::shared_ptr<c_shfolder>& out) const
{
    QByteArray name = f_pidl_item_name(item);
    QString path = m_child_path(item);
    switch (f_pidl_item_kind(item)) {
    case pidl_kind_home:
        out.reset(new c_shfolder(c_kind::fs, path, path, with_sep(f_name_encode(path))));
        return vs_ok;
    case pidl_kind_computer: out.reset(new c_shfolder(c_kind::computer, path, path, {})); return vs_ok;
    case pidl_kind_network: out.reset(new c_shfolder(c_kind::network, path, path, {})); return vs_ok;
    case pidl_kind_trash: {
        const QString& files = f_shell_places().trash_files;
        // The path stays the class id while the base is the real "files" folder, so the trash is
        // addressed as a virtual folder and the items in it get ordinary paths.
        out.reset(new c_shfolder(c_kind::trash, path, files, with_sep(f_name_encode(files))));
        return vs_ok;
    }
    case pidl_kind_drive: out.reset(new c_shfolder(c_kind::fs, path, path, with_sep(name))); return vs_ok;
    case pidl_kind_host:
        // The path is "//srv" and the last argument the bare "srv", from which m_child_path later
        // builds the share paths.
        out.reset(new c_shfolder(c_kind::host, path, path, {}, f_name_decode(name)));
        return vs_ok;
    case pidl_kind_share: {
        // Not mounted: the folder exists, its listing fails (bad network path).
        QByteArray local = f_name_encode(f_mounttab()->m_to_local(path));
        // An empty local path has to stay empty. with_sep would turn it into "/", and m_enum would
        // then list the root folder instead of reporting a bad network path.
        out.reset(new c_shfolder(c_kind::fs, path, path, local.isEmpty() ? local : with_sep(local)));
        return vs_ok;
    }
    case pidl_kind_loaded: {
        const int id = loaded_id(f_pidl_item_name_view(item));
        // Saved scans exist only as children of the computer, and only while they are open.
        if (kind_ != c_kind::computer || !id)
            return vs_e_invalidarg;
        out = f_loaded_folder(path, id, {});
        return vs_ok;
    }
    case pidl_kind_fs: {
        if (kind_ == c_kind::loaded) {
            // What the scan recorded decides: nothing here is asked of the disk.
            c_pidl_stat st;
            c_loaded_source* src = f_loaded_source();
            // Metadata stored in the item comes first; the source is asked only for an item
            // without any.
            if (!f_pidl_item_stat(item, st) && !(src && src->m_stat(scan_id_, m_loaded_rel(name), st)))
                return f_vs_result_win32(3); // ERROR_PATH_NOT_FOUND
            if (!(st.attr & attr_directory))
                return f_vs_result_win32(267); // ERROR_DIRECTORY: not a folder
            out = f_loaded_folder(path, scan_id_, m_loaded_rel(name));
            return vs_ok;
        }
        if (local_.isEmpty())
            return vs_e_invalidarg;
        c_pidl_stat st;
        // Stored metadata saves a statx per step, but it describes the item as it was when the
        // item was made. A folder deleted since then still binds, and the error comes from its
        // listing.
        if (!f_pidl_item_stat(item, st)) {
            if (!stat_path(local_ + name, st))
                return f_vs_result_errno(errno);
        }
        if (!(st.attr & attr_directory) || ((st.attr & attr_reparse) && !(st.attr & attr_directory)))
            return f_vs_result_win32(267); // ERROR_DIRECTORY: not a folder
        // A local_ that is not empty ends in '/'. Names are appended to it directly, here and in
        // m_parse_fs, so each new folder object has to keep that ending.
        out.reset(new c_shfolder(c_kind::fs, path, path, local_ + name + '/'));
        return vs_ok;
    }
    default: return vs_e_invalidarg;
    }
}

// Binds one item after another, each on the folder the previous step produced. `out` is written
// only when the whole list succeeded, and the empty list is refused because it names no child.
int c_shfolder::m_bind(const c_pidl* rel, std::shared_ptr<c_shfolder>& out) const
{
    if (!rel || f_pidl_empty(rel))
        return vs_e_invalidarg;
    std::shared_ptr<c_shfolder> cur;
    const c_shfolder* at = this;
    const c_pidl* p = rel;
    for (int i = 0, n = f_pidl_count(rel); i < n; ++i, p = f_pidl_next(p)) {
        // A separate pointer is needed because `at` points into `cur`: handing `cur` itself to
        // m_bind_one could release the object whose method is still running.
        std::shared_ptr<c_shfolder> next;
        int r = at->m_bind_one(p, next);
        if (r != vs_ok)
            return r;
        cur = std::move(next);
        at = cur.get();
    }
    out = std::move(cur);
    return vs_ok;
}

// `inout` comes in as the attributes asked for and goes out as those among them that hold; on an
// error it is left as it was. `rel` is one item, or the empty list when the desktop is asked about
// itself.
int c_shfolder::m_attrs(const c_pidl* rel, std::uint32_t& inout) const
{
    std::uint32_t a = 0;
    if (f_pidl_empty(rel) && kind_ == c_kind::desktop) {
        inout &= SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_HASSUBFOLDER;
        return vs_ok;
    }
    switch (f_pidl_item_kind(rel)) {
    case pidl_kind_home:
    case pidl_kind_drive:
        a = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_HASSUBFOLDER;
        break;
    case pidl_kind_loaded:
        if (!loaded_id(f_pidl_item_name_view(rel)))
            return vs_e_invalidarg;
        a = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_HASSUBFOLDER;
        break;
    case pidl_kind_computer:
    case pidl_kind_network:
    case pidl_kind_trash:
    case pidl_kind_host:
        a = SFGAO_FOLDER | SFGAO_HASSUBFOLDER;
        break;
    case pidl_kind_share:
        a = SFGAO_FOLDER | SFGAO_HASSUBFOLDER;
        // Only a share that some mount reaches has a local folder behind it, so only that one
        // counts as part of the file system.
        if (!f_mounttab()->m_to_local(m_child_path(rel)).isEmpty())
            a |= SFGAO_FILESYSTEM;
        break;
    case pidl_kind_fs: {
        c_pidl_stat st;
        // Unlike m_bind_one, this does not turn to the disk when an item has no metadata; such an
        // item is refused.
        if (!f_pidl_item_stat(rel, st))
            return vs_e_invalidarg;
        a = SFGAO_FILESYSTEM;
        // attr_reparse marks links and mount roots alike. A mount root is also a directory, so the
        // directory bit is what keeps a mounted folder from being shown as a link.
        bool link = (st.attr & attr_reparse) && !(st.attr & attr_directory);
        if (link)
            a |= SFGAO_LINK;
        // Folders claim subfolders without being listed (asking would read
        // every folder of a listing; the tree view finds out on expansion),
        // unless the listing's link count already said there are none.
        else if (st.attr & attr_directory)
            a |= SFGAO_FOLDER | (st.no_subfolders ? 0u : std::uint32_t(SFGAO_HASSUBFOLDER));
        else if (is_zip_name(f_pidl_item_name_view(rel)))
            a |= SFGAO_FOLDER;
        break;
    }
    default: return vs_e_invalidarg;
    }
    inout &= a;
    return vs_ok;
}

// Names the last item of a list. A longer list is reduced by binding everything before the last
// item and asking that parent, which then has a single item to deal with. `out` is empty after an
// error.
int c_shfolder::m_dispname(const c_pidl* rel, unsigned flags, QString& out) const
{
    out.clear();
    if (!rel)
        return vs_e_invalidarg;
    int n = f_pidl_count(rel);
    if (n == 0) {
        // The folder itself (the desktop asked for its own names).
        out = (flags & SHGDN_FORPARSING) ? path_ : (kind_ == c_kind::desktop ? QString::fromUtf16(name_desktop) : path_);
        return vs_ok;
    }
    if (n > 1) {
        std::shared_ptr<c_shfolder> parent;
        c_pidl* prefix = f_pidl_prefix(rel, n - 1);
        int r = prefix ? m_bind(prefix, parent) : vs_e_fail;
        // Freed before the result is looked at, so the error return below does not leak it; a
        // prefix that could not be made goes the same way as null.
        f_pidl_free(prefix);
        if (r != vs_ok)
            return r;
        return parent->m_dispname(f_pidl_last(rel), flags, out);
    }
    if (flags & SHGDN_FORPARSING) {
        out = m_child_path(rel);
        return out.isEmpty() ? vs_e_invalidarg : vs_ok;
    }
    std::string_view name = f_pidl_item_name_view(rel);
    switch (f_pidl_item_kind(rel)) {
    case pidl_kind_home: out = f_shell_places().user_name; break;
    case pidl_kind_computer: out = QString::fromUtf16(name_computer); break;
    case pidl_kind_network: out = QString::fromUtf16(name_network); break;
    case pidl_kind_trash: out = QString::fromUtf16(name_trash); break;
    case pidl_kind_drive: {
        QString path = name_text(name);
        auto tab = f_mounttab();
        // The drive may have left the mount table since the item was made; a null result is then
        // named as a fixed drive.
        const c_drive* d = find_drive(*tab, path);
        QString fs, label;
        f_volume_names(path, fs, label);
        // A volume labelled "DATA" at "/media/usb/" shows as "DATA (/media/usb)", and without a
        // label the drive kind's name takes its place. The size test keeps the root drive's "/"
        // from becoming empty.
        QString shown = path.size() > 1 && path.endsWith(u'/') ? path.chopped(1) : path;
        out = (label.isEmpty() ? f_drive_kind_name(d ? d->type : drive_fixed) : label) + QStringLiteral(" (") + shown +
              u')';
        break;
    }
    case pidl_kind_host:
    case pidl_kind_share:
    case pidl_kind_fs: out = name_shown(name); break;
    case pidl_kind_loaded:
        out = f_loaded_name(loaded_id(name));
        return out.isEmpty() ? vs_e_invalidarg : vs_ok;
    default: return vs_e_invalidarg;
    }
    return vs_ok;
}

// Only the home item and file system items have find data. The home item stores no metadata, so it
// is asked from the disk on each call; the others use what their item recorded. Folders report
// size 0, while their allocated size is passed on.
bool c_shfolder::m_finddata(const c_pidl* rel, c_finddata& out) const
{
    c_pidl_stat st;
    std::uint8_t kind = f_pidl_item_kind(rel);
    if (kind == pidl_kind_home) {
        QByteArray home = f_name_encode(f_shell_places().home);
        if (!stat_path(home, st))
            return false;
        // Takes the folder's own name, such as "u" for "/home/u". This can differ from the user
        // name that m_dispname shows for the same item.
        out.name = f_name_decode(home.mid(home.lastIndexOf('/') + 1));
    } else if (kind == pidl_kind_fs) {
        if (!f_pidl_item_stat(rel, st))
            return false;
        out.name = name_text(f_pidl_item_name_view(rel));
    } else {
        return false;
    }
    out.attr = st.attr;
    out.size = (st.attr & attr_directory) ? 0 : st.size;
    out.allocated = st.allocated;
    out.t_create = st.t_create;
    out.t_access = st.t_access;
    out.t_write = st.t_write;
    return true;
}

// Gives the path of the folder behind an item, or an empty text where there is none. The desktop
// and the trash are checked on the disk; a file system item is judged by its stored metadata. A
// share needs a mount that reaches it, yet answers with its //host/share/ path, not with the local
// folder.
QString c_shfolder::m_real_folder(const c_pidl* rel) const
{
    if (!rel || f_pidl_empty(rel)) {
        // The folder itself: only the desktop is asked this way.
        if (kind_ == c_kind::desktop)
            return is_folder(path_) ? path_ : QString();
        return QString();
    }
    if (f_pidl_count(rel) != 1)
        return QString();
    switch (f_pidl_item_kind(rel)) {
    case pidl_kind_home:
    case pidl_kind_drive:
    case pidl_kind_loaded: return m_child_path(rel);
    case pidl_kind_trash: {
        const QString& files = f_shell_places().trash_files;
        return is_folder(files) ? files : QString();
    }
    case pidl_kind_share: {
        const QString path = m_child_path(rel);
        return f_mounttab()->m_to_local(path).isEmpty() ? QString() : path;
    }
    case pidl_kind_fs: {
        c_pidl_stat st;
        if (!f_pidl_item_stat(rel, st) || !(st.attr & attr_directory))
            return QString();
        return m_child_path(rel);
    }
    default: return QString();
    }
}

bool c_shfolder::m_netres(const c_pidl* rel, c_netres& out) const
{
    switch (f_pidl_item_kind(rel)) {
    case pidl_kind_host:
        out = c_netres{};
        out.type = 0;
        out.display_type = 2;
        out.remote = m_child_path(rel);
        return true;
    case pidl_kind_share: {
        out = c_netres{};
        out.type = 1;
        out.display_type = 3;
        QString path = m_child_path(rel);
        // The table lookup needs the trailing '/', the remote name goes without it: "//srv/pub/"
        // becomes "//srv/pub". The comment carries the local folder and is empty while no mount
        // reaches the share.
        out.remote = path.chopped(1);
        out.comment = f_mounttab()->m_to_local(path);
        return true;
    }
    default: return false;
    }
}

// --- parsing ------------------------------------------------------------------------

namespace {

// The items of a relative path, each looked up by `look` (the path so far
// below the folder in bytes, and its metadata to fill; false with *result set
// when it is not there). "." and ".." name nothing here.
template <class F> c_pidl* parse_items(const QString& rel, int* result, F look)
{
    // Starting from an empty list means that a path without parts, such as "" or "/", succeeds and
    // names the folder itself.
    c_pidl* list = f_pidl_alloc(2);
    QByteArray at;
    for (const QString& part : rel.split(u'/', Qt::SkipEmptyParts)) {
        const QByteArray raw = f_name_encode(part);
        // `at` grows by one part per round: for "a/b" the lookup is asked about "a" and then
        // "a/b", so the first missing part ends the walk with its own error.
        at = at.isEmpty() ? raw : at + '/' + raw;
        c_pidl_stat st;
        if (part == QLatin1String(".") || part == QLatin1String("..")) {
            *result = vs_e_invalidarg;
            f_pidl_free(list);
            return nullptr;
        }
        if (!look(at, st, result)) {
            f_pidl_free(list);
            return nullptr;
        }
        c_pidl* item = item_of(pidl_kind_fs, raw, &st);
        // The join yields a new list, so the old list and the single item are both freed in each
        // round.
        c_pidl* joined = f_pidl_join(list, item);
        f_pidl_free(item);
        f_pidl_free(list);
        list = joined;
    }
    *result = list ? vs_ok : vs_e_fail;
    return list;
}

} // namespace

// Each part is looked up by its own stat_path call, so the time bound holds per part and not for
// the whole path. A link in the middle is followed by the system when the next part is looked up;
// only the last part is described as the link it is.
c_pidl* c_shfolder::m_parse_fs(const QString& rel, int* result) const
{
    if (local_.isEmpty()) {
        *result = f_vs_result_win32(53); // ERROR_BAD_NETPATH
        return nullptr;
    }
    const QByteArray base = local_;
    return parse_items(rel, result, [&base](const QByteArray& at, c_pidl_stat& st, int* err) {
        if (stat_path(base + at, st))
            return true;
        *err = f_vs_result_errno(errno);
        return false;
    });
}

c_pidl* c_shfolder::m_parse_loaded(const QString& rel, int* result) const
{
    c_loaded_source* src = f_loaded_source();
    return parse_items(rel, result, [&](const QByteArray& at, c_pidl_stat& st, int* err) {
        // The source knows paths from the scan's root only: inside the folder "a", the name "b/c"
        // is asked as "a/b" and then as "a/b/c".
        const QByteArray below = rel_.isEmpty() ? at : rel_ + '/' + at;
        if (src && src->m_stat(scan_id_, below, st))
            return true;
        *err = f_vs_result_win32(3); // ERROR_PATH_NOT_FOUND
        return false;
    });
}

// Each kind of folder takes the part of the name it understands, makes the head item, binds it and
// leaves the rest to that child. With a drive at "/home/", the desktop turns "/home/u/x" into the
// computer, the drive "/home/" and the items "u" and "x". The caller owns the returned list; null
// comes with the reason in *result.
c_pidl* c_shfolder::m_parse(const QString& name, int* result) const
{
    int dummy;
    if (!result)
        result = &dummy;
    *result = vs_e_invalidarg;
    // Takes over `head`: it is either returned as it is or freed after the join, also when the
    // rest does not parse. In that case *result keeps what the inner m_parse set.
    auto join_rest = [result](c_pidl* head, const c_shfolder& below, const QString& rest) -> c_pidl* {
        if (rest.isEmpty()) {
            *result = vs_ok;
            return head;
        }
        c_pidl* tail = below.m_parse(rest, result);
        c_pidl* all = tail ? f_pidl_join(head, tail) : nullptr;
        f_pidl_free(tail);
        f_pidl_free(head);
        return all;
    };
    auto tab = f_mounttab();
    switch (kind_) {
    case c_kind::desktop: {
        // A saved scan's drive is an item of the computer.
        if (name.startsWith(f_loaded_clsid())) {
            c_pidl* head = item_of(pidl_kind_computer, {});
            std::shared_ptr<c_shfolder> sub;
            m_bind_one(head, sub);
            // The name is passed on whole, because the computer's own branch splits the scan's
            // root off it.
            return join_rest(head, *sub, name);
        }
        for (auto [cls, kind] : {std::pair{clsid_computer, pidl_kind_computer}, std::pair{clsid_network, pidl_kind_network},
                                 std::pair{clsid_trash, pidl_kind_trash}}) {
            if (name.startsWith(cls)) {
                c_pidl* head = item_of(kind, {});
                std::shared_ptr<c_shfolder> sub;
                m_bind_one(head, sub);
                QString rest = name.mid(cls.size());
                while (rest.startsWith(u'/'))
                    rest.remove(0, 1);
                return join_rest(head, *sub, rest);
            }
        }
        if (name.startsWith(QLatin1String("//")) || name.startsWith(u'/')) {
            // Exactly two leading slashes choose the network; "/x" and "///x" go to the computer.
            // The slashes stay in the name, since the child needs them to find the host or the
            // drive.
            bool net = name.startsWith(QLatin1String("//")) && !name.startsWith(QLatin1String("///"));
            c_pidl* head = item_of(net ? pidl_kind_network : pidl_kind_computer, {});
            std::shared_ptr<c_shfolder> sub;
            m_bind_one(head, sub);
            return join_rest(head, *sub, name);
        }
        return m_parse_fs(name, result);
    }
    case c_kind::computer: {
        int id = 0;
        QString scan_root;
        // Tried before the mount table, as the path of a saved scan is not the path of any mounted
        // drive.
        if (f_loaded_path_split(name, &id, &scan_root, nullptr)) {
            c_pidl* head = item_of(pidl_kind_loaded, QByteArray::number(id));
            std::shared_ptr<c_shfolder> sub;
            if (m_bind_one(head, sub) != vs_ok) {
                f_pidl_free(head);
                *result = f_vs_result_win32(3); // ERROR_PATH_NOT_FOUND: not open (any more)
                return nullptr;
            }
            // qMin keeps the cut inside the name when the scan's root text is the longer one; the
            // rest is then empty and the list ends on the scan itself.
            return join_rest(head, *sub, name.mid(qMin(name.size(), scan_root.size())));
        }
        QString root = tab->m_drive_root(name);
        if (root.isEmpty() || !tab->m_drive(root)) {
            *result = f_vs_result_win32(3); // ERROR_PATH_NOT_FOUND
            return nullptr;
        }
        c_pidl* head = item_of(pidl_kind_drive, f_name_encode(root));
        std::shared_ptr<c_shfolder> sub;
        m_bind_one(head, sub);
        // With the root "/home/" the name "/home/u" leaves "u". A name no longer than its root
        // leaves an empty rest, and the list ends on the drive.
        return join_rest(head, *sub, name.mid(root.size()));
    }
    case c_kind::network: {
        if (!name.startsWith(QLatin1String("//")))
            return nullptr;
        QString host = name.mid(2).section(u'/', 0, 0);
        // The 1 skips the slash after the host: "//srv/pub/a" gives the host "srv" and, from
        // position 6, the rest "pub/a". For "//srv" the position lies past the end and the rest is
        // empty.
        QString rest = name.mid(2 + host.size() + 1);
        bool known = false;
        // A host is known only through the shares in the mount table. No name is looked up on the
        // network, so a reachable server without a mount is still a bad network path.
        for (const c_host& h : tab->m_hosts())
            known = known || h.name == host;
        if (host.isEmpty() || !known) {
            *result = f_vs_result_win32(53); // ERROR_BAD_NETPATH
            return nullptr;
        }
        c_pidl* head = item_of(pidl_kind_host, f_name_encode(host));
        std::shared_ptr<c_shfolder> sub;
        m_bind_one(head, sub);
        return join_rest(head, *sub, rest);
    }
    case c_kind::host: {
        // Skipping empty sections lets the name begin with a slash: "pub/a/b" and "/pub/a/b" both
        // give the share "pub" and the rest "a/b".
        QString share = name.section(u'/', 0, 0, QString::SectionSkipEmpty);
        QString rest = name.section(u'/', 1, -1, QString::SectionSkipEmpty);
        QString path = share_path(host_, share);
        bool known = false;
        for (const c_host& h : tab->m_hosts())
            if (h.name == host_)
                known = known || h.shares.contains(path);
        if (share.isEmpty() || !known) {
            *result = f_vs_result_win32(67); // ERROR_BAD_NET_NAME
            return nullptr;
        }
        c_pidl* head = item_of(pidl_kind_share, f_name_encode(share));
        std::shared_ptr<c_shfolder> sub;
        m_bind_one(head, sub);
        return join_rest(head, *sub, rest);
    }
    case c_kind::loaded: {
        QString rel = name;
        // A name that starts with the class id is a full path and must lie below this folder;
        // other names are taken as relative to it.
        if (rel.startsWith(f_loaded_clsid())) {
            QString base = base_.endsWith(u'/') ? base_ : base_ + u'/';
            if (!rel.startsWith(base)) {
                *result = f_vs_result_win32(3);
                return nullptr;
            }
            rel = rel.mid(base.size());
        }
        return m_parse_loaded(rel, result);
    }
    case c_kind::trash:
    case c_kind::fs: {
        QString rel = name;
        if (rel.startsWith(u'/')) {
            // The separator makes the prefix test work on whole names. With the base "/home/u",
            // the path "/home/user2/x" is refused instead of being cut down to "ser2/x".
            QString base = base_.endsWith(u'/') ? base_ : base_ + u'/';
            if (!rel.startsWith(base)) {
                *result = f_vs_result_win32(3);
                return nullptr;
            }
            rel = rel.mid(base.size());
        }
        return m_parse_fs(rel, result);
    }
    }
    return nullptr;
}

// --- listing ---------------------------------------------------------------------

// A folder's whole listing, made on a thread of its own (c_bounded_call.h): a
// folder on a file system that stopped answering must not hold the window.
// The statx calls are most of the cost; the stat helpers share them out when
// the scan is not using them, so a folder of 100,000 files lists in a fraction
// of the time on a machine with more than one core.
struct c_shenum_listing {
    // Frees what was not handed out. c_shenum::m_next leaves null in the slots it has given away,
    // so those items stay with their new owner.
    ~c_shenum_listing()
    {
        for (c_pidl* p : items)
            f_pidl_free(p);
    }
    int result = vs_ok;        // of the opening, or of the listing's end
    bool absent = false;       // the folder does not exist (ENOENT at the opening)
    std::vector<c_pidl*> items; // owned until handed out
    // Entries listed so far: a big folder that keeps answering is waited for.
    std::atomic<std::uint64_t> progress{0};
};

namespace {

std::mutex listing_hook_mutex;
std::function<void(const QByteArray&)>& listing_hook()
{
    static std::function<void(const QByteArray&)> hook;
    return hook;
}

// Runs on the job's thread and reports through `out` alone. An error in the middle of the listing
// keeps the items read before it, next to the error code.
void list_folder(const QByteArray& local, unsigned flags, const std::vector<std::string>& mounts,
                 c_shenum_listing& out)
{
    std::function<void(const QByteArray&)> hook;
    {
        // The hook is copied under the lock and called outside it, so a hook that blocks does not
        // hold up f_shfolder_listing_hook or other listings.
        std::lock_guard<std::mutex> lock(listing_hook_mutex);
        hook = listing_hook();
    }
    if (hook)
        hook(local);
    int err = 0;
    int fd = f_dir_open(AT_FDCWD, local.constData(), &err);
    if (fd < 0) {
        // Kept apart from the result code, because m_enum treats a missing trash or desktop folder
        // as an empty one.
        out.absent = err == ENOENT;
        out.result = f_vs_result_errno(err);
        return;
    }
    c_dirlist_scratch scratch;
    c_dirlist list(fd, scratch, &c_stat_pool::f_get(), &mounts);
    const bool links_count_subdirs = f_dir_links_count_subdirs(fd);
    c_dirent_info e;
    for (;;) {
        int r = list.m_next(e);
        if (r == 0)
            break;
        if (r < 0) {
            // f_listing_ok decides which errors count as a normal end; only the others are
            // reported.
            if (!f_listing_ok(list.m_error()))
                out.result = f_vs_result_errno(list.m_error());
            break;
        }
        bool folder = (e.attr & attr_directory) != 0;
        if (!(flags & (folder ? SHCONTF_FOLDERS : SHCONTF_NONFOLDERS)))
            continue;
        if ((e.attr & attr_hidden) && !(flags & SHCONTF_INCLUDEHIDDEN))
            continue;
        c_pidl_stat st;
        st.attr = e.attr;
        st.size = e.size;
        st.allocated = e.allocated;
        st.t_write = e.t_write;
        st.t_access = e.t_access;
        st.t_create = e.t_create;
        // A folder of 2 links holds "." and its entry in the parent only. A
        // mount point shows the root of another file system, which may count
        // otherwise.
        st.no_subfolders = folder && !(e.attr & attr_reparse) && links_count_subdirs && e.nlink == 2;
        c_pidl* item = f_pidl_item_make(pidl_kind_fs, e.name, e.name_len, &st);
        if (!item) {
            out.result = f_vs_result_win32(14); // ERROR_OUTOFMEMORY
            break;
        }
        out.items.push_back(item);
        // The counter only shows that work is going on. m_enum reads the items after waiting for
        // the job and not on the strength of this number, so relaxed order is enough.
        out.progress.fetch_add(1, std::memory_order_relaxed);
    }
    ::close(fd);
}

// Listings started ahead and still held by whoever started them. Main thread.
std::vector<std::weak_ptr<c_enum_ahead>>& aheads()
{
    static std::vector<std::weak_ptr<c_enum_ahead>> list;
    return list;
}

// An atomic millisecond count, so that the getter and the setter below need no lock.
std::atomic<std::int64_t> enum_ahead_grace_ms{30};

} // namespace

std::chrono::milliseconds f_enum_ahead_grace()
{
    return std::chrono::milliseconds(enum_ahead_grace_ms.load(std::memory_order_relaxed));
}

void f_enum_ahead_grace_set(std::chrono::milliseconds ms)
{
    enum_ahead_grace_ms.store(ms.count(), std::memory_order_relaxed);
}

void f_shfolder_listing_hook(std::function<void(const QByteArray&)> hook)
{
    std::lock_guard<std::mutex> lock(listing_hook_mutex);
    listing_hook() = std::move(hook);
}

// Hands over the first listing started for the same folder bytes and the same flags; other flags
// would have filtered the entries differently. The walk goes on after a match, so that entries
// whose holder has let go are removed along the way.
std::shared_ptr<c_enum_ahead> c_shfolder::f_take_ahead(const QByteArray& local, unsigned flags)
{
    std::vector<std::weak_ptr<c_enum_ahead>>& list = aheads();
    std::shared_ptr<c_enum_ahead> found;
    for (auto it = list.begin(); it != list.end();) {
        std::shared_ptr<c_enum_ahead> a = it->lock();
        if (!a) {
            it = list.erase(it);
            continue;
        }
        // Taken out of the list: a later m_enum lists again.
        if (!found && a->local_ == local && a->flags_ == flags) {
            found = std::move(a);
            it = list.erase(it);
            continue;
        }
        ++it;
    }
    return found;
}

// The job's function and its progress pointer both share ownership of the listing. A worker that
// answers after the caller gave up therefore still writes into a live object, and the counter
// inside it stays readable.
std::shared_ptr<c_bounded_job> c_shfolder::f_start_listing(const QByteArray& local, unsigned flags,
                                                         std::vector<std::string> mounts,
                                                         const std::shared_ptr<c_shenum_listing>& listing)
{
    return f_bounded_start(f_bounded_key(f_name_decode(local)),
                           [listing, local, flags, mounts = std::move(mounts)] {
                               list_folder(local, flags, mounts, *listing);
                           },
                           std::shared_ptr<const std::atomic<std::uint64_t>>(listing, &listing->progress));
}

// Collects the names of mounts directly inside this folder for list_folder. In "/home/u/" the
// mount "/home/u/usb/" gives "usb", while "/home/u/a/b/" gives "a/b" and is left out, since it is
// no entry of this folder.
std::vector<std::string> c_shfolder::m_mounts_inside() const
{
    std::vector<std::string> mounts;
    const QString folder = f_name_decode(local_);
    for (const QString& mp : f_mounttab()->m_mount_points_below(folder)) {
        const QString name = mp.mid(folder.size()).chopped(1);
        if (!name.isEmpty() && !name.contains(u'/'))
            mounts.push_back(f_name_encode(name).toStdString());
    }
    return mounts;
}

// Starts a listing that a later m_enum of the same folder with the same flags picks up. The caller
// must hold the returned pointer until then, because aheads() keeps only a weak one. Null means
// another kind of folder, a share without a mount, or a job that could not be started.
std::shared_ptr<c_enum_ahead> c_shfolder::m_enum_start(unsigned flags) const
{
    if (kind_ != c_kind::fs || local_.isEmpty())
        return nullptr;
    auto ahead = std::make_shared<c_enum_ahead>();
    ahead->local_ = local_;
    ahead->flags_ = flags;
    ahead->listing_ = std::make_shared<c_shenum_listing>();
    ahead->job_ = f_start_listing(local_, flags, m_mounts_inside(), ahead->listing_);
    if (!ahead->job_)
        return nullptr;
    aheads().push_back(ahead);
    return ahead;
}

// Virtual folders fill fixed_ at once; a folder with a local path also gets list_ from a bounded
// job, and this call waits for that job. The desktop can have both, its fixed items coming first.
int c_shfolder::m_enum(unsigned flags, std::unique_ptr<c_shenum>& out) const
{
    std::unique_ptr<c_shenum> e(new c_shenum);
    e->flags_ = flags;
    auto tab = f_mounttab();
    switch (kind_) {
    case c_kind::desktop:
        if (flags & SHCONTF_FOLDERS)
            for (std::uint8_t k : {pidl_kind_home, pidl_kind_computer, pidl_kind_network, pidl_kind_trash})
                e->fixed_.push_back(item_of(k, {}));
        break;
    case c_kind::computer:
        if (flags & SHCONTF_FOLDERS) {
            for (const c_drive& d : tab->m_drives())
                e->fixed_.push_back(item_of(pidl_kind_drive, f_name_encode(d.path)));
            if (c_loaded_source* src = f_loaded_source())
                for (int id : src->m_ids())
                    e->fixed_.push_back(item_of(pidl_kind_loaded, QByteArray::number(id)));
        }
        break;
    case c_kind::loaded: {
        // What the saved scan recorded, in its order; the disk is not asked.
        c_loaded_source* src = f_loaded_source();
        std::vector<c_loaded_entry> entries;
        // An enumerator already holds the whole recorded listing after this, so closing the scan
        // later does not disturb it.
        if (!src || !src->m_list(scan_id_, rel_, entries)) {
            out.reset();
            return f_vs_result_win32(3); // ERROR_PATH_NOT_FOUND: closed, or no such folder
        }
        for (const c_loaded_entry& en : entries) {
            const bool folder = (en.st.attr & attr_directory) != 0;
            if (!(flags & (folder ? SHCONTF_FOLDERS : SHCONTF_NONFOLDERS)))
                continue;
            if ((en.st.attr & attr_hidden) && !(flags & SHCONTF_INCLUDEHIDDEN))
                continue;
            c_pidl* item = item_of(pidl_kind_fs, en.name, &en.st);
            if (!item) {
                // Returning destroys `e`, whose destructor frees the items collected so far.
                out.reset();
                return f_vs_result_win32(14); // ERROR_OUTOFMEMORY
            }
            e->fixed_.push_back(item);
        }
        break;
    }
    case c_kind::network:
        if (flags & SHCONTF_FOLDERS)
            for (const c_host& h : tab->m_hosts())
                e->fixed_.push_back(item_of(pidl_kind_host, f_name_encode(h.name)));
        break;
    case c_kind::host:
        if (flags & SHCONTF_FOLDERS)
            for (const c_host& h : tab->m_hosts())
                if (h.name == host_)
                    for (const QString& s : h.shares)
                        e->fixed_.push_back(item_of(pidl_kind_share, f_name_encode(s.section(u'/', 3, 3))));
        break;
    case c_kind::trash:
    case c_kind::fs:
        if (local_.isEmpty()) {
            if (kind_ == c_kind::fs) {
                out.reset();
                return f_vs_result_win32(53); // a share that is not mounted
            }
        }
        break;
    }
    if (!local_.isEmpty()) {
        std::shared_ptr<c_shenum_listing> listing;
        std::shared_ptr<c_bounded_job> job;
        // m_enum_start accepts only this kind, so there is nothing to look for with the others.
        if (kind_ == c_kind::fs)
            if (std::shared_ptr<c_enum_ahead> ahead = f_take_ahead(local_, flags)) {
                listing = ahead->listing_;
                job = ahead->job_;
            }
        if (!job) {
            listing = std::make_shared<c_shenum_listing>();
            job = f_start_listing(local_, flags, m_mounts_inside(), listing);
        }
        // After a failed wait the worker may still be writing to the listing, so nothing in it is
        // read here.
        if (!job || !job->m_wait())
            return f_vs_result_win32(21); // ERROR_NOT_READY: no answer in time
        // An absent trash or desktop folder is an empty one.
        if (listing->absent && kind_ != c_kind::fs) {
            out = std::move(e);
            return vs_ok;
        }
        // An error is returned at once only when nothing was read. Otherwise the partial listing
        // is handed out, and m_next gives the error after the last item.
        if (listing->result != vs_ok && listing->items.empty())
            return listing->result;
        e->list_ = std::move(listing);
    }
    out = std::move(e);
    return vs_ok;
}

// pos_ marks the first fixed item not yet handed out; earlier ones belong to the caller. Items
// still in list_ are freed by the listing's own destructor.
c_shenum::~c_shenum()
{
    for (std::size_t i = pos_; i < fixed_.size(); ++i)
        f_pidl_free(fixed_[i]);
}

// The caller owns the item it gets. vs_false is the normal end; an error code in its place means
// the listing broke off, and further calls repeat it.
int c_shenum::m_next(c_pidl** out)
{
    *out = nullptr;
    if (pos_ < fixed_.size()) {
        *out = fixed_[pos_++];
        return vs_ok;
    }
    if (!list_)
        return vs_false;
    if (list_pos_ < list_->items.size()) {
        *out = std::exchange(list_->items[list_pos_++], nullptr);
        return vs_ok;
    }
    return list_->result == vs_ok ? vs_false : list_->result;
}
