/*
 * Checks the texts shown for sizes, counts, decimals and times, the zero-padded keys used for
 * sorting, and the conversion from a timespec to a date-time number and on to text. That number
 * counts days from 1899-12-30, with the time of day as fraction, and 0 stands for no time. The
 * results depend on two process-wide settings, the default locale and TZ, so tests that rely on
 * them hold a scope object that sets and later restores them. The time conversion is also compared
 * with the C library's own calendar functions over long ranges.
 */
#include "core/f_loadstr.h"
#include "core/f_text.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

namespace {

// The default locale for the lifetime of the object.
class c_locale_scope {
public:
    explicit c_locale_scope(const QLocale& loc) { QLocale::setDefault(loc); }
    ~c_locale_scope() { QLocale::setDefault(prev_); }

private:
    // Default construction copies the current default locale, and members are built before the
    // constructor's body runs, so this holds the locale from before the change.
    QLocale prev_;
};

// TZ for the lifetime of the object, the cached offsets forgotten both ways.
class c_tz_scope {
public:
    explicit c_tz_scope(const char* tz)
    {
        // The text is copied at once, because the pointer from getenv may no longer be valid after
        // setenv.
        if (const char* old = std::getenv("TZ"))
            prev_ = old;
        setenv("TZ", tz, 1);
        // The reset must follow the change of TZ; offsets cached under the old zone would
        // otherwise be used for the new one.
        f_filetime_tz_reset();
    }
    ~c_tz_scope()
    {
        if (prev_)
            setenv("TZ", prev_->c_str(), 1);
        else
            unsetenv("TZ");
        f_filetime_tz_reset();
    }

private:
    // Empty means TZ was not set at all, which differs from being set to "": the first is restored
    // with unsetenv.
    std::optional<std::string> prev_;
};

constexpr std::int64_t KB = 1024, MB = KB * 1024, GB = MB * 1024, TB = GB * 1024, PB = TB * 1024;

QString zeros(int n) { return QString(n, u'0'); }

// The date-time value from day number and milliseconds of the day, as the
// conversion must encode it.
double dt(std::int64_t day, std::int64_t ms) { return double(day) + double(ms) / 86400000.0; }

timespec ts(std::int64_t sec, long nsec = 0)
{
    timespec t{};
    t.tv_sec = sec;
    t.tv_nsec = nsec;
    return t;
}

constexpr std::int64_t y2000 = 946684800; // 2000-01-01 00:00 UTC
// 25569, the number of 1970-01-01, plus 946684800 / 86400 = 10957 days.
constexpr std::int64_t d2000 = 36526;     // its day number

} // namespace

TEST(f_size_auto, every_threshold_and_unit)
{
    c_locale_scope en(QLocale(QLocale::English, QLocale::UnitedStates));
    // The next unit starts at 999 of the current one (1000 for bytes), not at 1024: 999 KB is 999
    // / 1024 = 0.976 MB and shows as " 1.0 MB". Below 100 there is one decimal, from 100 on none,
    // and shorter numbers are padded to four characters. The form is chosen before rounding, which
    // is how 102399 bytes, 99.999 KB, becomes "100.0 KB".
    struct row { std::int64_t size; const char* text; } rows[] = {
        {-1, ""},
        {0, "0 Bytes"},
        {512, "512 Bytes"},
        {999, "999 Bytes"},
        {1000, " 1.0 KB"},
        {1536, " 1.5 KB"},
        {1280, " 1.2 KB"},       // 1.25: an exact half rounds to even, as printf does
        {1792, " 1.8 KB"},       // 1.75
        {12800, "12.5 KB"},
        {102399, "100.0 KB"},    // 99.999 KB: still the one-decimal form
        {100 * KB, " 100 KB"},
        {102912, " 100 KB"},     // 100.5
        {103936, " 102 KB"},     // 101.5
        {123456, " 121 KB"},
        {999 * KB - 1, " 999 KB"},
        {999 * KB, " 1.0 MB"},
        {MB, " 1.0 MB"},
        {50 * MB, "50.0 MB"},
        {GB, " 1.0 GB"},
        {998 * GB, " 998 GB"},
        {999 * GB, " 1.0 TB"},   // no longer empty: a 2 TB disk shows its capacity
        {2 * TB, " 2.0 TB"},
        {500 * TB, " 500 TB"},
        {999 * TB, " 1.0 PB"},
        {3 * PB, " 3.0 PB"},
        {999 * PB, " 1.0 EB"},
        {std::numeric_limits<std::int64_t>::max(), " 8.0 EB"},
    };
    for (const row& r : rows)
        EXPECT_EQ(f_size_auto(r.size), QString::fromLatin1(r.text)) << r.size;
}

TEST(f_size_auto, decimal_point_follows_the_locale)
{
    c_locale_scope de(QLocale(QLocale::German, QLocale::Germany));
    // Only the decimal mark changes with the locale; the unit and the padding stay.
    EXPECT_EQ(f_size_auto(1536), QStringLiteral(" 1,5 KB"));
    EXPECT_EQ(f_size_auto(123456), QStringLiteral(" 121 KB"));
    EXPECT_EQ(f_real1(12.5), QStringLiteral("12,5"));
}

TEST(f_count_text, separators_of_the_locale_and_sort_keys)
{
    struct row { QLocale loc; std::int32_t count; const char* text; } rows[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), -1, ""},
        {QLocale(QLocale::English, QLocale::UnitedStates), 0, "0"},
        {QLocale(QLocale::English, QLocale::UnitedStates), 999, "999"},
        {QLocale(QLocale::English, QLocale::UnitedStates), 1000, "1,000"},
        {QLocale(QLocale::English, QLocale::UnitedStates), 1234567, "1,234,567"},
        {QLocale(QLocale::English, QLocale::UnitedStates), 2147483647, "2,147,483,647"},
        {QLocale::c(), 1234567, "1,234,567"}, // the C locale would leave them out
        {QLocale(QLocale::Japanese, QLocale::Japan), 1234567, "1,234,567"},
        {QLocale(QLocale::German, QLocale::Germany), 1234567, "1.234.567"},
    };
    for (const row& r : rows) {
        // Each row gets its own scope, so the locale is back to the outer one before the next row
        // sets its own.
        c_locale_scope scope(r.loc);
        EXPECT_EQ(f_count_text(r.count, false), QString::fromUtf8(r.text)) << r.loc.name().toStdString() << " " << r.count;
    }
    c_locale_scope de(QLocale(QLocale::German, QLocale::Germany));
    // The German locale is used because its grouping would show up here. Keys are 20 characters
    // wide: 18 zeros and "42".
    EXPECT_EQ(f_count_text(42, true), zeros(18) + "42") << "sort keys never take separators";
    EXPECT_EQ(f_count_text(1234567, true), zeros(13) + "1234567");
    // An unknown count stays empty even as a key, unlike a size, where -1 is padded like any other
    // number.
    EXPECT_EQ(f_count_text(-1, true), QString());
}

TEST(f_sortkey_pad, pads_cuts_or_leaves)
{
    EXPECT_EQ(f_sortkey_pad(QStringLiteral("12.3"), true), zeros(16) + "12.3");
    EXPECT_EQ(f_sortkey_pad(QString(), true), zeros(20));
    // The zeros go in front of the sign as well.
    EXPECT_EQ(f_sortkey_pad(QStringLiteral("-1"), true), zeros(18) + "-1");
    // Text over 20 characters loses its beginning: of these 25 letters the first five go and the
    // last 20 stay.
    EXPECT_EQ(f_sortkey_pad(QStringLiteral("abcdefghijklmnopqrstuvwxy"), true), QStringLiteral("fghijklmnopqrstuvwxy"));
    EXPECT_EQ(f_sortkey_pad(QStringLiteral("abcdefghijklmnopqrst"), true), QStringLiteral("abcdefghijklmnopqrst"));
    EXPECT_EQ(f_sortkey_pad(QStringLiteral("12.3"), false), QStringLiteral("12.3"));
}

TEST(f_size_text, sort_key_or_display)
{
    c_locale_scope en(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(f_size_text(true, 1234567), zeros(13) + "1234567");
    EXPECT_EQ(f_size_text(true, -1), zeros(18) + "-1");
    EXPECT_EQ(f_size_text(true, 0), zeros(20));
    // A detour through double would round this to 1000000000000000000, since doubles hold whole
    // numbers exactly only up to 2^53.
    EXPECT_EQ(f_size_text(true, 999999999999999999), QStringLiteral("00999999999999999999"))
        << "all 18 digits kept";
    // Keys are compared as text, so the equal width is what gives numeric order; unpadded, "99"
    // would come after "100".
    EXPECT_LT(f_size_text(true, 99), f_size_text(true, 100));
    // Works because '-' sorts before '0': the keys first differ at the 19th character, and the
    // unknown size comes first.
    EXPECT_LT(f_size_text(true, -1), f_size_text(true, 0));
    EXPECT_EQ(f_size_text(false, 1536), QStringLiteral(" 1.5 KB"));
    EXPECT_EQ(f_size_text(false, -1), QString());
}

TEST(f_real1, one_decimal_and_empty_for_unknown)
{
    c_locale_scope en(QLocale(QLocale::English, QLocale::UnitedStates));
    // Negative values, NaN and infinity count as unknown, but -0.0 is zero and loses its sign.
    // 0.25 is an exact half and rounds to the even 0.2, while the double nearest to 0.05 lies just
    // above it and gives 0.1. Thousands are not separated.
    struct row { double v; const char* text; } rows[] = {
        {12.5, "12.5"}, {3, "3.0"}, {0, "0.0"}, {-0.0, "0.0"}, {0.05, "0.1"}, {0.25, "0.2"},
        {99.96, "100.0"}, {100, "100.0"}, {1234567.89, "1234567.9"},
        {-1, ""}, {-0.01, ""}, {std::nan(""), ""}, {std::numeric_limits<double>::infinity(), ""},
    };
    for (const row& r : rows)
        EXPECT_EQ(f_real1(r.v), QString::fromLatin1(r.text)) << r.v;
}

TEST(f_make64, words_to_value)
{
    EXPECT_EQ(f_make64(1, 0x80000000u), (std::int64_t(1) << 32) + (std::int64_t(1) << 31));
    // The low word has to be widened without its sign; sign extension would turn this into -1.
    EXPECT_EQ(f_make64(0, 0xFFFFFFFFu), std::int64_t(4294967295));
    EXPECT_EQ(f_make64(0x7FFFFFFF, 0xFFFFFFFFu), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(f_make64(-1, 0xFFFFFFFFu), -1);
    EXPECT_EQ(f_make64(0, 0), 0);
}

TEST(f_os_kind, platform_family_and_version_text)
{
    EXPECT_EQ(f_os_kind(), 4);
    // The anchors require three dotted numbers and nothing else, so a suffix such as "-rc1" would
    // fail.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(f_version_text()).hasMatch())
        << f_version_text().toStdString();
}

TEST(f_filetime_local, utc_values_and_limits)
{
    c_tz_scope utc("UTC");
    // Input outside the years 1 to 9999, or with nanoseconds outside 0 to 999999999, gives 0. For
    // days before 1899-12-30 the time is subtracted from the day: 06:00 on day -1 is -1 - 0.25 =
    // -1.25. The dt helper always adds, so that row is written as a plain number.
    struct row { timespec t; double value; const char* what; } rows[] = {
        {ts(0, 0), dt(25569, 0), "1970-01-01 00:00:00 is a date, not \"no time\""},
        {ts(0, 1000000), dt(25569, 1), "1970-01-01 00:00:00.001 is a time"},
        {ts(y2000 + 43200, 250999999), dt(d2000, 43200250), "milliseconds kept, the rest dropped"},
        {ts(y2000 - 1, 999999999), dt(d2000 - 1, 86399999), "last millisecond of a day"},
        {ts((-1 - 25569) * std::int64_t(86400) + 21600), -1.25, "1899-12-29 06:00: the time is subtracted"},
        {ts(-62135596800), -693593, "0001-01-01"},
        {ts(253402300799, 999000000), dt(2958465, 86399999), "9999-12-31 23:59:59.999"},
        {ts(-62135596801), 0, "before the year 1"},
        {ts(253402300800), 0, "the year 10000"},
        {ts(std::numeric_limits<time_t>::max()), 0, "far out"},
        {ts(std::numeric_limits<time_t>::min()), 0, "far out"},
        {ts(y2000, 1000000000), 0, "nanoseconds out of range"},
        {ts(y2000, -1), 0, "negative nanoseconds"},
    };
    // The doubles are compared exactly, so the conversion has to form day plus milliseconds /
    // 86400000 with the same rounding as dt.
    for (const row& r : rows)
        EXPECT_EQ(f_filetime_local(r.t), r.value) << r.what;
}

TEST(f_filetime_local, follows_the_zone_and_its_switches)
{
    {
        c_tz_scope tokyo("Asia/Tokyo");
        EXPECT_EQ(f_filetime_local(ts(y2000 + 43200, 250000000)), dt(d2000, (12 + 9) * 3600000 + 250));
        // 20:00 UTC plus nine hours is 29:00, so the day number goes up by one and the time is
        // 05:00.
        EXPECT_EQ(f_filetime_local(ts(y2000 + 20 * 3600)), dt(d2000 + 1, 5 * 3600000)) << "next local day";
        EXPECT_EQ(f_filetime_local(ts(y2000 - 3600)), dt(d2000, 8 * 3600000)) << "previous UTC day";
    }
    c_tz_scope berlin("Europe/Berlin");
    // 2021-03-28 01:00 UTC: 02:00 CET becomes 03:00 CEST; 2021-10-31 01:00 UTC back.
    const std::int64_t spring = 1616893200, autumn = 1635642000;
    // Both instants are 01:00 UTC: 1616893200 is 18714 days and 3600 seconds, and 25569 + 18714 =
    // 44283; the autumn one is 18931 days, giving 44500.
    const std::int64_t d_spring = 44283, d_autumn = 44500;
    // In spring the local time jumps from 01:59:59 to 03:00. In autumn it falls from 02:59:59 back
    // to 02:00, so one second later the value is smaller, and that must not be smoothed out.
    struct row { std::int64_t t; long ns; double value; } rows[] = {
        {spring - 1, 500000000, dt(d_spring, (1 * 3600 + 59 * 60 + 59) * 1000 + 500)},
        {spring, 0, dt(d_spring, 3 * 3600000)},
        {spring - 3600, 0, dt(d_spring, 1 * 3600000)},
        {autumn - 1, 0, dt(d_autumn, (2 * 3600 + 59 * 60 + 59) * 1000)},
        {autumn, 0, dt(d_autumn, 2 * 3600000)},
        {autumn + 3600, 0, dt(d_autumn, 3 * 3600000)},
        {spring - 86400 * 60, 0, dt(d_spring - 60, 2 * 3600000)}, // winter: +1
        {spring + 86400 * 60, 0, dt(d_spring + 60, 3 * 3600000)}, // summer: +2
    };
    // Twice, in opposite orders: the cached offsets must not carry over wrongly.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < int(std::size(rows)); ++i) {
            // The second pass starts from the last row, so each switch is also approached from its
            // later side.
            const row& r = rows[pass == 0 ? i : int(std::size(rows)) - 1 - i];
            EXPECT_EQ(f_filetime_local(ts(r.t, r.ns)), r.value) << r.t;
        }
    }
}

namespace {

// The value straight from localtime_r's calendar fields, without any cache.
double reference_value(std::int64_t t)
{
    time_t tt = t;
    struct tm tm;
    // A mark for failure that no converted time can equal, so the comparison fails.
    if (!localtime_r(&tt, &tm))
        return -1e300;
    // timegm reads the local calendar fields as if they were UTC, which gives seconds with the
    // zone offset already added.
    const std::int64_t local = timegm(&tm);
    // Division rounds toward zero, so negative values are shifted first to round down: -1 gives
    // (-1 - 86399) / 86400 = -1, the day before 1970-01-01, and not 0.
    const std::int64_t day = (local >= 0 ? local / 86400 : (local - 86399) / 86400);
    const std::int64_t ms = (local - day * 86400) * 1000;
    const std::int64_t dnum = day + 25569;
    return dnum >= 0 ? dnum + ms / 86400000.0 : dnum - ms / 86400000.0;
}

} // namespace

TEST(f_filetime_local, matches_localtime_at_every_switch_of_odd_zones)
{
    // Lord Howe shifts by 30 minutes, St. John's sits at -3:30, Kolkata switched
    // at odd minutes in the 1940s, Berlin is the common case.
    for (const char* zone : {"Europe/Berlin", "Australia/Lord_Howe", "America/St_Johns", "Asia/Kolkata"}) {
        c_tz_scope tz(zone);
        int switches = 0;
        // Three days, one hour and seven seconds: the odd part makes the time of day drift from
        // sample to sample.
        const std::int64_t step = 3 * 86400 + 3607;
        std::int64_t prev = -2208988800; // 1900
        long prev_off = 0;
        {
            time_t tt = prev;
            struct tm tm;
            localtime_r(&tt, &tm);
            prev_off = tm.tm_gmtoff;
        }
        // Runs to the start of 2040. Each round stores the old t in prev before stepping, so prev
        // and t enclose any change of offset found between them.
        for (std::int64_t t = prev + step; t < 2208988800; prev = t, t += step) {
            ASSERT_EQ(f_filetime_local(ts(t)), reference_value(t)) << zone << " " << t;
            time_t tt = t;
            struct tm tm;
            localtime_r(&tt, &tm);
            if (tm.tm_gmtoff == prev_off)
                continue;
            prev_off = tm.tm_gmtoff;
            // Find the second the offset changes and check the seconds around it.
            std::int64_t lo = prev, hi = t;
            time_t lt = lo;
            localtime_r(&lt, &tm);
            const long lo_off = tm.tm_gmtoff;
            // Halves the gap while lo keeps the old offset and hi has another one. When they are
            // neighbours, hi is the first second of the new offset.
            while (hi - lo > 1) {
                std::int64_t mid = lo + (hi - lo) / 2;
                time_t mt = mid;
                localtime_r(&mt, &tm);
                (tm.tm_gmtoff == lo_off ? lo : hi) = mid;
            }
            ++switches;
            // Two seconds before the switch and two from it on, where an offset cached for the
            // wrong side would show.
            for (std::int64_t s = hi - 2; s <= hi + 1; ++s)
                ASSERT_EQ(f_filetime_local(ts(s)), reference_value(s)) << zone << " switch at " << hi;
        }
        // Guards against an empty proof: a zone name the system does not know would act like UTC
        // and never switch.
        EXPECT_GT(switches, 0) << zone;
    }
}

TEST(f_datetime_text, each_pattern_of_the_string_table)
{
    c_tz_scope utc("UTC");
    // 2021-03-04 05:06:07.089 UTC
    const double v = f_filetime_local(ts(1614834367, 89000000));
    EXPECT_EQ(f_datetime_text(v, f_loadstr(13023)), QStringLiteral("21/03/04 05:06:07"));
    EXPECT_EQ(f_datetime_text(v, f_loadstr(13024)), QStringLiteral("21/03/04 05:06"));
    EXPECT_EQ(f_datetime_text(v, f_loadstr(13025)), QStringLiteral("21/03/04"));
    EXPECT_EQ(f_datetime_text(v, f_loadstr(13026)), QStringLiteral("2021/03/04 05:06:07"));
    // Letters count in either case, a single letter drops the leading zero, and other characters
    // are copied as they are.
    EXPECT_EQ(f_datetime_text(v, QStringLiteral("YYYY-M-D H.N.S [x]")), QStringLiteral("2021-3-4 5.6.7 [x]"));
}

TEST(f_datetime_text, rounding_and_odd_values)
{
    const QString full = QStringLiteral("yyyy/mm/dd hh:nn:ss");
    // The value is rounded to whole milliseconds, and these are then cut off: 59.999 seconds shows
    // as 59, but 59.9996 becomes 60.000 and carries into the minute, or at midnight into the next
    // day. A carry past the last valid day gives an empty text.
    struct row { double v; const char* text; } rows[] = {
        {0, ""},
        {std::nan(""), ""},
        {std::numeric_limits<double>::infinity(), ""},
        {1e9, ""},
        {-1e9, ""},
        {1, "1899/12/31 00:00:00"},
        {-1.25, "1899/12/29 06:00:00"},
        {-693593, "0001/01/01 00:00:00"},
        {dt(d2000, 12 * 3600000 + 59999), "2000/01/01 12:00:59"},
        {double(d2000) + (12 * 3600 + 59.9996) / 86400, "2000/01/01 12:01:00"},
        {double(d2000) + (23 * 3600 + 59 * 60 + 59.9996) / 86400, "2000/01/02 00:00:00"},
        {dt(2958465, 86399999), "9999/12/31 23:59:59"},
        {2958465 + 0.9999999999, ""}, // rounds into the year 10000
        {dt(36585, 0) , "2000/02/29 00:00:00"},
        {dt(d2000 + 366, 0), "2001/01/01 00:00:00"},
    };
    for (const row& r : rows)
        EXPECT_EQ(f_datetime_text(r.v, full), QString::fromLatin1(r.text)) << r.v;
    EXPECT_EQ(f_datetime_text(dt(40000, 0), QStringLiteral("yy")), QStringLiteral("09"));
    EXPECT_EQ(f_datetime_text(dt(d2000, 0), QString()), QString());
}

TEST(f_datetime_text, reads_back_every_converted_time)
{
    c_tz_scope utc("UTC");
    const QString full = QStringLiteral("yyyy/mm/dd hh:nn:ss");
    for (std::int64_t i = 0; i < 20000; ++i) {
        // Steps of 6999881 seconds, about 81 days, lead from 1900 into the 6300s.
        const std::int64_t t = -2208988800 + i * 999983 * 7;
        // The milliseconds run through 0 to 999, always followed by 999999 nanoseconds. Rounding
        // up instead of dropping these would push the .999 cases into the next second.
        const long ns = long(i * 7919 % 1000) * 1000000 + 999999;
        time_t tt = t;
        struct tm tm;
        gmtime_r(&tt, &tm);
        char buf[64];
        std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
        ASSERT_EQ(f_datetime_text(f_filetime_local(ts(t, ns)), full), QString::fromLatin1(buf)) << t << " " << ns;
    }
}
