#include "export/c_ncdu_writer.h"

#include "scan/c_finf.h"
#include "scan/c_finf_main.h"
#include "scan/f_scan_path.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "dravimo_version.h"

namespace {

// What the export takes from a fresh look at an entry.
struct c_entry_stat {
    bool ok = false;
    std::uint32_t mode = 0;
    std::uint64_t ino = 0;
    std::uint64_t dev = 0;
    std::uint32_t nlink = 0;
    std::int64_t allocated = 0;
};

int retry_open(int dirfd, const char* name, int flags, mode_t mode = 0)
{
    int fd;
    do
        fd = ::openat(dirfd, name, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// statx of `name` below dirfd (or of dirfd itself for ""), not following a
// symbolic link and not triggering an automount.
c_entry_stat stat_at(int dirfd, const char* name)
{
    c_entry_stat s;
    struct statx sx;
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name ? 0 : AT_EMPTY_PATH);
    if (::statx(dirfd, name, flags, STATX_TYPE | STATX_MODE | STATX_INO | STATX_NLINK | STATX_BLOCKS, &sx) != 0)
        return s;
    s.ok = true;
    s.mode = sx.stx_mode;
    s.ino = sx.stx_ino;
    s.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    s.nlink = sx.stx_nlink;
    s.allocated = (sx.stx_mask & STATX_BLOCKS) ? static_cast<std::int64_t>(sx.stx_blocks) * 512 : -1;
    return s;
}

// The kinds a node and a fresh look must agree on; otherwise the entry was
// replaced since the scan and the look is not about it.
enum : int { kind_folder, kind_link, kind_other };

int node_kind(const c_finf* n)
{
    if (n->m_dirchk())
        return kind_folder;
    return (n->m_attr() & c_finf::attr_reparse) ? kind_link : kind_other;
}

int stat_kind(const c_entry_stat& s)
{
    switch (s.mode & S_IFMT) {
    case S_IFDIR: return kind_folder;
    case S_IFLNK: return kind_link;
    default: return kind_other;
    }
}

bool other_fs(const c_finf* n)
{
    return n->m_parent() && n->m_dirchk() && (n->m_attr() & c_finf::attr_reparse);
}

void append_number(std::string& out, std::int64_t v)
{
    char digits[24];
    auto r = std::to_chars(digits, digits + sizeof digits, v);
    out.append(digits, r.ptr);
}

// One entry's object. `st` is null when there is no fresh look at it.
void append_info(std::string& out, std::string_view name, const c_finf* n, const c_entry_stat* st, bool top)
{
    out += "{\"name\":";
    c_ncdu_writer::f_append_name(out, name);
    // Whole seconds; no time, or a time before 1970, is left out, as ncdu
    // reads only unsigned times.
    const auto put_time = [&] {
        if (n->m_t_write() >= 0) {
            out += ",\"mtime\":";
            append_number(out, n->m_t_write() / 1000);
        }
    };
    if (!top && other_fs(n)) {
        // As ncdu writes a mount point it did not cross: no sizes, it adds
        // nothing; its time as the scan saw it.
        put_time();
        out += ",\"excluded\":\"othfs\"}";
        return;
    }
    const bool dir = n->m_dirchk();
    out += ",\"asize\":";
    append_number(out, n->size);
    if (st) {
        if (st->allocated >= 0) {
            out += ",\"dsize\":";
            append_number(out, st->allocated);
        }
        if (top) {
            out += ",\"dev\":";
            append_number(out, static_cast<std::int64_t>(st->dev));
        }
        out += ",\"ino\":";
        append_number(out, static_cast<std::int64_t>(st->ino));
        // As ncdu's extended mode writes it: the reader tells a link from a
        // FIFO by it, and a read-only entry from a writable one.
        out += ",\"mode\":";
        append_number(out, st->mode);
        if (!dir && st->nlink > 1) {
            out += ",\"hlnkc\":true,\"nlink\":";
            append_number(out, st->nlink);
        }
    }
    put_time();
    if (dir && n->m_state() == c_finf::st_failed)
        out += ",\"read_error\":true";
    const bool notreg = st ? !S_ISREG(st->mode) && !S_ISDIR(st->mode) : node_kind(n) == kind_link;
    if (notreg)
        out += ",\"notreg\":true";
    out += '}';
}

// One folder of the walk.
struct c_frame {
    const c_finf* node;
    const c_finf* cursor; // the next child to write
    int fd;               // O_PATH descriptor of the folder, or -1
    std::uint64_t dev;    // what the folder was when first opened, to know it again
    std::uint64_t ino;
    bool known;           // dev and ino hold
};

// The folders from the export's top down to the one being written. Each may
// hold a descriptor, through which its entries are looked at and its
// subfolders opened; past max_open the shallowest are given up.
class c_walk {
public:
    ~c_walk()
    {
        for (c_frame& f : frames)
            m_close(f);
    }

    std::vector<c_frame> frames;

    // Opens `name` below the open folder at_fd as a folder, without following a
    // symbolic link; checks it is the folder `want` describes (when given).
    static int f_open_dir(int at_fd, const char* name, const c_entry_stat* want)
    {
        const int fd = retry_open(at_fd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW);
        if (fd < 0 || !want)
            return fd;
        const c_entry_stat got = stat_at(fd, "");
        if (!got.ok || got.dev != want->dev || got.ino != want->ino) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    void m_push(const c_finf* node, int fd, const c_entry_stat* st)
    {
        frames.push_back({node, node->m_child(), fd, st ? st->dev : 0, st ? st->ino : 0, st != nullptr && fd >= 0});
        if (fd >= 0 && ++open_ > max_open) {
            // The shallowest open ones go first: they are needed last.
            while (low_ < frames.size() && frames[low_].fd < 0)
                ++low_;
            if (low_ + 1 < frames.size())
                m_close(frames[low_]);
        }
    }

    // Leaves the deepest folder. When the one above gave its descriptor up, it
    // is found again, even when nothing is left to write in it: the way further
    // up goes through it.
    void m_pop()
    {
        c_frame child = frames.back();
        frames.pop_back();
        if (low_ > frames.size())
            low_ = frames.size();
        if (!frames.empty()) {
            c_frame& up = frames.back();
            if (up.fd < 0 && up.known) {
                m_reopen(frames.size() - 1, child.fd);
                // Every frame below low_ is closed: the one opened again is the
                // deepest, and the next trim must see it.
                if (frames.back().fd >= 0 && low_ > frames.size() - 1)
                    low_ = frames.size() - 1;
            }
        }
        m_close(child);
    }

    void m_close(c_frame& f)
    {
        if (f.fd >= 0) {
            ::close(f.fd);
            f.fd = -1;
            --open_;
        }
    }

private:
    static constexpr int max_open = 48;

    bool m_same(int fd, const c_frame& f) const
    {
        const c_entry_stat s = stat_at(fd, "");
        return s.ok && s.dev == f.dev && s.ino == f.ino;
    }

    // The folder of frame i, found again through its child's "..": one open,
    // and right as long as nothing was moved meanwhile, which the identity check
    // tells. When it fails, the rest of that folder is written from the tree.
    void m_reopen(std::size_t i, int child_fd)
    {
        c_frame& f = frames[i];
        if (child_fd < 0)
            return;
        const int fd = retry_open(child_fd, "..", O_PATH | O_DIRECTORY);
        if (fd < 0)
            return;
        if (!m_same(fd, f)) {
            ::close(fd);
            return;
        }
        f.fd = fd;
        ++open_;
    }

    int open_ = 0;
    std::size_t low_ = 0;
};

} // namespace

void c_ncdu_writer::f_append_name(std::string& out, std::string_view name)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(name.data() + run, i - run);
        run = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
            break;
        }
    }
    out.append(name.data() + run, name.size() - run);
    out += '"';
}

bool c_ncdu_writer::m_flush()
{
    std::size_t done = 0;
    while (done < buf_.size()) {
        const ssize_t n = ::write(fd_, buf_.data() + done, buf_.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err_ = errno;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    buf_.clear();
    return true;
}

QString c_ncdu_writer::m_error_text() const
{
    return QStringLiteral("%1: %2").arg(file_, QString::fromLocal8Bit(std::strerror(err_)));
}

bool c_ncdu_writer::m_write(const QString& file, const c_finf* folder)
{
    file_ = file;
    err_ = 0;
    buf_.clear();
    if (!folder || !folder->m_dirchk() || folder->m_state() != c_finf::st_complete) {
        err_ = EINVAL;
        return false;
    }

    // The temporary file sits beside the target, so the rename is one step on
    // one file system.
    const QByteArray target = QFile::encodeName(file);
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray dir = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    const QByteArray base = slash < 0 ? target : target.mid(slash + 1);
    QByteArray temp;
    {
        std::random_device rd;
        std::mt19937_64 rng((std::uint64_t(rd()) << 32) ^ rd() ^ std::uint64_t(::getpid()));
        for (int tries = 0; tries < 100; ++tries) {
            temp = dir + "/." + base + '.' + QByteArray::number(qulonglong(rng() & 0xFFFFFFFFFFULL), 36) + ".tmp";
            // 0666 less the umask, as any file the user makes.
            fd_ = retry_open(AT_FDCWD, temp.constData(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            if (fd_ >= 0 || errno != EEXIST)
                break;
        }
        if (fd_ < 0) {
            err_ = errno;
            return false;
        }
    }

    bool ok = true;
    {
        // The path of the export's top folder: the tree's root path, then the
        // names as listed (bytes), which also lead to it on the disk.
        std::vector<const c_finf*> chain;
        for (const c_finf* n = folder; n; n = n->m_parent())
            chain.push_back(n);
        const c_finf* root = chain.back();
        std::string top_name(root->m_name_bytes());
        for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) {
            if (top_name.empty() || top_name.back() != '/')
                top_name += '/';
            top_name.append((*it)->m_name_bytes());
        }
        while (top_name.size() > 1 && top_name.back() == '/')
            top_name.pop_back();

        // The top folder's descriptor, walked down from the tree's root.
        int top_fd = retry_open(AT_FDCWD, f_scan_local_path(root->m_owner()->path).constData(), O_PATH | O_DIRECTORY);
        for (auto it = chain.rbegin() + 1; it != chain.rend() && top_fd >= 0; ++it) {
            const int fd = retry_open(top_fd, c_finf_cname(*it).c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW);
            ::close(top_fd);
            top_fd = fd;
        }
        const c_entry_stat top_st = top_fd >= 0 ? stat_at(top_fd, "") : c_entry_stat{};

        std::string& out = buf_;
        out += "[1,2,{\"progname\":\"dravimo\",\"progver\":\"";
        append_number(out, DRAVIMO_VERSION_MAJOR);
        out += '.';
        append_number(out, DRAVIMO_VERSION_MINOR);
        out += '.';
        append_number(out, DRAVIMO_VERSION_PATCH);
        out += "\",\"timestamp\":";
        append_number(out, static_cast<std::int64_t>(std::time(nullptr)));
        out += "},\n[";
        append_info(out, top_name, folder, top_st.ok ? &top_st : nullptr, true);

        c_walk walk;
        walk.m_push(folder, top_fd, top_st.ok ? &top_st : nullptr);
        while (ok && !walk.frames.empty()) {
            c_frame& f = walk.frames.back();
            const c_finf* c = f.cursor;
            if (!c) {
                out += ']';
                walk.m_pop();
                continue;
            }
            f.cursor = c->m_next();
            c_entry_stat st;
            if (f.fd >= 0) {
                st = stat_at(f.fd, c_finf_cname(c).c_str());
                if (st.ok && stat_kind(st) != node_kind(c))
                    st.ok = false;
            }
            // A folder is an array, its own object first; one on another file
            // system is never entered, so its array ends at once.
            out += ",\n";
            if (c->m_dirchk())
                out += '[';
            append_info(out, c->m_name_bytes(), c, st.ok ? &st : nullptr, false);
            if (other_fs(c)) {
                out += ']';
            } else if (c->m_dirchk()) {
                const int fd = st.ok ? c_walk::f_open_dir(f.fd, c_finf_cname(c).c_str(), &st) : -1;
                walk.m_push(c, fd, st.ok ? &st : nullptr); // `f` is not used after this
            }
            if (out.size() >= flush_at)
                ok = m_flush();
        }
        if (ok) {
            out += "]\n";
            ok = m_flush();
        }
    }

    if (ok && ::fsync(fd_) != 0) {
        err_ = errno;
        ok = false;
    }
    if (::close(fd_) != 0 && ok) {
        err_ = errno;
        ok = false;
    }
    fd_ = -1;
    buf_.clear();
    buf_.shrink_to_fit();
    if (ok && ::rename(temp.constData(), target.constData()) != 0) {
        err_ = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.constData());
        return false;
    }
    // The rename itself reaches the disk with its folder.
    const int dfd = retry_open(AT_FDCWD, dir.constData(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        (void)::fsync(dfd);
        ::close(dfd);
    }
    return true;
}
