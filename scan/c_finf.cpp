/*
 * Turns the packed node records of a file tree into usable values: names and full paths decoded
 * from raw bytes, times packed into and out of 32-bit seconds fields, folder totals, and the order
 * among siblings. A node holds little itself, so the tree that owns it supplies the cluster size
 * and keeps the times that do not fit. Folder figures flow upward: m_sum adds up direct children
 * only, so subfolders must be summed before their parent. The counts, and the order by size, use
 * those figures only once the folder's state is complete.
 */
#include "scan/c_finf.h"

#include "core/c_options.h"
#include "core/f_msg.h"
#include "core/f_name.h"
#include "core/f_text.h"
#include "scan/c_finf_main.h"

#include <QLocale>

#include <ctime>

namespace {

double local_time(qint64 ms)
{
    if (ms == time_none)
        return 0;
    struct timespec ts;
    // Rounds down for times before 1970 too, so that tv_nsec is never negative: -1 ms gives second
    // -1 and 999,000,000 ns, where plain division would give second 0 and -1,000,000 ns.
    ts.tv_sec = static_cast<time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    ts.tv_nsec = static_cast<long>((ms - static_cast<qint64>(ts.tv_sec) * 1000) * 1000000);
    return f_filetime_local(ts);
}

QString decode_name(const char* bytes, qsizetype len)
{
    return f_name_decode(std::string_view(bytes, static_cast<std::size_t>(len)));
}

// a + b for byte counts, which are never negative: past the largest count the
// sum stays there instead of wrapping to a negative figure (two sparse files of
// 2^63 - 1 bytes must not show -2).
qint64 sat_add(qint64 a, qint64 b)
{
    qint64 r;
    return __builtin_add_overflow(a, b, &r) ? (b < 0 ? INT64_MIN : INT64_MAX) : r;
}

// A lone "/" is kept, so the result is empty only when the input was.
std::string_view strip_sep(std::string_view s)
{
    while (s.size() > 1 && s.back() == '/')
        s.remove_suffix(1);
    return s;
}

} // namespace

QString c_finf::m_name() const
{
    return decode_name(m_name_ptr(), static_cast<qsizetype>(m_name_len()));
}

double c_finf::m_time_write() const { return local_time(m_t_write()); }
double c_finf::m_time_create() const { return local_time(m_t_create()); }
double c_finf::m_time_access() const { return local_time(m_t_access()); }

std::uint32_t c_finf::f_seconds(qint64 ms, std::uint32_t* ms_part)
{
    *ms_part = 0;
    if (ms == time_none)
        return sec_none;
    const qint64 s = ms / 1000;
    // Tests ms itself because the division truncates towards zero: -500 ms would otherwise pass as
    // second 0. The two highest field values are markers, so seconds from sec_far upwards count as
    // far. 1500 ms gives second 1 with 500 in *ms_part.
    if (ms < 0 || s >= qint64(sec_far))
        return sec_far;
    *ms_part = static_cast<std::uint32_t>(ms - s * 1000);
    return static_cast<std::uint32_t>(s);
}

std::uint32_t c_finf::m_set_time_s(std::atomic<std::uint32_t>& f, int which, qint64 ms)
{
    std::uint32_t part = 0;
    const std::uint32_t s = f_seconds(ms, &part);
    const bool was_far = f.load(std::memory_order_relaxed) == sec_far;
    // The order matters: the far table gets its entry before the field says far, and loses it only
    // after the field holds something else. The old marker has to be read before the store
    // overwrites it.
    if (s == sec_far)
        m_owner()->m_far_set(this, which, ms);
    f.store(s, std::memory_order_relaxed);
    if (was_far && s != sec_far)
        m_owner()->m_far_drop(this, which);
    return part;
}

qint64 c_finf::m_far_time(int which) const { return m_owner()->m_far_get(this, which); }

c_finf_main* c_finf::m_owner() const { return c_finf_arena::m_owner_of(this); }

QString c_finf::m_fullpath() const
{
    // The names are joined as bytes in one buffer and decoded once: in a deep
    // tree this is a loop, not a recursion, and no step copies what came
    // before. A '/' is always a valid sequence of its own, so decoding the
    // whole gives what decoding each name would.
    std::vector<const c_finf*> chain;
    // Counts one separator for each name, plus one spare byte, so the appends below stay within
    // the reserved space.
    qsizetype bytes = 1;
    for (const c_finf* n = this; n; n = n->m_parent()) {
        chain.push_back(n);
        bytes += static_cast<qsizetype>(n->m_name_len()) + 1;
    }
    QByteArray path;
    path.reserve(bytes);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const c_finf* n = *it;
        path.append(n->m_name_ptr(), static_cast<qsizetype>(n->m_name_len()));
        // The root's name is a path and goes in as it stands, with no separator added: root
        // "/home/", folder "a" and file "b" give "/home/a/b".
        if (n != this && n->m_parent())
            path.append('/');
    }
    // A folder asked for its own path ends in '/'; the root is left out here as well.
    if (m_parent() && m_dirchk())
        path.append('/');
    return decode_name(path.constData(), path.size());
}

qint64 c_finf::m_size_cluster() const
{
    // Tests for the folder part, not the attribute: a node marked as a folder but without that
    // part goes on to f_size_cluster, which gives one cluster.
    if (m_has_dir())
        return m_size_cluster_total();
    return f_size_cluster(m_attr(), m_owner()->m_cluster(), size);
}

c_finf* c_finf::m_find_child_bytes(std::string_view name) const
{
    // A failed folder may hold what was listed before the failure, or the one
    // folder the scan passed through towards the folder asked for.
    if (m_state() == st_unread)
        return nullptr;
    name = strip_sep(name);
    // A linear walk over the children, so the cost grows with the size of the folder.
    for (c_finf* c = m_child(); c; c = c->m_next())
        if (c->m_name_bytes() == name)
            return c;
    return nullptr;
}

c_finf* c_finf::m_find_child(const QString& name) const
{
    const QByteArray raw = f_name_encode(name);
    return m_find_child_bytes(std::string_view(raw.constData(), static_cast<std::size_t>(raw.size())));
}

int c_finf::m_count_files() const
{
    if (!m_dirchk())
        return 1;
    if (m_state() != st_complete)
        return -1;
    return m_dir()->files.load(std::memory_order_relaxed);
}

int c_finf::m_count_folders() const
{
    if (!m_dirchk())
        return 0;
    if (m_state() != st_complete)
        return -1;
    return m_dir()->folders.load(std::memory_order_relaxed);
}

void c_finf::m_sum()
{
    if (!m_has_dir()) {
        f_interr(QStringLiteral("c_finf::m_sum"), 0, 0);
        return;
    }
    const qint64 cluster = m_owner()->m_cluster();
    qint64 total = 0, clusters = 0;
    // Counted in 64 bits and cut to INT32_MAX when stored, so huge trees cannot wrap the int
    // fields.
    qint64 files = 0, folders = 0;
    for (const c_finf* c = m_child(); c; c = c->m_next()) {
        if (c->m_has_dir() && c->m_dirchk()) {
            total = sat_add(total, c->m_size_total());
            clusters = sat_add(clusters, c->m_size_cluster_total());
            ++folders;
            // Only a complete folder's counts are known; a failed one counts as
            // one folder with nothing in it.
            if (c->m_state() == st_complete) {
                files += c->m_dir()->files.load(std::memory_order_relaxed);
                folders += c->m_dir()->folders.load(std::memory_order_relaxed);
            }
        } else if (c->m_dirchk()) {
            // A folder entry without a folder part counts as one folder and adds no size.
            ++folders;
        } else {
            total = sat_add(total, c->size);
            clusters = sat_add(clusters, f_size_cluster(c->m_attr(), cluster, c->size));
            ++files;
        }
    }
    dir_part* d = m_dir();
    d->size_total.store(total, std::memory_order_relaxed);
    d->size_cluster.store(clusters, std::memory_order_relaxed);
    d->files.store(static_cast<int>(std::min<qint64>(files, INT32_MAX)), std::memory_order_relaxed);
    d->folders.store(static_cast<int>(std::min<qint64>(folders, INT32_MAX)), std::memory_order_relaxed);
}

void c_finf::f_dispose(c_finf* n)
{
    c_finf_main* owner = n->m_owner();
    // Owner and record size are worked out from the node's own address and attribute word, so both
    // are taken before the destructor runs.
    std::size_t bytes = n->m_record_size();
    if (n->t_write_.load(std::memory_order_relaxed) == sec_far || n->t_access_.load(std::memory_order_relaxed) == sec_far
        || n->t_create_.load(std::memory_order_relaxed) == sec_far)
        owner->m_far_drop(n, -1);
    n->~c_finf();
    owner->arena_.m_free(n, bytes);
}

qint64 f_size_cluster(std::uint32_t attr, qint64 cluster, qint64 size)
{
    if (cluster < 1)
        cluster = 1;
    // Comes before the size test, so a folder entry costs one cluster whatever its listed size.
    if (attr & c_finf::attr_dir)
        return cluster;
    if (size <= 0)
        return 0;
    qint64 rounded;
    // The last cluster of a file near the largest size would overflow.
    if (__builtin_mul_overflow(size / cluster + (size % cluster ? 1 : 0), cluster, &rounded))
        return INT64_MAX;
    return rounded;
}

namespace {

// Names that differ only in case, such as "readme" and "README", compare as 0, so their relative
// order is left to the caller's sort.
int compare_names(const c_finf* a, const c_finf* b)
{
    static const QLocale locale;
    QString na = locale.toUpper(a->m_name());
    QString nb = locale.toUpper(b->m_name());
    // Code unit by code unit, as the sibling order has always been.
    int r = QString::compare(na, nb, Qt::CaseSensitive);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

QString extension(const c_finf* n)
{
    static const QLocale locale;
    QString name = n->m_name();
    qsizetype dot = name.lastIndexOf(u'.');
    // The dot stays in the result: "a.tar.gz" gives ".GZ", and ".bashrc" counts wholly as
    // extension. A name without a dot gives an empty text, which sorts first.
    return dot < 0 ? QString() : locale.toUpper(name.mid(dot));
}

} // namespace

// The first matching bit decides, in the order name, size, time, type; with none of them set,
// nodes that pass the folder test compare as 0. Ties fall back to the name.
int f_finf_compare(const c_finf* a, const c_finf* b, int sort)
{
    if (sort & opt::sort_folders_first) {
        bool da = a->m_dirchk(), db = b->m_dirchk();
        if (da != db)
            return da ? -1 : 1;
    }
    if (sort & opt::sort_name)
        return compare_names(a, b);
    if (sort & opt::sort_size) {
        const c_finf* parent = a->m_parent();
        // Until the parent is complete, subfolder totals may still change, so the order is by
        // name. Only a's parent is looked at: both nodes must be siblings. Larger sizes come
        // first.
        if (parent && parent->m_state() == c_finf::st_complete) {
            qint64 sa = a->m_size_real(), sb = b->m_size_real();
            if (sa != sb)
                return sa > sb ? -1 : 1;
        }
        return compare_names(a, b);
    }
    if (sort & opt::sort_time) {
        const qint64 ta = a->m_t_write(), tb = b->m_t_write();
        // The newest comes first, compared to the millisecond.
        if (ta != tb)
            return ta > tb ? -1 : 1;
        return compare_names(a, b);
    }
    if (sort & opt::sort_type) {
        int r = QString::compare(extension(a), extension(b), Qt::CaseSensitive);
        if (r != 0)
            return r < 0 ? -1 : 1;
        return compare_names(a, b);
    }
    return 0;
}

int f_finf_compare(const c_finf* a, const c_finf* b)
{
    // Loads the setting anew for each comparison; the overload above takes a fixed one.
    return f_finf_compare(a, b, opt::Sort.load(std::memory_order_relaxed));
}
