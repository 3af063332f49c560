#pragma once
// The column state of the file grid: for each display type, which columns it has
// (fixed), which of them are shown, their widths, and the sort column and
// direction. A plain value: the program-wide instance holds the state between
// runs, the grid works on a copy and copies it back whole after each change.
//
// Which columns a display type has, their order, alignment and whether they
// wait for the scan are fixed by the built-in defaults; only the shown flags,
// the widths, the sort column and the direction change and persist. The grid's
// column i is the i-th shown entry in table order.
//
// Lookups that fail show the internal-error box and return a neutral value (-1,
// false, 0, null); one box per call, for the lookup that failed.
//
// Threads: main thread only (the global instance and every operation that can
// show a box); a copy is a value like any other.

#include "ui/grid/fgrd_inf.h"

#include <array>
#include <cstdint>

class c_regcom;

// One column of a display type.
struct colinf {
    int32_t colid = -1;      // -1 ends the list
    bool disp = false;       // shown
    bool right = false;      // the grid draws the text itself, right-aligned
    bool after_scan = false; // filled by the grid's refresh step, not when rows are built
    int32_t width = 0;       // pixels

    bool operator==(const colinf&) const = default;
};

// The column state of one display type.
struct coldef_data {
    static constexpr int max_cols = 20;

    int32_t disptype = -1; // -1 ends the list
    int32_t sortcol = -1;  // -1: no sort column, the namespace order
    bool ascending = true;
    std::array<colinf, max_cols> cols{}; // ends at the first colid -1, or when full

    bool operator==(const coldef_data&) const = default;
};

class c_coldef {
public:
    static constexpr int max_disptypes = 20;
    // Widths outside this range are damage, not a user's choice: a narrower
    // column cannot show a character, a wider one is several screens.
    static constexpr int32_t width_min = 8;
    static constexpr int32_t width_max = 10000;

    // The built-in defaults.
    c_coldef();
    // The built-in width of column c of display type d (the catalogue's,
    // measured in pixels of the font it was made for); 0 when d has no c.
    static int32_t f_default_width(int32_t d, int32_t c);

    // The entry of display type d; null (after an internal error) when there is none.
    const coldef_data* m_coldef_data(int32_t d) const;
    coldef_data* m_coldef_data(int32_t d);

    // The number of shown columns of d; *colcount, when given, gets the number of
    // column entries.
    int m_dispcount(int32_t d, int* colcount = nullptr) const;
    // The number of column entries of d.
    int m_colcount(int32_t d) const;
    // The column id of entry i of d (i from 0) and, when asked, its shown flag;
    // -1 (after an internal error) when there is no such entry.
    int32_t m_colinf_at(int32_t d, int i, bool* disp = nullptr) const;
    // The id of the n-th shown column of d (n from 0, table order); -1 (after an
    // internal error) when there is none.
    int32_t m_colinf(int32_t d, int n) const;

    // The entry of column c in d; null (after an internal error) when d has no such column.
    const colinf* m_coldef_colinf(int32_t d, int32_t c) const;
    colinf* m_coldef_colinf(int32_t d, int32_t c);

    bool m_getdisp(int32_t d, int32_t c) const;
    // Hiding the Name column is refused with an internal error.
    void m_setdisp(int32_t d, int32_t c, bool shown);
    int32_t m_width(int32_t d, int32_t c) const;
    // w is brought into width_min..width_max, so that what is stored reads back.
    void m_setwidth(int32_t d, int32_t c, int32_t w);
    bool m_right(int32_t d, int32_t c) const;
    bool m_after_scan(int32_t d, int32_t c) const;

    // The sort column of d (-1: none) and, when asked, the direction.
    int32_t m_getsort(int32_t d, bool* ascending = nullptr) const;
    // The header click: the sort column again inverts the direction; another
    // column of d becomes the sort column and keeps the direction. A column d
    // does not have changes nothing (internal error).
    void m_setsort(int32_t d, int32_t c);
    // No display type has a sort column any more; the directions stay.
    void m_sort_reset();

    // Reads / writes the state under General / display type [/ column] of the
    // store. Values that are absent or damaged keep what is in memory; see the
    // source for what counts as damaged.
    void m_load(c_regcom& reg);
    void m_save(c_regcom& reg) const;
    // The same through the settings object of the run; false when there is none.
    bool m_load();
    bool m_save() const;

    bool operator==(const c_coldef&) const = default;

private:
    // ends at the first disptype -1, or when full
    std::array<coldef_data, max_disptypes> data_{};
};

// The program-wide column state: the built-in defaults until it is loaded.
extern c_coldef coldef_main;
