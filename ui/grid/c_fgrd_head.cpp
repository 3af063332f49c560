/*
 * Carries the grid's column state into the title row and Qt's header signals back to the grid.
 * m_set_sections builds the titles, adds the sort mark, sizes the sections and hands the texts to
 * the model. m_fit reads a title back from the model's header data and shortens it, for painting,
 * m_shown_text and the tooltip test alike. Clicks and the user's resizes pass through the handlers
 * to the grid.
 */
#include "ui/grid/c_fgrd_head.h"

#include "ui/grid/c_fgrd.h"
#include "ui/grid/c_fgrd_cells.h"
#include "ui/grid/c_fgrd_pom.h"

#include "ui/common/f_text_fit.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QStyleOptionHeader>
#include <QToolTip>

c_fgrd_head::c_fgrd_head(c_fgrd* grid)
    : QHeaderView(Qt::Horizontal, grid)
    , grid_(grid)
{
    setSectionsClickable(true);
    setSectionsMovable(false);
    setHighlightSections(false);
    // The sort mark is part of the title text, so Qt's own indicator stays off.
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
    // resizeSection emits sectionResized at once; without this flag m_section_resize would report
    // these widths to the grid as the user's own.
    setting_ = true;
    for (int i = 0; i < n; ++i) {
        const int c = grid_->m_colid(i);
        QString t = grid_->m_cell(i, 0);
        if (sortcol != -1 && sortcol == c)
            t += u' ' + f_sortmark_text(ascending);
        texts << t;
        // A title that has no section yet is still collected. Without a display type m_shown_width
        // gives 0, which becomes 5 here.
        if (i < count())
            resizeSection(i, std::max(min_width, grid_->m_shown_width(c)));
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

int c_fgrd_head::m_section_need(const QString& text) const
{
    // The style adds its margins to the text. The caller supplies the text, so m_default_width can
    // measure a title with a mark it does not carry now.
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.text = text;
    opt.section = 0;
    return style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), this).width();
}

QString c_fgrd_head::m_fit(int section, int width, bool* elided) const
{
    const QString full = model() ? model()->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.section = section;
    opt.text = full;
    opt.rect = QRect(0, 0, width, height());
    const int room = style()->subElementRect(QStyle::SE_HeaderLabel, &opt, this).width();
    const QFontMetrics fm = fontMetrics();
    bool cut = false;
    QString shown = f_text_fit(fm, full, room, Qt::ElideRight, &cut);
    if (cut) {
        // The title gives way before its sort mark.
        for (bool ascending : {true, false}) {
            // The text alone tells which mark it ends with, so both are tried. With a room of 50
            // pixels and a mark of 14, the title is fitted into 36; a mark that fills the room
            // leaves the plain shortening above in place.
            const QString mark = u' ' + f_sortmark_text(ascending);
            if (full.endsWith(mark) && fm.horizontalAdvance(mark) < room) {
                const QString title = full.chopped(mark.size());
                shown = f_text_fit(fm, title, room - fm.horizontalAdvance(mark), Qt::ElideRight) + mark;
                break;
            }
        }
    }
    if (elided)
        *elided = cut;
    return shown;
}

QString c_fgrd_head::m_shown_text(int section) const
{
    return m_fit(section, sectionSize(section), nullptr);
}

void c_fgrd_head::paintSection(QPainter* painter, const QRect& rect, int logical) const
{
    // initStyleOptionForIndex is given no rectangle, so the width reaches it through this member.
    // It must return to -1 afterwards, or size queries would get the shortened text.
    painting_ = rect.width();
    QHeaderView::paintSection(painter, rect, logical);
    painting_ = -1;
}

void c_fgrd_head::initStyleOptionForIndex(QStyleOptionHeader* option, int logical) const
{
    QHeaderView::initStyleOptionForIndex(option, logical);
    // Only for painting: the size from contents is the whole text's.
    if (painting_ >= 0)
        option->text = m_fit(logical, painting_, nullptr);
}

bool c_fgrd_head::viewportEvent(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        auto* he = static_cast<QHelpEvent*>(e);
        const int section = logicalIndexAt(he->pos());
        bool elided = false;
        // Past the last section logicalIndexAt gives -1; elided then stays false and the tooltip
        // is hidden.
        if (section >= 0 && section < grid_->m_colcount())
            m_fit(section, sectionSize(section), &elided);
        if (elided) {
            QToolTip::showText(he->globalPos(),
                               model()->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString(), viewport());
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QHeaderView::viewportEvent(e);
}
