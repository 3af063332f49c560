#pragma once
// The fixed tables of the file grid: the 29 columns it knows (id, title, key name
// in the settings store) and the four display types (the column sets chosen by
// the kind of item open in the grid), with the lookups over them.
//
// The tables are constant and may be read from any thread; the lookups that fail
// show the internal-error box, so call those on the main thread only.

#include <QString>

#include <cstdint>

// Column ids. They are stored in the settings ("SortInf"), so they never change.
namespace fgrd_col {
constexpr int32_t name = 1;
constexpr int32_t size = 2;
constexpr int32_t drive_type = 3;
constexpr int32_t size_graph = 4;
constexpr int32_t net_comment = 5;
constexpr int32_t drive_total = 6;
constexpr int32_t drive_used = 7;
constexpr int32_t drive_free = 8;
constexpr int32_t update_date = 9;
constexpr int32_t file_type = 10;
constexpr int32_t drive_graph = 11;
constexpr int32_t file_attribute = 12;
constexpr int32_t size_cluster = 13;
constexpr int32_t size_graph_cluster = 14;
constexpr int32_t size_graph_disk = 15;
constexpr int32_t size_graph_disk_cluster = 16;
constexpr int32_t size_waste = 17;
constexpr int32_t number_of_files = 18;
constexpr int32_t number_of_folders = 19;
constexpr int32_t drive_file_size = 20;
constexpr int32_t cluster_size = 21;
constexpr int32_t total_clusters = 22;
constexpr int32_t used_clusters = 23;
constexpr int32_t free_clusters = 24;
constexpr int32_t file_system = 25;
constexpr int32_t vol_label = 26;
constexpr int32_t sector_size = 27;
constexpr int32_t create_date = 28;
constexpr int32_t access_date = 29;
} // namespace fgrd_col

// Display type ids.
namespace disptype {
constexpr int32_t file_info = 1;         // a folder inside a drive or a network share
constexpr int32_t drive_info = 2;        // the computer: its drives
constexpr int32_t net_resource_info = 3; // the network, a domain, a host
constexpr int32_t other_info = 4;        // anything else
} // namespace disptype

// One column of the catalogue. The table ends with a record whose id is -1; the
// order of the records carries no meaning.
struct fgrd_inf_rec {
    int32_t id;
    int32_t title;          // string-table id of the column title
    const char16_t* regkey; // the column's key name in the settings store
};
extern const fgrd_inf_rec fgrd_inf[];

// One display type; its name is also its key in the settings store. The table
// ends with a record whose id is -1.
struct disptype_rec {
    int32_t id;
    const char16_t* name;
};
extern const disptype_rec disptype_inf[];

// The catalogue record of column c; null when there is none (no message).
const fgrd_inf_rec* f_fgrd_inf_find(int32_t c);

// The display type's name; empty, after an internal error, for an unknown id.
QString f_disptype_text(int32_t d);
// The column title; empty, after an internal error, for an id not in the catalogue.
QString f_fgrd_inf_header(int32_t c);
// The column's key name; empty, after an internal error, for an id not in the catalogue.
QString f_fgrd_inf_regkey(int32_t c);
// The sort mark of a header title: "△" ascending, "▽" descending.
QString f_sortmark_text(bool ascending);
