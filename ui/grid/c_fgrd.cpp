#include "ui/grid/c_fgrd.h"

#include "core/f_huge_pages.h"
#include "core/f_msg.h"
#include "platform/c_bounded_call.h"
#include "platform/c_mounttab.h"
#include "scan/c_dinf.h"
#include "scan/c_finf.h"
#include "scan/c_finf_main.h"
#include "shell/c_nmsp.h"
#include "shell/c_nmsp_main.h"
#include "shell/f_imagelist.h"
#include "ui/grid/c_fgrd_cells.h"
#include "ui/grid/c_fgrd_head.h"
#include "ui/grid/c_fgrd_host.h"
#include "ui/grid/c_fgrd_pom.h"
#include "ui/tree/c_pnlabv.h"

#include <QApplication>
#include <QClipboard>
#include <QHash>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QStyleOption>
#include <QStyledItemDelegate>

#include <algorithm>
#include <unordered_set>
#include <cmath>
#include <cstdint>

// Paints a cell as a string grid does by default (background, stored text on
// the left), then hands it to the grid's own painter.
class c_fgrd_delegate : public QStyledItemDelegate {
public:
    explicit c_fgrd_delegate(c_fgrd* grid)
        : QStyledItemDelegate(grid)
        , grid_(grid)
    {
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect r = option.rect;
        const QPalette& pal = grid_->palette();
        p->fillRect(r, pal.color(QPalette::Base));
        const c_fgrd::c_cell_text t = grid_->m_cell_text(index.column(), index.row() + 1, r);
        if (!t.text.isEmpty()) {
            p->setPen(pal.color(QPalette::Text));
            grid_->m_draw_text(p, t);
        }
        grid_->m_draw_cell(p, index.column(), index.row() + 1, r);
    }

private:
    c_fgrd* grid_;
};

namespace {

// The font's character height in pixels, as a string grid sizes its rows.
int font_pixels(const QFont& f, const QWidget* w)
{
    if (f.pixelSize() > 0)
        return f.pixelSize();
    return std::max(1, static_cast<int>(std::lround(f.pointSizeF() * w->logicalDpiY() / 72.0)));
}

// The shortcut mark drawn over the bottom-left corner of a 16-pixel icon.
const QPixmap& shortcut_mark()
{
    static const QPixmap mark = [] {
        QPixmap m(9, 9);
        m.fill(Qt::white);
        QPainter p(&m);
        p.setPen(Qt::black);
        p.drawRect(0, 0, 8, 8);
        p.drawLine(2, 6, 6, 2);
        p.drawLine(3, 2, 6, 2);
        p.drawLine(6, 2, 6, 5);
        return m;
    }();
    return mark;
}

} // namespace

c_fgrd::c_fgrd(QWidget* panel, c_nmsp_main* nmsp_main, c_fgrd_host* host)
    : QTableView(panel)
    , nmsp_(nmsp_main)
    , host_(host)
{
    setVisible(false);
    cells_ = new c_fgrd_cells(this, [this](int col, int row) { return m_row_text(col, row + 1); });
    setModel(cells_);
    setItemDelegate(new c_fgrd_delegate(this));
    // The row flags are the selection; Qt keeps only a current cell for the keys.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalHeader()->setVisible(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    // Tab leaves the grid; the arrows are the grid's own (keyPressEvent).
    setTabKeyNavigation(false);
    // Holding an arrow key must not restart the background read at every
    // row: it follows the current row once the keys have rested.
    follow_timer_.setSingleShot(true);
    follow_timer_.setInterval(300);
    connect(&follow_timer_, &QTimer::timeout, this, [this] {
        if (host_ && shown_)
            host_->m_scr_update_fread(true, m_focus_item());
    });
    complete_ = false;
    caption_ = new c_pnlabv(this, panel);
    coldef_ = coldef_main;
    disptype_ = -1;
    colmenu_ = new c_fgrd_pom(this);
    anchor_ = 0;
    focus_row_ = -1;
    header_ = new c_fgrd_head(this);
    setHorizontalHeader(header_);
    m_font_heights();
}

c_fgrd::~c_fgrd() = default;

// --- showing -------------------------------------------------------------------

void c_fgrd::m_detach()
{
    m_clear();
    shown_ = nullptr;
    complete_ = false;
}

void c_fgrd::m_sync_rows(const std::vector<c_nmsp*>& gone)
{
    if (!shown_)
        return;
    const std::unordered_set<c_nmsp*> dead(gone.begin(), gone.end());
    // The user's place by the records it names, and the row at the top.
    auto item_at = [this](int row) -> c_nmsp* {
        const c_fgrd_data* d = m_data(row);
        return d ? d->item : nullptr;
    };
    c_nmsp* anchor = item_at(anchor_);
    c_nmsp* focus = item_at(focus_row_);
    c_nmsp* current = item_at(cur_row_);
    const int top_row = rowAt(0);
    c_nmsp* top = top_row >= 0 ? item_at(top_row + 1) : nullptr;

    c_fgrd_data_list kept;
    kept.reserve(rows_.size());
    std::unordered_set<c_nmsp*> have;
    for (auto& r : rows_) {
        if (r->item && dead.count(r->item))
            continue;
        have.insert(r->item);
        kept.push_back(std::move(r));
    }
    for (c_nmsp* c = shown_->m_child(); c; c = c->m_next())
        if (!dead.count(c) && !have.count(c))
            kept.push_back(std::make_unique<c_fgrd_data>(c));
    rows_ = std::move(kept);
    rows_final_ = false;
    complete_ = false;
    m_sort_rows();
    m_set_rowcount();

    auto row_of = [this](const c_nmsp* n) {
        for (std::size_t i = 0; n && i < rows_.size(); ++i)
            if (rows_[i]->item == n)
                return static_cast<int>(i) + 1;
        return 0;
    };
    anchor_ = row_of(anchor);
    focus_row_ = focus ? row_of(focus) : -1;
    if (focus_row_ == 0)
        focus_row_ = -1;
    cur_row_ = row_of(current);
    m_sel_bounds_reset();
    if (const int r = row_of(top); r > 0)
        scrollTo(cells_->index(r - 1, 0), QAbstractItemView::PositionAtTop);
    m_update(true);
}

void c_fgrd::m_clear()
{
    listing_.m_drop();
    rows_.clear();
    sel_lo_ = 1;
    sel_hi_ = 0;
    rows_final_ = false;
    not_ready_ = false;
    disptype_ = -1;
    scrollToTop();
    setCurrentIndex(cells_->index(0, 0));
    anchor_ = 0;
    focus_row_ = -1;
    cur_row_ = 0;
    follow_timer_.stop();
    viewport()->update();
}

void c_fgrd::m_set_main(c_nmsp* node)
{
    m_clear();
    if (!node) {
        f_interr(QStringLiteral("c_fgrd::m_set_main"), 0, 0);
        return;
    }
    shown_ = node;
    complete_ = false;
    caption_->m_set_folder(node);
    m_set_disptype();
    m_set_titles();
    setVisible(true);
    m_set_rows();
    setCurrentIndex(cells_->index(0, 0));
    emit shown_set();
}

void c_fgrd::m_set_disptype()
{
    if (!shown_) {
        disptype_ = -1;
        return;
    }
    if (shown_->special == c_nmsp::special_computer) {
        disptype_ = disptype::drive_info;
        return;
    }
    // A real folder shows its file information whatever the route to it (the
    // home item, the desktop, the trash, a drive); what has no folder behind
    // it shows what the shell knows.
    if (shown_->m_tree()) {
        disptype_ = disptype::file_info;
        return;
    }
    disptype_ = shown_->m_netkind() == 2 ? disptype::net_resource_info : disptype::other_info;
}

void c_fgrd::m_set_titles()
{
    m_font_heights();
    const int n = disptype_ < 0 ? 0 : coldef_.m_dispcount(disptype_);
    cells_->m_set_columns(n);
    for (int i = 0; i < n; ++i)
        cells_->m_set_title(i, f_fgrd_inf_header(coldef_.m_colinf(disptype_, i)));
    header_->m_set_sections();
}

void c_fgrd::m_set_rows()
{
    if (!shown_)
        return;
    not_ready_ = false;
    // A folder that does not list at once (cold on a busy disk, a drive that
    // answers slowly) is listed on a thread while the window goes on.
    if (!shown_->readsub_done && listing_.m_wait(shown_->m_readsub_start(), [this] { m_listed(); })) {
        viewport()->update();
        return;
    }
    m_fill_rows();
    listing_.m_drop();
}

void c_fgrd::m_listed()
{
    rows_.clear();
    m_fill_rows();
    setCurrentIndex(cells_->index(0, 0));
    m_update(false);
}

void c_fgrd::m_fill_rows()
{
    if (!shown_->readsub_done && !shown_->m_readsub_once()) {
        // Enumeration failed (reported there): no records. A drive that did
        // not answer in time is shown as such.
        const QString path = shown_->m_path();
        not_ready_ = !path.isEmpty() && f_bounded_stuck(f_bounded_key(f_mounttab()->m_to_local(path)));
        viewport()->update();
        return;
    }
    // In namespace order the rows come in the order the namespace keeps for
    // the children (made once while they do not change); sorted by a column,
    // they come in their listing order for that sort.
    const bool by_namespace = disptype_ >= 0 && coldef_.m_getsort(disptype_) == -1;
    const std::vector<c_nmsp*>& children =
        by_namespace ? c_nmsp_main::m_children_sorted(shown_) : c_nmsp_main::m_children(shown_);
    rows_.reserve(children.size());
    f_huge_pages(rows_);
    for (c_nmsp* c : children)
        rows_.push_back(std::make_unique<c_fgrd_data>(c));
    // Sorted on final figures when the open folder is finished already: the
    // refresh that follows need not sort and fill the rows a second time.
    c_finf* f = shown_->m_folder_finf();
    rows_final_ = f && f->m_done(true);
    if (!by_namespace)
        m_sort_rows();
    m_set_rowcount();
}

void c_fgrd::m_sort_rows()
{
    if (disptype_ >= 0)
        f_fgrd_sort(rows_, coldef_, disptype_);
}

void c_fgrd::m_set_rowcount()
{
    cells_->m_set_rows(std::max(1, static_cast<int>(rows_.size())));
    // Every value that waits for the scan starts empty again until a refresh
    // finds it final.
    for (auto& d : rows_) {
        d->scan = c_fgrd_data::c_scan::none;
        d->scan_texts.reset();
    }
    viewport()->update();
}

void c_fgrd::m_set_row_scan(int row)
{
    // Written when first asked: a refresh of a million final rows writes
    // the texts of the rows painted only.
    if (c_fgrd_data* d = m_data(row))
        d->scan = c_fgrd_data::c_scan::due;
}

QString c_fgrd::m_row_text(int col, int row) const
{
    c_fgrd_data* d = m_data(row);
    if (!d || col < 0 || col >= m_colcount())
        return QString();
    const int32_t c = m_colid(col);
    if (!coldef_.m_after_scan(disptype_, c))
        return d->m_text(c, false);
    if (d->scan == c_fgrd_data::c_scan::none)
        return QString();
    if (d->scan == c_fgrd_data::c_scan::due) {
        // All of the row's figures at once, as the refresh found them: the
        // row's cells agree with each other until the next refresh. The
        // columns change only with new rows (m_set_main), so the count holds.
        const int n = m_colcount();
        if (!d->scan_texts)
            d->scan_texts = std::make_unique<QString[]>(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const int32_t ci = m_colid(i);
            d->scan_texts[static_cast<std::size_t>(i)] =
                coldef_.m_after_scan(disptype_, ci) ? d->m_text(ci, false) : QString();
        }
        d->scan = c_fgrd_data::c_scan::made;
    }
    return d->scan_texts[static_cast<std::size_t>(col)];
}

bool c_fgrd::m_update_drives()
{
    bool all = true;
    for (int r = 1; m_data(r); ++r) {
        m_set_row_scan(r);
        c_nmsp* n = m_data(r)->item;
        c_dinf* di = n ? n->m_dinf() : nullptr;
        if (di && di->valid) {
            c_finf* f = n->m_finf();
            if (f && !f->m_done(true))
                all = false;
        }
    }
    viewport()->update();
    return all;
}

bool c_fgrd::m_update(bool force)
{
    if (!shown_) {
        complete_ = true;
        return true;
    }
    if (listing_.m_waiting())
        return false; // no rows yet to refresh
    if (not_ready_) {
        // Asked again: the drive may answer by now.
        m_set_rows();
        if (not_ready_ || listing_.m_waiting())
            return false;
    }
    if (complete_ && !force)
        return true;
    if (shown_->special == c_nmsp::special_computer)
        return m_update_drives();
    if (!shown_->m_tree()) {
        complete_ = true;
        return true;
    }
    // Only the first refresh after the rows were built on final figures may
    // skip the sort: later the tree may have been read again meanwhile.
    const bool just_built_final = rows_final_;
    rows_final_ = false;
    c_finf* f = shown_->m_folder_finf();
    if (!f || f->m_state() == c_finf::st_unread)
        return false;
    const bool finished = f->m_done(true);
    // Every refresh leaves the rows in the order the header shows, and the
    // user's place (selection, current row, scroll position) with its rows.
    // While the folder is read only the figures of the scan move rows: a sort
    // column that does not wait for the scan (or the namespace order, whose
    // sizes count once the folder is finished) cannot change the order.
    bool ascending = true;
    const int32_t sortcol = coldef_.m_getsort(disptype_, &ascending);
    const bool moving = sortcol != -1 && coldef_.m_after_scan(disptype_, sortcol);
    // Rows that were just built and sorted on final figures (a header
    // click, a folder shown again) are in order already, forced or not.
    if (!just_built_final && (force || finished || moving))
        m_resort_keep_place();
    if (force)
        m_set_rowcount();
    for (int r = 1; c_fgrd_data* d = m_data(r); ++r) {
        f_fgrd_prefetch(rows_, static_cast<std::size_t>(r - 1));
        c_nmsp* n = d->item;
        if (!n)
            continue;
        // A row whose figures are final keeps them while the folder is read:
        // they change no more until the folder is finished (its share of the
        // folder appears then), so a refresh of a big folder being read
        // looks only at the rows that still wait.
        if (d->scan != c_fgrd_data::c_scan::none && !finished)
            continue;
        if (!n->m_is_dir()) {
            m_set_row_scan(r);
        } else if (c_finf* cf = n->m_finf(); cf && cf->m_done(true)) {
            m_set_row_scan(r);
        }
    }
    if (finished)
        complete_ = true;
    viewport()->update();
    emit updated();
    return complete_;
}

// --- rows and cells ---------------------------------------------------------------

c_fgrd_data* c_fgrd::m_data(int row) const
{
    if (row < 1 || row > static_cast<int>(rows_.size()))
        return nullptr;
    return rows_[static_cast<size_t>(row - 1)].get();
}

int c_fgrd::m_rowcount() const { return cells_->rowCount() + 1; }

int c_fgrd::m_colcount() const { return cells_->columnCount(); }

int32_t c_fgrd::m_colid(int col) const
{
    if (disptype_ < 0 || col < 0 || col >= m_colcount())
        return -1;
    return coldef_.m_colinf(disptype_, col);
}

QString c_fgrd::m_cell(int col, int row) const
{
    return row == 0 ? cells_->m_title(col) : m_row_text(col, row);
}

QRect c_fgrd::m_cell_rect(int col, int row) const
{
    return visualRect(cells_->index(row - 1, col));
}

int c_fgrd::m_col_name() const
{
    const int n = m_colcount();
    for (int i = 0; i < n; ++i)
        if (m_colid(i) == fgrd_col::name)
            return i;
    f_interr(QStringLiteral("c_fgrd::m_col_name"), 0, 0);
    return 0;
}

c_nmsp* c_fgrd::m_focus_item()
{
    if (focus_row_ > 0) {
        if (c_fgrd_data* d = m_data(focus_row_))
            return d->item;
    }
    return shown_;
}

void c_fgrd::m_font_heights()
{
    const int h = font_pixels(font(), this);
    title_height_ = h + 3;
    row_height_ = std::max(16, h + 1);
    verticalHeader()->setDefaultSectionSize(row_height_);
    if (header_)
        header_->setFixedHeight(title_height_);
}

void c_fgrd::changeEvent(QEvent* e)
{
    QTableView::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        m_font_heights();
    else if (e->type() == QEvent::PaletteChange)
        viewport()->update();
}

// --- selection ---------------------------------------------------------------------

bool c_fgrd::m_select_finf(const c_finf* f)
{
    if (!f || !shown_ || !shown_->m_tree())
        return false;
    for (int r = 1; c_fgrd_data* d = m_data(r); ++r) {
        if (!d->item || d->item->m_finf() != f)
            continue;
        anchor_ = r;
        focus_row_ = r;
        m_select_range(r, r, true, true);
        scrollTo(cells_->index(r - 1, m_col_name()));
        m_sel_summary();
        return true;
    }
    return false;
}

void c_fgrd::m_redraw_name(int row)
{
    if (m_colcount() == 0)
        return;
    const QRect r = m_cell_rect(m_col_name(), row);
    if (r.isValid() && r.intersects(viewport()->rect()))
        viewport()->update(r);
}

void c_fgrd::m_redraw_names()
{
    if (m_colcount() == 0)
        return;
    const int first = rowAt(0);
    if (first < 0)
        return;
    int last = rowAt(viewport()->height() - 1);
    if (last < 0)
        last = cells_->rowCount() - 1;
    for (int t = first; t <= last; ++t)
        m_redraw_name(t + 1);
}

void c_fgrd::m_sel_summary()
{
    if (!host_)
        return;
    const bool some = m_sel_count() > 0;
    qint64 bytes = 0, files = 0, folders = 0;
    bool incomplete = false;
    const int first = some ? sel_lo_ : 1;
    const int last = some ? sel_hi_ : m_rowcount() - 1;
    for (int r = first; r <= last && !incomplete; ++r) {
        c_fgrd_data* d = m_data(r);
        if (some && d && !d->selected)
            continue;
        c_nmsp* n = d ? d->item : nullptr;
        // The tree the row's figure is counted on; its figures are final only
        // once no scan reads it.
        c_finf* rf = n ? n->m_finf() : nullptr;
        c_finf_main* tree = rf ? rf->m_owner() : (n ? n->m_tree() : nullptr);
        if (!n || !tree || tree->reading) {
            incomplete = true;
            break;
        }
        const qint64 size = n->m_size();
        if (size == -1) {
            incomplete = true;
            break;
        }
        bytes += size;
        if (n->m_is_dir()) {
            const int fi = n->m_finf() ? n->m_count(c_nmsp::c_count::files) : -1;
            const int fo = n->m_finf() ? n->m_count(c_nmsp::c_count::folders) : -1;
            if (fi == -1 || fo == -1) {
                incomplete = true;
                break;
            }
            files += fi;
            folders += fo;
        } else {
            files += 1;
        }
    }
    if (incomplete)
        host_->m_status_set2(QString(), QString());
    else
        host_->m_status_folder(shown_, files, folders, bytes);
}

void c_fgrd::m_copy_names()
{
    QString text;
    bool first = true;
    for (int r = 1; r < m_rowcount(); ++r) {
        c_fgrd_data* d = m_data(r);
        if (d && !d->selected)
            continue;
        if (!d || !d->item)
            break;
        // A line feed between paths, as text is pasted on this desktop (a
        // carriage return would stay at the end of every line but the last).
        if (!first)
            text += u'\n';
        text += d->item->m_path();
        first = false;
    }
    QApplication::clipboard()->setText(text);
}

// --- columns -------------------------------------------------------------------------

void c_fgrd::m_coldef_publish() { coldef_main = coldef_; }

void c_fgrd::m_save_widths()
{
    if (disptype_ < 0)
        return;
    const int n = m_colcount();
    for (int i = 0; i < n; ++i) {
        // A column still at its default width keeps the catalogue's width in
        // the state, so that it follows the font at the next start too.
        const int32_t c = m_colid(i);
        const int w = columnWidth(i);
        coldef_.m_setwidth(disptype_, c, w == m_default_width(c) ? c_coldef::f_default_width(disptype_, c) : w);
    }
    m_coldef_publish();
}

void c_fgrd::m_toggle_disp(int32_t colid)
{
    if (disptype_ < 0)
        return;
    coldef_.m_setdisp(disptype_, colid, !coldef_.m_getdisp(disptype_, colid));
    m_coldef_publish();
}

void c_fgrd::m_sort_reset()
{
    coldef_.m_sort_reset();
    m_coldef_publish();
}

bool c_fgrd::m_sort_active() const { return disptype_ >= 0 && coldef_.m_getsort(disptype_) != -1; }

void c_fgrd::m_fill_colmenu(QMenu* menu)
{
    if (!menu)
        return;
    menu->clear();
    if (disptype_ < 0)
        return;
    const int n = coldef_.m_colcount(disptype_);
    for (int i = 0; i < n; ++i) {
        bool shown = false;
        const int32_t c = coldef_.m_colinf_at(disptype_, i, &shown);
        if (c == fgrd_col::name)
            continue;
        QAction* a = menu->addAction(f_fgrd_inf_header(c));
        a->setCheckable(true);
        a->setChecked(shown);
        a->setData(c);
        connect(a, &QAction::triggered, this, [this, a] { m_colmenu_click(a); });
    }
}

void c_fgrd::m_colmenu_click(QAction* item)
{
    if (!item || !shown_)
        return;
    m_toggle_disp(item->data().toInt());
    m_set_main(shown_);
    m_update(false);
}

void c_fgrd::m_section_click(int section)
{
    if (!shown_ || disptype_ < 0 || section < 0 || section >= m_colcount())
        return;
    coldef_.m_setsort(disptype_, m_colid(section));
    m_coldef_publish();
    m_set_main(shown_);
    m_update(true);
    header_->m_set_sections();
}

void c_fgrd::m_section_resize() { m_save_widths(); }

// --- layout ----------------------------------------------------------------------------

void c_fgrd::m_layout(int left, int top, int right, int bottom)
{
    caption_->m_set_bounds(left, top, right);
    const int gtop = caption_->y() + caption_->height() + 4;
    setGeometry(left, gtop, caption_->width(), bottom - gtop);
}

// --- painting ----------------------------------------------------------------------------

void c_fgrd::paintEvent(QPaintEvent* e)
{
    painted_selected_name_ = false;
    QTableView::paintEvent(e);
    if (not_ready_ && rows_.empty()) {
        QPainter p(viewport());
        p.setPen(palette().color(QPalette::Text));
        p.drawText(viewport()->rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                   QString::fromUtf8("ドライブの準備ができていません（応答がありません）。"));
    }
    // The status follows what the selected rows now show (the scan goes on);
    // once per paint rather than once per cell.
    if (painted_selected_name_) {
        painted_selected_name_ = false;
        m_sel_summary();
    }
}

void c_fgrd::m_draw_cell(QPainter* p, int col, int row, const QRect& rect)
{
    if (disptype_ < 0 || row == 0)
        return;
    const int32_t c = m_colid(col);
    if (!shown_ || !shown_->readsub_done)
        return;
    switch (c) {
    case fgrd_col::name:
        m_draw_name(p, row, rect);
        break;
    case fgrd_col::size_graph:
    case fgrd_col::size_graph_cluster:
    case fgrd_col::size_graph_disk:
    case fgrd_col::size_graph_disk_cluster:
        m_draw_graph(p, rect, m_cell(col, row), false, false);
        break;
    case fgrd_col::drive_graph:
        m_draw_graph(p, rect, m_cell(col, row), true, true);
        break;
    default:
        if (coldef_.m_right(disptype_, c))
            m_draw_right(p, rect, m_cell(col, row));
        break;
    }
}

void c_fgrd::m_draw_name(QPainter* p, int row, const QRect& rect)
{
    c_fgrd_data* d = m_data(row);
    if (!d)
        return;
    if (!d->item) {
        f_interr(QStringLiteral("c_fgrd::m_draw_name"), 0, 0);
        return;
    }
    const bool highlighted = hasFocus() && d->selected;
    if (highlighted)
        painted_selected_name_ = true;
    const QPalette& pal = palette();
    const QColor bg = pal.color(highlighted ? QPalette::Highlight : QPalette::Base);
    const QColor fg = pal.color(highlighted ? QPalette::HighlightedText : QPalette::Text);
    p->fillRect(rect, bg);

    // Icons are drawn over the row's own background; cached per index and look.
    const QColor base = pal.color(QPalette::Base);
    const quint64 key = (static_cast<quint64>(static_cast<quint32>(d->item->icon_small)) << 1) | (highlighted ? 1u : 0u);
    static QHash<quint64, QPixmap> icons;
    static QRgb icons_base = 0;
    if (icons_base != base.rgb()) {
        icons.clear();
        icons_base = base.rgb();
    }
    auto it = icons.find(key);
    if (it == icons.end()) {
        QPixmap bmp;
        f_imagelist_draw(d->item->icon_small, bmp, true, base, highlighted ? ILD_BLEND50 : ILD_NORMAL,
                         pal.color(QPalette::Highlight));
        it = icons.insert(key, bmp);
    }
    const QPixmap& icon = *it;

    p->save();
    p->setClipRect(rect);
    p->setPen(fg);
    m_draw_text(p, m_cell_text(m_col_name(), row, rect));
    const int icon_top = rect.top() + (rect.height() - icon.height()) / 2;
    p->drawPixmap(rect.left(), icon_top, icon);
    if (d->item->m_is_link()) {
        const QPixmap& mark = shortcut_mark();
        p->drawPixmap(rect.left(), icon_top + 16 - mark.height(), mark);
    }
    // The keyboard's current row: where the keys go on from (Ctrl moves it
    // apart from the selection).
    if (row == cur_row_ && hasFocus()) {
        QStyleOptionFocusRect fr;
        fr.initFrom(this);
        // Styles draw the frame only after the keyboard has moved the focus.
        fr.state |= QStyle::State_KeyboardFocusChange;
        fr.rect = rect;
        fr.backgroundColor = bg;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &fr, p, this);
    }
    p->restore();
}

void c_fgrd::m_draw_graph(QPainter* p, const QRect& rect, const QString& text, bool centred, bool framed)
{
    const QPalette& pal = palette();
    p->fillRect(rect, pal.color(QPalette::Base));
    if (text.isEmpty())
        return;
    p->save();
    p->setClipRect(rect);
    p->setPen(pal.color(QPalette::Text));
    const QString t = text + u'%';
    m_draw_text(p, {centred ? rect : rect.adjusted(0, 0, -5, 0), centred ? Qt::AlignHCenter : Qt::AlignRight,
                    Qt::ElideLeft, t});

    // The bar in inverse video over text and background: every pixel of the
    // bar (and of the frame) inverted once, the rest left as it is.
    const int w = rect.width();
    const int h = rect.height();
    bool ok = false;
    double v = QLocale().toDouble(text, &ok);
    if (!ok)
        v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        v = 0;
    const QRect bar(0, 1, w, std::max(0, h - 2));
    QRegion region;
    if (framed && bar.height() > 0) {
        region += QRect(bar.left(), bar.top(), w, 1);
        region += QRect(bar.left(), bar.bottom(), w, 1);
        region += QRect(bar.left(), bar.top(), 1, bar.height());
        region += QRect(bar.right(), bar.top(), 1, bar.height());
    }
    const int fill = std::clamp(static_cast<int>(std::trunc(w * v * 0.01)), 0, w);
    if (fill > 0)
        region += QRect(0, bar.top(), fill, bar.height());
    region.translate(rect.topLeft());
    p->setCompositionMode(QPainter::CompositionMode_Difference);
    for (const QRect& r : region)
        p->fillRect(r, Qt::white);
    p->restore();
}

void c_fgrd::m_draw_right(QPainter* p, const QRect& rect, const QString& text)
{
    p->fillRect(rect, palette().color(QPalette::Base));
    p->save();
    p->setClipRect(rect);
    p->setPen(palette().color(QPalette::Text));
    m_draw_text(p, {rect.adjusted(0, 0, -5, 0), Qt::AlignRight, Qt::ElideLeft, text});
    p->restore();
}

// --- mouse and focus ---------------------------------------------------------------------

void c_fgrd::m_cell_at(const QPoint& pos, int* col, int* row) const
{
    const QModelIndex i = indexAt(pos);
    *col = i.isValid() ? i.column() : -1;
    *row = i.isValid() ? i.row() + 1 : -1;
}

void c_fgrd::m_press(QMouseEvent* e)
{
    int col, row;
    m_cell_at(e->position().toPoint(), &col, &row);
    if (row == 0)
        return;
    if (col == -1 || row == -1 || m_colcount() == 0 || col != m_col_name()) {
        m_select_all(false);
        return;
    }
    focus_row_ = row;
    if (m_data(row))
        m_set_current(row);
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool shift = mods & Qt::ShiftModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    if (!m_is_selected(row)) {
        if (shift) {
            m_select_range(anchor_, row, true, true);
        } else if (!ctrl) {
            anchor_ = row;
            m_select_range(row, row, true, true);
        }
    }
    if (host_)
        host_->m_scr_update_fread(true, m_focus_item());
    m_sel_summary();
}

void c_fgrd::mousePressEvent(QMouseEvent* e)
{
    QTableView::mousePressEvent(e);
    m_press(e);
}

void c_fgrd::mouseReleaseEvent(QMouseEvent* e)
{
    QTableView::mouseReleaseEvent(e);
    m_save_widths();
    if (skip_release_) {
        // The double click opened another folder: this release belongs to the
        // old rows and must not select anything among the new ones.
        skip_release_ = false;
        return;
    }
    int col, row;
    m_cell_at(e->position().toPoint(), &col, &row);
    if (col == -1 || row == -1)
        return;
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool shift = mods & Qt::ShiftModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    if (e->button() == Qt::LeftButton && row != 0) {
        anchor_ = row;
        if (m_data(row))
            m_set_current(row);
        if (!shift && !ctrl) {
            m_select_range(row, row, true, true);
        } else if (ctrl && !shift) {
            m_toggle_selected(row);
        }
    } else if (e->button() == Qt::RightButton) {
        if (row == 0) {
            colmenu_->popup(e->globalPosition().toPoint());
        } else if (m_sel_count() > 0 && host_) {
            host_->m_grid_popup(e->globalPosition().toPoint());
        }
    }
    m_sel_summary();
}

void c_fgrd::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The second press of a double click is a press like the first.
    QTableView::mousePressEvent(e);
    m_press(e);
    if (e->button() != Qt::LeftButton)
        return;
    c_waitcursor wait;
    int col, row;
    m_cell_at(e->position().toPoint(), &col, &row);
    if (col < 0 || row < 1 || m_colid(col) != fgrd_col::name)
        return;
    c_fgrd_data* d = m_data(row);
    if (!d || !d->item || !d->item->m_folderchk() || !host_)
        return;
    skip_release_ = true;
    host_->m_listpane_dblclick(d->item);
}

void c_fgrd::focusInEvent(QFocusEvent* e)
{
    QTableView::focusInEvent(e);
    m_redraw_names();
}

void c_fgrd::focusOutEvent(QFocusEvent* e)
{
    QTableView::focusOutEvent(e);
    m_redraw_names();
}
