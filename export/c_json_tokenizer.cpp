/*
 * Turns a byte stream into JSON tokens, one for each call of m_next, which skips white space,
 * notes where the token starts and picks m_string, m_number or m_word by the first byte. They take
 * their bytes from one buffer that m_fill reloads once it is used up. Token order is not checked
 * here: "]," passes, and the grammar is left to the caller. Each call overwrites the text, the cut
 * flag and the position, so a caller must take what it needs before asking for the next token. The
 * first error sticks.
 */
#include "export/c_json_tokenizer.h"

#include <QIODevice>

#include <limits>

namespace {

// A number's text longer than this is no figure of a saved scan; its digits
// are checked but not kept.
constexpr std::size_t number_keep = 40;

// Also takes the -1 that m_peek and m_get give at the end of input, which is simply no digit.
bool is_digit(int c) { return c >= '0' && c <= '9'; }

} // namespace

// The lower bound keeps a buffer size of 0 from making m_fill ask for no bytes, which it would
// take for the end of the input.
c_json_tokenizer::c_json_tokenizer(QIODevice& in, std::size_t buffer_bytes)
    : in_(in), buf_(buffer_bytes < 16 ? 16 : buffer_bytes)
{
}

bool c_json_tokenizer::m_fill()
{
    if (eof_ || io_error_)
        return false;
    // Correct only because callers come here with pos_ == end_: the whole old buffer is added to
    // base_ as pos_ returns to 0, so m_here() does not jump. It stays right at the end of input
    // too.
    base_ += static_cast<std::int64_t>(end_);
    pos_ = end_ = 0;
    const qint64 n = in_.read(buf_.data(), static_cast<qint64>(buf_.size()));
    if (n < 0) {
        io_error_ = true;
        return false;
    }
    // Zero bytes mean the end for good, so the device must be one that returns 0 only there. A
    // short read is fine.
    if (n == 0) {
        eof_ = true;
        return false;
    }
    end_ = static_cast<std::size_t>(n);
    return true;
}

// m_get has already stepped past a faulty byte, so its callers pass true to point back at it;
// after m_peek, or at the end of input, nothing was consumed and false is right. For "[?" the '?'
// is consumed, m_here() is 2, and offset 1, column 2 is reported.
c_json_tokenizer::kind c_json_tokenizer::m_fail(const QString& what, bool at_previous_byte)
{
    failed_ = true;
    error_ = what;
    tok_offset_ = m_here() - (at_previous_byte ? 1 : 0);
    tok_line_ = line_;
    tok_column_ = col_ - (at_previous_byte ? 1 : 0);
    return tk_error;
}

c_json_tokenizer::kind c_json_tokenizer::m_next(std::size_t keep)
{
    if (failed_)
        return tk_error;
    text_.clear();
    cut_ = false;
    int c;
    for (;;) {
        c = m_peek();
        if (c == ' ' || c == '\t' || c == '\r') {
            ++pos_;
            ++col_;
        } else if (c == '\n') {
            ++pos_;
            ++line_;
            col_ = 1;
        } else {
            break;
        }
    }
    tok_offset_ = m_here();
    tok_line_ = line_;
    tok_column_ = col_;
    // -1 stands for both the end and a failed device; io_error_ tells them apart.
    if (c < 0) {
        if (io_error_)
            return m_fail(QStringLiteral("読み込みエラー: %1").arg(in_.errorString()), false);
        return tk_eof;
    }
    m_get();
    switch (c) {
    case '[': return tk_begin_array;
    case ']': return tk_end_array;
    case '{': return tk_begin_object;
    case '}': return tk_end_object;
    case ',': return tk_comma;
    case ':': return tk_colon;
    case '"': return m_string(keep);
    default: break;
    }
    if (c == '-' || is_digit(c))
        return m_number(c);
    if (c >= 'a' && c <= 'z')
        return m_word(c);
    if (c >= 0x21 && c < 0x7F)
        return m_fail(QStringLiteral("JSON にない文字 '%1' があります").arg(QChar(c)), true);
    // Bytes that may not be printable are shown in hex: a UTF-8 byte order mark at the start ends
    // here as 0xef.
    return m_fail(QStringLiteral("JSON にないバイト 0x%1 があります").arg(c, 2, 16, QChar(u'0')), true);
}

// Appends one code point as UTF-8, whole or not at all, so a cut here never leaves half a
// sequence. U+20AC becomes E2 82 AC.
void c_json_tokenizer::m_put(std::uint32_t cp, std::size_t keep)
{
    char bytes[4];
    std::size_t n;
    if (cp < 0x80) {
        bytes[0] = static_cast<char>(cp);
        n = 1;
    } else if (cp < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
        bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 2;
    } else if (cp < 0x10000) {
        bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
        bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 3;
    } else {
        bytes[0] = static_cast<char>(0xF0 | (cp >> 18));
        bytes[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        bytes[3] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 4;
    }
    if (text_.size() + n > keep) {
        cut_ = true;
        return;
    }
    text_.append(bytes, n);
}

// Gives the value of four hex digits, -1 for a byte that is no hex digit (already consumed), or -2
// when the input ended, so that m_string can report the two differently.
int c_json_tokenizer::m_hex4()
{
    int v = 0;
    for (int i = 0; i < 4; ++i) {
        const int c = m_get();
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return c < 0 ? -2 : -1;
        v = v * 16 + d;
    }
    return v;
}

c_json_tokenizer::kind c_json_tokenizer::m_string(std::size_t keep)
{
    // A high surrogate waits for the low one that must follow it; without one
    // it stands for nothing a name can hold, and becomes U+FFFD.
    std::uint32_t high = 0;
    const auto flush_high = [&] {
        if (high) {
            m_put(0xFFFD, keep);
            high = 0;
        }
    };
    const auto ended = [&] {
        return io_error_ ? m_fail(QStringLiteral("読み込みエラー: %1").arg(in_.errorString()), false)
                         : m_fail(QStringLiteral("文字列の途中でファイルが終わっています"), false);
    };
    for (;;) {
        if (pos_ == end_ && !m_fill())
            return ended();
        // The plain bytes of a run go over in one piece.
        std::size_t run = pos_;
        while (run < end_) {
            // Unsigned, or bytes from 0x80 up could compare as negative and be taken for control
            // characters.
            const auto b = static_cast<unsigned char>(buf_[run]);
            if (b == '"' || b == '\\' || b < 0x20)
                break;
            ++run;
        }
        if (run > pos_) {
            flush_high();
            const std::size_t n = run - pos_;
            // Bytes beyond `keep` are dropped from the text but still checked and counted in the
            // column.
            const std::size_t room = text_.size() < keep ? keep - text_.size() : 0;
            if (n > room)
                cut_ = true;
            text_.append(buf_.data() + pos_, n < room ? n : room);
            col_ += static_cast<std::int64_t>(n);
            pos_ = run;
            continue;
        }
        // One of the bytes a run stops at.
        const int c = m_get();
        if (c == '"') {
            flush_high();
            return tk_string;
        }
        if (c < 0x20)
            return m_fail(QStringLiteral("文字列の中に制御文字 0x%1 があります（エスケープが必要です）")
                              .arg(c, 2, 16, QChar(u'0')),
                          true);
        const int e = m_get();
        if (e != 'u')
            flush_high();
        switch (e) {
        case '"': m_put('"', keep); break;
        case '\\': m_put('\\', keep); break;
        case '/': m_put('/', keep); break;
        case 'b': m_put('\b', keep); break;
        case 'f': m_put('\f', keep); break;
        case 'n': m_put('\n', keep); break;
        case 'r': m_put('\r', keep); break;
        case 't': m_put('\t', keep); break;
        case 'u': {
            const int v = m_hex4();
            if (v == -2)
                return ended();
            if (v < 0)
                return m_fail(QStringLiteral("\\u の後に 16 進数 4 桁が必要です"), true);
            const auto cp = static_cast<std::uint32_t>(v);
            if (cp >= 0xDC00 && cp <= 0xDFFF && high) {
                m_put(0x10000 + ((high - 0xD800) << 10) + (cp - 0xDC00), keep);
                high = 0;
                break;
            }
            // A high surrogate still waiting here was not followed by a low one. The current one
            // may itself be high and start a new pair.
            flush_high();
            if (cp >= 0xD800 && cp <= 0xDBFF)
                high = cp;
            else
                m_put(cp >= 0xDC00 && cp <= 0xDFFF ? 0xFFFD : cp, keep);
            break;
        }
        case -1:
            return ended();
        default:
            return m_fail(QStringLiteral("文字列の中の不正なエスケープです"), true);
        }
    }
}

// Checks the number's form without converting it. Every byte after the sign and first digit is
// peeked before it is taken, so the one that ends the number is left for the next token.
c_json_tokenizer::kind c_json_tokenizer::m_number(int first)
{
    const QString bad = QStringLiteral("不正な数値です");
    integer_ = true;
    auto keep = [&](int c) {
        if (text_.size() < number_keep)
            text_ += static_cast<char>(c);
        else
            cut_ = true;
    };
    keep(first);
    int c = first;
    if (c == '-') {
        c = m_get();
        if (!is_digit(c))
            return m_fail(bad, c >= 0);
        keep(c);
    }
    if (c == '0') {
        // "0", "-0" and "0.5" pass; "012" fails at the '1'.
        if (is_digit(m_peek()))
            return m_fail(QStringLiteral("数値の先頭に余分な 0 があります"), false);
    } else {
        while (is_digit(m_peek()))
            keep(m_get());
    }
    if (m_peek() == '.') {
        integer_ = false;
        keep(m_get());
        if (!is_digit(m_peek()))
            return m_fail(bad, false);
        while (is_digit(m_peek()))
            keep(m_get());
    }
    if (m_peek() == 'e' || m_peek() == 'E') {
        integer_ = false;
        keep(m_get());
        if (m_peek() == '+' || m_peek() == '-')
            keep(m_get());
        if (!is_digit(m_peek()))
            return m_fail(bad, false);
        while (is_digit(m_peek()))
            keep(m_get());
    }
    // "12abc" is one bad token, not a number and a word.
    const int next = m_peek();
    if ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || next == '.' || next == '_')
        return m_fail(bad, false);
    // A number has no closing byte, so a device failing after "12" of "1234" would otherwise yield
    // a valid 12.
    if (io_error_)
        return m_fail(QStringLiteral("読み込みエラー: %1").arg(in_.errorString()), false);
    return tk_number;
}

c_json_tokenizer::kind c_json_tokenizer::m_word(int first)
{
    char w[6];
    std::size_t n = 0;
    w[n++] = static_cast<char>(first);
    for (;;) {
        const int c = m_peek();
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_'))
            break;
        m_get();
        // The longest literal has 5 letters. A seventh letter sets n to 7, where it stays, and the
        // word is then compared as empty, matching nothing; the rest is still consumed.
        if (n < sizeof w)
            w[n++] = static_cast<char>(c);
        else
            n = sizeof w + 1; // longer than any literal
    }
    const std::string_view word(w, n <= sizeof w ? n : 0);
    if (word == "true")
        return tk_true;
    if (word == "false")
        return tk_false;
    if (word == "null")
        return tk_null;
    if (io_error_)
        return m_fail(QStringLiteral("読み込みエラー: %1").arg(in_.errorString()), false);
    // The position is the word's start: that is where a reader looks.
    failed_ = true;
    // Set by hand, since m_fail would replace the start noted by m_next with the word's end.
    error_ = QStringLiteral("JSON の値ではありません（true, false, null のどれでもありません）");
    return tk_error;
}

// Meaningful only while the last token is a tk_number: integer_ is not reset by other tokens. When
// it answers false, *out is untouched.
bool c_json_tokenizer::m_int64(std::int64_t* out) const
{
    if (!integer_ || cut_ || text_.empty())
        return false;
    const bool negative = text_[0] == '-';
    std::uint64_t v = 0;
    // The negative side reaches one further, to 9223372036854775808, which 0 - v then turns into
    // the smallest 64-bit value.
    const std::uint64_t limit = negative ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
                                         : std::uint64_t(std::numeric_limits<std::int64_t>::max());
    for (std::size_t i = negative ? 1 : 0; i < text_.size(); ++i) {
        const std::uint64_t d = static_cast<std::uint64_t>(text_[i] - '0');
        // Tests v * 10 + d against the limit without overflowing. With v = 922337203685477580 a
        // positive number may still take the digit 7, but for 8 the bound drops to ...579 and it
        // is refused.
        if (v > (limit - d) / 10)
            return false;
        v = v * 10 + d;
    }
    *out = negative ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
    return true;
}

QString c_json_tokenizer::f_describe(kind k)
{
    switch (k) {
    case tk_eof: return QStringLiteral("ファイルの終わり");
    case tk_begin_array: return QStringLiteral("'['");
    case tk_end_array: return QStringLiteral("']'");
    case tk_begin_object: return QStringLiteral("'{'");
    case tk_end_object: return QStringLiteral("'}'");
    case tk_comma: return QStringLiteral("','");
    case tk_colon: return QStringLiteral("':'");
    case tk_string: return QStringLiteral("文字列");
    case tk_number: return QStringLiteral("数値");
    case tk_true: return QStringLiteral("true");
    case tk_false: return QStringLiteral("false");
    case tk_null: return QStringLiteral("null");
    case tk_error: break;
    }
    return QStringLiteral("不正なデータ");
}
