#pragma once
// A pull tokenizer for JSON read in pieces from a device: the reader of saved
// scans walks files of gigabytes with it, so nothing here grows with the input.
// It holds one read buffer, the bytes of the current string (as many as the
// caller asked to keep) and the text of the current number.
//
// Strings come out as bytes: escapes are decoded (\uXXXX to UTF-8, a surrogate
// pair to one 4-byte sequence, a lone surrogate to U+FFFD) and every other byte
// stands as it is, so names that are not UTF-8 keep their bytes. A raw control
// character inside a string is an error, as JSON has it.
//
// Positions count bytes from 0; lines and columns (in bytes) from 1.
//
// Threads: one thread at a time.

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QIODevice;

class c_json_tokenizer {
public:
    enum kind : int {
        tk_eof,
        tk_begin_array,
        tk_end_array,
        tk_begin_object,
        tk_end_object,
        tk_comma,
        tk_colon,
        tk_string,
        tk_number,
        tk_true,
        tk_false,
        tk_null,
        tk_error,
    };

    // Reads `in` from where it stands; `in` must stay open while tokens are read.
    explicit c_json_tokenizer(QIODevice& in, std::size_t buffer_bytes = std::size_t(1) << 20);

    // The next token. A string keeps at most `keep` of its bytes in m_text()
    // (m_cut() tells that there were more); a number keeps its text. After
    // tk_error, m_error() says what was wrong and the position is the faulty
    // byte's; every later call answers tk_error again.
    kind m_next(std::size_t keep = 0);

    const std::string& m_text() const { return text_; }
    bool m_cut() const { return cut_; }
    // The number had neither a fraction nor an exponent.
    bool m_integer() const { return integer_; }
    // The number as a whole number when it is one and fits: false for a
    // fraction, an exponent, or a value beyond 64 bits (signed).
    bool m_int64(std::int64_t* out) const;

    // Where the last token began (or the faulty byte, after tk_error).
    std::int64_t m_offset() const { return tok_offset_; }
    std::int64_t m_line() const { return tok_line_; }
    std::int64_t m_column() const { return tok_column_; }
    const QString& m_error() const { return error_; }
    // The device failed (as opposed to a fault in the text).
    bool m_io_error() const { return io_error_; }

    // A short description of a token for messages: "'['", "文字列", ...
    static QString f_describe(kind k);

private:
    int m_peek()
    {
        if (pos_ == end_ && !m_fill())
            return -1;
        return static_cast<unsigned char>(buf_[pos_]);
    }
    int m_get()
    {
        if (pos_ == end_ && !m_fill())
            return -1;
        ++col_;
        return static_cast<unsigned char>(buf_[pos_++]);
    }
    bool m_fill();
    kind m_fail(const QString& what, bool at_previous_byte);
    kind m_string(std::size_t keep);
    kind m_number(int first);
    kind m_word(int first);
    void m_put(std::uint32_t code_point, std::size_t keep);
    int m_hex4();
    std::int64_t m_here() const { return base_ + static_cast<std::int64_t>(pos_); }

    QIODevice& in_;
    std::vector<char> buf_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::int64_t base_ = 0; // offset of buf_[0] in the input
    bool eof_ = false;
    bool io_error_ = false;
    bool failed_ = false;

    std::int64_t line_ = 1;
    std::int64_t col_ = 1; // column of the next byte
    std::int64_t tok_offset_ = 0;
    std::int64_t tok_line_ = 1;
    std::int64_t tok_column_ = 1;

    std::string text_;
    bool cut_ = false;
    bool integer_ = false;
    QString error_;
};
