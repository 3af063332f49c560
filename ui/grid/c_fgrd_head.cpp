#include "ui/grid/c_fgrd_head.h"

#include "ui/grid/c_fgrd.h"
#include "ui/grid/c_fgrd_cells.h"
#include "ui/grid/c_fgrd_pom.h"

#include <QMouseEvent>

c_fgrd_head::c_fgrd_head(c_fgrd* grid)
    : QHeaderView(Qt::Horizontal, grid)
    , grid_(grid)
{
    setSectionsClickable(true);
    setSectionsMovable(false);
    setHighlightSections(false);
    setSortIndicatorShown(false);
    setStretchLastSection(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setSectionResizeMode(QHeaderView::Interactive);
    setMinimumSectionSize(min_width);
    // The menu opens on the release, not through Qt's context-menu event.
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(this, &QHeaderView::sectionClicked, this, &c_fgrd_head::m_section_click);
    connect(this, &QHeaderView::sectionResized, this, &c_fgrd_head::m_section_resize);
}

void c_fgrd_head::m_set_sections()
{
    setFixedHeight(grid_->m_title_height());
    const int n = grid_->m_colcount();
    const int d = grid_->disptype();
    bool ascending = true;
    const int sortcol = d < 0 ? -1 : grid_->coldef().m_getsort(d, &ascending);
    QStringList texts;
    setting_ = true;
    for (int i = 0; i < n; ++i) {
        const int c = grid_->m_colid(i);
        QString t = grid_->m_cell(i, 0);
        if (sortcol != -1 && sortcol == c)
            t += u' ' + f_sortmark_text(ascending);
        texts << t;
        if (i < count())
            resizeSection(i, std::max(min_width, grid_->coldef().m_width(d, c)));
    }
    setting_ = false;
    if (auto* cells = qobject_cast<c_fgrd_cells*>(model()))
        cells->m_set_header_texts(texts);
}

void c_fgrd_head::m_section_click(int section)
{
    if (section < 0 || section >= grid_->m_colcount())
        return;
    grid_->m_section_click(section);
}

void c_fgrd_head::m_section_resize(int, int, int)
{
    if (setting_)
        return;
    grid_->m_section_resize();
}

void c_fgrd_head::mouseReleaseEvent(QMouseEvent* e)
{
    QHeaderView::mouseReleaseEvent(e);
    if (e->button() == Qt::RightButton && grid_->colmenu())
        grid_->colmenu()->popup(e->globalPosition().toPoint());
}
