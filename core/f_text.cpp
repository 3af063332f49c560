#include "core/f_text.h"

#include "core/f_loadstr.h"
#include "core/f_msg.h"
#include "dravimo_version.h"

#include <QLocale>

#include <array>
#include <atomic>
#include <charconv>
#include <cmath>

namespace {

constexpr std::int64_t secs_per_day = 86400;
constexpr std::int64_t ms_per_day = 86400000;
// Day 0 of the date-time value (1899-12-30) counted from 1970-01-01.
constexpr std::int64_t unix_epoch_day = 25569;
// 0001-01-01 and 9999-12-31 as date-time day numbers.
constexpr std::int64_t first_day = -693593;
constexpr std::int64_t last_day = 2958465;

std::int64_t floor_div(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The value in fixed notation, correctly rounded from the binary value (the
// rounding printf uses), with the locale's decimal point, blank-padded on the
// left to the width.
QString fixed_text(double value, int decimals, int width)
{
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (res.ec != std::errc())
        return QString();
    QString s = QString::fromLatin1(buf, res.ptr - buf);
    if (decimals > 0)
        s.replace(u'.', QLocale().decimalPoint());
    if (s.size() < width)
        s.prepend(QString(width - s.size(), u' '));
    return s;
}

// --- UTC offsets -------------------------------------------------------------
//
// localtime_r takes a lock and walks the zone's transitions; the scan converts
// three times per file. Most offsets are constant over a whole day, so each
// thread caches the offset of the UTC days it has seen. A day whose offset at its
// first and last second differ holds a transition and is cached per hour
// instead; an hour that holds one (zones that switched at odd minutes) asks
// localtime_r for every time. Comparing the two ends of a span assumes no zone
// changes its offset and back within one day: the closest such pair in the time
// zone database is four days apart.

std::atomic<unsigned> tz_generation{1};

bool offset_at(std::int64_t t, long& off)
{
    time_t tt = static_cast<time_t>(t);
    struct tm tm;
    if (!localtime_r(&tt, &tm))
        return false;
    off = tm.tm_gmtoff;
    return true;
}

// The offset of one span of time, 8 bytes so that 4096 days (11 years) of file
// times take 32 KB per thread. Day and hour numbers of the years 1 to 9999 fit
// 32 bits; offsets stay within a day.
struct c_offset_slot {
    static constexpr std::int32_t none = INT32_MIN;
    std::int32_t key = none;
    std::int32_t offset = none; // none: the span holds a transition
};

struct c_offset_cache {
    unsigned generation = 0;
    std::array<c_offset_slot, 4096> days;
    std::array<c_offset_slot, 64> hours;
};

// Looks up or fills the slot of the span [key*len, key*len+len); false when the
// offset is not constant over it.
bool span_offset(c_offset_slot& slot, std::int64_t key, std::int64_t len, long& off)
{
    const auto key32 = static_cast<std::int32_t>(key);
    if (slot.key != key32) {
        long a = 0, b = 0;
        const bool ok = offset_at(key * len, a) && offset_at(key * len + len - 1, b);
        slot.key = key32;
        slot.offset = ok && a == b ? static_cast<std::int32_t>(a) : c_offset_slot::none;
    }
    off = slot.offset;
    return slot.offset != c_offset_slot::none;
}

// Callers keep t within the years 1 to 9999 (plus two days), so its day and
// hour numbers fit the slots.
bool utc_offset(std::int64_t t, long& off)
{
    thread_local c_offset_cache cache;
    const unsigned gen = tz_generation.load(std::memory_order_acquire);
    if (cache.generation != gen) {
        cache.days.fill({});
        cache.hours.fill({});
        cache.generation = gen;
    }
    const std::int64_t day = floor_div(t, secs_per_day);
    if (span_offset(cache.days[static_cast<std::size_t>(day) % cache.days.size()], day, secs_per_day, off))
        return true;
    const std::int64_t hour = floor_div(t, 3600);
    if (span_offset(cache.hours[static_cast<std::size_t>(hour) % cache.hours.size()], hour, 3600, off))
        return true;
    return offset_at(t, off);
}

// Days since 1970-01-01 to the proleptic Gregorian calendar (H. Hinnant's
// civil_from_days).
void civil_from_days(std::int64_t z, int& y, int& m, int& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

void append_num(QString& out, int v, int digits)
{
    QString s = QString::number(v);
    if (s.size() < digits)
        s.prepend(QString(digits - s.size(), u'0'));
    out += s;
}

} // namespace

QString f_size_auto(std::int64_t size)
{
    if (size == -1)
        return QString();
    double d = static_cast<double>(size);
    if (d < 1000)
        return QString::number(size) + QStringLiteral(" Bytes");
    static const char* const units[] = {" KB", " MB", " GB", " TB", " PB", " EB"};
    for (const char* unit : units) {
        d /= 1024;
        // A 64-bit size is below 8 EB, so the last unit always takes it.
        if (d < 999 || unit == units[std::size(units) - 1])
            return fixed_text(d, d < 100 ? 1 : 0, 4) + QLatin1String(unit);
    }
    return QString();
}

QString f_size_text(bool sortkey, std::int64_t size)
{
    if (!sortkey)
        return f_size_auto(size);
    return f_sortkey_pad(QString::number(size), true);
}

QString f_count_text(std::int64_t count, bool sortkey)
{
    if (count == -1)
        return QString();
    if (sortkey)
        return f_sortkey_pad(QString::number(count), true);
    QLocale loc;
    // The C locale leaves the separators out by default; counts always have them.
    loc.setNumberOptions(loc.numberOptions() & ~QLocale::OmitGroupSeparator);
    return loc.toString(count);
}

QString f_status_counts(std::int64_t files, std::int64_t folders)
{
    return folders != 0 ? f_format(f_loadstr(13011), f_count_text(files, false), f_count_text(folders, false))
                        : f_format(f_loadstr(13012), f_count_text(files, false));
}

QString f_status_size(std::int64_t size, std::int64_t free_bytes)
{
    QString text = f_format(f_loadstr(13013), f_size_auto(size));
    if (free_bytes >= 0)
        text += f_format(f_loadstr(13014), f_size_auto(free_bytes));
    return text;
}

QString f_sortkey_pad(const QString& text, bool pad)
{
    if (!pad)
        return text;
    constexpr qsizetype key_len = 20;
    if (text.size() >= key_len)
        return text.right(key_len);
    return QString(key_len - text.size(), u'0') + text;
}

QString f_real1(double value)
{
    if (!(value >= 0) || std::isinf(value))
        return QString();
    if (value == 0)
        value = 0; // -0.0 would be written "-0.0"
    return fixed_text(value, 1, 0);
}

double f_filetime_local(const struct timespec& utc)
{
    if (utc.tv_nsec < 0 || utc.tv_nsec > 999999999)
        return 0;
    // Outside the years 1 to 9999 even with the largest zone offset: no
    // date-time value, and no need to ask the C library.
    const std::int64_t t = utc.tv_sec;
    constexpr std::int64_t lo = (first_day - unix_epoch_day - 2) * secs_per_day;
    constexpr std::int64_t hi = (last_day - unix_epoch_day + 2) * secs_per_day;
    if (t < lo || t > hi)
        return 0;
    long off = 0;
    if (!utc_offset(t, off))
        return 0;
    const std::int64_t local = t + off;
    const std::int64_t day = floor_div(local, secs_per_day) + unix_epoch_day;
    if (day < first_day || day > last_day)
        return 0;
    const std::int64_t ms = (local - (day - unix_epoch_day) * secs_per_day) * 1000 + utc.tv_nsec / 1000000;
    const double frac = static_cast<double>(ms) / static_cast<double>(ms_per_day);
    return day >= 0 ? static_cast<double>(day) + frac : static_cast<double>(day) - frac;
}

void f_filetime_tz_reset()
{
    tzset();
    tz_generation.fetch_add(1, std::memory_order_acq_rel);
}

namespace {

// The day and the milliseconds into it of a date-time value; false for no date.
bool split_datetime(double value, std::int64_t& day, std::int64_t& ms)
{
    if (value == 0 || !std::isfinite(value))
        return false;
    if (value < static_cast<double>(first_day - 1) || value > static_cast<double>(last_day + 1))
        return false;
    day = static_cast<std::int64_t>(std::trunc(value));
    // Whole milliseconds first: cutting seconds off an unrounded fraction would
    // turn 59.9996 s into 60 or drop a millisecond that the value only misses by
    // its last bit.
    ms = std::llround(std::fabs(value - static_cast<double>(day)) * static_cast<double>(ms_per_day));
    if (ms >= ms_per_day) {
        ms -= ms_per_day;
        ++day;
    }
    return day >= first_day && day <= last_day;
}

} // namespace

std::optional<std::int64_t> f_datetime_seconds(double value)
{
    std::int64_t day = 0, ms = 0;
    if (!split_datetime(value, day, ms))
        return std::nullopt;
    return day * (ms_per_day / 1000) + ms / 1000;
}

QString f_datetime_text(double value, const QString& pattern)
{
    std::int64_t day = 0, ms = 0;
    if (!split_datetime(value, day, ms))
        return QString();
    int y = 0, mo = 0, d = 0;
    civil_from_days(day - unix_epoch_day, y, mo, d);
    const int hh = static_cast<int>(ms / 3600000);
    const int nn = static_cast<int>(ms / 60000 % 60);
    const int ss = static_cast<int>(ms / 1000 % 60);

    QString out;
    out.reserve(pattern.size() + 4);
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = pattern[i].toLower();
        qsizetype j = i + 1;
        while (j < n && pattern[j].toLower() == c)
            ++j;
        const int run = static_cast<int>(j - i);
        const int digits = run >= 2 ? 2 : 1;
        switch (c.unicode()) {
        case u'y':
            if (run <= 2)
                append_num(out, y % 100, 2);
            else
                append_num(out, y, 4);
            break;
        case u'm': append_num(out, mo, digits); break;
        case u'd': append_num(out, d, digits); break;
        case u'h': append_num(out, hh, digits); break;
        case u'n': append_num(out, nn, digits); break;
        case u's': append_num(out, ss, digits); break;
        default: out += pattern.mid(i, run); break;
        }
        i = j;
    }
    return out;
}

std::int64_t f_make64(std::int32_t high, std::uint32_t low)
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32 | low);
}

int f_os_kind()
{
    return 4;
}

QString f_version_text()
{
    return QStringLiteral("%1.%2.%3").arg(DRAVIMO_VERSION_MAJOR).arg(DRAVIMO_VERSION_MINOR).arg(DRAVIMO_VERSION_PATCH);
}

QString f_term_escape(const QString& text)
{
    auto is_control = [](char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); };
    qsizetype i = 0;
    while (i < text.size() && !is_control(text[i].unicode()))
        ++i;
    if (i == text.size())
        return text;
    QString out = text.left(i);
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!is_control(c)) {
            out += QChar(c);
            continue;
        }
        const QByteArray bytes = QString(QChar(c)).toUtf8();
        for (char b : bytes)
            out += QStringLiteral("\\%1").arg(static_cast<uint>(static_cast<unsigned char>(b)), 3, 8, QLatin1Char('0'));
    }
    return out;
}
