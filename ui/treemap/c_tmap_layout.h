#pragma once
// The layout of a treemap: the subtree of one folder as nested rectangles whose
// areas stand for sizes, computed from the file information alone (no widget,
// no painting), so that it runs on a worker thread and in headless tests.
//
// Within one folder the children are placed by the squarified method: largest
// first, in rows along the shorter side of the space left, a row growing while
// that keeps its worst aspect ratio from getting worse. Each child's area is its
// share of the folder's space. A folder becomes a frame: a line of `inset`
// pixels around its children and, where it is tall enough, a strip of `header`
// pixels for its name above them. Its children then share what is inside.
// Small folders get thinner frames and the smallest none (their children
// fill them), so that deep paths do not end in boxes of nothing but frame;
// the drawing's cushions still group their children.
//
//   - A file is one rectangle, drawn as a cushion in the colour of its kind.
//   - A folder that is not complete (not read yet, being read, or failed) is
//     one block, sized by what is known below it so far; it is not entered.
//   - Entries of size 0 take no area and do not appear.
//   - Entries whose rectangle would cover less than `min_area` square pixels
//     are merged into one block per folder, after that folder's other entries.
//   - A folder whose inside is smaller than `enter_area` square pixels is not
//     entered: it is one block, like the merged ones (it could show little
//     more than that, and reading all its entries would cost as much as if
//     it were large).
//
// So the number of items is bounded by the pane's area, not by the number of
// entries, and so are the folders entered: a folder of a million files costs
// one pass over its children, a million folders too small to see cost nothing.
//
// Rectangles are in pane coordinates (floats); the pixels an item covers are
// its edges rounded (f_tmap_pixels). Neighbours share edge values, so the pixel
// rectangles of one folder's children tile its inside exactly; a folder's
// inside is taken from its rounded rectangle, so every frame is whole pixels.
//
// Items are stored in pre-order (a folder before what lies in it), each with
// the index one past its subtree, so a hit test skips whole folders.
//
// Threads: m_build may run on any thread while the scan thread appends to the
// tree (c_finf's publication rules: a folder's figures are read only once its
// state is complete). The layout keeps pointers into the tree; whoever frees
// or resets that tree must drop the layout first. A layout is used by one
// thread at a time.

#include <QtGlobal>

#include <atomic>
#include <cstdint>
#include <vector>

class c_finf;

struct c_tmap_rect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double m_width() const { return double(x1) - double(x0); }
    double m_height() const { return double(y1) - double(y0); }
    double m_area() const { return m_width() * m_height(); }
};

// Whole pixels: columns x0 .. x1 - 1, rows y0 .. y1 - 1.
struct c_tmap_pixels {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int m_width() const { return x1 - x0; }
    int m_height() const { return y1 - y0; }
    bool m_contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    bool m_empty() const { return x1 <= x0 || y1 <= y0; }
};

// The pixels a rectangle covers: each edge rounded to the nearest whole pixel.
c_tmap_pixels f_tmap_pixels(const c_tmap_rect& r);

enum e_tmap_item : std::uint8_t {
    tmap_file,    // one file
    tmap_folder,  // a complete folder: a frame around its children
    tmap_pending, // a folder not complete yet: one block of its known size
    tmap_rest,    // entries too small to draw one by one, merged
};

struct c_tmap_item {
    c_tmap_rect rect;
    const c_finf* node = nullptr; // null for a merged block
    qint64 size = 0;              // the bytes the area stands for
    std::int32_t parent = -1;     // the folder item it lies in; -1: the root folder
    std::int32_t end = 0;         // one past its last descendant
    std::int32_t count = 1;       // entries it stands for (a merged block: many)
    std::uint16_t depth = 0;      // 0: directly in the root folder
    e_tmap_item kind = tmap_file;
    std::uint8_t colour = 0;      // a file's kind (e_tmap_kind)
    std::uint8_t header = 0;      // a folder's name strip in pixels (0: none)
    std::uint8_t inset = 0;       // a folder's frame in pixels (0: none)
    bool entered = false;         // a folder whose entries were laid out inside it
};

struct c_tmap_params {
    // Pixels between a folder's edge and its children: `inset` for a folder
    // at least `full_frame` pixels on its shorter side, 1 down to `thin_frame`,
    // none below.
    int inset = 2;
    int full_frame = 48;
    int thin_frame = 12;
    int header = 0;        // height of a folder's name strip; 0: none
    double min_area = 1.0; // square pixels below which entries are merged
    int enter_area = 16;   // square pixels of inside below which a folder is not entered
};

class c_tmap_layout {
public:
    // Lays out the subtree of `folder` in a pane of width x height pixels,
    // replacing any earlier layout. False when *cancel became true on the way:
    // the layout is then incomplete and must not be used. A folder that is not
    // listed yet is one pending block over the whole pane.
    bool m_build(const c_finf* folder, int width, int height, const c_tmap_params& params,
                 const std::atomic<bool>* cancel = nullptr);
    // Drops every item and the root: no pointer into the tree is kept.
    void m_clear();

    const std::vector<c_tmap_item>& m_items() const { return items_; }
    const c_finf* m_root() const { return root_; }
    int m_width() const { return width_; }
    int m_height() const { return height_; }
    // The root was complete when the layout began: its subtree cannot change
    // any more, so a new layout of the same size would be the same.
    bool m_final() const { return final_; }

    // The deepest item whose pixels hold (x, y); -1 for none.
    int m_hit(int x, int y) const;
    // The folder an item lies in: its parent item's node, or the root.
    const c_finf* m_folder_of(int index) const;
    // The item that shows the node; -1 when none does.
    int m_find(const c_finf* node) const;

private:
    struct c_placed {
        const c_finf* node;
        qint64 size;
        std::int32_t count;
        e_tmap_item kind;
        c_tmap_rect rect;
    };
    struct c_candidate {
        const c_finf* node;
        qint64 size;
        e_tmap_item kind;
    };

    // Places the children of `folder` inside `area`, appending them to pool_
    // in drawing order. False when cancelled.
    bool m_place_children(const c_finf* folder, const c_tmap_pixels& area);
    // What is known so far of the sizes below a folder that is not complete.
    bool m_known_size(const c_finf* folder, qint64* size);
    bool m_cancelled();
    void m_release_work();

    std::vector<c_tmap_item> items_;
    const c_finf* root_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    bool final_ = false;

    // Working space of m_build, given back when it ends.
    c_tmap_params params_;
    const std::atomic<bool>* cancel_ = nullptr;
    unsigned visits_ = 0;
    std::vector<c_placed> pool_;
    std::vector<c_candidate> cand_;
    std::vector<double> areas_;
    std::vector<c_tmap_rect> rects_;
};

// The squarified placement of areas (in this order) into the rectangle, whose
// area they must add up to; rects gets one rectangle per area. Exposed for the
// tests of the method itself.
void f_tmap_squarify(const std::vector<double>& areas, double x0, double y0, double x1, double y1,
                     std::vector<c_tmap_rect>& rects);
