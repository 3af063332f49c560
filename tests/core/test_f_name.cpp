// Names are bytes: the text form keeps every byte, the display form shows what
// is not UTF-8 as U+FFFD, and two names that differ only there stay two.

#include "core/f_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

QByteArray b(std::string s) { return QByteArray::fromStdString(s); }

} // namespace

TEST(name, bytes_survive_the_trip_through_text)
{
    const struct {
        std::string bytes;
        const char* why;
    } rows[] = {
        {"", "empty"},
        {"plain.txt", "ASCII"},
        {"\xe3\x83\x95\xe3\x82\xa9\xe3\x83\xab\xe3\x83\x80", "Japanese, valid UTF-8"},
        {"\xf0\x9f\x98\x80 smile", "a character beyond the BMP (a surrogate pair in text)"},
        {"\xf0\x90\x82\x80", "U+10080: its low surrogate lies in the escape range"},
        {"\xef\xbb\xbf" "bom", "a leading U+FEFF is part of the name"},
        {"caf\xe9", "Latin-1 byte"},
        {"\x80\xff", "lone continuation and 0xFF"},
        {"\xc0\xaf", "overlong '/'"},
        {"\xed\xa0\x80", "a surrogate written in UTF-8"},
        {"\xf4\x90\x80\x80", "above U+10FFFF"},
        {"\xe3\x83", "a sequence cut short"},
        {"a\xedz\xe3\x83\x95", "bad byte between good ones"},
        {std::string("nul\0in", 6), "NUL (not in a name, but bytes all the same)"},
    };
    for (const auto& r : rows) {
        const QString text = f_name_decode(b(r.bytes));
        EXPECT_EQ(f_name_encode(text), b(r.bytes)) << r.why;
    }
}

TEST(name, valid_names_are_plain_text_and_others_show_a_replacement)
{
    EXPECT_EQ(f_name_decode(b("\xe3\x83\x95")), QString::fromUtf8("\xe3\x83\x95"));
    EXPECT_EQ(f_name_decode(b("\xef\xbb\xbfx")).size(), 2) << "the BOM stays";
    EXPECT_FALSE(f_name_has_escape(f_name_decode(b("\xf0\x90\x82\x80"))));
    EXPECT_EQ(f_name_display(f_name_decode(b("\xf0\x90\x82\x80"))), QString::fromUtf8("\xf0\x90\x82\x80"));

    const QString bad = f_name_decode(b("caf\xe9"));
    EXPECT_TRUE(f_name_has_escape(bad));
    EXPECT_EQ(f_name_display(bad), QString::fromUtf8("caf\xef\xbf\xbd"));
    // Two names that read the same on screen are different names.
    const QString other = f_name_decode(b("caf\xe8"));
    EXPECT_NE(bad, other);
    EXPECT_EQ(f_name_display(bad), f_name_display(other));
}

TEST(name, typed_text_encodes_as_utf8)
{
    EXPECT_EQ(f_name_encode(QString::fromUtf8("/home/\xe3\x83\x95")), b("/home/\xe3\x83\x95"));
    // A lone surrogate that no name decodes to is written as U+FFFD.
    const QChar lone(char16_t(0xD800));
    EXPECT_EQ(f_name_encode(QString(lone)), b("\xef\xbf\xbd"));
}
