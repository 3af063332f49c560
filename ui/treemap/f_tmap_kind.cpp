/*
 * Maps a file name to one of the treemap's kinds, and a kind to its colour and its legend title. A
 * name goes through a chain of early exits (no usable dot, numbered shared library, empty or
 * overlong extension), and what is left is lower-cased into a stack buffer and searched in a
 * sorted constant table. The kind that comes out is the index into the colour and title arrays, so
 * both must follow the order of the enum. Nothing here is written after compile time, no call
 * depends on an earlier one, and nothing is allocated.
 */
#include "ui/treemap/f_tmap_kind.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace {

// One row of the table. The search orders rows by the extension alone; the kind is just carried
// along.
struct c_ext {
    std::string_view ext; // lower case
    e_tmap_kind kind;
};

// Kept sorted by extension (checked once, below), so a lookup is a binary
// search over a constant table.
constexpr c_ext ext_table[] = {
    {"3gp", tmap_kind_video},     {"7z", tmap_kind_archive},     {"a", tmap_kind_binary},
    {"aac", tmap_kind_audio},     {"afm", tmap_kind_font},       {"appimage", tmap_kind_binary},
    {"asm", tmap_kind_source},    {"avi", tmap_kind_video},      {"avif", tmap_kind_image},
    {"bash", tmap_kind_source},   {"bdf", tmap_kind_font},       {"bin", tmap_kind_binary},
    {"bmp", tmap_kind_image},     {"bz2", tmap_kind_archive},    {"c", tmap_kind_source},
    {"cab", tmap_kind_archive},   {"cc", tmap_kind_source},      {"cfg", tmap_kind_data},
    {"class", tmap_kind_binary},  {"cmake", tmap_kind_source},   {"conf", tmap_kind_data},
    {"cpp", tmap_kind_source},    {"cr2", tmap_kind_image},      {"css", tmap_kind_document},
    {"csv", tmap_kind_data},      {"cxx", tmap_kind_source},     {"dat", tmap_kind_data},
    {"db", tmap_kind_data},       {"deb", tmap_kind_archive},    {"dll", tmap_kind_binary},
    {"doc", tmap_kind_document},  {"docx", tmap_kind_document},  {"dylib", tmap_kind_binary},
    {"el", tmap_kind_source},     {"elc", tmap_kind_binary},     {"epub", tmap_kind_document},
    {"exe", tmap_kind_binary},    {"flac", tmap_kind_audio},     {"flv", tmap_kind_video},
    {"gif", tmap_kind_image},     {"go", tmap_kind_source},      {"gz", tmap_kind_archive},
    {"h", tmap_kind_source},      {"heic", tmap_kind_image},     {"hh", tmap_kind_source},
    {"hpp", tmap_kind_source},    {"htm", tmap_kind_document},   {"html", tmap_kind_document},
    {"ico", tmap_kind_image},     {"idx", tmap_kind_data},       {"img", tmap_kind_archive},
    {"ini", tmap_kind_data},      {"iso", tmap_kind_archive},    {"jar", tmap_kind_archive},
    {"java", tmap_kind_source},   {"jpeg", tmap_kind_image},     {"jpg", tmap_kind_image},
    {"js", tmap_kind_source},     {"json", tmap_kind_data},      {"ko", tmap_kind_binary},
    {"kt", tmap_kind_source},     {"lua", tmap_kind_source},     {"lz4", tmap_kind_archive},
    {"lzma", tmap_kind_archive},  {"m4a", tmap_kind_audio},      {"m4v", tmap_kind_video},
    {"md", tmap_kind_document},   {"mid", tmap_kind_audio},      {"midi", tmap_kind_audio},
    {"mk", tmap_kind_source},     {"mkv", tmap_kind_video},      {"mo", tmap_kind_data},
    {"mov", tmap_kind_video},     {"mp3", tmap_kind_audio},      {"mp4", tmap_kind_video},
    {"mpeg", tmap_kind_video},    {"mpg", tmap_kind_video},      {"nef", tmap_kind_image},
    {"o", tmap_kind_binary},      {"odp", tmap_kind_document},   {"ods", tmap_kind_document},
    {"odt", tmap_kind_document},  {"oga", tmap_kind_audio},      {"ogg", tmap_kind_audio},
    {"ogv", tmap_kind_video},     {"opus", tmap_kind_audio},     {"otf", tmap_kind_font},
    {"pack", tmap_kind_data},     {"pcf", tmap_kind_font},       {"pdf", tmap_kind_document},
    {"pfa", tmap_kind_font},      {"pfb", tmap_kind_font},       {"php", tmap_kind_source},
    {"pl", tmap_kind_source},     {"pm", tmap_kind_source},      {"png", tmap_kind_image},
    {"ppm", tmap_kind_image},     {"ppt", tmap_kind_document},   {"pptx", tmap_kind_document},
    {"ps", tmap_kind_document},   {"psd", tmap_kind_image},      {"py", tmap_kind_source},
    {"pyc", tmap_kind_binary},    {"qm", tmap_kind_data},        {"rar", tmap_kind_archive},
    {"rb", tmap_kind_source},     {"rpm", tmap_kind_archive},    {"rs", tmap_kind_source},
    {"rst", tmap_kind_document},  {"rtf", tmap_kind_document},   {"sh", tmap_kind_source},
    {"so", tmap_kind_binary},     {"sqlite", tmap_kind_data},    {"svg", tmap_kind_image},
    {"svgz", tmap_kind_image},    {"tar", tmap_kind_archive},    {"tex", tmap_kind_document},
    {"tgz", tmap_kind_archive},   {"tif", tmap_kind_image},      {"tiff", tmap_kind_image},
    {"toml", tmap_kind_data},     {"tsv", tmap_kind_data},       {"ttc", tmap_kind_font},
    {"ttf", tmap_kind_font},      {"txt", tmap_kind_document},   {"wasm", tmap_kind_binary},
    {"wav", tmap_kind_audio},     {"webm", tmap_kind_video},     {"webp", tmap_kind_image},
    {"wma", tmap_kind_audio},     {"wmv", tmap_kind_video},      {"woff", tmap_kind_font},
    {"woff2", tmap_kind_font},    {"xbm", tmap_kind_image},      {"xcf", tmap_kind_image},
    {"xhtml", tmap_kind_document}, {"xls", tmap_kind_document},  {"xlsx", tmap_kind_document},
    {"xml", tmap_kind_data},      {"xpm", tmap_kind_image},      {"xz", tmap_kind_archive},
    {"yaml", tmap_kind_data},     {"yml", tmap_kind_data},       {"z", tmap_kind_archive},
    {"zip", tmap_kind_archive},   {"zsh", tmap_kind_source},     {"zst", tmap_kind_archive},
};

// Compares each row with the one before it. The strict less-than also rejects an extension listed
// twice, where the search would find only the first of the two.
constexpr bool table_sorted()
{
    for (std::size_t i = 1; i < std::size(ext_table); ++i)
        if (!(ext_table[i - 1].ext < ext_table[i].ext))
            return false;
    return true;
}
// Evaluated by the compiler, so a row added in the wrong place stops the build instead of making
// some lookups miss at run time.
static_assert(table_sorted(), "the extension table must stay sorted for its binary search");

// Colours far enough apart to tell the kinds from each other on a cushion.
constexpr std::array<std::uint32_t, tmap_kind_count> kind_rgb = {
    0x3cb44b, // image: green
    0xe6194b, // video: red
    0xf58231, // audio: orange
    0x911eb4, // archive: purple
    0x4363d8, // document: blue
    0x42d4f4, // source: cyan
    0xffd919, // binary: yellow
    0xf032e6, // data: magenta
    0x9a9a00, // font: olive
    0xa0522d, // other: brown
    0x469990, // none: teal
};

// Indexed by kind, in the enum's order. A new kind needs its entry at the same position here and
// in the colours: too few entries still compile and leave a null pointer at the end.
constexpr std::array<const char*, tmap_kind_count> kind_title = {
    "画像", "動画", "音声", "圧縮・アーカイブ", "文書", "ソースコード", "実行形式・ライブラリ",
    "データ・設定", "フォント", "その他の拡張子", "拡張子なし",
};

// Length of the longest extension in the table ("appimage"). It also sizes the lookup buffer, so a
// longer row needs a larger value here, or it can't be found.
constexpr std::size_t max_ext = 8;

// The empty check matters because all_of is true for an empty range; without it "libz.so." would
// count as numbered.
bool all_digits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

e_tmap_kind f_tmap_kind(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    // A dot at index 0 is the last one only if it is the sole one: ".profile" stops here, while
    // ".config.json" goes on with "json".
    if (dot == std::string_view::npos || dot == 0)
        return tmap_kind_none;
    // For a name that ends in its dot this starts at the name's end, which substr allows, and
    // gives an empty view.
    std::string_view ext = name.substr(dot + 1);
    // "libz.so.1.2.13": the version numbers hide the extension that matters.
    if (all_digits(ext) && name.find(".so.") != std::string_view::npos)
        return tmap_kind_binary;
    if (ext.empty())
        return tmap_kind_none;
    // Must come before the copy below, which relies on the extension fitting the buffer.
    if (ext.size() > max_ext)
        return tmap_kind_other;
    char buf[max_ext];
    for (std::size_t i = 0; i < ext.size(); ++i) {
        const char c = ext[i];
        // Plain arithmetic on A to Z, independent of the locale; other bytes, such as those of
        // UTF-8 letters, pass unchanged. "JPG" becomes "jpg".
        buf[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    // The buffer has no terminating zero, so the key carries its length.
    const std::string_view key(buf, ext.size());
    const auto* end = std::end(ext_table);
    const auto* it = std::lower_bound(std::begin(ext_table), end, key,
                                      [](const c_ext& e, std::string_view k) { return e.ext < k; });
    // lower_bound gives the first row not less than the key, which needn't be a match: "jpe" lands
    // on "jpeg" and comes out as other, and "zzz" lands on the end, which must be tested before
    // the row is read.
    return it != end && it->ext == key ? it->kind : tmap_kind_other;
}

std::uint32_t f_tmap_kind_rgb(e_tmap_kind kind)
{
    // Callers may cast a stored number to the enum, as the renderer does, so a value from
    // tmap_kind_count up takes the colour of other instead of reading past the array.
    return kind < tmap_kind_count ? kind_rgb[kind] : kind_rgb[tmap_kind_other];
}

const char* f_tmap_kind_title(e_tmap_kind kind)
{
    // Same fallback as for the colours. The pointer is to a string literal, so it stays valid for
    // the whole run and isn't the caller's to free.
    return kind < tmap_kind_count ? kind_title[kind] : kind_title[tmap_kind_other];
}
