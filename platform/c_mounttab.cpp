/*
 * Turns the text of mountinfo into a table of drives and network shares, and keeps the current
 * table in a cache for the whole process. Parsing fills entries_ with every valid line; the
 * constructor then filters these into drives_, and derives shares_ from network drives and gvfs
 * folders. Lookups work on paths that end in '/', so a plain prefix test matches whole names only.
 * f_mounttab builds a new table when the source reports a change and never alters one it has
 * handed out, so callers may keep theirs.
 */
#include "platform/c_mounttab.h"

#include "core/f_name.h"

#include <QFile>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace {

// The kernel writes space, tab, newline and backslash of a field as \ooo.
QByteArray unescape(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        char c = field[i];
        // "\040" becomes 0*64 + 4*8 + 0 = 32, a space. The first digit may be at most 3 so that
        // the value fits a byte (\377 is 255). A backslash without three such digits stays as it
        // is.
        if (c == '\\' && i + 3 < field.size()) {
            const char* o = field.constData() + i + 1;
            if (o[0] >= '0' && o[0] <= '3' && o[1] >= '0' && o[1] <= '7'
                && o[2] >= '0' && o[2] <= '7') {
                out.append(char((o[0] - '0') * 64 + (o[1] - '0') * 8 + (o[2] - '0')));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

bool parse_int(const QByteArray& s, int& v)
{
    bool ok = false;
    v = s.toInt(&ok);
    return ok && v >= 0;
}

bool parse_devno(const QByteArray& s, unsigned& ma, unsigned& mi)
{
    int colon = s.indexOf(':');
    // Refuses a missing colon and an empty major; "8:1" gives 8 and 1.
    if (colon <= 0)
        return false;
    bool ok1 = false, ok2 = false;
    ma = s.left(colon).toUInt(&ok1);
    mi = s.mid(colon + 1).toUInt(&ok2);
    return ok1 && ok2;
}

bool parse_line(const QByteArray& line, c_mountent& e)
{
    // The line is split before its fields are unescaped, otherwise a space inside a mount point
    // would break it in two.
    QList<QByteArray> f = line.split(' ');
    int sep = -1;
    // Six fixed fields come first, then any number of optional ones, ended by a lone "-"; only the
    // search finds where the rest begins. In "36 35 8:1 / /mnt rw - ext4 /dev/sda1 rw" sep is 6,
    // so the type is field 7 and the source field 8.
    for (int i = 6; i < f.size(); ++i) {
        if (f[i] == "-") {
            sep = i;
            break;
        }
    }
    // fstype and source must follow the separator; the super options may be missing.
    if (sep < 0 || f.size() < sep + 3)
        return false;
    if (!parse_int(f[0], e.id) || !parse_int(f[1], e.parent) || !parse_devno(f[2], e.major, e.minor))
        return false;
    e.root = f_name_decode(unescape(f[3]));
    e.mount_point = f_name_decode(unescape(f[4]));
    e.options = QString::fromUtf8(f[5]);
    e.fstype = QString::fromUtf8(unescape(f[sep + 1]));
    e.source = f_name_decode(unescape(f[sep + 2]));
    e.super_options = f.size() > sep + 3 ? QString::fromUtf8(f[sep + 3]) : QString();
    return !e.fstype.isEmpty() && e.mount_point.startsWith(QLatin1Char('/')) && !e.root.isEmpty();
}

bool one_of(const QString& s, std::initializer_list<const char*> list)
{
    for (const char* x : list)
        if (s == QLatin1String(x))
            return true;
    return false;
}

bool is_pseudo(const QString& t)
{
    // Types that hold kernel interfaces or service mounts rather than a user's files.
    // "fuse.gvfsd-fuse" is listed too, but the constructor picks it out before it asks here.
    return one_of(t, {"proc", "sysfs", "cgroup", "cgroup2", "devpts", "devtmpfs", "mqueue", "debugfs",
                      "tracefs", "securityfs", "pstore", "bpf", "configfs", "fusectl", "hugetlbfs",
                      "autofs", "binfmt_misc", "nsfs", "efivarfs", "rpc_pipefs", "selinuxfs",
                      "nfsd", "fuse.gvfsd-fuse", "fuse.portal",
                      "fuse.xdg-document-portal"});
}

bool is_network(const QString& t)
{
    return one_of(t, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "sshfs", "fuse.sshfs", "9p",
                      "afs", "ceph", "fuse.ceph", "glusterfs", "fuse.glusterfs", "davfs",
                      "fuse.davfs2", "lustre", "gpfs", "coda", "fuse.rclone", "fuse.s3fs"});
}

// Whole items only: "/media" holds "/media" and "/media/x", not "/mediax".
bool under(const QString& path, const char* top)
{
    QLatin1String t(top);
    return path == t || (path.startsWith(t) && path.size() > t.size() && path[t.size()] == QLatin1Char('/'));
}

// Whether file-system folder `outer` is `inner` or holds it.
bool encloses(const QString& outer, const QString& inner)
{
    if (outer == QLatin1String("/") || outer == inner)
        return true;
    return inner.startsWith(outer) && inner.size() > outer.size() && inner[outer.size()] == QLatin1Char('/');
}

bool excluded_place(const QString& mp)
{
    // Must come before the test of /run, which would otherwise exclude the media that desktops
    // mount there.
    if (under(mp, "/run/media"))
        return false;
    return under(mp, "/proc") || under(mp, "/sys") || under(mp, "/dev") || under(mp, "/run");
}

// The order decides where several rules fit. Network types are settled first, so the source is not
// asked about them; a tmpfs below /media is still a RAM disk. The mount point counts before sysfs,
// so a disk below /media is removable even where its attribute says 0. An unknown attribute (-1)
// ends as a fixed drive.
int type_of(const c_mountent& e, c_mount_source& src)
{
    if (is_network(e.fstype))
        return drive_remote;
    if (one_of(e.fstype, {"iso9660", "udf"}) || e.source.startsWith(QLatin1String("/dev/sr")))
        return drive_cdrom;
    if (one_of(e.fstype, {"tmpfs", "ramfs"}))
        return drive_ramdisk;
    if (under(e.mount_point, "/media") || under(e.mount_point, "/run/media"))
        return drive_removable;
    if (src.m_removable(e.major, e.minor, e.source) == 1)
        return drive_removable;
    return drive_fixed;
}

QString with_slash(const QString& p)
{
    return p.endsWith(QLatin1Char('/')) ? p : p + QLatin1Char('/');
}

// host and the folder after it from "host:folder" or "[v6 address]:folder".
bool split_host(const QString& s, QString& host, QString& folder)
{
    int colon;
    // The address holds colons itself, so the separator is the one right after ']':
    // "[fe80::1]:/srv" gives host "fe80::1" and folder "/srv".
    if (s.startsWith(QLatin1Char('['))) {
        int close = s.indexOf(QLatin1Char(']'));
        if (close < 0 || close + 1 >= s.size() || s[close + 1] != QLatin1Char(':'))
            return false;
        host = s.mid(1, close - 1);
        colon = close + 1;
    } else {
        colon = s.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return false;
        host = s.left(colon);
    }
    folder = s.mid(colon + 1);
    return !host.isEmpty();
}

// The gvfs folder name "smb-share:server=H,share=S,user=U" as //H/S/.
QString gvfs_share_path(const QString& name)
{
    QLatin1String prefix("smb-share:");
    if (!name.startsWith(prefix))
        return {};
    QString server, share;
    for (const QString& kv : name.mid(prefix.size()).split(QLatin1Char(','))) {
        // Parts without '=' and keys other than server and share, such as user, are passed over.
        int eq = kv.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        QString k = kv.left(eq), v = kv.mid(eq + 1);
        if (k == QLatin1String("server"))
            server = v;
        else if (k == QLatin1String("share"))
            share = v;
    }
    // A '/' in the share name would add a level to //H/S/, so such a name is refused.
    if (server.isEmpty() || share.isEmpty() || share.contains(QLatin1Char('/')))
        return {};
    return QStringLiteral("//") + server + QLatin1Char('/') + share + QLatin1Char('/');
}

} // namespace

std::vector<c_mountent> f_mountinfo_parse(const QByteArray& text)
{
    std::vector<c_mountent> out;
    // Lines that do not parse are dropped one by one; the others keep the kernel's order, which
    // the rules about later mounts depend on.
    for (const QByteArray& line : text.split('\n')) {
        c_mountent e;
        if (!line.isEmpty() && parse_line(line, e))
            out.push_back(std::move(e));
    }
    return out;
}

QString f_share_path(const QString& fstype, const QString& source)
{
    QString host, folder;
    if (one_of(fstype, {"cifs", "smb3", "smbfs"})) {
        QString s = source;
        // Makes "\\H\S" and "//H/S" the same share.
        s.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!s.startsWith(QLatin1String("//")))
            return {};
        s = s.mid(2);
        int slash = s.indexOf(QLatin1Char('/'));
        // Refuses "//H", which names no share, and "///S", which has no host.
        if (slash <= 0)
            return {};
        host = s.left(slash);
        folder = s.mid(slash + 1);
    } else if (one_of(fstype, {"nfs", "nfs4", "glusterfs", "fuse.glusterfs"})) {
        if (!split_host(source, host, folder))
            return {};
    } else if (one_of(fstype, {"sshfs", "fuse.sshfs"})) {
        QString s = source, user;
        int at = s.indexOf(QLatin1Char('@'));
        int colon = s.indexOf(QLatin1Char(':'));
        // Only an '@' before the first colon ends a user name; one further on belongs to the
        // folder.
        if (at >= 0 && (colon < 0 || at < colon)) {
            user = s.left(at);
            s = s.mid(at + 1);
        }
        if (!split_host(s, host, folder))
            return {};
        // A relative folder starts at the remote home, so it gets a "~user" item that keeps it
        // apart from an absolute one: "u@h:docs" becomes //h/~u/docs/, while "u@h:/docs" becomes
        // //h/docs/.
        if (!folder.startsWith(QLatin1Char('/')))
            folder = QLatin1Char('~') + user + QLatin1Char('/') + folder;
    } else if (one_of(fstype, {"davfs", "fuse.davfs2"})) {
        QUrl url(source);
        host = url.host();
        folder = url.path();
    } else {
        return {};
    }
    // Doubled and outer slashes vanish here. The root of a server, as in "h:/", leaves no items
    // and so has no share path.
    QStringList items = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (host.isEmpty() || host.contains(QLatin1Char('/')) || items.isEmpty())
        return {};
    return QStringLiteral("//") + host + QLatin1Char('/') + items.join(QLatin1Char('/')) + QLatin1Char('/');
}

c_mounttab::c_mounttab(const QByteArray& mountinfo, c_mount_source& src)
    : entries_(f_mountinfo_parse(mountinfo))
{
    // These point into entries_, which must not grow or shrink while they are in use.
    std::vector<const c_mountent*> kept; // parallel to drives_
    std::vector<const c_mountent*> gvfs;
    for (const c_mountent& e : entries_) {
        if (e.fstype == QLatin1String("fuse.gvfsd-fuse")) {
            gvfs.push_back(&e);
            continue;
        }
        if (is_pseudo(e.fstype) || excluded_place(e.mount_point))
            continue;
        if (e.fstype == QLatin1String("squashfs") && under(e.mount_point, "/snap"))
            continue;
        QString path = with_slash(e.mount_point);
        // A later mount on the same point hides the earlier one.
        for (std::size_t i = 0; i < drives_.size(); ++i) {
            // Both lists lose the same index to stay parallel. This has to happen before the
            // duplicate test: a device mounted again on the same point would otherwise be dropped
            // as a copy of the entry it hides, and no drive would remain.
            if (drives_[i].path == path) {
                drives_.erase(drives_.begin() + std::ptrdiff_t(i));
                kept.erase(kept.begin() + std::ptrdiff_t(i));
                break;
            }
        }
        // With "/" of device 8:1 already kept, a later bind mount of its folder /srv is dropped.
        // In the other order both stay, because /srv does not hold "/".
        bool duplicate = std::any_of(kept.begin(), kept.end(), [&](const c_mountent* k) {
            return k->major == e.major && k->minor == e.minor && encloses(k->root, e.root);
        });
        if (duplicate)
            continue;
        bool network = is_network(e.fstype);
        // A part of a file system mounted on a single file (containers do this
        // for /etc/hosts) is no drive. Network mounts are not asked: a stale one
        // would hang the call.
        if (e.root != QLatin1String("/") && !network && !src.m_is_dir(e.mount_point))
            continue;
        c_drive d;
        d.path = path;
        d.type = type_of(e, src);
        d.fstype = e.fstype;
        d.source = e.source;
        d.major = e.major;
        d.minor = e.minor;
        if (network)
            d.share = f_share_path(e.fstype, e.source);
        drives_.push_back(d);
        kept.push_back(&e);
    }
    // Shares of mounts first: where gvfs shows the same share, the mount wins.
    for (const c_drive& d : drives_) {
        // The first mount of a share wins. Section 2 of "//H/S/" is "H", since the two leading
        // slashes make sections 0 and 1 empty.
        if (!d.share.isEmpty() && !m_share(d.share))
            shares_.push_back({d.share.section(QLatin1Char('/'), 2, 2), d.share, d.path, d.fstype});
    }
    has_gvfs_ = !gvfs.empty();
    for (const c_mountent* e : gvfs) {
        // Each folder in a gvfs mount may be a share. The listing is taken once, so shares that
        // appear later need a new table; has_gvfs_ tells the cache to renew it by time.
        for (const QString& name : src.m_list_dir(e->mount_point)) {
            QString path = gvfs_share_path(name);
            if (!path.isEmpty() && !m_share(path))
                shares_.push_back({path.section(QLatin1Char('/'), 2, 2), path,
                                   with_slash(e->mount_point) + name + QLatin1Char('/'), e->fstype});
        }
    }
}

const c_drive* c_mounttab::m_drive(const QString& path) const
{
    // with_slash would turn an empty path into "/" and so find the root drive.
    if (path.isEmpty())
        return nullptr;
    QString p = with_slash(path);
    for (const c_drive& d : drives_)
        if (d.path == p)
            return &d;
    return nullptr;
}

const c_share* c_mounttab::m_share(const QString& path) const
{
    if (!path.startsWith(QLatin1String("//")))
        return nullptr;
    QString p = with_slash(path);
    for (const c_share& s : shares_)
        if (s.path == p)
            return &s;
    return nullptr;
}

int c_mounttab::m_drive_type(const QString& path) const
{
    // Only the share's own path counts, with or without its trailing '/'; a folder inside a share
    // is no root, just as a folder inside a drive is none.
    if (path.startsWith(QLatin1String("//")))
        return m_share(path) ? drive_remote : drive_no_root;
    const c_drive* d = m_drive(path);
    return d ? d->type : drive_no_root;
}

QString c_mounttab::m_drive_root(const QString& path) const
{
    if (!path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1String("//")))
        return {};
    QString p = with_slash(path);
    const c_drive* best = nullptr;
    // The longest match is the innermost drive: /mnt/a/x belongs to /mnt/a/ rather than to "/".
    // The '/' at the end of d.path keeps /mnt/ab from matching /mnt/a/.
    for (const c_drive& d : drives_)
        if (p.startsWith(d.path) && (!best || d.path.size() > best->path.size()))
            best = &d;
    return best ? best->path : QString();
}

// Searches all entries, including those that are no drives: for /proc/1 it finds the mount on
// /proc, where m_drive_root passes on to the drive around it. The pointer is valid only as long as
// the table.
const c_mountent* c_mounttab::m_mount_of(const QString& path) const
{
    if (!path.startsWith(QLatin1Char('/')))
        return nullptr;
    QString p = with_slash(path);
    const c_mountent* best = nullptr;
    qsizetype best_len = -1;
    for (const c_mountent& e : entries_) {
        QString mp = with_slash(e.mount_point);
        // Equal length: the later mount hides the earlier one.
        if (p.startsWith(mp) && mp.size() >= best_len) {
            best = &e;
            best_len = mp.size();
        }
    }
    return best;
}

QStringList c_mounttab::m_mount_points_below(const QString& folder) const
{
    QStringList out;
    if (!folder.startsWith(QLatin1Char('/')))
        return out;
    const QString base = with_slash(folder);
    for (const c_mountent& e : entries_) {
        const QString mp = with_slash(e.mount_point);
        // The length test leaves out the folder itself. Several mounts on one point are listed
        // once.
        if (mp.size() > base.size() && mp.startsWith(base) && !out.contains(mp))
            out.append(mp);
    }
    return out;
}

QString c_mounttab::m_to_local(const QString& path) const
{
    if (!path.startsWith(QLatin1String("//")))
        return path;
    // The slash is added only for matching; the rest is cut from the path as given, so a missing
    // trailing '/' stays missing: with //H/S/ at /mnt/s/, "//H/S/a" gives "/mnt/s/a". "//H/S" is
    // shorter than the share's path and gives "/mnt/s/".
    QString p = with_slash(path);
    const c_share* best = nullptr;
    for (const c_share& s : shares_)
        if (p.startsWith(s.path) && (!best || s.path.size() > best->path.size()))
            best = &s;
    // An unknown share gives an empty text, while a local path was returned unchanged above.
    if (!best)
        return {};
    return path.size() > best->path.size() ? best->local + path.mid(best->path.size()) : best->local;
}

std::vector<c_host> c_mounttab::m_hosts() const
{
    std::vector<c_host> hosts;
    for (const c_share& s : shares_) {
        auto it = std::find_if(hosts.begin(), hosts.end(), [&](const c_host& h) { return h.name == s.host; });
        if (it == hosts.end()) {
            hosts.push_back({s.host, {}});
            // push_back may move the elements, so the iterator is taken anew.
            it = hosts.end() - 1;
        }
        it->shares.append(s.path);
    }
    return hosts;
}

namespace {

// The lock guards every member, and source() must be called with it held. An installed source is
// borrowed and must outlive its use; the system one is created on first need and then kept.
struct mount_cache {
    std::mutex lock;
    c_mount_source* installed = nullptr;
    std::unique_ptr<c_mount_source_system> system;
    std::shared_ptr<const c_mounttab> table;
    std::chrono::steady_clock::time_point read_at{};

    c_mount_source& source()
    {
        if (installed)
            return *installed;
        if (!system)
            system = std::make_unique<c_mount_source_system>();
        return *system;
    }
};

mount_cache& cache()
{
    static mount_cache c;
    return c;
}

} // namespace

std::shared_ptr<const c_mounttab> f_mounttab()
{
    mount_cache& c = cache();
    std::lock_guard<std::mutex> guard(c.lock);
    c_mount_source& src = c.source();
    auto now = std::chrono::steady_clock::now();
    // A source without a table yet is not asked for changes. Shares come and go as folders inside
    // the gvfs mount, without a change of the mount table, so with gvfs present the table is also
    // renewed once it is a second old.
    bool stale = !c.table || src.m_changed()
        || (c.table->m_has_gvfs() && now - c.read_at >= std::chrono::seconds(1));
    if (stale) {
        // The old table is replaced, not changed: threads that hold it go on reading it until they
        // let go. The lock is held during the build, so other callers wait for the source's
        // answers.
        c.table = std::make_shared<const c_mounttab>(src.m_mountinfo(), src);
        c.read_at = now;
    }
    return c.table;
}

c_mount_source& f_mount_source()
{
    mount_cache& c = cache();
    std::lock_guard<std::mutex> guard(c.lock);
    // The lock covers only the choice of the source; the caller uses the reference without it.
    return c.source();
}

c_mount_source* f_mount_source_set(c_mount_source* src)
{
    mount_cache& c = cache();
    std::lock_guard<std::mutex> guard(c.lock);
    c_mount_source* previous = c.installed;
    c.installed = src;
    // Dropping the table makes the next f_mounttab read from the new source. The return value lets
    // a caller put the earlier source back; null stands for the system one.
    c.table.reset();
    return previous;
}

QString f_drive_kind_name(int type)
{
    switch (type) {
    case drive_removable: return QStringLiteral(u"リムーバブル ディスク");
    case drive_remote: return QStringLiteral(u"ネットワーク ドライブ");
    case drive_cdrom: return QStringLiteral(u"CD ドライブ");
    case drive_ramdisk: return QStringLiteral(u"RAM ディスク");
    // Also the answer for drive_no_root and any type not named above.
    default: return QStringLiteral(u"ローカル ディスク");
    }
}
