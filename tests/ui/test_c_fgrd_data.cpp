// The grid's rows on an imagined machine: a drive folder under a temporary folder
// behind an injected mount table. Covers every column's cell text and sort key
// for a file, a folder (before and after its scan) and a drive, the size units
// and fraction digits, and the row order.

#include "core/c_options.h"
#include "core/f_path.h"
#include "core/f_text.h"
#include "scan/c_dinf.h"
#include "scan/c_finf_main.h"
#include "scan/c_finfmain_list.h"
#include "shell/c_nmsp_main.h"
#include "tests/support/c_msg_recorder.h"
#include "tests/support/f_read_to_end.h"
#include "tests/support/c_fake_machine.h"
#include "ui/grid/c_coldef.h"
#include "ui/grid/c_fgrd_data.h"
#include "ui/grid/fgrd_inf.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <cstdlib>

namespace {


// Separators as in the examples ("1,234.5"), dates in UTC.
struct c_env_scope {
    c_env_scope()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const char* tz = std::getenv("TZ");
        had_tz = tz != nullptr;
        if (tz)
            old_tz = tz;
        setenv("TZ", "UTC", 1);
        f_filetime_tz_reset();
    }
    ~c_env_scope()
    {
        QLocale::setDefault(prev);
        if (had_tz)
            setenv("TZ", old_tz.c_str(), 1);
        else
            unsetenv("TZ");
        f_filetime_tz_reset();
    }
    QLocale prev;
    bool had_tz = false;
    std::string old_tz;
};

struct machine : c_fake_machine {
    machine()
    {
        add_drive({.rel = "drv", .devno = "8:2", .fstype = "ext4", .source = "/dev/sda2", .removable = 0,
                   .label = QStringLiteral("DATA")});
        add_drive({.rel = "usb", .devno = "8:17", .fstype = "vfat", .source = "/dev/sdb1", .removable = 1});
        tmp.mkdir("home/Documents");
        places.documents = path("home/Documents");
        f_finfmain_init();
    }
    ~machine()
    {
        f_nmspmain_close();
        f_finfmain_free();
        opt::f_reset_defaults();
    }

    QString drive(const char* d) const { return dir(d); }

    c_nmsp* drive_node(const char* d) { return f_drive_node(drive(d)); }
    void scan(c_nmsp* root) { f_scan_to_end(root->finf_main); }
    void set_times(const char* rel, time_t t)
    {
        timespec ts[2] = {{t, 0}, {t, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (tmp / rel).c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << rel;
    }

    c_env_scope env;
    c_msg_recorder rec;
};

c_nmsp* child(c_nmsp* n, const char* name) { return n ? n->m_find_child(QString::fromUtf8(name)) : nullptr; }

c_fgrd_data_list rows_of(c_nmsp* parent)
{
    c_fgrd_data_list rows;
    for (c_nmsp* c = parent->m_child(); c; c = c->m_next())
        rows.push_back(std::make_unique<c_fgrd_data>(c));
    return rows;
}

QString order_of(const c_fgrd_data_list& rows)
{
    QStringList out;
    for (const auto& r : rows)
        out.append(r->item->nmspname);
    return out.join(u' ');
}

QString pad(const char* s) { return f_sortkey_pad(QString::fromUtf8(s), true); }

// The namespace order moves whole rows into the order of the comparison,
// ties keeping their places, under every Sort code (by name, size, time,
// type, folders first or not) and from either start.
void expect_namespace_order_as_compared(c_fgrd_data_list& rows)
{
    for (int sort = 0; sort < 32; ++sort) {
        opt::Sort = sort;
        for (bool reversed : {false, true}) {
            if (reversed)
                std::reverse(rows.begin(), rows.end());
            std::vector<c_fgrd_data*> want;
            for (const auto& r : rows)
                want.push_back(r.get());
            std::stable_sort(want.begin(), want.end(), [](const c_fgrd_data* a, const c_fgrd_data* b) {
                return f_fgrd_compare(a, b, -1, true) < 0;
            });
            f_fgrd_sort(rows, -1, true);
            std::vector<c_fgrd_data*> got;
            for (const auto& r : rows)
                got.push_back(r.get());
            EXPECT_TRUE(got == want) << "Sort=" << sort << (reversed ? " reversed: " : ": ") << order_of(rows).toStdString();
        }
    }
}

// 2001-02-03 04:05:06 UTC and 1999-12-31 / 2000-01-01 for the date order.
constexpr time_t t_2001 = 981173106;
constexpr time_t t_1999 = 946641600; // 1999-12-31 12:00:00
constexpr time_t t_2000 = 946728000; // 2000-01-01 12:00:00

} // namespace

TEST(c_fgrd_data, size_text_in_each_unit_and_fraction)
{
    c_env_scope env;
    struct row {
        const char* unit;
        int fraction;
        qint64 bytes;
        const char* text;
    };
    const row cases[] = {
        {"KB", 1, 1536, "1.5 KB"},
        {"MB", 2, 1048576, "1.00 MB"},
        {"B", 0, 1234, "1,234 B"},
        {"KB", 0, 1536, "2 KB"},                   // halves round to even, as printf does
        {"KB", 0, 2560, "2 KB"},
        {"KB", 0, 1234567 * 1024LL, "1,234,567 KB"},
        {"GB", 3, 3LL << 30, "3.000 GB"},
        {"KB", 2, 0, "0.00 KB"},
        {"kb", 0, 1536, "1,536 kb"},               // the unit is compared exactly: bytes
        {"Bytes", 1, 999, "999.0 Bytes"},
        {"", 0, 1234, "1,234"},                    // no unit: no trailing blank
        // Odd settings: a negative count of digits is none, a huge one is the
        // 14 that a cell can show.
        {"KB", -3, 1536, "2 KB"},
        {"KB", 1000, 1536, "1.50000000000000 KB"},
        {"KB", 14, 1, "0.00097656250000 KB"},
        // 14 significant digits at most, padded with zeros beyond them.
        {"B", 2, 123456789012345678LL, "123,456,789,012,350,000.00 B"},
        {"B", 4, 123456789012LL, "123,456,789,012.0000 B"},
        {"KB", 6, 9223372036854775807LL, "9,007,199,254,741,000.000000 KB"},
        {"KB", 1, -1, ""},
        {"KB", 1, -5, ""},
    };
    for (const row& c : cases) {
        SCOPED_TRACE(std::string(c.unit) + " " + std::to_string(c.fraction) + " " + std::to_string(c.bytes));
        opt::FolerSizeUnit = QString::fromLatin1(c.unit);
        opt::NumberOfFractionInSize = c.fraction;
        EXPECT_EQ(c_fgrd_data::m_sizetext(c.bytes, false), QString::fromUtf8(c.text));
    }
    opt::f_reset_defaults();

    // Keys order by the byte count whatever the unit, and never get cut: the
    // largest size keeps all its digits.
    EXPECT_EQ(c_fgrd_data::m_sizetext(999, true), pad("999"));
    EXPECT_LT(c_fgrd_data::m_sizetext(999, true), c_fgrd_data::m_sizetext(1024, true));
    EXPECT_LT(c_fgrd_data::m_sizetext(1024, true), c_fgrd_data::m_sizetext(1025, true));
    EXPECT_LT(c_fgrd_data::m_sizetext(999'999'999'999'999'999LL, true),
              c_fgrd_data::m_sizetext(9'223'372'036'854'775'807LL, true));
    EXPECT_EQ(c_fgrd_data::m_sizetext(-1, true), QString());
    EXPECT_LT(c_fgrd_data::m_sizetext(-1, true), c_fgrd_data::m_sizetext(0, true));

    EXPECT_EQ(c_fgrd_data::m_percenttext(12.34, false), QStringLiteral("12.3"));
    EXPECT_EQ(c_fgrd_data::m_percenttext(12.34, true), pad("12.3"));
    EXPECT_EQ(c_fgrd_data::m_percenttext(-1, true), QString()); // unknown sorts below 0.0
    EXPECT_LT(c_fgrd_data::m_percenttext(9.5, true), c_fgrd_data::m_percenttext(10, true));
    EXPECT_EQ(c_fgrd_data::m_datetext(0, false), QString());
    EXPECT_EQ(c_fgrd_data::m_datetext(0, true), QString());
}

TEST(c_fgrd_data, texts_of_a_file_and_a_folder)
{
    machine m;
    m.tmp.mkdir("drv/sub");
    m.tmp.write("drv/sub/in1", 5000);
    m.tmp.write("drv/sub/in2", 3000);
    m.tmp.write("drv/a.txt", 2000);
    m.set_times("drv/a.txt", t_2001);
    c_nmsp* d = m.drive_node("drv");
    ASSERT_NE(d, nullptr);
    c_fgrd_data file(child(d, "a.txt"));
    c_fgrd_data folder(child(d, "sub"));
    ASSERT_TRUE(file.item && folder.item);
    EXPECT_FALSE(file.selected);
    opt::NumberOfFractionInSize = 1;

    namespace col = fgrd_col;
    // Before the scan a folder shows nothing it does not know, never 0.
    for (int c : {col::size, col::size_graph, col::size_cluster, col::size_graph_cluster, col::size_graph_disk,
                  col::size_graph_disk_cluster, col::size_waste, col::number_of_files, col::number_of_folders,
                  col::drive_file_size}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(folder.m_text(c, false), QString());
        EXPECT_EQ(folder.m_text(c, true), QString());
    }
    EXPECT_EQ(file.m_text(col::size, false), QStringLiteral("2.0 KB")); // a file knows its size at once

    m.scan(d);
    struct want {
        c_fgrd_data* row;
        int col;
        QString text;
        QString key;
    };
    const QString same;
    const want cases[] = {
        {&file, col::name, QStringLiteral("a.txt"), QStringLiteral("a.txt")},
        {&file, col::size, QStringLiteral("2.0 KB"), pad("2000")},
        {&file, col::size_cluster, QStringLiteral("4.0 KB"), pad("4096")},
        {&file, col::size_waste, QStringLiteral("2.0 KB"), pad("2096")},
        {&file, col::size_graph, QStringLiteral("20.0"), pad("20.0")},
        {&file, col::size_graph_disk, QStringLiteral("20.0"), pad("20.0")},
        {&file, col::size_graph_cluster, QStringLiteral("25.0"), pad("25.0")}, // 4096 of 16384
        {&file, col::size_graph_disk_cluster, QStringLiteral("25.0"), pad("25.0")},
        {&file, col::number_of_files, QString(), QString()},
        {&file, col::number_of_folders, QString(), QString()},
        {&file, col::update_date, QStringLiteral("01/02/03 04:05"), QStringLiteral("2001/02/03 04:05:06")},
        {&file, col::access_date, QStringLiteral("01/02/03 04:05"), QStringLiteral("2001/02/03 04:05:06")},
        {&file, col::file_type, file.item->type_name, file.item->type_name},
        {&file, col::file_attribute, file.item->m_attr_text(), file.item->m_attr_text()},
        {&file, col::net_comment, QString(), QString()},
        {&folder, col::name, QStringLiteral("sub"), QStringLiteral("sub")},
        {&folder, col::size, QStringLiteral("7.8 KB"), pad("8000")},
        {&folder, col::size_cluster, QStringLiteral("12.0 KB"), pad("12288")},
        {&folder, col::size_waste, QStringLiteral("4.2 KB"), pad("4288")},
        {&folder, col::size_graph, QStringLiteral("80.0"), pad("80.0")},
        {&folder, col::size_graph_cluster, QStringLiteral("75.0"), pad("75.0")},
        {&folder, col::number_of_files, QStringLiteral("2"), pad("2")},
        {&folder, col::number_of_folders, QStringLiteral("0"), pad("0")},
        // Drive columns read the drive of the node's scan root; unknown ids are empty.
        {&file, col::drive_total, QStringLiteral(" 3.8 GB"), pad("4096000000")},
        {&file, col::drive_file_size, QStringLiteral(" 2.0 KB"), pad("2000")},
        {&folder, col::drive_file_size, QStringLiteral(" 7.8 KB"), pad("8000")},
        {&file, 0, QString(), QString()},
        {&file, 30, QString(), QString()},
        {&file, -1, QString(), QString()},
    };
    for (const want& w : cases) {
        SCOPED_TRACE(w.row->item->nmspname.toStdString() + " column " + std::to_string(w.col));
        EXPECT_EQ(w.row->m_text(w.col, false), w.text);
        EXPECT_EQ(w.row->m_text(w.col, true), w.key);
    }
    EXPECT_FALSE(folder.m_text(col::create_date, true).isEmpty());
    EXPECT_FALSE(folder.m_text(col::file_type, false).isEmpty());
    // The parts answer only for their own columns.
    EXPECT_EQ(file.m_foldinfo(col::name, false), QString());
    EXPECT_EQ(file.m_driveinfo(col::size, false), QString());
}

TEST(c_fgrd_data, texts_of_a_drive_with_and_without_a_medium)
{
    machine m;
    m.tmp.write("drv/a", 3000);
    c_nmsp* d = m.drive_node("drv");
    c_nmsp* usb = f_nmspmain()->m_find_nmsp(m.drive("usb"));
    ASSERT_TRUE(d && usb && d->m_dinf() && usb->m_dinf());
    ASSERT_TRUE(d->m_dinf()->valid);
    ASSERT_FALSE(usb->m_dinf()->valid); // removable drives are not read by default
    m.scan(d);
    c_dinf* di = d->m_dinf();
    const qint64 total = di->m_total_bytes(), free = di->m_free_bytes();
    ASSERT_EQ(total, 4096LL * 1000000);
    // As df counts them: 1,000,000 blocks, 500,000 free of which 400,000 are
    // available; the 100,000 reserved for root are neither used nor free.
    const qint64 used = 4096LL * 500000;
    ASSERT_EQ(free, 4096LL * 400000);
    ASSERT_EQ(di->m_used_bytes(), used);
    const QString percent = f_real1(500000 * 100.0 / 900000);
    ASSERT_EQ(percent, QStringLiteral("55.6"));

    c_fgrd_data drive(d);
    namespace col = fgrd_col;
    struct want {
        int col;
        QString text;
        QString key;
    };
    const want cases[] = {
        {col::drive_type, di->m_type_text(), di->m_type_text()},
        {col::drive_total, QStringLiteral(" 3.8 GB"), pad("4096000000")},
        {col::drive_used, f_size_auto(used), f_sortkey_pad(QString::number(used), true)},
        {col::drive_free, f_size_auto(free), f_sortkey_pad(QString::number(free), true)},
        {col::drive_graph, percent, f_sortkey_pad(percent, true)},
        {col::drive_file_size, f_size_auto(d->m_size()), f_sortkey_pad(QString::number(d->m_size()), true)},
        {col::cluster_size, QStringLiteral("4,096"), pad("4096")},
        {col::total_clusters, QStringLiteral("1,000,000"), pad("1000000")},
        {col::free_clusters, QStringLiteral("400,000"), pad("400000")},
        {col::used_clusters, QStringLiteral("500,000"), pad("500000")},
        {col::file_system, QStringLiteral("ext4"), QStringLiteral("ext4")},
        {col::vol_label, di->label, di->label},
        {col::sector_size, QLocale().toString(qint64(di->bytes_per_sector)),
         f_sortkey_pad(QString::number(di->bytes_per_sector), true)},
    };
    EXPECT_FALSE(di->m_type_text().isEmpty());
    EXPECT_EQ(d->m_size(), 3000);
    for (const want& w : cases) {
        SCOPED_TRACE(w.col);
        EXPECT_EQ(drive.m_text(w.col, false), w.text);
        EXPECT_EQ(drive.m_text(w.col, true), w.key);
    }

    // Without a medium: the type only.
    c_fgrd_data nomedium(usb);
    EXPECT_FALSE(nomedium.m_text(col::drive_type, false).isEmpty());
    for (int c : {col::drive_total, col::drive_used, col::drive_free, col::drive_graph, col::drive_file_size,
                  col::cluster_size, col::total_clusters, col::used_clusters, col::free_clusters, col::file_system,
                  col::vol_label, col::sector_size}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(nomedium.m_text(c, false), QString());
        EXPECT_EQ(nomedium.m_text(c, true), QString());
    }

    // A drive that reports no space at all has no use figure, never a
    // division by zero.
    const c_dinf saved = *di;
    di->used_clusters = 0;
    di->free_clusters = 0;
    EXPECT_EQ(drive.m_text(col::drive_graph, false), QString());
    // Cluster counts past 32 bits (a 16 TiB drive of 4 KiB clusters).
    di->total_clusters = 4294967296ULL;
    di->used_clusters = 4294967296ULL;
    di->free_clusters = 0;
    EXPECT_EQ(drive.m_text(col::total_clusters, false), QStringLiteral("4,294,967,296"));
    EXPECT_EQ(drive.m_text(col::used_clusters, true), pad("4294967296"));
    *di = saved;
}

TEST(c_fgrd_data, row_order)
{
    machine m;
    m.tmp.mkdir("drv/Bdir");
    m.tmp.write("drv/Bdir/x", 100);
    m.tmp.mkdir("drv/cdir");
    m.tmp.write("drv/cdir/x", 9000);
    m.tmp.write("drv/a10", 1024);
    m.tmp.write("drv/A9", 999);
    m.tmp.write("drv/z.txt", 5000);
    m.set_times("drv/a10", t_2000);
    m.set_times("drv/A9", t_1999);
    m.set_times("drv/z.txt", t_2001);
    m.set_times("drv/Bdir", t_2001 + 10);
    m.set_times("drv/cdir", t_1999 - 10);
    c_nmsp* d = m.drive_node("drv");
    ASSERT_NE(d, nullptr);
    c_fgrd_data_list rows = rows_of(d);
    ASSERT_EQ(rows.size(), 5u);

    auto sorted = [&](int col, bool asc) {
        f_fgrd_sort(rows, col, asc);
        // The one-key-per-row sort gives the order of the comparison.
        for (size_t i = 1; i < rows.size(); ++i)
            EXPECT_LE(f_fgrd_compare(rows[i - 1].get(), rows[i].get(), col, asc), 0)
                << col << (asc ? " up " : " down ") << i;
        return order_of(rows);
    };
    namespace col = fgrd_col;

    // A folder still being scanned sorts below every known size, and above them
    // descending (folders-first off).
    opt::Sort = opt::sort_name;
    const QString up = sorted(col::size, true);
    EXPECT_TRUE(up.startsWith(QStringLiteral("Bdir cdir")) || up.startsWith(QStringLiteral("cdir Bdir"))) << up.toStdString();
    EXPECT_EQ(up.section(u' ', 2), QStringLiteral("A9 a10 z.txt")); // 999 before 1024: by value, not by text
    const QString down = sorted(col::size, false);
    EXPECT_EQ(down.section(u' ', 0, 2), QStringLiteral("z.txt a10 A9"));

    m.scan(d);
    struct want {
        int sort;
        int col;
        bool asc;
        const char* order;
    };
    const want cases[] = {
        // No sort column: the namespace order under Sort.
        {opt::sort_name, -1, true, "a10 A9 Bdir cdir z.txt"},
        {opt::sort_name | opt::sort_folders_first, -1, true, "Bdir cdir a10 A9 z.txt"},
        {opt::sort_size | opt::sort_folders_first, -1, true, "cdir Bdir z.txt a10 A9"},
        // Names ignore case and compare code units: a10 before A9.
        {opt::sort_name, col::name, true, "a10 A9 Bdir cdir z.txt"},
        {opt::sort_name, col::name, false, "z.txt cdir Bdir A9 a10"},
        {opt::sort_name | opt::sort_folders_first, col::name, true, "Bdir cdir a10 A9 z.txt"},
        {opt::sort_name | opt::sort_folders_first, col::name, false, "cdir Bdir z.txt A9 a10"},
        {opt::sort_name, col::size, true, "Bdir A9 a10 z.txt cdir"},
        {opt::sort_name, col::size, false, "cdir z.txt a10 A9 Bdir"},
        // Folders first holds in either direction.
        {opt::sort_folders_first, col::size, false, "cdir Bdir z.txt a10 A9"},
        {opt::sort_folders_first, col::size, true, "Bdir cdir A9 a10 z.txt"},
        // Dates by their four-digit-year key: 1999 before 2000.
        {opt::sort_name, col::update_date, true, "cdir A9 a10 z.txt Bdir"},
        {opt::sort_name, col::update_date, false, "Bdir z.txt a10 A9 cdir"},
        {opt::sort_name, col::size_graph, true, "Bdir A9 a10 z.txt cdir"},
        {opt::sort_name, col::size_graph, false, "cdir z.txt a10 A9 Bdir"},
    };
    for (const want& w : cases) {
        SCOPED_TRACE(std::to_string(w.sort) + " column " + std::to_string(w.col) + (w.asc ? " up" : " down"));
        opt::Sort = w.sort;
        const QString got = sorted(w.col, w.asc);
        EXPECT_TRUE(got.startsWith(QString::fromLatin1(w.order))) << got.toStdString();
    }

    expect_namespace_order_as_compared(rows);

    // Files have no counts: their empty keys sort lowest.
    opt::Sort = opt::sort_name;
    f_fgrd_sort(rows, col::number_of_files, true);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_FALSE(rows[i]->item->m_folderchk()) << i;

    // Every column of every display type sorts both ways without breaking the
    // comparison's own order or putting a file before a folder.
    opt::Sort = opt::sort_folders_first | opt::sort_name;
    for (int c = 1; c <= 29; ++c) {
        for (bool asc : {true, false}) {
            SCOPED_TRACE(std::to_string(c) + (asc ? " up" : " down"));
            const QString got = sorted(c, asc);
            EXPECT_TRUE(got.startsWith(QStringLiteral("Bdir cdir")) || got.startsWith(QStringLiteral("cdir Bdir")))
                << got.toStdString();
        }
    }

    // The column state's sort column and direction.
    c_coldef cols;
    opt::Sort = opt::sort_name;
    cols.m_coldef_data(disptype::file_info)->sortcol = col::size;
    cols.m_coldef_data(disptype::file_info)->ascending = false;
    f_fgrd_sort(rows, cols, disptype::file_info);
    EXPECT_EQ(order_of(rows), QStringLiteral("cdir z.txt a10 A9 Bdir"));
    EXPECT_GT(f_fgrd_compare(rows[4].get(), rows[0].get(), cols, disptype::file_info), 0);
    cols.m_coldef_data(disptype::file_info)->sortcol = -1;
    f_fgrd_sort(rows, cols, disptype::file_info);
    EXPECT_EQ(order_of(rows), QStringLiteral("a10 A9 Bdir cdir z.txt"));
}

// Sorting compares numbers instead of writing the padded key texts; the two
// must give one order, ties included (the percentages round as they are
// written, the dates to the second they show).
TEST(c_fgrd_data, number_keys_order_as_the_key_texts_do)
{
    c_env_scope env;
    auto sign = [](int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); };
    auto key_sign = [&](const c_fgrd_key& a, const c_fgrd_key& b) {
        if (a.known != b.known)
            return a.known ? 1 : -1;
        return a.num < b.num ? -1 : (a.num > b.num ? 1 : 0);
    };
    auto check = [&](const char* what, const auto& values, auto key, auto text) {
        for (auto a : values)
            for (auto b : values) {
                SCOPED_TRACE(std::string(what) + " " + std::to_string(a) + " vs " + std::to_string(b));
                EXPECT_EQ(key_sign(key(a), key(b)), sign(QString::compare(text(a), text(b))));
            }
    };
    const std::int64_t sizes[] = {-5, -1, 0, 1, 999, 1000, 1024, 1025, 999'999'999'999'999'999LL, INT64_MAX};
    check("size", sizes, c_fgrd_data::f_size_key, [](std::int64_t v) { return c_fgrd_data::m_sizetext(v, true); });
    const double percents[] = {-1, std::nan(""), HUGE_VAL, 0, -0.0, 0.04, 0.05, 0.06, 0.25, 0.35, 9.5, 9.94, 9.95,
                               9.96, 10, 12.34, 12.35, 99.95, 100, 250.5};
    check("percent", percents, c_fgrd_data::f_percent_key,
          [](double v) { return c_fgrd_data::m_percenttext(v, true); });
    // Date-time values: days since 1899-12-30 and the fraction of the day;
    // before that day the fraction counts forwards from a negative day.
    const double second = 1.0 / 86400.0;
    const double dates[] = {0, std::nan(""), -1e9, 1e9, 1.5, 36526.5, 36526.5 + second, 36526.5 + 0.4 * second,
                            36526.5 + 0.9996 * second, 36527 - 0.0004 * second, 36527, -1.25, -1.75, -2.5,
                            2958465.99999, -657434.5};
    check("date", dates, c_fgrd_data::f_date_key, [](double v) { return c_fgrd_data::m_datetext(v, true); });
}

// The namespace order of names that share their beginnings, differ in case
// only, or upper-case to more letters than they have: the sort of the whole
// folder and the comparison of two rows agree.
TEST(c_fgrd_data, namespace_order_of_names_that_share_their_beginnings)
{
    machine m;
    const char* names[] = {"file_1", "file_10", "FILE_2", "file_1.txt", "fil\xc3\xa9", "file\xc3\x9f", "files",
                           "f", "file_", "FILE_10x", "File_10", "fileSS", "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab",
                           "file_9", "file_09"};
    // Sizes and times that tie in threes, so that the names decide ties.
    int i = 0;
    for (const char* n : names) {
        const std::string rel = std::string("drv/") + n;
        m.tmp.write(rel.c_str(), 100 * (i % 5));
        m.set_times(rel.c_str(), t_2000 + 60 * (i % 4));
        ++i;
    }
    m.tmp.mkdir("drv/file_5");
    m.tmp.mkdir("drv/FILE_0");
    c_nmsp* d = m.drive_node("drv");
    ASSERT_NE(d, nullptr);
    m.scan(d);
    c_fgrd_data_list rows = rows_of(d);
    ASSERT_EQ(rows.size(), std::size(names) + 2);
    expect_namespace_order_as_compared(rows);
    // By code units after upper-casing: a name before its longer forms, "."
    // before the digits, "_" after the capitals, "ß" as "SS".
    opt::Sort = opt::sort_name;
    f_fgrd_sort(rows, -1, true);
    EXPECT_TRUE(order_of(rows).contains(QStringLiteral("file_1 file_1.txt file_10 File_10 FILE_10x FILE_2")))
        << order_of(rows).toStdString();
    const QString got = order_of(rows);
    EXPECT_TRUE(got.startsWith(QStringLiteral("f files ")) && got.contains(QStringLiteral(" file_ FILE_0 file_09 "))
                && got.indexOf(QStringLiteral("file\u00df")) < got.indexOf(QStringLiteral("file_ ")))
        << got.toStdString();
}

// Records are made and let go of in bulk and one by one, in any order: each
// keeps its own values while it lives, and after a whole folder's records
// are gone the next folder's are whole again (the address checker of the
// sanitizer build sees any record used after it went).
TEST(c_fgrd_data, records_made_and_dropped_in_any_order_keep_their_values)
{
    // Stand-ins for nodes, never followed.
    auto node = [](std::size_t i) { return reinterpret_cast<c_nmsp*>(std::uintptr_t{0x1000} + 16 * i); };
    for (int round = 0; round < 2; ++round) {
        c_fgrd_data_list rows;
        const std::size_t n = 40000; // more than one block
        for (std::size_t i = 0; i < n; ++i) {
            rows.push_back(std::make_unique<c_fgrd_data>(node(i)));
            rows.back()->selected = i % 3 == 0;
        }
        // Every other one goes and comes back, as rows do when a folder changes.
        for (std::size_t i = 0; i < n; i += 2)
            rows[i].reset();
        for (std::size_t i = 0; i < n; i += 2) {
            rows[i] = std::make_unique<c_fgrd_data>(node(i));
            rows[i]->selected = i % 3 == 0;
        }
        rows[7]->scan_texts = std::make_unique<QString[]>(3);
        rows[7]->scan_texts[2] = QStringLiteral("12.3");
        std::reverse(rows.begin(), rows.end());
        std::vector<const c_fgrd_data*> seen;
        for (std::size_t i = 0; i < n; ++i) {
            const c_fgrd_data* r = rows[n - 1 - i].get();
            ASSERT_EQ(r->item, node(i)) << i;
            EXPECT_EQ(r->selected, i % 3 == 0) << i;
            EXPECT_EQ(r->scan, c_fgrd_data::c_scan::none) << i;
            seen.push_back(r);
        }
        EXPECT_EQ(rows[n - 1 - 7]->scan_texts[2], QStringLiteral("12.3"));
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    }
}
