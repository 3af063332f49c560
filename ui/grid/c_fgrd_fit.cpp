// The file grid: how wide its columns are by default, how a text that does
// not fit its cell is drawn, and the tooltip that shows it whole.

#include "ui/grid/c_fgrd.h"

#include "platform/c_mounttab.h"
#include "ui/common/f_text_fit.h"
#include "ui/grid/c_fgrd_cells.h"
#include "ui/grid/c_fgrd_head.h"

#include <QDate>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

// The font the catalogue's widths were measured for: 12 pixels high, digits
// 6 pixels wide, kana 12. The widths scale by how much wider this font sets
// the same texts.
constexpr double catalogue_digits = 60.0; // "0123456789"
constexpr double catalogue_kana = 48.0;   // "フォルダ"

// Margins around a cell's text: the default drawing starts 2 pixels in, the
// name 18 (after its icon), right-aligned texts end 5 pixels before the edge.
constexpr int left_margin = 2;
constexpr int name_margin = 18;
constexpr int right_margin = 5;
// Room for the pixel that an advance may round up by, at each side.
constexpr int slack = 2;

bool is_bar(int32_t c)
{
    return c == fgrd_col::size_graph || c == fgrd_col::size_graph_cluster || c == fgrd_col::size_graph_disk
           || c == fgrd_col::size_graph_disk_cluster || c == fgrd_col::drive_graph;
}

bool is_date(int32_t c)
{
    return c == fgrd_col::update_date || c == fgrd_col::create_date || c == fgrd_col::access_date;
}

// A date-time value with wide digits in every place (2028/08/28 20:08).
double sample_date()
{
    return static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(2028, 8, 28))) + (20 * 60 + 8) / 1440.0;
}

} // namespace

c_fgrd::c_cell_text c_fgrd::m_cell_text(int col, int row, const QRect& cell) const
{
    const int32_t c = m_colid(col);
    const QString t = m_cell(col, row);
    if (c == fgrd_col::name)
        return {cell.adjusted(name_margin, 0, 0, 0), Qt::AlignLeft, Qt::ElideRight, t};
    // The bars' figures keep their "%", the sizes and counts their unit.
    if (c == fgrd_col::drive_graph)
        return {cell, Qt::AlignHCenter, Qt::ElideLeft, t.isEmpty() ? t : t + u'%'};
    if (is_bar(c))
        return {cell.adjusted(0, 0, -right_margin, 0), Qt::AlignRight, Qt::ElideLeft, t.isEmpty() ? t : t + u'%'};
    if (disptype_ >= 0 && c != -1 && coldef_.m_right(disptype_, c))
        return {cell.adjusted(0, 0, -right_margin, 0), Qt::AlignRight, Qt::ElideLeft, t};
    return {cell.adjusted(left_margin, 0, 0, 0), Qt::AlignLeft, Qt::ElideRight, t};
}

void c_fgrd::m_draw_text(QPainter* p, const c_cell_text& t) const
{
    const QString shown = f_text_fit(p->fontMetrics(), t.text, t.rect.width(), t.elide);
    p->drawText(t.rect, int(t.align | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
}

QString c_fgrd::m_shown_text(int col, int row) const
{
    const c_cell_text t = m_cell_text(col, row, m_cell_rect(col, row));
    return f_text_fit(viewport()->fontMetrics(), t.text, t.rect.width(), t.elide);
}

int c_fgrd::m_default_width(int32_t colid) const
{
    if (disptype_ < 0)
        return 0;
    const int base = c_coldef::f_default_width(disptype_, colid);
    const QFontMetrics fm(font());
    const double k = std::max(fm.horizontalAdvance(QStringLiteral("0123456789")) / catalogue_digits,
                              fm.horizontalAdvance(QStringLiteral(u"フォルダ")) / catalogue_kana);
    int w = static_cast<int>(std::lround(base * k));
    // The title with either sort mark fits its section.
    const QString title = f_fgrd_inf_header(colid) + u' ';
    for (bool ascending : {true, false})
        w = std::max(w, header_->m_section_need(title + f_sortmark_text(ascending)));
    // The values of fixed form fit whole: a date, a full bar's figure, the
    // name of a kind of drive.
    if (is_date(colid)) {
        w = std::max(w, fm.horizontalAdvance(c_fgrd_data::m_datetext(sample_date(), false)) + left_margin + slack);
    } else if (is_bar(colid)) {
        w = std::max(w, fm.horizontalAdvance(QStringLiteral("100.0%")) + right_margin + slack);
    } else if (colid == fgrd_col::drive_type) {
        for (int kind : {drive_removable, drive_fixed, drive_remote, drive_cdrom, drive_ramdisk})
            w = std::max(w, fm.horizontalAdvance(f_drive_kind_name(kind)) + left_margin + slack);
    }
    return std::clamp(w, static_cast<int>(c_coldef::width_min), static_cast<int>(c_coldef::width_max));
}

int c_fgrd::m_shown_width(int32_t colid) const
{
    if (disptype_ < 0)
        return 0;
    const int32_t w = coldef_.m_width(disptype_, colid);
    return w == c_coldef::f_default_width(disptype_, colid) ? m_default_width(colid) : w;
}

int c_fgrd::sizeHintForColumn(int column) const
{
    if (column < 0 || column >= m_colcount())
        return -1;
    // Every row, not only those on screen: the column is fitted once, on the
    // user's request, and then holds the widest of them all.
    const QFontMetrics fm = viewport()->fontMetrics();
    const int rows = cells_->rowCount();
    int widest = 0;
    QRect probe(0, 0, 0, m_row_height());
    for (int t = 0; t < rows; ++t) {
        const c_cell_text ct = m_cell_text(column, t + 1, probe);
        if (!ct.text.isEmpty())
            widest = std::max(widest, fm.horizontalAdvance(ct.text));
    }
    // The margins of the cell text: what m_cell_text takes from a cell of width 0.
    const c_cell_text edge = m_cell_text(column, 1, probe);
    const int margins = -edge.rect.width();
    const int title = header_->m_section_need(cells_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
    return std::max(widest + margins + slack, title);
}

bool c_fgrd::viewportEvent(QEvent* e)
{
    // A shortened cell shows its whole text as the tooltip; a whole one none.
    if (e->type() == QEvent::ToolTip) {
        auto* he = static_cast<QHelpEvent*>(e);
        int col, row;
        m_cell_at(he->pos(), &col, &row);
        if (row >= 1 && col >= 0) {
            const QRect cell = m_cell_rect(col, row);
            const c_cell_text t = m_cell_text(col, row, cell);
            bool elided = false;
            f_text_fit(viewport()->fontMetrics(), t.text, t.rect.width(), t.elide, &elided);
            if (elided) {
                QToolTip::showText(he->globalPos(), t.text, viewport(), cell);
                return true;
            }
        }
        QToolTip::hideText();
        e->ignore();
        return true;
    }
    return QTableView::viewportEvent(e);
}
