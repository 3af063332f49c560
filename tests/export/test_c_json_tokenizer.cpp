// The JSON tokenizer under the reader of saved scans: tokens, string escapes and
// bytes, numbers, positions of faults, and reading in small pieces.

#include "export/c_json_tokenizer.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <string>
#include <vector>

namespace {

using tk = c_json_tokenizer;

struct token {
    tk::kind kind;
    std::string text;
    bool operator==(const token&) const = default;
};

// Every token of `json` up to the end or the first fault, read through a
// buffer of `buffer` bytes.
std::vector<token> tokens(const std::string& json, std::size_t buffer = 1 << 20, std::size_t keep = 1000)
{
    QByteArray bytes(json.data(), qsizetype(json.size()));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    tk t(in, buffer);
    std::vector<token> out;
    for (;;) {
        const tk::kind k = t.m_next(keep);
        out.push_back({k, k == tk::tk_error ? t.m_error().toStdString() : t.m_text()});
        if (k == tk::tk_eof || k == tk::tk_error)
            return out;
    }
}

std::string string_of(const std::string& json)
{
    const auto t = tokens(json);
    return t.size() == 2 && t[0].kind == tk::tk_string ? t[0].text : "<not one string: " + json + ">";
}

} // namespace

TEST(json_tokenizer, splits_the_structure_and_the_values)
{
    const std::vector<token> want = {
        {tk::tk_begin_array, ""}, {tk::tk_number, "1"},     {tk::tk_comma, ""},      {tk::tk_number, "-2.5e+3"},
        {tk::tk_comma, ""},       {tk::tk_begin_object, ""}, {tk::tk_string, "k"},    {tk::tk_colon, ""},
        {tk::tk_true, ""},        {tk::tk_comma, ""},       {tk::tk_string, "n"},    {tk::tk_colon, ""},
        {tk::tk_null, ""},        {tk::tk_end_object, ""},  {tk::tk_comma, ""},      {tk::tk_false, ""},
        {tk::tk_end_array, ""},   {tk::tk_eof, ""},
    };
    EXPECT_EQ(tokens("[1, -2.5e+3,\n {\"k\" : true, \"n\":null},false]\n"), want);
}

TEST(json_tokenizer, strings_keep_their_bytes_and_decode_escapes)
{
    struct row {
        std::string json;
        std::string bytes;
    };
    const row rows[] = {
        {R"("plain")", "plain"},
        {R"("q\"b\\c\/d")", "q\"b\\c/d"},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        {R"("\u0001\u00e9\u65e5")", "\x01\xC3\xA9\xE6\x97\xA5"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},           // a surrogate pair is one character
        {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},           // in either letter case
        {R"("a\ud800b")", "a\xEF\xBF\xBD" "b"},              // a lone high surrogate
        {R"("a\udc00b")", "a\xEF\xBF\xBD" "b"},              // a lone low surrogate
        {R"("\ud800\n")", "\xEF\xBF\xBD\n"},                  // high, then another escape
        {R"("\ud800\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {"\"bad\xFF\xFE\"", "bad\xFF\xFE"},                  // bytes that are not UTF-8 stay
        {"\"\xE6\x97\xA5\x7F\"", "\xE6\x97\xA5\x7F"},
        {R"("nul\u0000in")", std::string("nul\0in", 6)},
    };
    for (const row& r : rows)
        EXPECT_EQ(string_of(r.json), r.bytes) << r.json;
}

TEST(json_tokenizer, a_string_keeps_no_more_than_asked_and_says_so)
{
    QByteArray bytes("\"abcdef\" \"ab\"");
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    tk t(in);
    ASSERT_EQ(t.m_next(3), tk::tk_string);
    EXPECT_EQ(t.m_text(), "abc");
    EXPECT_TRUE(t.m_cut());
    ASSERT_EQ(t.m_next(3), tk::tk_string);
    EXPECT_EQ(t.m_text(), "ab");
    EXPECT_FALSE(t.m_cut());
}

TEST(json_tokenizer, numbers_convert_only_when_whole_and_in_range)
{
    struct row {
        std::string json;
        bool whole;
        std::int64_t value;
    };
    const row rows[] = {
        {"0", true, 0},
        {"9223372036854775807", true, INT64_MAX},
        {"-9223372036854775808", true, INT64_MIN},
        {"9223372036854775808", false, 0},
        {"99999999999999999999999999999999999999999999999999", false, 0},
        {"1.0", false, 0},
        {"1e3", false, 0},
    };
    for (const row& r : rows) {
        QByteArray bytes(r.json.data(), qsizetype(r.json.size()));
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        tk t(in);
        ASSERT_EQ(t.m_next(), tk::tk_number) << r.json;
        std::int64_t v = 0;
        EXPECT_EQ(t.m_int64(&v), r.whole) << r.json;
        if (r.whole) {
            EXPECT_EQ(v, r.value) << r.json;
        }
    }
}

TEST(json_tokenizer, faults_are_told_where_they_are)
{
    struct row {
        std::string json;
        std::int64_t offset, line, column;
    };
    const row rows[] = {
        {"[1,\n  x]", 6, 2, 3},                 // a letter that starts no value
        {"[1,\n  truth]", 6, 2, 3},             // a word that is no literal
        {"[\"ab\x01\"]", 4, 1, 5},              // a raw control character in a string
        {"[\"a\\qb\"]", 4, 1, 5},               // an unknown escape
        {"[\"a\\u12G4\"]", 7, 1, 8},            // a \u without four hex digits
        {"[01]", 2, 1, 3},                      // a leading zero
        {"[1.]", 3, 1, 4},                      // a fraction without digits
        {"[12ab]", 3, 1, 4},                    // digits running into letters
        {"[\"open", 6, 1, 7},                   // the end inside a string
        {"\n\n  @", 4, 3, 3},                   // a byte JSON does not have
        {"\xEF\xBB\xBF[]", 0, 1, 1},            // a byte-order mark is not JSON either
    };
    for (const row& r : rows) {
        QByteArray bytes(r.json.data(), qsizetype(r.json.size()));
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        tk t(in);
        tk::kind k;
        while ((k = t.m_next()) != tk::tk_error && k != tk::tk_eof) {
        }
        ASSERT_EQ(k, tk::tk_error) << r.json;
        EXPECT_FALSE(t.m_error().isEmpty());
        EXPECT_EQ(t.m_offset(), r.offset) << r.json << ": " << t.m_error().toStdString();
        EXPECT_EQ(t.m_line(), r.line) << r.json;
        EXPECT_EQ(t.m_column(), r.column) << r.json;
        EXPECT_EQ(t.m_next(), tk::tk_error) << "a fault stays";
    }
}

TEST(json_tokenizer, reading_in_pieces_gives_the_same_tokens)
{
    const std::string json = "[1,2,{\"progname\":\"x\"},\n[{\"name\":\"/t\",\"asize\":4096},\n"
                             "{\"name\":\"q\\\"b\\\\c\\u0001d\",\"asize\":12345678901},\n"
                             "{\"name\":\"\\ud83d\\ude00 \xE6\x97\xA5\xFF\",\"mtime\":-17, \"x\":[true,false,null,1.5e-3]}]]";
    const std::vector<token> whole = tokens(json);
    ASSERT_EQ(whole.back().kind, tk::tk_eof);
    for (std::size_t buffer = 16; buffer <= 40; ++buffer)
        EXPECT_EQ(tokens(json, buffer), whole) << "buffer " << buffer;
}
