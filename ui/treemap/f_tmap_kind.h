#pragma once
// File kinds of the treemap: a file's kind follows from its extension through a
// fixed table, and each kind has one fixed colour, so a picture of the same
// folder looks the same in every run and on every machine (no hashing, no
// seed). The help file's legend lists the same kinds, colours and examples.
//
// Threads: every function may be called from any thread (constant tables).

#include <cstdint>
#include <string_view>

enum e_tmap_kind : std::uint8_t {
    tmap_kind_image,
    tmap_kind_video,
    tmap_kind_audio,
    tmap_kind_archive,
    tmap_kind_document,
    tmap_kind_source,
    tmap_kind_binary,
    tmap_kind_data,
    tmap_kind_font,
    tmap_kind_other, // an extension none of the kinds above lists
    tmap_kind_none,  // no extension at all
    tmap_kind_count
};

// The kind of a file by its name as listed (raw bytes, not always UTF-8). The
// extension is what follows the last '.', compared without regard to ASCII
// letter case; a name whose only '.' leads (".profile") or ends it ("notes.")
// has none. A numbered shared library ("libz.so.1.2.13") is a binary.
e_tmap_kind f_tmap_kind(std::string_view name);

// The kind's colour as 0xRRGGBB.
std::uint32_t f_tmap_kind_rgb(e_tmap_kind kind);

// The kind's name in the legend (UTF-8, Japanese).
const char* f_tmap_kind_title(e_tmap_kind kind);

// Colours of what is not a file: a folder's frame, the block of a folder not
// read yet, and the block of entries too small to draw one by one (0xRRGGBB).
inline constexpr std::uint32_t tmap_rgb_frame = 0xd9dee4;
inline constexpr std::uint32_t tmap_rgb_frame_line = 0x838c96;
inline constexpr std::uint32_t tmap_rgb_pending = 0x9e9e9e;
inline constexpr std::uint32_t tmap_rgb_rest = 0xc4c0b8;
