#include "ui/grid/c_fgrd_data.h"

#include "core/c_options.h"
#include "core/f_loadstr.h"
#include "core/f_text.h"
#include "scan/c_dinf.h"
#include "shell/c_nmsp.h"
#include "shell/c_nmsp_main.h"
#include "ui/grid/c_coldef.h"
#include "ui/grid/fgrd_inf.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace {

// A cell shows at most this many significant digits; beyond them a fraction is
// padded with zeros, and more fraction digits than this are never asked for.
constexpr int max_digits = 14;

// The digits are grouped by threes with the locale's separator.
QString grouped(const QString& digits, const QLocale& loc)
{
    const QString sep = loc.groupSeparator();
    QString out;
    out.reserve(digits.size() + digits.size() / 3 * sep.size());
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += sep;
        out += digits[i];
    }
    return out;
}

// value >= 0 in fixed notation with `decimals` fraction digits and at most 14
// significant ones, grouped, with the locale's decimal point.
QString number_text(double value, int decimals)
{
    char buf[64];
    auto sci = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, max_digits - 1);
    if (sci.ec != std::errc())
        return QString();
    const std::string_view s(buf, sci.ptr - buf);
    const size_t e = s.find('e');
    int exp10 = 0;
    const char* ep = s.data() + e + 1;
    if (*ep == '+')
        ++ep;
    std::from_chars(ep, s.data() + s.size(), exp10);

    QString intpart, frac;
    if (exp10 + 1 + decimals <= max_digits) {
        // Fits: one correct rounding to the asked digits.
        char fb[64];
        auto fx = std::to_chars(fb, fb + sizeof fb, value, std::chars_format::fixed, decimals);
        if (fx.ec != std::errc())
            return QString();
        const QString f = QString::fromLatin1(fb, fx.ptr - fb);
        const qsizetype dot = f.indexOf(u'.');
        intpart = dot < 0 ? f : f.left(dot);
        frac = dot < 0 ? QString() : f.mid(dot + 1);
    } else {
        // The 14 significant digits, placed by the exponent and padded with zeros.
        QString digits = QString::fromLatin1(s.substr(0, e)).remove(u'.');
        if (exp10 + 1 >= digits.size()) {
            intpart = digits + QString(exp10 + 1 - digits.size(), u'0');
        } else {
            intpart = digits.left(exp10 + 1);
            frac = digits.mid(exp10 + 1);
        }
        frac += QString(decimals - frac.size(), u'0');
    }
    const QLocale loc;
    QString out = grouped(intpart, loc);
    if (decimals > 0)
        out += loc.decimalPoint() + frac;
    return out;
}

// Counts of 64 bits (clusters of a large drive pass 2^31), in the forms of
// f_count_text; negative gives the empty text.
QString count64_text(qint64 count, bool sortform)
{
    if (count < 0)
        return QString();
    if (sortform)
        return f_sortkey_pad(QString::number(count), true);
    return grouped(QString::number(count), QLocale());
}

// A byte count of a drive in an automatic unit, the key the plain bytes.
QString drive_bytes_text(qint64 bytes, bool sortform)
{
    if (bytes < 0)
        return QString();
    return f_size_text(sortform, bytes);
}

// A padded key of a non-empty text; the empty text stays empty, so that unknown
// values sort below every known one.
QString key_of(const QString& text, bool sortform)
{
    return sortform && !text.isEmpty() ? f_sortkey_pad(text, true) : text;
}

} // namespace

QString c_fgrd_data::m_sizetext(std::int64_t bytes, bool sortform)
{
    if (bytes < 0)
        return QString();
    if (sortform)
        return f_sortkey_pad(QString::number(bytes), true);
    const QString& unit = opt::FolerSizeUnit;
    double value = static_cast<double>(bytes);
    if (unit == u"KB")
        value /= 1024.0;
    else if (unit == u"MB")
        value /= 1024.0 * 1024.0;
    else if (unit == u"GB")
        value /= 1024.0 * 1024.0 * 1024.0;
    const int decimals = std::clamp(opt::NumberOfFractionInSize.load(), 0, max_digits);
    QString out = number_text(value, decimals);
    if (!unit.isEmpty())
        out += QLatin1Char(' ') + unit;
    return out;
}

QString c_fgrd_data::m_percenttext(double percent, bool sortform)
{
    return key_of(f_real1(percent), sortform);
}

QString c_fgrd_data::m_datetext(double value, bool sortform)
{
    return f_datetime_text(value, f_loadstr(sortform ? 13026 : 13024));
}

QString c_fgrd_data::m_text(std::int32_t colid, bool sortform) const
{
    if (!item)
        return QString();
    switch (colid) {
    case fgrd_col::name:
        return item->nmspname;
    case fgrd_col::net_comment:
        return item->net_comment;
    case fgrd_col::drive_type:
    case fgrd_col::drive_total:
    case fgrd_col::drive_used:
    case fgrd_col::drive_free:
    case fgrd_col::drive_graph:
    case fgrd_col::drive_file_size:
    case fgrd_col::cluster_size:
    case fgrd_col::total_clusters:
    case fgrd_col::used_clusters:
    case fgrd_col::free_clusters:
    case fgrd_col::file_system:
    case fgrd_col::vol_label:
    case fgrd_col::sector_size:
        return m_driveinfo(colid, sortform);
    default:
        return m_foldinfo(colid, sortform);
    }
}

QString c_fgrd_data::m_foldinfo(std::int32_t colid, bool sortform) const
{
    if (!item)
        return QString();
    using r = c_nmsp::c_ref;
    switch (colid) {
    case fgrd_col::size:
        return m_sizetext(item->m_size(), sortform);
    case fgrd_col::size_graph:
        return m_percenttext(item->m_percent(r::parent), sortform);
    case fgrd_col::update_date:
        return m_datetext(item->time_write, sortform);
    case fgrd_col::file_type:
        return item->type_name;
    case fgrd_col::file_attribute:
        return item->m_attr_text();
    case fgrd_col::size_cluster:
        return m_sizetext(item->m_size_cluster(), sortform);
    case fgrd_col::size_graph_cluster:
        return m_percenttext(item->m_percent_cluster(r::parent), sortform);
    case fgrd_col::size_graph_disk:
        return m_percenttext(item->m_percent(r::drive), sortform);
    case fgrd_col::size_graph_disk_cluster:
        return m_percenttext(item->m_percent_cluster(r::drive), sortform);
    case fgrd_col::size_waste: {
        const qint64 size = item->m_size();
        const qint64 cluster = item->m_size_cluster();
        if (size < 0 || cluster < 0)
            return QString();
        return m_sizetext(cluster - size, sortform);
    }
    case fgrd_col::number_of_files:
        return f_count_text(item->m_count(c_nmsp::c_count::files), sortform);
    case fgrd_col::number_of_folders:
        return f_count_text(item->m_count(c_nmsp::c_count::folders), sortform);
    case fgrd_col::create_date:
        return m_datetext(item->m_time_create(), sortform);
    case fgrd_col::access_date:
        return m_datetext(item->m_time_access(), sortform);
    default:
        return QString();
    }
}

QString c_fgrd_data::m_driveinfo(std::int32_t colid, bool sortform) const
{
    c_dinf* di = item ? item->m_dinf() : nullptr;
    if (!di)
        return QString();
    if (colid == fgrd_col::drive_type)
        return di->m_type_text();
    if (!di->valid)
        return QString();
    // Used and free as df gives them: the space reserved for root is neither.
    const qint64 total = di->m_total_bytes();
    const qint64 free = di->m_free_bytes();
    switch (colid) {
    case fgrd_col::drive_total:
        return drive_bytes_text(total, sortform);
    case fgrd_col::drive_used:
        return drive_bytes_text(di->m_used_bytes(), sortform);
    case fgrd_col::drive_free:
        return drive_bytes_text(free, sortform);
    case fgrd_col::drive_graph: {
        const double used = di->m_used_percent();
        if (used < 0)
            return QString();
        return key_of(f_real1(std::clamp(used, 0.0, 100.0)), sortform);
    }
    case fgrd_col::drive_file_size:
        return drive_bytes_text(item->m_size(), sortform);
    case fgrd_col::cluster_size:
        return count64_text(di->m_cluster_size(), sortform);
    case fgrd_col::total_clusters:
        return count64_text(static_cast<qint64>(std::min<quint64>(di->total_clusters, INT64_MAX)), sortform);
    case fgrd_col::used_clusters:
        return count64_text(static_cast<qint64>(std::min<quint64>(di->used_clusters, INT64_MAX)), sortform);
    case fgrd_col::free_clusters:
        return count64_text(static_cast<qint64>(std::min<quint64>(di->free_clusters, INT64_MAX)), sortform);
    case fgrd_col::file_system:
        return di->fsname;
    case fgrd_col::vol_label:
        return di->label;
    case fgrd_col::sector_size:
        return count64_text(di->bytes_per_sector, sortform);
    default:
        return QString();
    }
}

namespace {

bool folders_first() { return opt::Sort.load() & opt::sort_folders_first; }

int compare_keys(const QString& a, const QString& b, bool ascending)
{
    const int c = QString::compare(a, b, Qt::CaseSensitive);
    const int s = c < 0 ? -1 : (c > 0 ? 1 : 0);
    return ascending ? s : -s;
}

} // namespace

int f_fgrd_compare(const c_fgrd_data* a, const c_fgrd_data* b, std::int32_t sortcol, bool ascending)
{
    if (sortcol == -1)
        return c_nmsp_main::m_compare(a->item, b->item);
    if (folders_first()) {
        const bool fa = a->item->m_folderchk(), fb = b->item->m_folderchk();
        if (fa != fb)
            return fa ? -1 : 1;
    }
    const QLocale loc;
    return compare_keys(loc.toUpper(a->m_text(sortcol, true)), loc.toUpper(b->m_text(sortcol, true)), ascending);
}

int f_fgrd_compare(const c_fgrd_data* a, const c_fgrd_data* b, const c_coldef& cols, std::int32_t d)
{
    bool ascending = true;
    const std::int32_t sortcol = cols.m_getsort(d, &ascending);
    return f_fgrd_compare(a, b, sortcol, ascending);
}

std::vector<std::size_t> f_fgrd_order(const c_fgrd_data_list& rows, std::int32_t sortcol, bool ascending)
{
    if (sortcol == -1) {
        std::vector<c_nmsp*> nodes;
        nodes.reserve(rows.size());
        for (const auto& r : rows)
            nodes.push_back(r->item);
        return c_nmsp_main::m_sorted_order(nodes);
    }
    // The same order as f_fgrd_compare, with each row's folder flag and key made once.
    struct keyed {
        bool folder;
        QString key;
        std::size_t at;
    };
    const bool ff = folders_first();
    const QLocale loc;
    std::vector<keyed> v;
    v.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const c_fgrd_data* r = rows[i].get();
        v.push_back({ff && r->item->m_folderchk(), loc.toUpper(r->m_text(sortcol, true)), i});
    }
    std::stable_sort(v.begin(), v.end(), [ascending](const keyed& a, const keyed& b) {
        if (a.folder != b.folder)
            return a.folder;
        return compare_keys(a.key, b.key, ascending) < 0;
    });
    std::vector<std::size_t> order;
    order.reserve(v.size());
    for (const keyed& k : v)
        order.push_back(k.at);
    return order;
}

std::vector<std::size_t> f_fgrd_order(const c_fgrd_data_list& rows, const c_coldef& cols, std::int32_t d)
{
    bool ascending = true;
    const std::int32_t sortcol = cols.m_getsort(d, &ascending);
    return f_fgrd_order(rows, sortcol, ascending);
}

void f_fgrd_sort(c_fgrd_data_list& rows, std::int32_t sortcol, bool ascending)
{
    const std::vector<std::size_t> order = f_fgrd_order(rows, sortcol, ascending);
    c_fgrd_data_list sorted;
    sorted.reserve(rows.size());
    for (std::size_t i : order)
        sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
}

void f_fgrd_sort(c_fgrd_data_list& rows, const c_coldef& cols, std::int32_t d)
{
    bool ascending = true;
    const std::int32_t sortcol = cols.m_getsort(d, &ascending);
    f_fgrd_sort(rows, sortcol, ascending);
}
