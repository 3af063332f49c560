#include "export/c_save_text.h"

#include "core/c_options.h"
#include "core/f_loadstr.h"
#include "core/f_msg.h"
#include "core/f_name.h"
#include "core/f_text.h"
#include "scan/c_finf.h"

#include <QFile>
#include <QLocale>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Bytes gathered before they go to the file: big enough that a million-line
// export makes few system calls, small enough to be nothing beside the tree.
constexpr std::size_t flush_at = 64 * 1024;
constexpr int pump_every = 500;
constexpr std::size_t time_cache_size = 4096; // the slot index takes the top 12 bits

bool needs_quotes(std::string_view s)
{
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 32 || c == '"' || c == ',')
            return true;
    }
    return false;
}

// A time text is digits and the pattern's separators; anything beyond ASCII
// takes the slow way.
void append_text(std::string& out, const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            out += text.toUtf8().toStdString();
            return;
        }
    }
    for (QChar c : text)
        out += static_cast<char>(c.unicode());
}

// The sibling order of f_finf_compare, with each child's texts made once per
// folder instead of at every comparison: a folder of n entries would otherwise
// convert and upper-case about 4 n log n names. The test of the export holds the
// two orders equal under every Sort value.
class c_sorter {
public:
    explicit c_sorter(int sort)
        : sort_(sort)
    {
        const int key = sort & (opt::sort_name | opt::sort_size | opt::sort_time | opt::sort_type);
        need_name_ = key != 0;
        // The type decides only when no key of higher rank is set.
        need_ext_ = key == opt::sort_type;
    }

    // Sorts v[begin, end), the children of `parent`, stably.
    void m_sort(std::vector<const c_finf*>& v, std::size_t begin, const c_finf* parent)
    {
        const std::size_t n = v.size() - begin;
        if (n < 2 || sort_ == 0)
            return;
        size_valid_ = parent->m_state() == c_finf::st_complete;
        entries_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            entry& e = entries_[i];
            e.node = v[begin + i];
            e.dir = e.node->m_dirchk();
            if (need_name_ || need_ext_) {
                const QString name = e.node->m_name();
                if (need_name_)
                    e.name = locale().toUpper(name);
                if (need_ext_) {
                    const qsizetype dot = name.lastIndexOf(u'.');
                    e.ext = dot < 0 ? QString() : locale().toUpper(name.mid(dot));
                }
            }
        }
        std::stable_sort(entries_.begin(), entries_.end(),
                         [this](const entry& a, const entry& b) { return m_compare(a, b) < 0; });
        for (std::size_t i = 0; i < n; ++i)
            v[begin + i] = entries_[i].node;
        entries_.clear();
    }

private:
    struct entry {
        const c_finf* node = nullptr;
        bool dir = false;
        QString name; // upper-cased
        QString ext;  // upper-cased, from the last dot
    };

    static const QLocale& locale()
    {
        static const QLocale l;
        return l;
    }

    static int sign(int r) { return r < 0 ? -1 : (r > 0 ? 1 : 0); }
    static int compare_names(const entry& a, const entry& b)
    {
        return sign(QString::compare(a.name, b.name, Qt::CaseSensitive));
    }

    int m_compare(const entry& a, const entry& b) const
    {
        if ((sort_ & opt::sort_folders_first) && a.dir != b.dir)
            return a.dir ? -1 : 1;
        if (sort_ & opt::sort_name)
            return compare_names(a, b);
        if (sort_ & opt::sort_size) {
            if (size_valid_) {
                const qint64 sa = a.node->m_size_real(), sb = b.node->m_size_real();
                if (sa != sb)
                    return sa > sb ? -1 : 1;
            }
            return compare_names(a, b);
        }
        if (sort_ & opt::sort_time) {
            if (a.node->m_t_write() != b.node->m_t_write())
                return a.node->m_t_write() > b.node->m_t_write() ? -1 : 1;
            return compare_names(a, b);
        }
        if (sort_ & opt::sort_type) {
            if (int r = sign(QString::compare(a.ext, b.ext, Qt::CaseSensitive)))
                return r;
            return compare_names(a, b);
        }
        return 0;
    }

    int sort_;
    bool need_name_ = false;
    bool need_ext_ = false;
    bool size_valid_ = false;
    std::vector<entry> entries_;
};

} // namespace

c_save_text::c_save_text()
{
    buf_.reserve(flush_at + 4096);
}

c_save_text::~c_save_text() = default;

std::string c_save_text::f_size_field(std::int64_t size)
{
    // The figure is written as a double with 15 significant digits. Below 10^15
    // that is the integer itself, written without going through a double.
    if (size > -1000000000000000LL && size < 1000000000000000LL)
        return std::to_string(size);
    // Qt's general form, not the C library's: an exact tie such as
    // 1000000000000005 rounds up ("1.00000000000001e+15"), where printf would
    // round to even, and the decimal point never follows the C locale.
    return QString::number(static_cast<double>(size), 'g', 15).toStdString();
}

void c_save_text::f_append_name(std::string& out, std::string_view name)
{
    // The same text as c_finf::m_name, byte for byte (one U+FFFD for every byte
    // that does not begin a valid sequence), except that a name's leading U+FEFF
    // stays: it is part of the name, where Qt's decoder takes it for a byte-order
    // mark and drops it.
    std::size_t i = 0;
    const std::size_t n = name.size();
    while (i < n) {
        std::size_t run = i;
        while (run < n && static_cast<unsigned char>(name[run]) < 0x80)
            ++run;
        out.append(name.data() + i, run - i);
        i = run;
        if (i >= n)
            break;
        const std::size_t len = f_utf8_seq(name, i);
        if (len) {
            out.append(name.data() + i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
}

int c_save_text::m_open(const QByteArray& target, QByteArray* temp)
{
    temp->clear();
    struct stat st;
    bool exists = ::stat(target.constData(), &st) == 0;
    int fd = -1;
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a pipe is written to, never replaced by a file.
        fd = ::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    } else if (exists && ::access(target.constData(), W_OK) != 0) {
        // A file the user may not write is not replaced behind its back.
        fd = -1;
    } else {
        // The new file sits beside the old one (a rename does not cross file
        // systems), named after it.
        const qsizetype slash = target.lastIndexOf('/');
        QByteArray t = target.left(slash + 1) + '.' + target.mid(slash + 1) + ".XXXXXX";
        fd = ::mkostemp(t.data(), O_CLOEXEC);
        if (fd >= 0) {
            // The file gets the mode a new one would get, or the old one's.
            mode_t mode = 0666;
            if (exists) {
                mode = st.st_mode & 07777;
            } else {
                mode_t mask = ::umask(0);
                ::umask(mask);
                mode &= ~mask;
            }
            ::fchmod(fd, mode);
            *temp = t;
        }
    }
    if (fd < 0)
        error_ = f_errno_text(errno);
    return fd;
}

bool c_save_text::m_save(const QString& file, const c_finf* folder)
{
    if (fd_ >= 0 || !folder) {
        // A second export from inside the first one's pump, or no folder: the
        // caller broke its own rule.
        f_interr(QStringLiteral("c_save_text::m_save"), fd_ >= 0 ? 1 : 0, 0);
        return false;
    }
    bool ok = true;
    {
        c_waitcursor wait;
        error_.clear();
        buf_.clear();
        // The time zone may have changed since the last export.
        time_cache_.assign(time_cache_size, time_slot{});
        // A symbolic link is followed to the file it names, which is the one
        // replaced; the link stays.
        QByteArray target = QFile::encodeName(file);
        if (char* real = target.isEmpty() ? nullptr : ::realpath(target.constData(), nullptr)) {
            target = real;
            std::free(real);
        }
        QByteArray temp;
        const int fd = target.isEmpty() ? (errno = ENOENT, -1) : m_open(target, &temp);
        if (fd < 0) {
            if (error_.isEmpty())
                error_ = f_errno_text(errno);
            ok = false;
        } else {
            fd_ = fd;
            buf_ += "\xEF\xBB\xBF";
            static const int header_ids[] = {12012, 12013, 12019, 12014, 12015, 12016, 12017};
            bool first = true;
            for (int id : header_ids) {
                m_put_field(f_loadstr(id).toUtf8().toStdString(), first);
                first = false;
            }
            m_end_line();
            m_write_dir(folder);
            if (error_.isEmpty())
                m_flush();
            // The data is on the disk before it takes the old file's name, so
            // a crash leaves the old file or the new one, whole.
            if (error_.isEmpty() && !temp.isEmpty() && ::fsync(fd) != 0)
                error_ = f_errno_text(errno);
            if (::close(fd) != 0 && error_.isEmpty())
                error_ = f_errno_text(errno);
            fd_ = -1;
            if (!temp.isEmpty()) {
                if (error_.isEmpty() && ::rename(temp.constData(), target.constData()) != 0)
                    error_ = f_errno_text(errno);
                if (!error_.isEmpty())
                    ::unlink(temp.constData());
            }
            ok = error_.isEmpty();
        }
        buf_.clear();
    }
    // The box comes after the hourglass is gone, so the user can answer it.
    if (!ok)
        f_msg(11051, error_);
    return ok;
}

void c_save_text::m_write_dir(const c_finf* folder)
{
    // The folder's own path from the root down, built from the same bytes the
    // lines of its contents use.
    std::string path;
    {
        std::vector<const c_finf*> chain;
        for (const c_finf* n = folder; n; n = n->m_parent())
            chain.push_back(n);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            f_append_name(path, (*it)->m_name_bytes());
            if (path.empty() || path.back() != '/')
                path += '/';
        }
    }

    // An explicit stack: trees may be thousands of folders deep. Each level is a
    // range of `kids` holding one folder's children, sorted once; deeper levels
    // sit after it and are cut off when they are done.
    struct level {
        std::size_t begin, pos, end;
        std::size_t path_len; // this folder's path (with '/') is path[0, path_len)
    };
    // The setting as it is when the export starts: the pump may let the user
    // change it, and one file has one order.
    c_sorter sorter(opt::Sort.load(std::memory_order_relaxed));
    std::vector<const c_finf*> kids;
    std::vector<level> levels;
    const auto enter = [&](const c_finf* dir) {
        m_pump_step();
        const std::size_t begin = kids.size();
        for (const c_finf* c = dir->m_child(); c; c = c->m_next())
            kids.push_back(c);
        // Stable, so equal keys keep the listing order and every export of the
        // same tree is the same file.
        sorter.m_sort(kids, begin, dir);
        levels.push_back({begin, begin, kids.size(), path.size()});
    };

    enter(folder);
    while (!levels.empty() && error_.isEmpty()) {
        level& top = levels.back();
        if (top.pos == top.end) {
            kids.resize(top.begin);
            levels.pop_back();
            continue;
        }
        const c_finf* node = kids[top.pos++];
        path.resize(top.path_len);
        if (node->m_dirchk()) {
            f_append_name(path, node->m_name_bytes());
            path += '/';
            m_write_line(node, path);
            enter(node); // `top` is not used after this
        } else {
            m_write_line(node, path);
        }
    }
}

void c_save_text::m_write_line(const c_finf* node, std::string_view folder_path)
{
    const bool dir = node->m_dirchk();
    m_put_field(folder_path, true);
    if (dir) {
        m_put_field({});
        m_put_field("DIR");
    } else {
        scratch_.clear();
        f_append_name(scratch_, node->m_name_bytes());
        m_put_field(scratch_);
        m_put_field("FILE");
    }
    m_put_field(f_size_field(node->m_size_real()));
    m_put_time(node, node->m_t_write(), &c_finf::m_time_write);
    m_put_time(node, node->m_t_create(), &c_finf::m_time_create);
    m_put_time(node, node->m_t_access(), &c_finf::m_time_access);
    m_end_line();
}

void c_save_text::m_put_time(const c_finf* node, qint64 ms, double (c_finf::*local)() const)
{
    if (ms == time_none) {
        m_put_field({});
        return;
    }
    // The text is a function of the stored time alone (for one time zone, and
    // the cache lives for one export), and files copied or unpacked together
    // share their times: most lines find theirs here.
    time_slot& slot = time_cache_[static_cast<std::size_t>((static_cast<quint64>(ms) * 0x9E3779B97F4A7C15ULL) >> 52)];
    if (slot.len == 0 || slot.ms != ms) {
        static const QString pattern = f_loadstr(13023);
        scratch_.clear();
        append_text(scratch_, f_datetime_text((node->*local)(), pattern));
        if (scratch_.empty() || scratch_.size() > sizeof slot.text) {
            m_put_field(scratch_);
            return;
        }
        slot.ms = ms;
        slot.len = static_cast<std::uint8_t>(scratch_.size());
        std::memcpy(slot.text, scratch_.data(), scratch_.size());
    }
    m_put_field(std::string_view(slot.text, slot.len));
}

void c_save_text::m_put_field(std::string_view field, bool first)
{
    if (!first)
        buf_ += ',';
    if (!needs_quotes(field)) {
        buf_.append(field);
        return;
    }
    buf_ += '"';
    for (char c : field) {
        if (c == '"')
            buf_ += '"';
        buf_ += c;
    }
    buf_ += '"';
}

void c_save_text::m_end_line()
{
    buf_ += "\r\n";
    if (buf_.size() >= flush_at)
        m_flush();
}

void c_save_text::m_pump_step()
{
    if (pump_count_ % pump_every == 0 && pump_)
        pump_();
    ++pump_count_;
}

bool c_save_text::m_flush()
{
    if (buf_.empty() || !error_.isEmpty())
        return error_.isEmpty();
    const char* p = buf_.data();
    std::size_t left = buf_.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing without an error is a full device.
            error_ = f_errno_text(n < 0 ? errno : ENOSPC);
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    buf_.clear();
    return error_.isEmpty();
}
