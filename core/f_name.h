#pragma once
// File names are bytes. Linux gives no promise that a name is UTF-8, yet the
// program hands paths around as QString (the namespace, the refresh list, the
// path box, the scan's target). So every name crosses into text through one
// lossless mapping, and back into bytes through its inverse:
//
// - bytes -> text: every valid UTF-8 sequence becomes its characters; every
//   other byte b (always 0x80..0xFF, since ASCII is valid) becomes the lone
//   surrogate U+DC00 + b. Valid UTF-8 never yields a lone surrogate, so the
//   mapping is one to one.
// - text -> bytes: a lone U+DC80..U+DCFF becomes its byte again, everything
//   else is written as UTF-8.
//
// A lookup always goes through these two, so two names that differ only in
// bytes that are not UTF-8 stay two names. What the user sees is the display
// form, with U+FFFD in place of each escaped byte; it is never used to find
// anything.
//
// A leading U+FEFF is part of a name (a byte-order mark is not dropped).
//
// Threads: any thread.

#include <QByteArray>
#include <QString>

#include <string_view>

// The text form of a name or path as the disk spells it.
QString f_name_decode(std::string_view bytes);
inline QString f_name_decode(const QByteArray& bytes)
{
    return f_name_decode(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// The bytes of a text made by f_name_decode (or typed by the user).
QByteArray f_name_encode(QStringView text);

// The text for the screen: each escaped byte shown as U+FFFD.
QString f_name_display(const QString& text);

// Length of the valid UTF-8 sequence at s[i] (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0; its code point in *cp if given.
std::size_t f_utf8_seq(std::string_view s, std::size_t i, char32_t* cp = nullptr);

// The text holds an escaped byte.
bool f_name_has_escape(QStringView text);
