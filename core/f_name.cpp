/*
 * Turns file names from bytes into UTF-16 and back without losing bytes that are not valid UTF-8.
 * Decoding stores each such byte as a lone unit from U+DC80 to U+DCFF, and encoding turns that
 * unit back into the byte. This works because f_utf8_seq refuses encoded surrogates, so no valid
 * sequence yields such a unit. Text from f_name_display is for showing only: its replaced bytes
 * cannot be recovered.
 */
#include "core/f_name.h"

namespace {

constexpr char16_t escape_base = 0xDC00;

// The range starts at 0x80 because ASCII bytes are always valid and need no escape.
bool is_escape(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

// Expects a code point that is no surrogate. U+3042 takes the three-byte branch and gives E3 81
// 82.
void put_utf8(QByteArray& out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

} // namespace

// Returns the length of the sequence at i, or 0 when it is malformed or cut short; cp is then left
// unwritten. The caller must keep i below the size, as the first byte is read unchecked.
std::size_t f_utf8_seq(std::string_view s, std::size_t i, char32_t* cp)
{
    char32_t unused;
    if (!cp)
        cp = &unused;
    const std::size_t n = s.size();
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const auto cont = [&](std::size_t k) { return k < n && (b(k) & 0xC0) == 0x80; };
    const unsigned char c = b(i);
    if (c < 0x80) {
        *cp = c;
        return 1;
    }
    // C0 and C1 could only begin overlong forms of ASCII. They match no branch and end at the
    // final return, as stray continuation bytes do.
    if (c >= 0xC2 && c <= 0xDF) {
        if (!cont(i + 1))
            return 0;
        *cp = (char32_t(c & 0x1F) << 6) | (b(i + 1) & 0x3F);
        return 2;
    }
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(i + 1) || !cont(i + 2))
            return 0;
        const unsigned char c1 = b(i + 1);
        // After E0 a low second byte would be an overlong form; after ED a high one would be a
        // surrogate. So ED B2 80, which would read as U+DC80, becomes three escaped bytes and
        // cannot be mistaken for one.
        if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F))
            return 0;
        *cp = (char32_t(c & 0x0F) << 12) | (char32_t(c1 & 0x3F) << 6) | (b(i + 2) & 0x3F);
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3))
            return 0;
        const unsigned char c1 = b(i + 1);
        // The first test refuses overlong forms, the second values above U+10FFFF.
        if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F))
            return 0;
        *cp = (char32_t(c & 0x07) << 18) | (char32_t(c1 & 0x3F) << 12) | (char32_t(b(i + 2) & 0x3F) << 6)
              | (b(i + 3) & 0x3F);
        return 4;
    }
    return 0;
}


QString f_name_decode(std::string_view bytes)
{
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n && static_cast<unsigned char>(bytes[i]) < 0x80)
        ++i;
    if (i == n)
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(n));
    QString out;
    out.reserve(static_cast<qsizetype>(n));
    out = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(i));
    while (i < n) {
        char32_t cp = 0;
        const std::size_t len = f_utf8_seq(bytes, i, &cp);
        if (len == 0) {
            // Byte FF becomes U+DCFF. Only one byte is consumed, so a valid sequence right after
            // it is still found.
            out += QChar(char16_t(escape_base + static_cast<unsigned char>(bytes[i])));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            out += QChar(QChar::highSurrogate(cp));
            out += QChar(QChar::lowSurrogate(cp));
        } else {
            out += QChar(char16_t(cp));
        }
        i += len;
    }
    return out;
}

QByteArray f_name_encode(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Pairs are tested before escapes, because a low half can lie in the escape range: U+1F480
        // is D83D DC80, and its second unit is no escaped byte.
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            out += char(c);
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            put_utf8(out, QChar::surrogateToUcs4(c, text[i + 1].unicode()));
            ++i;
        } else if (is_escape(c)) {
            out += char(c - escape_base);
        } else if (QChar::isSurrogate(c)) {
            // A lone surrogate no name ever decodes to: written as the
            // replacement character rather than as bytes no file has.
            put_utf8(out, 0xFFFD);
        } else {
            put_utf8(out, c);
        }
    }
    return out;
}

namespace {

// Index of the next escaped byte at or after i (the low half of a surrogate
// pair is a character, not an escape), or -1.
qsizetype next_escape(QStringView text, qsizetype i)
{
    const qsizetype n = text.size();
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode()))
            ++i;
        else if (is_escape(c))
            return i;
    }
    return -1;
}

} // namespace

QString f_name_display(const QString& text)
{
    qsizetype i = next_escape(text, 0);
    if (i < 0)
        return text;
    QString out = text;
    // One unit replaces one unit, so the length and the positions still to be searched stay the
    // same.
    for (; i >= 0; i = next_escape(out, i + 1))
        out[i] = QChar(QChar::ReplacementCharacter);
    return out;
}

bool f_name_has_escape(QStringView text)
{
    return next_escape(text, 0) >= 0;
}
