#pragma once
// The virtual shell: the folder objects the namespace tree browses, standing in
// for the desktop's shell on this platform.
//
//   desktop (its parsing path is the XDG desktop folder, else the home folder)
//     home folder     the user's name       the home folder's path
//     computer        コンピューター         ::{...}   one item per drive, named
//                                                      "label (mount point)"
//     network         ネットワーク           ::{...}   one item per host: //host
//       host                                           one item per share: //host/share/
//     trash           ごみ箱                ::{...}   the XDG trash's files
//     the desktop folder's entries (when it is not the home folder)
//   folders and files below drives, shares, the home folder and the trash.
//
// A saved scan opened in the window is one more item of the computer, after
// the drives: "scan.json (/srv)", parsing path ::{...}/N/ (c_loaded_source.h).
// Its folders and files are listed from the saved scan, never from the disk:
// their items carry what the scan recorded, as a listing's items carry what
// statx said.
//
// Items are the id lists of f_pidl.h. Results are codes in the shell's classes:
// 0 success, 1 "no more items", a Win32-class code 0x8007xxxx for a failure of
// the file system (the errno mapped as c_dirlist.h maps it), which callers pass
// over quietly, and 0x80004005 / 0x80070057 for a request the shell cannot
// answer. A //host/share path is translated to its mount point before any
// system call; folder entries are listed with getdents64 + statx relative to
// the folder's descriptor, never opened, and symbolic links are never followed.
//
// A folder's listing is made on a thread of its own and waited for at most
// about 2 s: a folder on a file system that does not answer lists as
// ERROR_NOT_READY (21) instead of holding the window (c_bounded_call.h).
//
// Threads: main thread only (the mount table it reads is thread-safe).

#include "platform/c_bounded_call.h"
#include "platform/f_pidl.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

enum : std::uint32_t {
    SFGAO_LINK = 0x00010000,
    SFGAO_FOLDER = 0x20000000,
    SFGAO_FILESYSTEM = 0x40000000,
    SFGAO_HASSUBFOLDER = 0x80000000,
};

enum : unsigned {
    SHGDN_NORMAL = 0,
    SHGDN_FORPARSING = 0x8000,
    SHCONTF_FOLDERS = 0x20,
    SHCONTF_NONFOLDERS = 0x40,
    SHCONTF_INCLUDEHIDDEN = 0x80,
};

// Result codes.
enum : int {
    vs_ok = 0,
    vs_false = 1,
    vs_e_fail = static_cast<int>(0x80004005u),
    vs_e_invalidarg = static_cast<int>(0x80070057u),
    vs_no_more_items = static_cast<int>(0x80070103u),
};
// The Win32-class code of a file-system errno.
int f_vs_result_errno(int err);
// The Win32-class code of a Win32 error number (ERROR_BAD_NETPATH 53, ...).
int f_vs_result_win32(int code);
// The code has the Win32 class (upper 16 bits 0x8007).
bool f_vs_result_is_win32(int result);

// The find data of a file-system item: the Win32 attribute word of
// PLATFORM's mapping and the times as milliseconds since 1970 UTC (time_none
// when not given).
struct c_finddata {
    QString name;          // the entry's name as text, its bytes kept (core/f_name.h)
    std::uint32_t attr = 0;
    std::int64_t size = 0;
    std::int64_t allocated = 0;
    std::int64_t t_create = time_none;
    std::int64_t t_access = time_none;
    std::int64_t t_write = time_none;
};

// Network resource data of a host or a share.
struct c_netres {
    std::uint32_t type = 0;         // 0 any (host), 1 disk (share)
    std::uint32_t display_type = 0; // 2 server, 3 share
    QString remote;                 // //host or //host/share
    QString comment;                // the share's local mount point
};

// The special folder ids the namespace asks for.
enum : int {
    CSIDL_DESKTOP = 0,
    CSIDL_PERSONAL = 5,
    CSIDL_BITBUCKET = 0x0A,
    CSIDL_DRIVES = 0x11,
    CSIDL_NETWORK = 0x12,
};

class c_shenum;
struct c_shenum_listing; // a folder's entries, made in one go on a thread

// A folder's listing started ahead of its m_enum (c_shfolder::m_enum_start),
// so that the window can go on while a cold or slow folder is read.
//
// How long the window waits for such a listing before it goes on and brings
// the folder's items when they are there: 30 ms, well under what the eye takes
// for a stall, and enough for a folder in the page cache, whose items then
// come without a flicker. Tests whose small folders must list at once however
// busy the machine is set it longer.
std::chrono::milliseconds f_enum_ahead_grace();
void f_enum_ahead_grace_set(std::chrono::milliseconds ms);

class c_enum_ahead {
public:
    // The listing's thread: polled, or waited for a little, with the bound of
    // a listing (given up when the folder stays silent that long; its drive
    // then counts as not ready, as after m_enum).
    c_bounded_job& m_job() const { return *job_; }

private:
    friend class c_shfolder;
    QByteArray local_;
    unsigned flags_ = 0;
    std::shared_ptr<c_bounded_job> job_;
    std::shared_ptr<c_shenum_listing> listing_;
};

// Tests: `hook` runs on each listing's thread with the folder's local path
// before the folder is read (a drive that answers slowly); empty for none.
void f_shfolder_listing_hook(std::function<void(const QByteArray&)> hook);

class c_shfolder {
public:
    // loaded: a folder of a saved scan (its drive, or a folder in it).
    enum class c_kind { desktop, computer, network, host, trash, fs, loaded };

    // The desktop folder (SHGetDesktopFolder).
    static std::shared_ptr<c_shfolder> f_desktop();
    // The absolute id list of a special folder (CSIDL_*), or null with the
    // result code stored.
    static c_pidl* f_special_location(int csidl, int* result);

    c_kind m_kind() const { return kind_; }

    // Id list of a name relative to this folder ("a/b" below a folder, a full
    // path, "//host/share/x" or a "::{...}" path below the desktop); the caller
    // frees it. Null with the code in *result when the name names nothing.
    c_pidl* m_parse(const QString& name, int* result) const;
    // Starts listing the items; the flags are the SHCONTF_ bits. A listing
    // of this folder with these flags started by m_enum_start and still held
    // is taken instead of listing again (and waited for as a listing is).
    int m_enum(unsigned flags, std::unique_ptr<c_shenum>& out) const;
    // Starts the listing that m_enum(flags) would wait for, on its own thread,
    // without waiting; null for a folder with nothing to list on a thread (a
    // virtual folder, a saved scan's) or a drive that does not answer. The
    // listing waits for the next m_enum as long as the caller holds it.
    std::shared_ptr<c_enum_ahead> m_enum_start(unsigned flags) const;
    // The folder object of an item (a list of any length) below this one.
    int m_bind(const c_pidl* rel, std::shared_ptr<c_shfolder>& out) const;
    // The SFGAO_ bits of one item, and-ed into `inout` (the bits asked for).
    int m_attrs(const c_pidl* rel, std::uint32_t& inout) const;
    // SHGDN_NORMAL: the name the user sees; SHGDN_FORPARSING: the full parsing
    // path. `rel` may have any number of items.
    int m_dispname(const c_pidl* rel, unsigned flags, QString& out) const;
    // False for items that are no file-system entries.
    bool m_finddata(const c_pidl* rel, c_finddata& out) const;
    // False for items that are no host or share.
    bool m_netres(const c_pidl* rel, c_netres& out) const;
    // The real folder behind an item of this folder (a one-item list), or
    // behind the desktop itself (an empty list, asked of the desktop): a
    // file-system folder's path, a drive or a mounted share's root, the home
    // folder, the trash's "files" folder; empty for the computer, the network,
    // hosts, files, and a trash or desktop folder that does not exist.
    QString m_real_folder(const c_pidl* rel) const;

    // The raw local path of the folder with a trailing '/' (empty for virtual
    // folders and for a share that is not mounted).
    const QByteArray& m_local() const { return local_; }
    // The folder's own parsing path.
    const QString& m_path() const { return path_; }

private:
    friend class c_shenum;
    c_shfolder(c_kind kind, QString path, QString base, QByteArray local, QString host = {});
    // One step of m_bind.
    int m_bind_one(const c_pidl* item, std::shared_ptr<c_shfolder>& out) const;
    QString m_child_path(const c_pidl* item) const;
    // Items of a relative file-system name below this folder's local path.
    c_pidl* m_parse_fs(const QString& rel, int* result) const;
    // The mount points right inside this folder, by name.
    std::vector<std::string> m_mounts_inside() const;
    // The listing of a local folder on a thread of its own, into `listing`.
    static std::shared_ptr<c_bounded_job> f_start_listing(const QByteArray& local, unsigned flags,
                                                          std::vector<std::string> mounts,
                                                          const std::shared_ptr<c_shenum_listing>& listing);
    // A held listing started ahead for this folder and these flags, now
    // taken; null when there is none.
    static std::shared_ptr<c_enum_ahead> f_take_ahead(const QByteArray& local, unsigned flags);
    // The same below a folder of a saved scan, from what the scan recorded.
    c_pidl* m_parse_loaded(const QString& rel, int* result) const;
    // A folder of saved scan `id`; `rel` as c_loaded_source takes it.
    static std::shared_ptr<c_shfolder> f_loaded_folder(const QString& path, int id, const QByteArray& rel);
    // The path below this saved scan's folder of one of its entries.
    QByteArray m_loaded_rel(const QByteArray& name) const;

    c_kind kind_;
    QString path_;     // own parsing path
    QString base_;     // what the children's parsing paths start with
    QByteArray local_; // raw local folder with '/', for the file-system children
    QString host_;     // a host folder's host
    int scan_id_ = 0;  // loaded: the saved scan
    QByteArray rel_;   // loaded: the folder below the scan's top (raw, no '/' at either end)
};

// One listing of a folder. The items come in the folder's order; each is a
// new one-item id list that the caller frees.
class c_shenum {
public:
    ~c_shenum();
    c_shenum(const c_shenum&) = delete;
    c_shenum& operator=(const c_shenum&) = delete;
    // 0 with *out set, 1 at the end, or a failure code.
    int m_next(c_pidl** out);

private:
    friend class c_shfolder;
    c_shenum() = default;
    std::vector<c_pidl*> fixed_; // the virtual items, handed out first
    std::size_t pos_ = 0;
    unsigned flags_ = 0;

    std::shared_ptr<c_shenum_listing> list_;
    std::size_t list_pos_ = 0;
};
