// The treemap's layout on trees built in memory: exact tiling of the pane and
// of each folder's inside, areas in proportion to sizes, the aspect ratios of
// the squarified method, sizes 0, folders not read yet, entries too small to
// draw, a folder of 200,000 files, a deep chain; and the fixed file kinds.

#include "tests/support/c_mem_tree.h"
#include "ui/treemap/c_tmap_layout.h"
#include "ui/treemap/f_tmap_kind.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

namespace {

c_tmap_params flat_params()
{
    c_tmap_params p;
    p.inset = 0;
    p.header = 0;
    return p;
}

// How many times each pixel of a w x h pane is covered by the pixel rectangles
// of the items that lie directly in `parent` (-1: the root).
std::vector<int> coverage(const c_tmap_layout& l, int parent, int w, int h)
{
    std::vector<int> cov(static_cast<std::size_t>(w) * h, 0);
    for (const c_tmap_item& it : l.m_items()) {
        if (it.parent != parent)
            continue;
        const c_tmap_pixels p = f_tmap_pixels(it.rect);
        for (int y = std::max(p.y0, 0); y < std::min(p.y1, h); ++y)
            for (int x = std::max(p.x0, 0); x < std::min(p.x1, w); ++x)
                ++cov[static_cast<std::size_t>(y) * w + x];
        EXPECT_GE(p.x0, 0);
        EXPECT_GE(p.y0, 0);
        EXPECT_LE(p.x1, w);
        EXPECT_LE(p.y1, h);
    }
    return cov;
}

// Every pixel inside `inner` covered exactly once, every other pixel not at all.
void expect_tiles(const c_tmap_layout& l, int parent, const c_tmap_pixels& inner, int w, int h)
{
    const std::vector<int> cov = coverage(l, parent, w, h);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            wrong += cov[static_cast<std::size_t>(y) * w + x] != (inner.m_contains(x, y) ? 1 : 0);
    EXPECT_EQ(wrong, 0) << "pixels covered not exactly once (parent " << parent << ")";
}

// Sizes spread over several orders of magnitude, the same for the same seed.
std::vector<qint64> sizes(int n, unsigned seed, qint64 top = 1 << 20)
{
    std::mt19937_64 rng(seed);
    std::vector<qint64> v;
    for (int i = 0; i < n; ++i)
        v.push_back(1 + static_cast<qint64>(std::pow(double(rng() % 1000) / 1000.0, 3.0) * double(top)));
    return v;
}

double aspect(double w, double h) { return std::max(w / h, h / w); }

} // namespace

TEST(f_tmap_squarify, tiles_the_rectangle_with_the_given_areas)
{
    struct row {
        std::vector<double> areas;
        double w, h;
    };
    const row rows[] = {
        {{6, 6, 4, 3, 2, 2, 1}, 6, 4},        // the method's classic example
        {{100}, 10, 10},
        {{50, 50}, 1, 100},                   // a tall thin space
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 5, 2},
        {{90, 5, 3, 1, 0.5, 0.5}, 20, 5},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.areas.size());
        std::vector<c_tmap_rect> rects;
        f_tmap_squarify(r.areas, 0, 0, r.w, r.h, rects);
        ASSERT_EQ(rects.size(), r.areas.size());
        double sum = 0;
        for (std::size_t i = 0; i < rects.size(); ++i) {
            EXPECT_NEAR(rects[i].m_area(), r.areas[i], 1e-4 * r.w * r.h) << i;
            EXPECT_GE(rects[i].x0, 0);
            EXPECT_GE(rects[i].y0, 0);
            EXPECT_LE(rects[i].x1, r.w);
            EXPECT_LE(rects[i].y1, r.h);
            sum += rects[i].m_area();
            for (std::size_t j = 0; j < i; ++j) {
                const double ox = std::min(rects[i].x1, rects[j].x1) - std::max(rects[i].x0, rects[j].x0);
                const double oy = std::min(rects[i].y1, rects[j].y1) - std::max(rects[i].y0, rects[j].y0);
                EXPECT_FALSE(ox > 1e-6 && oy > 1e-6) << i << " overlaps " << j;
            }
        }
        EXPECT_NEAR(sum, r.w * r.h, 1e-4 * r.w * r.h);
    }
}

TEST(f_tmap_squarify, aspect_ratios_are_far_better_than_slice_and_dice)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::vector<qint64> s = sizes(60, seed);
        std::sort(s.begin(), s.end(), std::greater<>());
        const double w = 800, h = 300;
        double total = 0;
        for (qint64 v : s)
            total += double(v);
        std::vector<double> areas;
        for (qint64 v : s)
            areas.push_back(double(v) / total * w * h);
        std::vector<c_tmap_rect> rects;
        f_tmap_squarify(areas, 0, 0, w, h, rects);
        // Weighted by area: what the eye sees of the pane.
        double sq_mean = 0, sq_worst = 0, sd_mean = 0, sd_worst = 0;
        for (std::size_t i = 0; i < areas.size(); ++i) {
            const double weight = areas[i] / (w * h);
            const double a = aspect(rects[i].m_width(), rects[i].m_height());
            sq_mean += a * weight;
            sq_worst = std::max(sq_worst, a);
            // Slice and dice: strips across the long side, each as tall as the pane.
            const double b = aspect(areas[i] / h, h);
            sd_mean += b * weight;
            sd_worst = std::max(sd_worst, b);
        }
        EXPECT_LT(sq_mean, 2.0);
        EXPECT_LT(sq_mean * 4, sd_mean) << "squarified " << sq_mean << ", slice and dice " << sd_mean;
        EXPECT_LT(sq_worst * 10, sd_worst) << "squarified " << sq_worst << ", slice and dice " << sd_worst;
    }
}

TEST(c_tmap_layout, top_level_pixels_tile_the_pane_and_areas_follow_sizes)
{
    struct row {
        int n, w, h;
        unsigned seed;
    };
    const row rows[] = {{1, 100, 50, 1}, {7, 333, 101, 2}, {120, 640, 200, 3}, {40, 17, 640, 4}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.n << " in " << r.w << "x" << r.h);
        c_mem_tree t;
        qint64 total = 0;
        const std::vector<qint64> s = sizes(r.n, r.seed, 1 << 30);
        for (int i = 0; i < r.n; ++i) {
            t.m_file(t.root, "f" + std::to_string(i), s[i]);
            total += s[i];
        }
        t.m_complete();
        c_tmap_params p = flat_params();
        p.min_area = 1e-9; // every entry its own item, however small
        c_tmap_layout l;
        ASSERT_TRUE(l.m_build(t.root, r.w, r.h, p));
        ASSERT_EQ(static_cast<int>(l.m_items().size()), r.n);
        EXPECT_TRUE(l.m_final());
        expect_tiles(l, -1, {0, 0, r.w, r.h}, r.w, r.h);
        for (const c_tmap_item& it : l.m_items()) {
            const double ideal = double(it.size) / double(total) * r.w * r.h;
            // Float coordinates: each edge within a few parts in 10^8 of the pane.
            EXPECT_NEAR(it.rect.m_area(), ideal, 1e-3 * ideal + 1e-4 * (it.rect.m_width() + it.rect.m_height()) + 1e-6);
            // Rounding moves each edge by at most half a pixel.
            const c_tmap_pixels px = f_tmap_pixels(it.rect);
            const double slack = it.rect.m_width() + it.rect.m_height() + 1;
            EXPECT_NEAR(double(px.m_width()) * px.m_height(), ideal, slack);
        }
        // Largest first: the first item is the largest entry.
        EXPECT_EQ(l.m_items().front().size, *std::max_element(s.begin(), s.end()));
    }
}

TEST(c_tmap_layout, folders_are_frames_whose_inside_their_children_tile)
{
    c_mem_tree t;
    c_finf* a = t.m_dir(t.root, "a");
    c_finf* b = t.m_dir(a, "b");
    for (int i = 0; i < 30; ++i)
        t.m_file(a, "x" + std::to_string(i) + ".txt", 1000 + 37 * i);
    for (int i = 0; i < 12; ++i)
        t.m_file(b, "y" + std::to_string(i) + ".png", 5000 + 11 * i);
    t.m_file(t.root, "big.bin", 40000);
    t.m_complete();

    c_tmap_params p;
    p.inset = 2;
    p.header = 14;
    c_tmap_layout l;
    const int w = 500, h = 300;
    ASSERT_TRUE(l.m_build(t.root, w, h, p));
    expect_tiles(l, -1, {0, 0, w, h}, w, h);
    for (const c_finf* folder : {a, b}) {
        const int fi = l.m_find(folder);
        ASSERT_GE(fi, 0);
        const c_tmap_item& it = l.m_items()[fi];
        EXPECT_EQ(it.kind, tmap_folder);
        EXPECT_EQ(it.header, 14);
        EXPECT_EQ(it.inset, 2);
        const c_tmap_pixels px = f_tmap_pixels(it.rect);
        const c_tmap_pixels inner{px.x0 + 2, px.y0 + 2 + 14, px.x1 - 2, px.y1 - 2};
        expect_tiles(l, fi, inner, w, h);
        // Its subtree follows it.
        for (int i = fi + 1; i < it.end; ++i)
            EXPECT_GT(l.m_items()[i].depth, it.depth);
    }
    // The deepest item under a point inside b's inside is one of b's files.
    const c_tmap_item& bi = l.m_items()[l.m_find(b)];
    const c_tmap_pixels bp = f_tmap_pixels(bi.rect);
    const int hit = l.m_hit((bp.x0 + bp.x1) / 2, bp.y1 - 4);
    ASSERT_GE(hit, 0);
    EXPECT_EQ(l.m_items()[hit].node->m_parent(), b);
    EXPECT_EQ(l.m_folder_of(hit), b);
    // The name strip and the frame belong to the folder itself.
    EXPECT_EQ(l.m_hit(bp.x0 + 5, bp.y0 + 5), l.m_find(b));
    EXPECT_EQ(l.m_hit(-1, 0), -1);
    EXPECT_EQ(l.m_hit(w, h - 1), -1);
}

TEST(c_tmap_layout, empty_folders_and_entries_of_size_zero_take_no_area)
{
    c_mem_tree t;
    c_finf* empty = t.m_dir(t.root, "empty");
    c_finf* zeros = t.m_dir(t.root, "zeros");
    for (int i = 0; i < 5; ++i)
        t.m_file(zeros, "z" + std::to_string(i), 0);
    t.m_file(t.root, "zero.txt", 0);
    c_finf* one = t.m_file(t.root, "one.txt", 10);
    t.m_complete();

    c_tmap_layout l;
    ASSERT_TRUE(l.m_build(t.root, 200, 100, flat_params()));
    ASSERT_EQ(l.m_items().size(), 1u);
    EXPECT_EQ(l.m_items()[0].node, one);
    EXPECT_EQ(l.m_find(empty), -1);
    expect_tiles(l, -1, {0, 0, 200, 100}, 200, 100);

    // Nothing at all to draw: no items, and no pointer kept but the root.
    ASSERT_TRUE(l.m_build(zeros, 200, 100, flat_params()));
    EXPECT_TRUE(l.m_items().empty());
    ASSERT_TRUE(l.m_build(empty, 200, 100, flat_params()));
    EXPECT_TRUE(l.m_items().empty());
    // No pane, or no folder.
    ASSERT_TRUE(l.m_build(t.root, 0, 100, flat_params()));
    EXPECT_TRUE(l.m_items().empty());
    ASSERT_TRUE(l.m_build(nullptr, 200, 100, flat_params()));
    EXPECT_TRUE(l.m_items().empty());
}

TEST(c_tmap_layout, folders_not_complete_are_one_block_of_what_is_known)
{
    c_mem_tree t;
    c_finf* done = t.m_dir(t.root, "done");
    t.m_file(done, "d", 100);
    c_mem_tree::m_complete(done);
    c_finf* reading = t.m_dir(t.root, "reading");
    t.m_file(reading, "r1", 300);
    c_finf* inner = t.m_dir(reading, "inner");
    t.m_file(inner, "r2", 50);
    c_finf* inner_done = t.m_dir(reading, "inner_done");
    t.m_file(inner_done, "r3", 25);
    c_mem_tree::m_complete(inner_done);
    c_finf* unread = t.m_add(t.root, "unread", c_finf::attr_dir, 0); // not listed yet: nothing known
    c_finf* failed = t.m_dir(t.root, "failed");
    failed->m_set_state(c_finf::st_failed);
    t.m_file(t.root, "f", 200);

    c_tmap_layout l;
    ASSERT_TRUE(l.m_build(t.root, 300, 200, flat_params()));
    EXPECT_FALSE(l.m_final()) << "the root is still being read";
    const int ri = l.m_find(reading);
    ASSERT_GE(ri, 0);
    const c_tmap_item& r = l.m_items()[ri];
    EXPECT_EQ(r.kind, tmap_pending);
    EXPECT_EQ(r.size, 300 + 50 + 25);
    EXPECT_EQ(r.end, ri + 1) << "a pending folder is not entered";
    EXPECT_EQ(l.m_items()[l.m_find(done)].kind, tmap_folder);
    EXPECT_EQ(l.m_find(unread), -1);
    EXPECT_EQ(l.m_find(failed), -1);
    expect_tiles(l, -1, {0, 0, 300, 200}, 300, 200);

    // Once complete, the same folder is a frame with its entries.
    c_mem_tree::m_complete(inner);
    c_mem_tree::m_complete(reading);
    ASSERT_TRUE(l.m_build(t.root, 300, 200, flat_params()));
    const c_tmap_item& r2 = l.m_items()[l.m_find(reading)];
    EXPECT_EQ(r2.kind, tmap_folder);
    EXPECT_GT(r2.end, l.m_find(reading) + 1);

    // A root not listed yet is one pending block over the pane.
    ASSERT_TRUE(l.m_build(unread, 300, 200, flat_params()));
    ASSERT_EQ(l.m_items().size(), 1u);
    EXPECT_EQ(l.m_items()[0].kind, tmap_pending);
    expect_tiles(l, -1, {0, 0, 300, 200}, 300, 200);
}

TEST(c_tmap_layout, entries_below_a_pixel_merge_into_one_block_after_the_others)
{
    c_mem_tree t;
    c_finf* big = t.m_file(t.root, "big.iso", 1'000'000'000);
    for (int i = 0; i < 1000; ++i)
        t.m_file(t.root, "tiny" + std::to_string(i), 10);
    c_finf* sub = t.m_dir(t.root, "sub"); // a folder too small to draw is merged too
    t.m_file(sub, "s", 20);
    t.m_complete();

    c_tmap_layout l;
    ASSERT_TRUE(l.m_build(t.root, 400, 300, flat_params()));
    ASSERT_EQ(l.m_items().size(), 2u);
    EXPECT_EQ(l.m_items()[0].node, big);
    const c_tmap_item& rest = l.m_items()[1];
    EXPECT_EQ(rest.kind, tmap_rest);
    EXPECT_EQ(rest.node, nullptr);
    EXPECT_EQ(rest.count, 1001);
    EXPECT_EQ(rest.size, 1000 * 10 + 20);
    EXPECT_EQ(l.m_folder_of(1), t.root);
    expect_tiles(l, -1, {0, 0, 400, 300}, 400, 300);
}

TEST(c_tmap_layout, folders_too_small_to_enter_are_one_block_each)
{
    // 100 folders of 500 files in a pane where each folder gets about 16
    // square pixels: none is entered, and none of its files is an item.
    c_mem_tree t;
    for (int i = 0; i < 100; ++i) {
        c_finf* d = t.m_dir(t.root, "d" + std::to_string(i));
        for (int j = 0; j < 500; ++j)
            t.m_file(d, "f" + std::to_string(j), 100);
    }
    t.m_complete();
    c_tmap_layout l;
    c_tmap_params p;
    p.enter_area = 30;
    ASSERT_TRUE(l.m_build(t.root, 40, 40, p));
    ASSERT_EQ(l.m_items().size(), 100u);
    for (const c_tmap_item& it : l.m_items()) {
        EXPECT_EQ(it.kind, tmap_folder);
        EXPECT_FALSE(it.entered);
        EXPECT_EQ(it.depth, 0);
        EXPECT_EQ(it.size, 500 * 100);
    }
    expect_tiles(l, -1, {0, 0, 40, 40}, 40, 40);
    // With room, the same folders are entered.
    ASSERT_TRUE(l.m_build(t.root, 400, 400, p));
    EXPECT_TRUE(l.m_items()[0].entered);
    EXPECT_GT(l.m_items().size(), 100u);
}

TEST(c_tmap_layout, a_folder_of_200000_files)
{
    c_mem_tree t;
    const int n = 200000;
    const std::vector<qint64> s = sizes(n, 7, 1 << 24);
    static const char* const endings[] = {".txt", ".png", ".so", ".c", ".mkv", ""};
    qint64 total = 0;
    for (int i = 0; i < n; ++i) {
        t.m_file(t.root, "file_" + std::to_string(i) + endings[i % 6], s[i]);
        total += s[i];
    }
    t.m_complete();

    const int w = 1000, h = 300;
    c_tmap_layout l;
    ASSERT_TRUE(l.m_build(t.root, w, h, c_tmap_params{}));
    const auto& items = l.m_items();
    EXPECT_LE(items.size(), std::size_t(w) * h);
    EXPECT_GT(items.size(), 1000u);
    expect_tiles(l, -1, {0, 0, w, h}, w, h);
    qint64 sum = 0;
    double area = 0;
    for (const c_tmap_item& it : items) {
        sum += it.size;
        area += it.rect.m_area();
        if (it.kind != tmap_rest) {
            EXPECT_GE(it.rect.m_area(), 1.0 - 1e-3);
        }
    }
    EXPECT_EQ(sum, total) << "merged or not, every byte is somewhere";
    EXPECT_NEAR(area, double(w) * h, 10.0);
}

TEST(c_tmap_layout, a_deep_chain)
{
    // 20,000 folders each inside the last, each with one file: with no frames
    // every level has room, so the layout goes all the way down.
    c_mem_tree t;
    const int depth = 20000;
    c_finf* cur = t.root;
    std::vector<c_finf*> chain;
    for (int i = 0; i < depth; ++i) {
        t.m_file(cur, "f", 1);
        cur = t.m_dir(cur, "d");
        chain.push_back(cur);
    }
    c_finf* last = t.m_file(cur, "last.txt", 1'000'000);
    t.m_complete();

    c_tmap_params p = flat_params();
    p.min_area = 1e-30;
    c_tmap_layout l;
    ASSERT_TRUE(l.m_build(t.root, 600, 400, p));
    const int li = l.m_find(last);
    ASSERT_GE(li, 0);
    EXPECT_EQ(l.m_items()[li].depth, depth);
    EXPECT_EQ(l.m_folder_of(li), chain.back());
    EXPECT_EQ(l.m_items().size(), 2u * depth + 1);
    // The chain's top holds everything but the root's own file, which comes last.
    EXPECT_EQ(l.m_items()[0].end, static_cast<int>(l.m_items().size()) - 1);
    EXPECT_EQ(l.m_items().back().node, t.root->m_child());

    // With frames: full ones while the folders are large, thin ones, then
    // none once they are small, so the chain still reaches its file.
    ASSERT_TRUE(l.m_build(t.root, 600, 400, c_tmap_params{}));
    const auto& items = l.m_items();
    ASSERT_GE(l.m_find(last), 0);
    const auto inset_of = [&](int depth) { return items[l.m_find(chain[depth])].inset; };
    EXPECT_EQ(inset_of(0), 2);
    EXPECT_EQ(inset_of(100), 1);
    EXPECT_EQ(inset_of(depth - 1), 0);
    const c_tmap_pixels deepest = f_tmap_pixels(items[l.m_find(last)].rect);
    EXPECT_GE(std::min(deepest.m_width(), deepest.m_height()), 1);
    EXPECT_LT(std::min(deepest.m_width(), deepest.m_height()), 12);
}

TEST(c_tmap_layout, a_cancelled_build_stops_and_says_so)
{
    c_mem_tree t;
    for (int i = 0; i < 50000; ++i)
        t.m_file(t.root, "f" + std::to_string(i), i + 1);
    t.m_complete();
    std::atomic<bool> cancel{true};
    c_tmap_layout l;
    EXPECT_FALSE(l.m_build(t.root, 500, 500, c_tmap_params{}, &cancel));
    cancel = false;
    EXPECT_TRUE(l.m_build(t.root, 500, 500, c_tmap_params{}, &cancel));
    l.m_clear();
    EXPECT_EQ(l.m_root(), nullptr);
    EXPECT_TRUE(l.m_items().empty());
}

TEST(f_tmap_kind, the_kind_and_colour_of_an_extension_are_fixed)
{
    struct row {
        const char* name;
        e_tmap_kind kind;
        std::uint32_t rgb;
    };
    const row rows[] = {
        {"photo.png", tmap_kind_image, 0x3cb44b},    {"PHOTO.PNG", tmap_kind_image, 0x3cb44b},
        {"clip.MkV", tmap_kind_video, 0xe6194b},     {"song.flac", tmap_kind_audio, 0xf58231},
        {"x.tar.gz", tmap_kind_archive, 0x911eb4},   {"paper.pdf", tmap_kind_document, 0x4363d8},
        {"main.cpp", tmap_kind_source, 0x42d4f4},    {"libz.so.1.2.13", tmap_kind_binary, 0xffd919},
        {"libc.so", tmap_kind_binary, 0xffd919},     {"conf.json", tmap_kind_data, 0xf032e6},
        {"font.ttf", tmap_kind_font, 0x9a9a00},      {"a.unknownx", tmap_kind_other, 0xa0522d},
        {"a.verylongextension", tmap_kind_other, 0xa0522d},
        {"v1.2", tmap_kind_other, 0xa0522d},         {"README", tmap_kind_none, 0x469990},
        {".profile", tmap_kind_none, 0x469990},      {"notes.", tmap_kind_none, 0x469990},
        {"", tmap_kind_none, 0x469990},              {"\xff\xfe.png", tmap_kind_image, 0x3cb44b},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(f_tmap_kind(r.name), r.kind);
        EXPECT_EQ(f_tmap_kind_rgb(f_tmap_kind(r.name)), r.rgb);
    }
    // Every kind has its own colour.
    for (int a = 0; a < tmap_kind_count; ++a)
        for (int b = 0; b < a; ++b)
            EXPECT_NE(f_tmap_kind_rgb(e_tmap_kind(a)), f_tmap_kind_rgb(e_tmap_kind(b)));
}

TEST(f_tmap_kind, the_help_legend_shows_every_kind_in_its_colour)
{
    QFile f(QStringLiteral(DRAVIMO_SOURCE_DIR "/data/dravimo-help.html"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString help = QString::fromUtf8(f.readAll());
    for (int k = 0; k < tmap_kind_count; ++k) {
        const auto kind = e_tmap_kind(k);
        const QString colour = QStringLiteral("#%1").arg(f_tmap_kind_rgb(kind), 6, 16, QLatin1Char('0'));
        const QString title = QString::fromUtf8(f_tmap_kind_title(kind));
        SCOPED_TRACE(title.toStdString());
        EXPECT_TRUE(help.contains(colour, Qt::CaseInsensitive)) << colour.toStdString();
        EXPECT_TRUE(help.contains(title));
    }
}
