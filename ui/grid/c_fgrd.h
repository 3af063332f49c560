#pragma once
// The file grid: the right pane. It shows the children of one namespace node
// (the open item), one row each, in the columns of the display type that fits
// the item, keeps its own row selection, reports a summary of the selected rows,
// copies their paths and enters a folder on a double click on its name.
//
// A QTableView over a model that stores no texts (c_fgrd_cells), rather than
// a QTableWidget: a folder of 1,000,000 entries would need ten million items.
// A cell's text is written when it is painted or asked for, so showing,
// sorting and refreshing a big folder cost a pass over its records, not over
// its cells. The cells of the columns that wait for the scan get their text
// only when a refresh finds the value final; until then they are empty,
// never 0.
//
// Rows are numbered as a string grid with one title row numbers them: grid row
// 0 is the title row (here the header, c_fgrd_head, which is the table's own
// horizontal header), grid row r >= 1 shows row record r - 1 (table row r - 1).
// Grid columns count from 0: column i shows the i-th shown column of the
// display type.
//
// The row records' `selected` flags are the selection. Qt's own selection is
// switched off; the grid's own keyboard handling (c_fgrd_select.cpp) moves a
// current row and the selection with it, as a string grid with row selection
// does (arrows, Page Up/Down, Home/End; Shift extends from the anchor, Ctrl
// moves the current row alone, Ctrl+Shift adds a range, Ctrl+Space toggles,
// Ctrl+A selects all, Enter opens a folder).
//
// A text wider than its cell is drawn shortened with the ellipsis mark on the
// side away from its unit and shows whole as a tooltip (c_fgrd_fit.cpp); the
// default column widths follow the font.
//
// Every row record points at a namespace node it does not own: whenever the
// children of the open item are rebuilt, the main window must show the item
// again (m_set_main) before the grid paints or refreshes.
//
// Threads: main thread only.

#include "ui/common/c_listing_wait.h"
#include "ui/grid/c_coldef.h"
#include "ui/grid/c_fgrd_data.h"

#include <QTableView>
#include <QTimer>

#include <cstdint>
#include <vector>

class QMenu;
class QAction;
class QPainter;
class c_finf;
class c_nmsp;
class c_nmsp_main;
class c_pnlabv;
class c_fgrd_head;
class c_fgrd_pom;
class c_fgrd_host;
class c_fgrd_cells;

class c_fgrd : public QTableView {
    Q_OBJECT
public:
    // The panel is parent (and owner); the namespace tree and the host are not
    // owned and must outlive the grid. Invisible until the first item is shown.
    c_fgrd(QWidget* panel, c_nmsp_main* nmsp_main, c_fgrd_host* host);
    ~c_fgrd() override;

    // --- what the main window calls ---------------------------------------
    // Shows the children of the node (rebuilding all rows: the selection goes);
    // a null node is an internal error and leaves the grid cleared.
    void m_set_main(c_nmsp* node);
    // Fills the cells that wait for the scan where their values are final and
    // re-sorts once the open folder is finished (or always with force). Returns
    // whether the open folder's cells are final; the drive list never is.
    bool m_update(bool force);
    // The folder shown could not be listed: its drive did not answer in time.
    bool m_not_ready() const { return not_ready_; }
    // Caption panel at (left, top), right - left wide; the grid 4 pixels below
    // it, the same width, down to bottom.
    void m_layout(int left, int top, int right, int bottom);
    // Sums the selected rows (all rows when none is) into the host's status bar;
    // clears the status while some figure is not known yet.
    void m_sel_summary();
    // The full paths of the selected rows, a line feed between them, to the clipboard.
    void m_copy_names();
    // Replaces the menu's actions with one checkable action per column of the
    // display type but the Name column (table order, checked when shown, data
    // = column id), each triggering m_colmenu_click.
    void m_fill_colmenu(QMenu* menu);
    // A column menu action: shows or hides its column and shows the item again.
    void m_colmenu_click(QAction* item);
    // Inverts the shown flag of column colid of the display type shown.
    void m_toggle_disp(std::int32_t colid);
    // No display type sorts by a column any more (namespace order).
    void m_sort_reset();
    // Whether the display type shown has a sort column.
    bool m_sort_active() const;
    // Takes the grid's column widths into its column state and the program-wide one.
    void m_save_widths();
    // Drops every row record and empties the cells; nothing is shown.
    void m_clear();
    // m_clear, and forgets the open item too: called before the namespace below
    // it is freed, so that no refresh or paint reaches a freed node.
    void m_detach();
    // The open item's children changed in place (c_nmsp::m_resync): the rows
    // of `gone` go (before those nodes are destroyed), rows come for children
    // that have none, and every figure is filled again, in the header's order.
    // The selection, the current row and the scroll position stay with their
    // rows; nothing else moves.
    void m_sync_rows(const std::vector<c_nmsp*>& gone);
    // Selects exactly the row of the entry with that file information, brings
    // it into view and reports the selection; false when no row shows it.
    bool m_select_finf(const c_finf* f);

    c_nmsp* shown() const { return shown_; }
    int disptype() const { return disptype_; }
    c_pnlabv* caption() { return caption_; }
    c_fgrd_head* header() { return header_; }
    c_fgrd_pom* colmenu() { return colmenu_; }
    c_nmsp_main* nmsp_main() const { return nmsp_; }
    // The grid's working copy of the column state.
    const c_coldef& coldef() const { return coldef_; }
    // The node of the row last pressed in the Name column, else the open item.
    c_nmsp* m_focus_item();

    // --- rows and cells (grid numbering, see above) ------------------------
    // The row record of grid row r, null outside 1..number of records.
    c_fgrd_data* m_data(int row) const;
    const c_fgrd_data_list& m_rows() const { return rows_; }
    // Grid rows, title row included (at least 2 while an item is shown).
    int m_rowcount() const;
    // Grid columns (shown columns of the display type).
    int m_colcount() const;
    // The column id behind grid column col; -1 when there is none.
    std::int32_t m_colid(int col) const;
    // The text of a cell; row 0 holds the titles.
    QString m_cell(int col, int row) const;
    // The cell's rectangle in viewport coordinates (row >= 1).
    QRect m_cell_rect(int col, int row) const;
    // The grid column of the Name column; 0 after an internal error when there is none.
    int m_col_name() const;
    int m_title_height() const { return title_height_; }
    int m_row_height() const { return row_height_; }

    // --- widths and shown texts (c_fgrd_fit.cpp) ------------------------------
    // The default width of a column at the grid's font: the catalogue's width,
    // which was measured for a font 12 pixels high with 6-pixel digits, scaled
    // to this one, and never narrower than its title with a sort mark, nor
    // (for the dates, percentages and drive kinds) than such a value.
    int m_default_width(std::int32_t colid) const;
    // The width a column is shown with: the stored width, or the default width
    // at this font while the stored one is still the catalogue's own.
    int m_shown_width(std::int32_t colid) const;
    // A cell's text as it is drawn at the column's present width: whole, or
    // shortened with the ellipsis mark on the side away from its unit.
    QString m_shown_text(int col, int row) const;
    // The widest text of a column, title included, with its margins: the
    // width that a double click on the edge of its header section gives it.
    int sizeHintForColumn(int column) const override;

    // --- selection -----------------------------------------------------------
    bool m_is_selected(int row) const;
    int m_sel_count() const;
    // Rows min(a,b)..max(a,b) get value; the others false with clear, else
    // unchanged. Name cells whose flag changed are repainted.
    void m_select_range(int a, int b, bool clear, bool value);
    void m_select_all(bool value);
    // The keyboard's current row (the row last moved to or clicked); 0 none.
    int m_current_row() const { return cur_row_; }
    // Where a Shift range starts: the row of the last click or plain move.
    int m_anchor() const { return anchor_; }
    // A keyboard move to a row (clamped to the rows): without modifiers it
    // selects that row alone, with Shift the rows from the anchor, with Ctrl
    // and Shift it adds them, with Ctrl alone only the current row moves. The
    // status follows at once, the background read 300 ms after the last move.
    void m_key_move(int row, Qt::KeyboardModifiers mods);
    // Enter: opens the current row when it is a folder, as a double click on
    // its name does.
    void m_key_enter();
    // Fully visible data rows: the step of Page Up / Page Down.
    int m_page_rows() const;

    // --- the steps of showing and refreshing, public for the header and tests
    void m_set_disptype();
    void m_set_titles();
    void m_set_rows();
    // The rows of the shown folder's children, listed (m_set_rows) or not
    // ready.
    void m_fill_rows();
    // The listing on its thread is done or given up: the rows now.
    void m_listed();
    void m_set_rowcount();
    bool m_update_drives();
    void m_set_row_scan(int row);

    // The header's section click and resize.
    void m_section_click(int section);
    void m_section_resize();

signals:
    // An item was shown (m_set_main), for the views that follow the grid.
    void shown_set();
    // A refresh read new figures (m_update did more than find them final).
    void updated();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    friend class c_fgrd_delegate;
    // Where and how a cell's text is drawn: the rectangle left after the
    // icon or the right margin, the alignment, the side that goes when it
    // does not fit, and the text (a percentage with its "%").
    struct c_cell_text {
        QRect rect;
        Qt::Alignment align;
        Qt::TextElideMode elide;
        QString text;
    };
    c_cell_text m_cell_text(int col, int row, const QRect& cell) const;
    // Draws the cell text as m_shown_text gives it.
    void m_draw_text(QPainter* p, const c_cell_text& t) const;
    // Sorts the rows again; the cell texts, the current row, the anchor and
    // the pressed row follow their records, the scroll position stays.
    void m_resort_keep_place();
    void m_row_into_view(int row);
    // The current row moves (its focus frame with it).
    void m_set_current(int row);
    // The bounds of the rows that may be selected: widened as rows are
    // selected, narrowed when all are cleared, recomputed after a sort.
    void m_sel_bounds_add(int lo, int hi);
    void m_sel_bounds_reset();
    // Inverts one row's flag.
    void m_toggle_selected(int row);
    // The program's painting of one cell over the default drawing (background
    // and left-aligned stored text), rect in viewport coordinates.
    void m_draw_cell(QPainter* p, int col, int row, const QRect& rect);
    void m_draw_name(QPainter* p, int row, const QRect& rect);
    void m_draw_graph(QPainter* p, const QRect& rect, const QString& text, bool centred, bool framed);
    void m_draw_right(QPainter* p, const QRect& rect, const QString& text);
    void m_redraw_names();
    void m_redraw_name(int row);
    // The grid's steps of a mouse press (after the view's own).
    void m_press(QMouseEvent* e);
    void m_font_heights();
    // (grid column, grid row) under a viewport point; -1 for none.
    void m_cell_at(const QPoint& pos, int* col, int* row) const;
    void m_sort_rows();
    void m_coldef_publish();
    // The text of (grid column, grid row >= 1): the value now, or for the
    // columns that wait for the scan the figures of the last refresh that
    // found the row final (empty before).
    QString m_row_text(int col, int row) const;

    c_fgrd_pom* colmenu_ = nullptr;
    c_nmsp_main* nmsp_ = nullptr;
    c_fgrd_host* host_ = nullptr;
    int disptype_ = -1;
    c_coldef coldef_;
    c_nmsp* shown_ = nullptr;
    bool complete_ = false;
    c_fgrd_data_list rows_;
    c_pnlabv* caption_ = nullptr;
    c_fgrd_head* header_ = nullptr;
    int anchor_ = 0;
    int focus_row_ = -1;

    c_fgrd_cells* cells_ = nullptr; // the table model; a child of the grid
    int title_height_ = 0;
    int row_height_ = 16;
    bool painted_selected_name_ = false; // set by the Name painter during one paint
    // The folder could not be listed because its drive does not answer: the
    // grid says so instead of showing an empty list, and lists it again at a
    // later refresh.
    bool not_ready_ = false;
    bool skip_release_ = false;          // a double click opened another folder
    bool rows_final_ = false;            // rows just built, sorted on final figures
    int cur_row_ = 0;                    // the keyboard's current row; 0 none
    int sel_lo_ = 1, sel_hi_ = 0;        // no selected row outside; none when lo > hi
    QTimer follow_timer_;                // the background read follows keyboard moves late
    // The shown folder's listing while it is made on a thread: the window goes
    // on meanwhile, and the rows come when it is done (m_listed).
    c_listing_wait listing_{this};
};
