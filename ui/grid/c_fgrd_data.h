#pragma once
// The rows of the file grid: one record per child of the item open in the grid,
// pointing at its namespace node, with the cell text and the sort key of every
// column, and the row order.
//
// Nothing is cached in a row: each text is computed from the node (and the
// file-information tree behind it) when asked, so the cells follow the scan.
// Unknown numbers (-1) and missing times (0) give the empty text in both forms,
// and the empty key sorts lowest.
//
// Sort keys are texts compared code unit by code unit after upper-casing: the
// numeric ones are zero-padded on the left to 20 characters so that they order
// by value. Sorting itself does not write those texts: m_sortkey gives the same
// order as a number for the numeric columns (a million rows sort in a fraction
// of a second), and the upper-cased text for the others.
//
// The cells of the columns that wait for the scan show the figures of the last
// refresh that found the row final; their texts are written when first asked
// (a refresh of a million rows formats only the rows painted) and kept until
// the next such refresh.
//
// Threads: main thread only (the nodes are main-thread objects; the scan thread
// may grow the file-information trees meanwhile, which the nodes allow for).

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class c_coldef;
class c_nmsp;

// A row's sort key in one column. Numeric columns compare `known` first (the
// empty text sorts lowest) and then `num`; the others compare `text`.
struct c_fgrd_key {
    bool known = false;
    std::int64_t num = 0;
    QString text;
};

class c_fgrd_data final {
public:
    explicit c_fgrd_data(c_nmsp* node) : item(node) {}

    // Records come and go a whole folder at a time (a million of them when a
    // big folder is shown or sorted again), so they are carved out of large
    // blocks that are kept for the next folder instead of being asked of the
    // general heap one by one. Main thread only, like the records.
    static void* operator new(std::size_t bytes);
    static void operator delete(void* p, std::size_t bytes) noexcept;

    c_nmsp* item; // not owned: the namespace tree keeps it while the grid shows its parent
    std::unique_ptr<QString[]> scan_texts; // one per grid column once made
    bool selected = false; // the grid's own row selection

    // The texts of the cells that wait for the scan: none shown, due (the
    // figures are final and written at the first ask), or written.
    enum class c_scan : std::uint8_t { none, due, made };
    c_scan scan = c_scan::none;

    // The sort key of column colid: orders as m_text(colid, true) upper-cased does.
    c_fgrd_key m_sortkey(std::int32_t colid) const;
    // Whether column colid's sort keys are numbers.
    static bool f_numeric(std::int32_t colid);
    // The keys of the numeric forms, from the values the texts are made of.
    static c_fgrd_key f_size_key(std::int64_t bytes);
    static c_fgrd_key f_percent_key(double percent);
    static c_fgrd_key f_date_key(double value);

    // The text of column colid for this row: the cell text, or with sortform the
    // sort key. Unknown column ids give the empty text.
    QString m_text(std::int32_t colid, bool sortform) const;
    // The file-information columns (size, percentages, counts, dates, type,
    // attributes); the empty text for any other column.
    QString m_foldinfo(std::int32_t colid, bool sortform) const;
    // The drive columns, from the drive information of the node's scan root;
    // the empty text without it, and, but for the drive type, while it is not
    // valid.
    QString m_driveinfo(std::int32_t colid, bool sortform) const;

    // A size in bytes: the cell in the unit of FolerSizeUnit with
    // NumberOfFractionInSize fraction digits; the key orders by the byte count.
    // Negative sizes give the empty text.
    static QString m_sizetext(std::int64_t bytes, bool sortform);
    // A percentage with one decimal; negative (unknown) gives the empty text.
    static QString m_percenttext(double percent, bool sortform);
    // A date-time value: "yy/mm/dd hh:nn" in the cell, "yyyy/mm/dd hh:nn:ss" as
    // the key; 0 gives the empty text.
    static QString m_datetext(double value, bool sortform);
};

// The grid's rows in display order; the grid owns the records.
using c_fgrd_data_list = std::vector<std::unique_ptr<c_fgrd_data>>;

// For a pass over the rows in order, at row i: asks for what the pass will
// read of the rows some steps ahead, in three stages so that no ask waits
// for another one (after a sort the records, and the nodes behind them, lie
// anywhere): the record, then its node, then the node's file information.
void f_fgrd_prefetch(const c_fgrd_data_list& rows, std::size_t i);

// The row order: negative when a comes first. sortcol -1 is the namespace order
// (the folder tree's, under the Sort setting); otherwise folders come first when
// Sort asks for it, in either direction, then the sort keys of the column decide,
// negated when descending. Equal keys give 0.
int f_fgrd_compare(const c_fgrd_data* a, const c_fgrd_data* b, std::int32_t sortcol, bool ascending);
// The same with the sort column and direction of display type d in the column state.
int f_fgrd_compare(const c_fgrd_data* a, const c_fgrd_data* b, const c_coldef& cols, std::int32_t d);

// The order of f_fgrd_compare as positions: the row at position order[i] comes
// i-th. Each row's key is built once rather than once per comparison; rows
// with equal keys keep their order.
std::vector<std::size_t> f_fgrd_order(const c_fgrd_data_list& rows, std::int32_t sortcol, bool ascending);
std::vector<std::size_t> f_fgrd_order(const c_fgrd_data_list& rows, const c_coldef& cols, std::int32_t d);

// The same order in a vector kept for the next sort (valid until then): a
// big folder sorted again does not ask the system for fresh memory.
const std::vector<std::size_t>& f_fgrd_order_kept(const c_fgrd_data_list& rows, const c_coldef& cols, std::int32_t d);
// Puts the rows into an order of positions (each once).
void f_fgrd_apply_order(c_fgrd_data_list& rows, const std::vector<std::size_t>& order);

// Sorts the rows into that order.
void f_fgrd_sort(c_fgrd_data_list& rows, std::int32_t sortcol, bool ascending);
void f_fgrd_sort(c_fgrd_data_list& rows, const c_coldef& cols, std::int32_t d);
