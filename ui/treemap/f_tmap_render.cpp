#include "ui/treemap/f_tmap_render.h"

#include "scan/c_finf.h"
#include "ui/treemap/c_tmap_layout.h"
#include "ui/treemap/f_tmap_kind.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The cushion surface over an item: z = ax x^2 + bx x + ay y^2 + by y, the sum
// of one parabolic ridge per axis for the item and for each folder around it.
struct c_surface {
    double ax = 0, bx = 0, ay = 0, by = 0;
};

// Ridge heights: the outermost level the highest, each level inside a quarter
// lower, so the folders' bumps show through their files' without flattening them.
constexpr double ridge_top = 0.5;
constexpr double ridge_factor = 0.75;
// Light: a little ambient, the rest from the upper left.
constexpr double light_ambient = 40.0 / 255.0;
constexpr double light_direct = 215.0 / 255.0;
constexpr unsigned cancel_every = 256;

void add_ridge(double& a, double& b, double lo, double hi, double h)
{
    const double w = hi - lo;
    if (w <= 0)
        return;
    // h * 4 (x - lo)(hi - x) / w: its slope at the edges is 4h whatever the
    // width, so small and large rectangles look equally round.
    a -= 4.0 * h / w;
    b += 4.0 * h * (lo + hi) / w;
}

QRgb rgb(std::uint32_t c) { return 0xff000000u | c; }

struct c_canvas {
    QImage& img;
    int w, h;

    // Inside the image; an empty rectangle (a frame's inside that is no
    // wider than the frame, say) comes out with x1 == x0 and y1 == y0.
    c_tmap_pixels clip(c_tmap_pixels p) const
    {
        p.x0 = std::clamp(p.x0, 0, w);
        p.y0 = std::clamp(p.y0, 0, h);
        p.x1 = std::clamp(p.x1, p.x0, w);
        p.y1 = std::clamp(p.y1, p.y0, h);
        return p;
    }

    void fill(c_tmap_pixels p, QRgb c)
    {
        p = clip(p);
        for (int y = p.y0; y < p.y1; ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            std::fill(line + p.x0, line + p.x1, c);
        }
    }

    void dotted(c_tmap_pixels p, QRgb a, QRgb b)
    {
        p = clip(p);
        for (int y = p.y0; y < p.y1; ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = p.x0; x < p.x1; ++x)
                line[x] = ((x + y) & 1) ? b : a;
        }
    }

    void cushion(c_tmap_pixels p, const c_surface& s, std::uint32_t colour)
    {
        p = clip(p);
        static const double lx = -1.0 / std::sqrt(105.0);
        static const double ly = -2.0 / std::sqrt(105.0);
        static const double lz = 10.0 / std::sqrt(105.0);
        const double r = (colour >> 16) & 0xff;
        const double g = (colour >> 8) & 0xff;
        const double b = colour & 0xff;
        for (int y = p.y0; y < p.y1; ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            const double yc = y + 0.5;
            const double ny = -(2.0 * s.ay * yc + s.by);
            const double ny_part = ny * ly + lz;
            const double ny2 = ny * ny + 1.0;
            for (int x = p.x0; x < p.x1; ++x) {
                const double xc = x + 0.5;
                const double nx = -(2.0 * s.ax * xc + s.bx);
                const double cosa = (nx * lx + ny_part) / std::sqrt(nx * nx + ny2);
                const double i = light_ambient + light_direct * std::max(0.0, cosa);
                const auto c8 = [i](double v) { return static_cast<int>(std::min(255.0, v * i)); };
                line[x] = qRgb(c8(r), c8(g), c8(b));
            }
        }
    }
};

QRgb darker(std::uint32_t c, int percent)
{
    return QColor::fromRgb(rgb(c)).darker(percent).rgb();
}

} // namespace

QImage f_tmap_render(const c_tmap_layout& layout, const c_tmap_look& look, const std::atomic<bool>* cancel)
{
    const int w = layout.m_width();
    const int h = layout.m_height();
    if (w <= 0 || h <= 0)
        return QImage();
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(look.background.rgb());
    c_canvas canvas{img, w, h};

    const QRgb frame = rgb(tmap_rgb_frame);
    const QRgb frame_line = rgb(tmap_rgb_frame_line);
    const QRgb pending = rgb(tmap_rgb_pending);
    const QRgb pending_line = darker(tmap_rgb_pending, 125);
    const QRgb rest = rgb(tmap_rgb_rest);
    const QRgb rest_dot = darker(tmap_rgb_rest, 112);

    // The surface of the folder at each depth, in pre-order: an item at depth
    // d lies in the folder last met at depth d - 1.
    std::vector<c_surface> surfaces;
    std::vector<int> headers;
    const auto& items = layout.m_items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (cancel && i % cancel_every == 0 && cancel->load(std::memory_order_relaxed))
            return QImage();
        const c_tmap_item& it = items[i];
        const c_tmap_pixels px = f_tmap_pixels(it.rect);
        c_surface s = it.depth > 0 && it.depth <= surfaces.size() ? surfaces[it.depth - 1] : c_surface{};
        const double height = ridge_top * std::pow(ridge_factor, it.depth);
        add_ridge(s.ax, s.bx, it.rect.x0, it.rect.x1, height);
        add_ridge(s.ay, s.by, it.rect.y0, it.rect.y1, height);
        switch (it.kind) {
        case tmap_file:
            canvas.cushion(px, s, f_tmap_kind_rgb(static_cast<e_tmap_kind>(it.colour)));
            break;
        case tmap_folder:
            if (surfaces.size() <= it.depth)
                surfaces.resize(it.depth + 1u);
            surfaces[it.depth] = s;
            // A line, and inside it the frame's face; a folder with no frame
            // gets the face only, which its children cover. One too small to
            // enter is a block of small entries.
            if (!it.entered) {
                canvas.dotted(px, rest, rest_dot);
            } else if (it.inset > 0) {
                canvas.fill(px, frame_line);
                canvas.fill({px.x0 + 1, px.y0 + 1, px.x1 - 1, px.y1 - 1}, frame);
            } else {
                canvas.fill(px, frame);
            }
            if (it.header > 0)
                headers.push_back(static_cast<int>(i));
            break;
        case tmap_pending:
            canvas.fill(px, pending_line);
            canvas.fill({px.x0 + 1, px.y0 + 1, px.x1 - 1, px.y1 - 1}, pending);
            break;
        case tmap_rest:
            canvas.dotted(px, rest, rest_dot);
            break;
        }
    }

    if (!headers.empty()) {
        QPainter p(&img);
        p.setFont(look.font);
        p.setPen(look.text);
        const QFontMetrics fm(look.font);
        for (int i : headers) {
            if (cancel && cancel->load(std::memory_order_relaxed))
                return QImage();
            const c_tmap_item& it = items[static_cast<std::size_t>(i)];
            const c_tmap_pixels px = f_tmap_pixels(it.rect);
            const QRect strip(px.x0 + 3, px.y0 + 1, px.m_width() - 6, it.header);
            if (strip.width() <= 0)
                continue;
            const QString name = fm.elidedText(it.node->m_name(), Qt::ElideRight, strip.width());
            p.drawText(strip, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
        }
    }
    return img;
}
