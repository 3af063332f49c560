/*
 * Turns a scanned folder tree into a flat, pre-order list of treemap rectangles and answers
 * lookups on it. m_build starts at the given folder, has m_place_children divide each area among
 * the folder's entries through f_tmap_squarify, and enters the finished folders that are large
 * enough, with pool_ as a stack of placed children still waiting. An item's descendants follow it
 * directly, up to its exclusive end index, which lets m_hit skip whole branches. The tree walks
 * poll one cancel flag, and cancellation makes m_build return false. Items point at nodes they
 * don't own, so m_clear must run before those nodes are freed.
 */
#include "ui/treemap/c_tmap_layout.h"

#include "scan/c_finf.h"
#include "ui/treemap/f_tmap_kind.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// How often the walks look at the cancel flag: often enough to stop within a
// millisecond or so, rarely enough to cost nothing.
constexpr unsigned cancel_every = 1024;

int round_edge(float v) { return static_cast<int>(std::lround(v)); }

} // namespace

c_tmap_pixels f_tmap_pixels(const c_tmap_rect& r)
{
    // Edges are rounded, not widths: neighbours that share a float edge get the same pixel edge,
    // so there is neither gap nor overlap between them. A rectangle thinner than a pixel may come
    // out empty.
    return {round_edge(r.x0), round_edge(r.y0), round_edge(r.x1), round_edge(r.y1)};
}

void f_tmap_squarify(const std::vector<double>& areas, double x0, double y0, double x1, double y1,
                     std::vector<c_tmap_rect>& rects)
{
    const std::size_t n = areas.size();
    rects.assign(n, c_tmap_rect{});
    std::size_t i = 0;
    while (i < n) {
        const double w = x1 - x0;
        const double h = y1 - y0;
        if (w <= 0 || h <= 0) {
            // Rounding left nothing for the last areas: they get no pixels.
            for (; i < n; ++i)
                rects[i] = {float(x0), float(y0), float(x0), float(y0)};
            break;
        }
        const double side = std::min(w, h);
        const double side2 = side * side;
        // Grow the row while its worst aspect ratio does not get worse.
        double sum = 0;
        double worst = std::numeric_limits<double>::infinity();
        double big = 0;
        double small = std::numeric_limits<double>::infinity();
        std::size_t j = i;
        while (j < n) {
            const double s = sum + areas[j];
            const double b = std::max(big, areas[j]);
            const double m = std::min(small, areas[j]);
            const double s2 = s * s;
            // A cell is sum / side thick and area * side / sum long, so its aspect ratio is side2
            // * area / s2 or the inverse. The largest and smallest areas give the two extremes; no
            // other cell needs checking.
            const double ratio = std::max(side2 * b / s2, s2 / (side2 * m));
            if (j > i && ratio > worst)
                break;
            worst = ratio;
            sum = s;
            big = b;
            small = m;
            ++j;
        }
        // The row lies along the shorter side; the last row takes exactly what
        // is left, so float drift never leaves a gap at the far edge.
        const bool last = j == n;
        const double thick = sum / side;
        if (w >= h) {
            const double xe = last ? x1 : x0 + thick;
            double y = y0;
            for (std::size_t k = i; k < j; ++k) {
                // The last cell ends exactly on the far edge, so summed rounding errors leave no
                // sliver across the row.
                const double ye = k + 1 == j ? y1 : y + areas[k] / thick;
                rects[k] = {float(x0), float(y), float(xe), float(ye)};
                y = ye;
            }
            x0 = xe;
        } else {
            const double ye = last ? y1 : y0 + thick;
            double x = x0;
            for (std::size_t k = i; k < j; ++k) {
                const double xe = k + 1 == j ? x1 : x + areas[k] / thick;
                rects[k] = {float(x), float(y0), float(xe), float(ye)};
                x = xe;
            }
            y0 = ye;
        }
        i = j;
    }
}

void c_tmap_layout::m_clear()
{
    items_ = {};
    root_ = nullptr;
    width_ = height_ = 0;
    final_ = false;
    m_release_work();
}

bool c_tmap_layout::m_cancelled()
{
    // visits_ runs on across all walks of one build, so many small folders reach the check as
    // surely as one huge folder. Relaxed order is enough for a bare stop flag that carries no
    // other data.
    if (++visits_ % cancel_every != 0 || !cancel_)
        return false;
    return cancel_->load(std::memory_order_relaxed);
}

// False means cancelled: items_ is then partial, and folders still open don't have their final
// end. True with no items is the normal result for a null folder, an empty area or a folder
// without known sizes.
bool c_tmap_layout::m_build(const c_finf* folder, int width, int height, const c_tmap_params& params,
                            const std::atomic<bool>* cancel)
{
    m_clear();
    root_ = folder;
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    params_ = params;
    // Both values are stored per item in eight bits, hence the limit of 255.
    params_.inset = std::clamp(params_.inset, 0, 255);
    params_.header = std::clamp(params_.header, 0, 255);
    // Written as a negation so that NaN is caught as well as zero and negatives. A positive
    // threshold keeps zero areas out of f_tmap_squarify, which divides by them.
    if (!(params_.min_area > 0))
        params_.min_area = std::numeric_limits<double>::min();
    cancel_ = cancel;
    visits_ = 0;
    if (!folder || width_ == 0 || height_ == 0)
        return true;

    const int state = folder->m_state();
    final_ = state == c_finf::st_complete;
    const c_tmap_rect whole{0, 0, float(width_), float(height_)};
    if (!folder->m_dirchk()) {
        c_tmap_item it;
        it.rect = whole;
        it.node = folder;
        it.size = folder->size;
        it.end = 1;
        it.colour = f_tmap_kind(folder->m_name_bytes());
        items_.push_back(it);
        return true;
    }
    if (state == c_finf::st_unread) {
        c_tmap_item it;
        it.rect = whole;
        it.node = folder;
        it.end = 1;
        it.kind = tmap_pending;
        items_.push_back(it);
        return true;
    }

    // Pre-order without recursion, so a chain of folders thousands deep costs
    // heap, not stack: each frame is one folder whose placed children wait in
    // pool_[cur, end).
    struct c_frame {
        // begin is where pool_ is cut back to when the folder is done. item is the folder's own
        // index, or -1 for the root, which has no item; depth is that of its children.
        std::size_t begin, end, cur;
        std::int32_t item;
        std::uint16_t depth;
    };
    std::vector<c_frame> frames;
    if (!m_place_children(folder, {0, 0, width_, height_}))
        return false;
    frames.push_back({0, pool_.size(), 0, -1, 0});
    while (!frames.empty()) {
        c_frame& f = frames.back();
        if (f.cur == f.end) {
            // Everything appended since the folder's own item is a descendant, so the current size
            // is its exclusive end.
            if (f.item >= 0)
                items_[static_cast<std::size_t>(f.item)].end = static_cast<std::int32_t>(items_.size());
            pool_.resize(f.begin);
            frames.pop_back();
            continue;
        }
        // Copied, not referenced: placing this entry's children appends to pool_ and may move it.
        // Parent and depth are copied too, because pushing a frame can invalidate f.
        const c_placed p = pool_[f.cur++];
        const std::int32_t parent = f.item;
        const std::uint16_t depth = f.depth;
        const auto index = static_cast<std::int32_t>(items_.size());
        c_tmap_item it;
        it.rect = p.rect;
        it.node = p.node;
        it.size = p.size;
        it.parent = parent;
        it.end = index + 1;
        it.count = p.count;
        it.depth = depth;
        it.kind = p.kind;
        if (p.kind == tmap_file)
            it.colour = f_tmap_kind(p.node->m_name_bytes());
        if (p.kind != tmap_folder) {
            items_.push_back(it);
            continue;
        }
        // A folder's inside, from its whole pixels: the frame, then the name
        // strip where the folder is tall and wide enough for it to leave room.
        const c_tmap_pixels px = f_tmap_pixels(p.rect);
        const int side = std::min(px.m_width(), px.m_height());
        const int inset = side >= params_.full_frame ? params_.inset
                          : side >= params_.thin_frame ? std::min(params_.inset, 1)
                                                       : 0;
        int header = params_.header;
        // With header 16 and inset 2, a folder lower than 36 or narrower than 32 pixels gets no
        // name strip.
        if (px.m_height() < 2 * (header + inset) || px.m_width() < 2 * header)
            header = 0;
        it.header = static_cast<std::uint8_t>(header);
        it.inset = static_cast<std::uint8_t>(std::min(inset, 255));
        items_.push_back(it);
        const c_tmap_pixels inner{px.x0 + inset, px.y0 + inset + header, px.x1 - inset, px.y1 - inset};
        if (inner.m_empty() || qint64(inner.m_width()) * inner.m_height() < params_.enter_area)
            continue;
        const std::size_t begin = pool_.size();
        if (!m_place_children(p.node, inner))
            return false;
        // Nothing is entered when no child has a size, or when the children's depth would no
        // longer fit in 16 bits; the folder then stays a plain block.
        if (pool_.size() > begin && depth < std::numeric_limits<std::uint16_t>::max()) {
            items_.back().entered = true;
            frames.push_back({begin, pool_.size(), begin, index, static_cast<std::uint16_t>(depth + 1)});
        } else {
            pool_.resize(begin);
        }
    }
    // The picture keeps the layout: only the items, not the working space
    // (which may have held every child of a folder of a million entries).
    m_release_work();
    items_.shrink_to_fit();
    return true;
}

void c_tmap_layout::m_release_work()
{
    pool_ = {};
    cand_ = {};
    areas_ = {};
    rects_ = {};
}

// Adds up what is known below an unfinished folder, without recursion. Finished subfolders count
// by their total and are not walked: a file of 10, a finished folder of 200 and an unfinished one
// holding a file of 5 give 215. When cancelled, *size is left untouched.
bool c_tmap_layout::m_known_size(const c_finf* folder, qint64* size)
{
    qint64 sum = 0;
    const c_finf* n = folder->m_child();
    while (n) {
        if (m_cancelled())
            return false;
        const c_finf* next = nullptr;
        if (!n->m_dirchk())
            sum += n->size;
        else if (n->m_state() == c_finf::st_complete)
            sum += n->m_size_total();
        else
            next = n->m_child(); // still being read: what is there so far
        // With nothing below, climb until a node has a next sibling. Stopping at folder keeps the
        // walk from running on into its siblings.
        if (!next) {
            const c_finf* m = n;
            while (m != folder && !m->m_next())
                m = m->m_parent();
            next = m == folder ? nullptr : m->m_next();
        }
        n = next;
    }
    *size = sum;
    return true;
}

// Appends the folder's drawable children to pool_ and leaves the entries of outer folders there
// alone. The other vectors are scratch, overwritten by each call. Returns false only when
// cancelled; a folder without sizes adds nothing and returns true.
bool c_tmap_layout::m_place_children(const c_finf* folder, const c_tmap_pixels& area)
{
    cand_.clear();
    qint64 total = 0;
    for (const c_finf* c = folder->m_child(); c; c = c->m_next()) {
        if (m_cancelled())
            return false;
        qint64 size = 0;
        e_tmap_item kind;
        if (!c->m_dirchk()) {
            size = c->size;
            kind = tmap_file;
        } else if (c->m_state() == c_finf::st_complete) {
            size = c->m_size_total();
            kind = tmap_folder;
        } else {
            if (!m_known_size(c, &size))
                return false;
            kind = tmap_pending;
        }
        if (size <= 0)
            continue;
        cand_.push_back({c, size, kind});
        total += size;
    }
    if (total <= 0 || cand_.empty())
        return true;

    const double space = double(area.m_width()) * double(area.m_height());
    // Pixels per size unit: 100 x 50 pixels for a total of 1,000,000 gives 0.005, so with min_area
    // 4 entries below 800 are merged.
    const double scale = space / double(total);
    // Entries below the smallest drawable area go into one block at the end.
    const auto small = [&](const c_candidate& c) { return double(c.size) * scale < params_.min_area; };
    const auto kept_end = std::stable_partition(cand_.begin(), cand_.end(), [&](const c_candidate& c) { return !small(c); });
    qint64 rest_size = 0;
    std::int32_t rest_count = 0;
    for (auto it = kept_end; it != cand_.end(); ++it) {
        rest_size += it->size;
        ++rest_count;
    }
    cand_.erase(kept_end, cand_.end());
    // Largest first; equal sizes keep the listing order, so the same tree
    // always gives the same picture.
    std::stable_sort(cand_.begin(), cand_.end(), [](const c_candidate& a, const c_candidate& b) { return a.size > b.size; });

    areas_.clear();
    for (const c_candidate& c : cand_)
        areas_.push_back(double(c.size) * scale);
    // The merged block goes last whatever its size, so its rectangle is rects_.back(). Even a
    // single small entry becomes such a block, with a null node.
    if (rest_count > 0)
        areas_.push_back(double(rest_size) * scale);
    f_tmap_squarify(areas_, area.x0, area.y0, area.x1, area.y1, rects_);
    for (std::size_t i = 0; i < cand_.size(); ++i)
        pool_.push_back({cand_[i].node, cand_[i].size, 1, cand_[i].kind, rects_[i]});
    if (rest_count > 0)
        pool_.push_back({nullptr, rest_size, rest_count, tmap_rest, rects_.back()});
    return true;
}

// Returns the deepest item under the point, or -1. A hit narrows the search to that item's
// descendants; a miss jumps to its end. Over a folder's frame or name strip no child matches, so
// the folder itself is returned.
int c_tmap_layout::m_hit(int x, int y) const
{
    int best = -1;
    auto i = std::size_t(0);
    std::size_t hi = items_.size();
    while (i < hi) {
        const c_tmap_item& it = items_[i];
        if (f_tmap_pixels(it.rect).m_contains(x, y)) {
            best = static_cast<int>(i);
            hi = static_cast<std::size_t>(it.end);
            ++i;
        } else {
            i = static_cast<std::size_t>(std::max<std::int32_t>(it.end, static_cast<std::int32_t>(i) + 1));
        }
    }
    return best;
}

const c_finf* c_tmap_layout::m_folder_of(int index) const
{
    if (index < 0 || index >= static_cast<int>(items_.size()))
        return nullptr;
    const int parent = items_[static_cast<std::size_t>(index)].parent;
    // Top-level items have parent -1 and belong to the folder the layout was built for.
    return parent >= 0 ? items_[static_cast<std::size_t>(parent)].node : root_;
}

int c_tmap_layout::m_find(const c_finf* node) const
{
    // Merged blocks carry a null node, so a null search would otherwise match one of them. Entries
    // merged into a block are not found.
    if (!node)
        return -1;
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].node == node)
            return static_cast<int>(i);
    return -1;
}
