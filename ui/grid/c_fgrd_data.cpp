#include "ui/grid/c_fgrd_data.h"

#include "core/c_options.h"
#include "core/c_sort_names.h"
#include "core/f_huge_pages.h"
#include "core/f_loadstr.h"
#include "core/f_text.h"
#include "scan/c_dinf.h"
#include "shell/c_nmsp.h"
#include "shell/c_nmsp_main.h"
#include "ui/grid/c_coldef.h"
#include "ui/grid/fgrd_inf.h"

#include <QHash>
#include <QLocale>

#if defined(__SANITIZE_ADDRESS__)
#define DRAVIMO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DRAVIMO_ASAN 1
#endif
#endif
#ifndef DRAVIMO_ASAN
#define DRAVIMO_ASAN 0
#endif
#if DRAVIMO_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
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

namespace {

// The blocks the row records are carved from. Records are taken in order
// from the blocks; one freed while others live goes on a free list; once none
// lives (the grid let go of a folder's rows) the blocks are reused from the
// start, so the next folder's records lie in the order they are made. The
// blocks stay for the next folder: at most the largest folder's records.
class c_row_pool {
public:
    void* m_take()
    {
        ++live_;
        if (free_) {
            c_slot* s = free_;
            f_unpoison(s);
            free_ = s->next;
            return s;
        }
        if (used_ == per_block * blocks_.size()) {
            // Written slot by slot as records are made: not cleared first.
            blocks_.push_back(std::make_unique_for_overwrite<c_slot[]>(per_block));
            f_huge_pages(blocks_.back().get(), per_block * sizeof(c_slot));
        }
        c_slot* s = &blocks_[used_ / per_block][used_ % per_block];
        ++used_;
        f_unpoison(s);
        return s;
    }

    void m_give(void* p) noexcept
    {
        auto* s = static_cast<c_slot*>(p);
        s->next = free_;
        free_ = s;
        f_poison(s);
        if (--live_ == 0) {
            free_ = nullptr;
            used_ = 0;
        }
    }

private:
    union c_slot {
        c_slot* next;
        alignas(c_fgrd_data) unsigned char bytes[sizeof(c_fgrd_data)];
    };
    // 6 MiB a block: a folder of a million rows takes four, which may come
    // in huge pages (a small folder's rows take the block's first pages only).
    static constexpr std::size_t per_block = 262144;

    // An address checker built in still finds a record used after it was
    // given back: the slot is marked unusable until it is taken again.
    static void f_poison([[maybe_unused]] c_slot* s)
    {
#if DRAVIMO_ASAN
        ASAN_POISON_MEMORY_REGION(s->bytes + sizeof(c_slot*), sizeof(c_slot) - sizeof(c_slot*));
#endif
    }
    static void f_unpoison([[maybe_unused]] c_slot* s)
    {
#if DRAVIMO_ASAN
        ASAN_UNPOISON_MEMORY_REGION(s, sizeof(c_slot));
#endif
    }

    std::vector<std::unique_ptr<c_slot[]>> blocks_;
    std::size_t used_ = 0; // slots handed out from the blocks since they were last all free
    std::size_t live_ = 0;
    c_slot* free_ = nullptr;
};

// Never destroyed: records may outlive every other static object.
c_row_pool& row_pool()
{
    static c_row_pool* pool = new c_row_pool;
    return *pool;
}

} // namespace

void* c_fgrd_data::operator new(std::size_t bytes)
{
    if (bytes != sizeof(c_fgrd_data))
        return ::operator new(bytes);
    return row_pool().m_take();
}

void c_fgrd_data::operator delete(void* p, std::size_t bytes) noexcept
{
    if (!p)
        return;
    if (bytes != sizeof(c_fgrd_data)) {
        ::operator delete(p);
        return;
    }
    row_pool().m_give(p);
}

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

namespace {

// What a cell is made of: a text, or a number and the form it is written in.
// The cell text, its sort text and its sort key all come from it, so that the
// three cannot disagree.
enum class value_form : std::uint8_t { text, size, percent, count, date, drive_bytes, drive_count };

struct cell_value {
    value_form form = value_form::text;
    qint64 n = -1;   // size, count, drive_bytes, drive_count
    double d = -1;   // percent, date
    QString text;    // text
};

cell_value text_value(QString text) { return {value_form::text, -1, -1, std::move(text)}; }
cell_value number_value(value_form f, qint64 n) { return {f, n, -1, {}}; }
cell_value real_value(value_form f, double d) { return {f, -1, d, {}}; }

cell_value foldinfo_value(c_nmsp* item, std::int32_t colid)
{
    if (!item)
        return {};
    using r = c_nmsp::c_ref;
    switch (colid) {
    case fgrd_col::size: return number_value(value_form::size, item->m_size());
    case fgrd_col::size_graph: return real_value(value_form::percent, item->m_percent(r::parent));
    case fgrd_col::update_date: return real_value(value_form::date, item->time_write);
    case fgrd_col::file_type: return text_value(item->type_name);
    case fgrd_col::file_attribute: return text_value(item->m_attr_text());
    case fgrd_col::size_cluster: return number_value(value_form::size, item->m_size_cluster());
    case fgrd_col::size_graph_cluster: return real_value(value_form::percent, item->m_percent_cluster(r::parent));
    case fgrd_col::size_graph_disk: return real_value(value_form::percent, item->m_percent(r::drive));
    case fgrd_col::size_graph_disk_cluster: return real_value(value_form::percent, item->m_percent_cluster(r::drive));
    case fgrd_col::size_waste: {
        const qint64 size = item->m_size();
        const qint64 cluster = item->m_size_cluster();
        return number_value(value_form::size, size < 0 || cluster < 0 ? -1 : cluster - size);
    }
    case fgrd_col::number_of_files: return number_value(value_form::count, item->m_count(c_nmsp::c_count::files));
    case fgrd_col::number_of_folders: return number_value(value_form::count, item->m_count(c_nmsp::c_count::folders));
    case fgrd_col::create_date: return real_value(value_form::date, item->m_time_create());
    case fgrd_col::access_date: return real_value(value_form::date, item->m_time_access());
    default: return {};
    }
}

qint64 clamped_count(quint64 n) { return static_cast<qint64>(std::min<quint64>(n, INT64_MAX)); }

cell_value driveinfo_value(c_nmsp* item, std::int32_t colid)
{
    c_dinf* di = item ? item->m_dinf() : nullptr;
    if (!di)
        return {};
    if (colid == fgrd_col::drive_type)
        return text_value(di->m_type_text());
    if (!di->valid)
        return {};
    // Used and free as df gives them: the space reserved for root is neither.
    switch (colid) {
    case fgrd_col::drive_total: return number_value(value_form::drive_bytes, di->m_total_bytes());
    case fgrd_col::drive_used: return number_value(value_form::drive_bytes, di->m_used_bytes());
    case fgrd_col::drive_free: return number_value(value_form::drive_bytes, di->m_free_bytes());
    case fgrd_col::drive_graph: {
        const double used = di->m_used_percent();
        return real_value(value_form::percent, used < 0 ? -1 : std::clamp(used, 0.0, 100.0));
    }
    case fgrd_col::drive_file_size: return number_value(value_form::drive_bytes, item->m_size());
    case fgrd_col::cluster_size: return number_value(value_form::drive_count, di->m_cluster_size());
    case fgrd_col::total_clusters: return number_value(value_form::drive_count, clamped_count(di->total_clusters));
    case fgrd_col::used_clusters: return number_value(value_form::drive_count, clamped_count(di->used_clusters));
    case fgrd_col::free_clusters: return number_value(value_form::drive_count, clamped_count(di->free_clusters));
    case fgrd_col::file_system: return text_value(di->fsname);
    case fgrd_col::vol_label: return text_value(di->label);
    case fgrd_col::sector_size: return number_value(value_form::drive_count, di->bytes_per_sector);
    default: return {};
    }
}

bool is_drive_column(std::int32_t colid)
{
    switch (colid) {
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
    case fgrd_col::sector_size: return true;
    default: return false;
    }
}

cell_value value_of(c_nmsp* item, std::int32_t colid)
{
    if (!item)
        return {};
    if (colid == fgrd_col::name)
        return text_value(item->nmspname);
    if (colid == fgrd_col::net_comment)
        return text_value(item->net_comment);
    return is_drive_column(colid) ? driveinfo_value(item, colid) : foldinfo_value(item, colid);
}

QString text_of(const cell_value& v, bool sortform)
{
    switch (v.form) {
    case value_form::text: return v.text;
    case value_form::size: return c_fgrd_data::m_sizetext(v.n, sortform);
    case value_form::percent: return c_fgrd_data::m_percenttext(v.d, sortform);
    case value_form::count: return f_count_text(v.n, sortform);
    case value_form::date: return c_fgrd_data::m_datetext(v.d, sortform);
    case value_form::drive_bytes: return drive_bytes_text(v.n, sortform);
    case value_form::drive_count: return count64_text(v.n, sortform);
    }
    return QString();
}

c_fgrd_key number_key(bool known, std::int64_t n) { return {known, known ? n : 0, {}}; }

} // namespace

QString c_fgrd_data::m_text(std::int32_t colid, bool sortform) const
{
    return text_of(value_of(item, colid), sortform);
}

QString c_fgrd_data::m_foldinfo(std::int32_t colid, bool sortform) const
{
    return text_of(foldinfo_value(item, colid), sortform);
}

QString c_fgrd_data::m_driveinfo(std::int32_t colid, bool sortform) const
{
    return text_of(driveinfo_value(item, colid), sortform);
}

c_fgrd_key c_fgrd_data::f_size_key(std::int64_t bytes) { return number_key(bytes >= 0, bytes); }

c_fgrd_key c_fgrd_data::f_percent_key(double percent)
{
    // The tenths the text shows, rounded as it is written.
    if (!(percent >= 0) || std::isinf(percent))
        return {};
    if (percent == 0)
        percent = 0; // -0.0 is written "0.0"
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, percent, std::chars_format::fixed, 1);
    std::int64_t tenths = INT64_MAX;
    if (res.ec == std::errc() && res.ptr - buf <= 19) {
        tenths = 0;
        for (const char* c = buf; c < res.ptr; ++c)
            if (*c != '.')
                tenths = tenths * 10 + (*c - '0');
    }
    return number_key(true, tenths);
}

c_fgrd_key c_fgrd_data::f_date_key(double value)
{
    const std::optional<std::int64_t> s = f_datetime_seconds(value);
    return number_key(s.has_value(), s.value_or(0));
}

bool c_fgrd_data::f_numeric(std::int32_t colid)
{
    switch (colid) {
    case fgrd_col::name:
    case fgrd_col::net_comment:
    case fgrd_col::file_type:
    case fgrd_col::file_attribute:
    case fgrd_col::drive_type:
    case fgrd_col::file_system:
    case fgrd_col::vol_label: return false;
    default: return true;
    }
}

c_fgrd_key c_fgrd_data::m_sortkey(std::int32_t colid) const
{
    const cell_value v = value_of(item, colid);
    switch (v.form) {
    case value_form::size:
    case value_form::drive_bytes:
    case value_form::count:
    case value_form::drive_count: return number_key(v.n >= 0, v.n);
    case value_form::percent: return f_percent_key(v.d);
    case value_form::date: return f_date_key(v.d);
    case value_form::text: break;
    }
    // A numeric column without its value (no node, no drive information) is
    // the empty text: unknown.
    if (f_numeric(colid))
        return {};
    return {false, 0, QLocale().toUpper(v.text)};
}

namespace {

bool folders_first() { return opt::Sort.load() & opt::sort_folders_first; }

// Two keys of one column, as their texts compare.
int compare_keys(const c_fgrd_key& a, const c_fgrd_key& b, bool numeric, bool ascending)
{
    int s = 0;
    if (numeric) {
        if (a.known != b.known)
            s = a.known ? 1 : -1;
        else
            s = a.num < b.num ? -1 : (a.num > b.num ? 1 : 0);
    } else {
        const int c = QString::compare(a.text, b.text, Qt::CaseSensitive);
        s = c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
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
    return compare_keys(a->m_sortkey(sortcol), b->m_sortkey(sortcol), c_fgrd_data::f_numeric(sortcol), ascending);
}

int f_fgrd_compare(const c_fgrd_data* a, const c_fgrd_data* b, const c_coldef& cols, std::int32_t d)
{
    bool ascending = true;
    const std::int32_t sortcol = cols.m_getsort(d, &ascending);
    return f_fgrd_compare(a, b, sortcol, ascending);
}

void f_fgrd_prefetch(const c_fgrd_data_list& rows, std::size_t i)
{
    const std::size_t n = rows.size();
    if (i + 24 < n)
        __builtin_prefetch(rows[i + 24].get());
    if (i + 12 < n)
        c_nmsp::f_prefetch(rows[i + 12]->item);
    if (i + 4 < n)
        if (const c_nmsp* node = rows[i + 4]->item)
            __builtin_prefetch(node->finf); // an old cache is only asked for, never read
}

namespace {

// One row's sort key as the sort moves it: the folder flag, and the number,
// or the text's prefix with the text in one block for the ties.
struct keyed {
    bool folder;
    bool known;
    std::int64_t num;
    c_sort_names::c_prefix prefix;
    c_sort_names::c_ref text;
    std::uint32_t at;
};

// What a sort needs besides the rows, kept for the next one: a big folder is
// sorted again at every header click and refresh, and memory asked of the
// system anew is paid for page by page as it is first written (some
// milliseconds per ten megabytes). At most the largest folder's worth; let go
// once a sort needs less than a quarter of it. Main thread only, like the rows.
struct sort_room {
    std::vector<keyed> keys;
    c_sort_names texts;
    std::vector<std::size_t> order;
    c_fgrd_data_list moved; // the rows in their new order, then the old list's room
};

sort_room& room()
{
    static sort_room* r = new sort_room; // never destroyed, like the records' pool
    return *r;
}

// Empty, with room for n, and no more than four times that much kept.
template <class V>
void fit(V& v, std::size_t n)
{
    if (v.capacity() > 4 * std::max<std::size_t>(n, 1024))
        V().swap(v);
    v.clear();
    v.reserve(n);
    f_huge_pages(v);
}

void order_into(const c_fgrd_data_list& rows, std::int32_t sortcol, bool ascending, std::vector<std::size_t>& order)
{
    fit(order, rows.size());
    if (sortcol == -1) {
        // Rows that are already the namespace's order of their folder's
        // children stay as they are.
        if (!rows.empty() && rows.front()->item) {
            const std::vector<c_nmsp*>* known = c_nmsp_main::m_children_sorted_known(rows.front()->item->m_parent());
            if (known && known->size() == rows.size() &&
                std::equal(rows.begin(), rows.end(), known->begin(),
                           [](const std::unique_ptr<c_fgrd_data>& r, const c_nmsp* n) { return r->item == n; })) {
                for (std::size_t i = 0; i < rows.size(); ++i)
                    order.push_back(i);
                return;
            }
        }
        std::vector<c_nmsp*> nodes;
        nodes.reserve(rows.size());
        for (const auto& r : rows)
            nodes.push_back(r->item);
        const std::vector<std::size_t> sorted = c_nmsp_main::m_sorted_order(nodes);
        order.assign(sorted.begin(), sorted.end());
        return;
    }
    // The same order as f_fgrd_compare, with each row's folder flag and key made once.
    const bool ff = folders_first();
    const bool numeric = c_fgrd_data::f_numeric(sortcol);
    sort_room& kept = room();
    c_sort_names& texts = kept.texts;
    // Texts other than the names repeat from row to row (a type, a set of
    // attributes): each one is upper-cased and kept once, and its rows share it.
    const bool repeats = !numeric && sortcol != fgrd_col::name;
    QHash<QString, c_sort_names::c_ref> seen;
    if (!numeric)
        texts.m_reuse(static_cast<qsizetype>(rows.size()));
    std::vector<keyed>& v = kept.keys;
    fit(v, rows.size());
    constexpr std::size_t ahead = 16;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        f_fgrd_prefetch(rows, i);
        const c_fgrd_data* r = rows[i].get();
        keyed k{ff && r->item->m_folderchk(), false, 0, {}, {}, static_cast<std::uint32_t>(i)};
        if (numeric) {
            const c_fgrd_key key = r->m_sortkey(sortcol);
            k.known = key.known;
            k.num = key.num;
        } else if (repeats) {
            const QString text = r->m_text(sortcol, true);
            auto it = seen.constFind(text);
            if (it == seen.cend())
                it = seen.insert(text, texts.m_add(text, c_sort_names::c_upper::locale));
            k.text = *it;
        } else if (sortcol == fgrd_col::name && r->item) {
            // The name is its own sort text: read where it is, not copied.
            if (i + ahead / 2 < rows.size() && rows[i + ahead / 2]->item)
                c_nmsp::f_prefetch_name(rows[i + ahead / 2]->item);
            k.text = texts.m_add(r->item->nmspname, c_sort_names::c_upper::locale);
        } else {
            k.text = texts.m_add(r->m_text(sortcol, true), c_sort_names::c_upper::locale);
        }
        v.push_back(k);
    }
    if (!numeric)
        for (keyed& k : v)
            k.prefix = texts.m_prefix(k.text);
    const int dir = ascending ? 1 : -1;
    // Equal keys keep their places by their positions: an in-place sort then
    // gives the stable order without a second buffer as large.
    std::sort(v.begin(), v.end(), [dir, numeric, &texts](const keyed& a, const keyed& b) {
        if (a.folder != b.folder)
            return a.folder;
        int c = 0;
        if (numeric && a.known != b.known)
            c = a.known ? 1 : -1;
        else if (a.num != b.num)
            c = a.num < b.num ? -1 : 1;
        else if (!numeric && a.prefix != b.prefix)
            c = a.prefix < b.prefix ? -1 : 1;
        else if (!numeric && (a.text.at != b.text.at || a.text.len != b.text.len))
            c = texts.m_compare(a.text, b.text);
        return c != 0 ? c * dir < 0 : a.at < b.at;
    });
    for (const keyed& k : v)
        order.push_back(k.at);
}

} // namespace

std::vector<std::size_t> f_fgrd_order(const c_fgrd_data_list& rows, std::int32_t sortcol, bool ascending)
{
    std::vector<std::size_t> order;
    order_into(rows, sortcol, ascending, order);
    return order;
}

std::vector<std::size_t> f_fgrd_order(const c_fgrd_data_list& rows, const c_coldef& cols, std::int32_t d)
{
    bool ascending = true;
    const std::int32_t sortcol = cols.m_getsort(d, &ascending);
    return f_fgrd_order(rows, sortcol, ascending);
}

const std::vector<std::size_t>& f_fgrd_order_kept(const c_fgrd_data_list& rows, const c_coldef& cols, std::int32_t d)
{
    bool ascending = true;
    const std::int32_t sortcol = cols.m_getsort(d, &ascending);
    std::vector<std::size_t>& order = room().order;
    order_into(rows, sortcol, ascending, order);
    return order;
}

void f_fgrd_apply_order(c_fgrd_data_list& rows, const std::vector<std::size_t>& order)
{
    c_fgrd_data_list& moved = room().moved;
    fit(moved, rows.size());
    for (std::size_t i : order)
        moved.push_back(std::move(rows[i]));
    // The old list's room is kept for the next time.
    rows.swap(moved);
    moved.clear();
}

void f_fgrd_sort(c_fgrd_data_list& rows, std::int32_t sortcol, bool ascending)
{
    std::vector<std::size_t>& order = room().order;
    order_into(rows, sortcol, ascending, order);
    f_fgrd_apply_order(rows, order);
}

void f_fgrd_sort(c_fgrd_data_list& rows, const c_coldef& cols, std::int32_t d)
{
    bool ascending = true;
    const std::int32_t sortcol = cols.m_getsort(d, &ascending);
    f_fgrd_sort(rows, sortcol, ascending);
}
