#pragma once
// Texts and values for the file-information model: sizes in an automatic unit,
// counts, 20-character sort keys, one-decimal reals, file times as local
// date-time values and back to text, the version text.
//
// Date-time values are days since 1899-12-30 with the time of day as the
// fraction, in local time; 0 means "no time". Before 1899-12-30 the integer part
// is the (negative) day and the fraction is subtracted, so the integer part is
// always the calendar day and |fraction| the time of day.
//
// Numbers are written with the separators of the default QLocale (the user's
// locale unless QLocale::setDefault changed it); the digits themselves never
// depend on the C library's locale.
//
// Threads: every function may be called from any thread. f_filetime_local keeps
// a per-thread cache of UTC offsets; f_filetime_tz_reset invalidates all of them.

#include <QString>

#include <cstdint>
#include <optional>
#include <time.h>

// -1 gives an empty text; below 1000 the bytes (" Bytes"), then KB, MB, GB, TB,
// PB and EB (each step divides by 1024 and is taken while the value stays below
// 999), written "%4.1f" below 100 and "%4.0f" from 100 on: " 1.5 KB", "12.5 KB",
// " 121 KB".
QString f_size_auto(std::int64_t size);

// With the sort-key flag the plain decimal digits through f_sortkey_pad,
// otherwise f_size_auto.
QString f_size_text(bool sortkey, std::int64_t size);

// -1 gives an empty text; otherwise with thousands separators ("1,234,567"), or
// with the sort-key flag the plain digits through f_sortkey_pad.
QString f_count_text(std::int64_t count, bool sortkey);

// The status bar's two texts for a folder whose figures are all known: the
// counts ("%s個のファイル, %s個のフォルダ", or "%s個のファイル" without folders)
// and the size followed by the drive's free space when it is known (free_bytes
// -1: not known).
QString f_status_counts(std::int64_t files, std::int64_t folders);
QString f_status_size(std::int64_t size, std::int64_t free_bytes);

// With the flag: the text zero-padded on the left to 20 characters, a longer
// text cut to its last 20. Without: the text unchanged.
QString f_sortkey_pad(const QString& text, bool pad);

// One decimal ("12.5", "3.0"); negative, NaN and infinite values give an empty
// text (the grid uses -1 for an unknown percentage). Halves that are exact in
// binary round to even ("0.2" for 0.25), as printf does.
QString f_real1(double value);

// A file time in UTC as a local date-time value with its milliseconds (further
// digits are dropped, not rounded). {0, 0} is 1970-01-01 00:00:00 UTC, a date
// like any other: "no time" is told apart before this is asked (time_none of
// the platform layer). A time outside the years 1 to 9999 or a tv_nsec outside
// 0..999999999 gives 0.
double f_filetime_local(const struct timespec& utc);

// The time zone changed (TZ set): re-reads it (tzset) and forgets the cached UTC
// offsets of every thread. Tests call it after setenv("TZ").
void f_filetime_tz_reset();

// A date-time value in a pattern of the string table (13023-13026): yy or yyyy
// year, mm month, dd day, hh hour 00-23, nn minute, ss second, each of two
// digits apart from the four-digit year; one letter alone is written without a
// leading zero. "/" and ":" are written as they stand (the separators of the
// Japanese locale whatever the user's locale is); any other character is copied.
// The value is rounded to whole milliseconds first and the seconds are then
// cut, so 12:00:59.9996 is written 12:01:00. 0, NaN and values outside the
// years 1 to 9999 give an empty text.
QString f_datetime_text(double value, const QString& pattern);
// The whole seconds that f_datetime_text writes, as one number that orders as
// those texts do (for sorting without writing them); none where it writes none.
std::optional<std::int64_t> f_datetime_seconds(double value);

// The text as it may go to a terminal: every control character (C0, DEL and
// the C1 range U+0080..U+009F) becomes a backslash and the three octal digits
// of each of its UTF-8 bytes ("\033", "\177", "\302\233"), as `ls -b` writes
// them, so a name cannot move the cursor, clear the screen or retitle the
// window. Everything else, backslashes included, stays as it is. Files keep
// the names' bytes; this is for what is printed.
QString f_term_escape(const QString& text);

// high * 2^32 + low, the low word unsigned.
std::int64_t f_make64(std::int32_t high, std::uint32_t low);

// The operating-system family: 4 ("anything else") on this platform, so the
// folder reader never adds the prefixes of the old family.
int f_os_kind();

// The program's version "major.minor.release", from the build ("0.6.3").
QString f_version_text();
