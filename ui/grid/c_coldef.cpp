#include "ui/grid/c_coldef.h"

#include "core/f_msg.h"
#include "settings/c_reg.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

c_coldef coldef_main;

namespace {

const QString key_general = QStringLiteral("General");
const QString val_sortinf = QStringLiteral("SortInf");
const QString val_ascending = QStringLiteral("SortAscending");
const QString val_display = QStringLiteral("Display");
const QString val_width = QStringLiteral("Width");

struct default_col {
    int32_t id;
    bool disp;
    int32_t width;
    bool right;
    bool after_scan;
};

constexpr bool Y = true;
constexpr bool N = false;

coldef_data make_default(int32_t d, std::initializer_list<default_col> cols)
{
    coldef_data e;
    e.disptype = d;
    int i = 0;
    for (const default_col& c : cols)
        e.cols[i++] = colinf{c.id, c.disp, c.right, c.after_scan, c.width};
    return e;
}

// The entries of a list that ends at the first end mark or when the array is full.
template <typename T, std::size_t n, typename F>
int count_until(const std::array<T, n>& a, F is_end)
{
    int i = 0;
    while (i < static_cast<int>(n) && !is_end(a[i]))
        ++i;
    return i;
}

int colcount_of(const coldef_data& e)
{
    return count_until(e.cols, [](const colinf& c) { return c.colid == -1; });
}

bool has_column(const coldef_data& e, int32_t c)
{
    const int n = colcount_of(e);
    for (int i = 0; i < n; ++i)
        if (e.cols[i].colid == c)
            return true;
    return false;
}

// General / display type [/ column] as the one open key of the store; false
// (the store has shown its message, and no key is left open) when it cannot be
// opened. With save_first the values written to the key open before are saved
// first, and a save that fails counts as a key that cannot be opened.
bool open_key(c_regcom& reg, const QString& disptype_name, const QString* col_name, bool save_first)
{
    if ((!save_first || reg.m_flush()) && reg.m_open_section(key_general) && reg.m_open_sub(disptype_name)
        && (!col_name || reg.m_open_sub(*col_name)))
        return true;
    reg.m_key_close();
    return false;
}

} // namespace

c_coldef::c_coldef()
{
    using namespace fgrd_col;
    data_[0] = make_default(disptype::file_info, {
        {name, Y, 180, N, N},
        {size, Y, 90, Y, Y},
        {size_cluster, N, 90, Y, Y},
        {size_waste, N, 90, Y, Y},
        {size_graph, Y, 90, N, Y},
        {size_graph_cluster, N, 90, N, Y},
        {size_graph_disk, N, 90, N, Y},
        {size_graph_disk_cluster, N, 90, N, Y},
        {update_date, Y, 100, N, N},
        {create_date, N, 100, N, N},
        {access_date, N, 100, N, N},
        {file_type, Y, 80, N, N},
        {file_attribute, Y, 40, Y, N},
        {number_of_files, N, 70, Y, Y},
        {number_of_folders, N, 70, Y, Y},
    });
    // TotalClusters is left-aligned while the other cluster counts are not; the
    // graph columns are not "right" since the grid's bar painter draws them.
    data_[1] = make_default(disptype::drive_info, {
        {name, Y, 160, N, N},
        {drive_type, Y, 80, N, N},
        {drive_total, Y, 60, Y, Y},
        {drive_used, Y, 60, Y, Y},
        {drive_file_size, N, 60, Y, Y},
        {drive_free, Y, 60, Y, Y},
        {drive_graph, Y, 80, N, Y},
        {cluster_size, N, 60, Y, Y},
        {total_clusters, N, 60, N, Y},
        {used_clusters, N, 60, Y, Y},
        {free_clusters, N, 60, Y, Y},
        {number_of_files, N, 60, Y, Y},
        {number_of_folders, N, 60, Y, Y},
        {sector_size, N, 60, Y, N},
        {file_system, N, 60, N, N},
        {vol_label, N, 60, N, N},
    });
    data_[2] = make_default(disptype::net_resource_info, {
        {name, Y, 180, N, N},
        {net_comment, Y, 120, N, N},
    });
    data_[3] = make_default(disptype::other_info, {
        {name, Y, 180, N, N},
    });
}

const coldef_data* c_coldef::m_coldef_data(int32_t d) const
{
    const int n = count_until(data_, [](const coldef_data& e) { return e.disptype == -1; });
    if (d != -1)
        for (int i = 0; i < n; ++i)
            if (data_[i].disptype == d)
                return &data_[i];
    f_interr(QStringLiteral("c_coldef::m_coldef_data"), d, 0);
    return nullptr;
}

coldef_data* c_coldef::m_coldef_data(int32_t d)
{
    return const_cast<coldef_data*>(std::as_const(*this).m_coldef_data(d));
}

int c_coldef::m_dispcount(int32_t d, int* colcount) const
{
    const coldef_data* e = m_coldef_data(d);
    const int n = e ? colcount_of(*e) : 0;
    int shown = 0;
    for (int i = 0; i < n; ++i)
        shown += e->cols[i].disp ? 1 : 0;
    if (colcount)
        *colcount = n;
    return shown;
}

int c_coldef::m_colcount(int32_t d) const
{
    const coldef_data* e = m_coldef_data(d);
    return e ? colcount_of(*e) : 0;
}

int32_t c_coldef::m_colinf_at(int32_t d, int i, bool* disp) const
{
    if (disp)
        *disp = false;
    const coldef_data* e = m_coldef_data(d);
    if (!e)
        return -1;
    if (i < 0 || i >= colcount_of(*e)) {
        f_interr(QStringLiteral("c_coldef::m_colinf_at"), d, i);
        return -1;
    }
    if (disp)
        *disp = e->cols[i].disp;
    return e->cols[i].colid;
}

int32_t c_coldef::m_colinf(int32_t d, int n) const
{
    const coldef_data* e = m_coldef_data(d);
    if (!e)
        return -1;
    const int count = colcount_of(*e);
    int shown = 0;
    for (int i = 0; i < count && n >= 0; ++i) {
        if (!e->cols[i].disp)
            continue;
        if (shown == n)
            return e->cols[i].colid;
        ++shown;
    }
    f_interr(QStringLiteral("c_coldef::m_colinf"), 0, 0);
    return -1;
}

const colinf* c_coldef::m_coldef_colinf(int32_t d, int32_t c) const
{
    const coldef_data* e = m_coldef_data(d);
    if (!e)
        return nullptr;
    const int n = colcount_of(*e);
    if (c != -1)
        for (int i = 0; i < n; ++i)
            if (e->cols[i].colid == c)
                return &e->cols[i];
    f_interr(QStringLiteral("c_coldef::m_coldef_colinf"), 0, 0);
    return nullptr;
}

colinf* c_coldef::m_coldef_colinf(int32_t d, int32_t c)
{
    return const_cast<colinf*>(std::as_const(*this).m_coldef_colinf(d, c));
}

bool c_coldef::m_getdisp(int32_t d, int32_t c) const
{
    const colinf* ci = m_coldef_colinf(d, c);
    return ci && ci->disp;
}

void c_coldef::m_setdisp(int32_t d, int32_t c, bool shown)
{
    if (c == fgrd_col::name && !shown) {
        f_interr(QStringLiteral("c_coldef::m_setdisp"), 0, 0);
        return;
    }
    if (colinf* ci = m_coldef_colinf(d, c))
        ci->disp = shown;
}

int32_t c_coldef::f_default_width(int32_t d, int32_t c)
{
    static const c_coldef defaults;
    const coldef_data* e = nullptr;
    for (const coldef_data& x : defaults.data_)
        if (x.disptype == d)
            e = &x;
    if (!e)
        return 0;
    for (const colinf& ci : e->cols)
        if (ci.colid == c)
            return ci.width;
    return 0;
}

int32_t c_coldef::m_width(int32_t d, int32_t c) const
{
    const colinf* ci = m_coldef_colinf(d, c);
    return ci ? ci->width : 0;
}

void c_coldef::m_setwidth(int32_t d, int32_t c, int32_t w)
{
    if (colinf* ci = m_coldef_colinf(d, c))
        ci->width = std::clamp(w, width_min, width_max);
}

bool c_coldef::m_right(int32_t d, int32_t c) const
{
    const colinf* ci = m_coldef_colinf(d, c);
    return ci && ci->right;
}

bool c_coldef::m_after_scan(int32_t d, int32_t c) const
{
    const colinf* ci = m_coldef_colinf(d, c);
    return ci && ci->after_scan;
}

int32_t c_coldef::m_getsort(int32_t d, bool* ascending) const
{
    const coldef_data* e = m_coldef_data(d);
    if (ascending)
        *ascending = e ? e->ascending : true;
    return e ? e->sortcol : -1;
}

void c_coldef::m_setsort(int32_t d, int32_t c)
{
    // A sort column is always one of the type's own; anything else would give
    // every row an empty sort key.
    if (!m_coldef_colinf(d, c))
        return;
    coldef_data* e = m_coldef_data(d);
    if (e->sortcol == c)
        e->ascending = !e->ascending;
    else
        e->sortcol = c;
}

void c_coldef::m_sort_reset()
{
    for (coldef_data& e : data_) {
        if (e.disptype == -1)
            break;
        e.sortcol = -1;
    }
}

// Every read takes the value in memory as its default, so an absent value
// leaves it. A stored value the program never writes is damage and is ignored
// the same way: a hidden Name column (the grid would have no name to show), a
// sort column the display type does not have, a width outside
// width_min..width_max. A key that cannot be opened ends the walk after the
// store's one message; the rest keeps its values.
void c_coldef::m_load(c_regcom& reg)
{
    for (coldef_data& e : data_) {
        if (e.disptype == -1)
            break;
        const QString dname = f_disptype_text(e.disptype);
        if (!open_key(reg, dname, nullptr, false))
            return;
        const int32_t sortcol = reg.m_read_int(val_sortinf, e.sortcol);
        if (sortcol == -1 || has_column(e, sortcol))
            e.sortcol = sortcol;
        e.ascending = reg.m_read_bool(val_ascending, e.ascending);

        const int n = colcount_of(e);
        for (int i = 0; i < n; ++i) {
            colinf& c = e.cols[i];
            reg.m_key_close();
            const QString cname = f_fgrd_inf_regkey(c.colid);
            if (!open_key(reg, dname, &cname, false))
                return;
            const bool disp = reg.m_read_bool(val_display, c.disp);
            if (disp || c.colid != fgrd_col::name)
                c.disp = disp;
            const int32_t width = reg.m_read_int(val_width, c.width);
            if (width >= width_min && width <= width_max)
                c.width = width;
        }
    }
    reg.m_key_close();
}

// Writes all four values for every display type and column, changed or not.
// The store saves the file when a key is closed; a save that fails ends the
// walk, since every later close would fail again and show its message again
// (the walk then shows at most two).
void c_coldef::m_save(c_regcom& reg) const
{
    for (const coldef_data& e : data_) {
        if (e.disptype == -1)
            break;
        const QString dname = f_disptype_text(e.disptype);
        if (!open_key(reg, dname, nullptr, true))
            return;
        reg.m_write_int(val_sortinf, e.sortcol);
        reg.m_write_bool(val_ascending, e.ascending);

        const int n = colcount_of(e);
        for (int i = 0; i < n; ++i) {
            const colinf& c = e.cols[i];
            const QString cname = f_fgrd_inf_regkey(c.colid);
            if (!open_key(reg, dname, &cname, true))
                return;
            reg.m_write_bool(val_display, c.disp);
            reg.m_write_int(val_width, c.width);
        }
    }
    reg.m_key_close();
}

bool c_coldef::m_load()
{
    if (!reg_main)
        return false;
    m_load(*reg_main);
    return true;
}

bool c_coldef::m_save() const
{
    if (!reg_main)
        return false;
    m_save(*reg_main);
    return true;
}
