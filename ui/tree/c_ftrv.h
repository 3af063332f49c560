#pragma once
// The folder tree: the left pane, one tree node per folder of the namespace
// tree, from the Desktop down, filled from the namespace the first time a node
// is opened (and re-synchronised each time it is opened again). Its selection
// drives the rest of the window through c_ftrv_host once it has settled: at
// once on a left-button release, 300 ms after the last keyboard move.
//
// Built on QTreeWidget rather than a QTreeView with a model of our own: the
// namespace tree is already the model, and what the pane adds per node is one
// pointer and a flag, so items that own that record (and free it with
// themselves) plus the widget's own child indicators and recursive stable sort
// by an item comparison are exactly the control this needs; a second model
// would only mirror the namespace and its lifetimes.
//
// Every item's record points at a namespace node it does not own. When the
// namespace is freed below a node, the records below it dangle until
// m_refresh / m_refresh_path has run; nothing else may run in between.
//
// Threads: main thread only.

#include "ui/common/c_listing_wait.h"

#include <QPointer>
#include <QTimer>
#include <QTreeWidget>

#include <memory>
#include <vector>

class c_nmsp;
class c_nmsp_main;
class c_finf;
class c_finf_main;
class c_ftrv_host;
class c_pnlabv;

struct c_ftrv_data {
    c_nmsp* nmsp = nullptr; // not owned
    bool filled = false;
};

// A tree node: owns its record (none while it is being built, or after the
// record was freed for a refresh).
class c_ftrv_item : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    std::unique_ptr<c_ftrv_data> data;
    // The tree's compare handler decides the order.
    bool operator<(const QTreeWidgetItem& other) const override;
};

class c_ftrv : public QTreeWidget {
    Q_OBJECT
public:
    // The pane is parent and owner; the namespace tree and the host are not
    // owned and must outlive the tree view (or be cleared first).
    c_ftrv(QWidget* pane, c_nmsp_main* nmsp_main, c_ftrv_host* host);
    ~c_ftrv() override;

    c_nmsp_main* nmsp_main = nullptr; // the main window clears it before the namespace goes
    c_pnlabv* m_pnlabv() const { return pnlabv_; }

    // First fill when the main window is first shown: Desktop, the computer
    // (selected), then the start path when there is one.
    void m_init_tree();
    c_nmsp* m_selected_nmsp() const;
    c_finf* m_selected_finf() const;
    // Applies the current selection to the rest of the window.
    void m_select_done();
    void m_status();
    // Re-sorts the whole tree, keeping the top visible node in place and the
    // selected node in view.
    void m_sort();
    void m_go_up();
    // Enters a child (a namespace node) of the selected folder.
    void m_listpane_dblclick(c_nmsp* child);
    // Opens the tree along the path and selects the deepest existing folder
    // on it; null (selection unchanged) when not even its first item is found.
    c_ftrv_item* m_select_path(const QString& path);
    c_ftrv_item* m_expand_path(const QString& path);
    // Searches the existing nodes only; nothing is filled.
    c_ftrv_item* m_find_path(const QString& path);
    c_ftrv_item* m_find_disppath(const QString& path_disp);
    // Re-synchronises the nodes below a node (null: the whole tree) after the
    // namespace below it was freed.
    void m_refresh(c_ftrv_item* node);
    void m_refresh_path(const QString& path);
    // Entries of a folder changed in place (c_nmsp::m_resync): the items of
    // `gone` go with everything below them (before those nodes are destroyed);
    // a selection among them moves to the nearest item that stays.
    void m_forget_nodes(const std::vector<c_nmsp*>& gone);
    // The items that show `n` and were filled are filled again, so new
    // subfolders appear where the user has the folder open.
    void m_refill(c_nmsp* n);
    // The file-information tree of the first opened scan root not yet read.
    c_finf_main* m_find_unread_root();
    // Caption first, the tree 4 pixels below it, down to the bottom edge.
    void m_layout(int left, int top, int bottom, int right);
    void m_timer_stop();

    // The node operations, public for the window and the tests.
    c_ftrv_item* m_desktop();
    c_ftrv_item* m_add_node(c_ftrv_item* parent, c_nmsp* nmsp);
    void m_set_node(c_ftrv_item* node, c_nmsp* nmsp);
    // Fills the node (the expanding event) and opens it when it has children.
    bool m_expand_node(c_ftrv_item* node);
    void m_fill(c_ftrv_item* node);
    c_ftrv_item* m_show_nmsp(c_nmsp* nmsp);
    // Negative when a comes first; 0 when either has no record.
    int m_compare_nodes(const c_ftrv_item* a, const c_ftrv_item* b) const;
    static c_ftrv_item* f_item(QTreeWidgetItem* i) { return static_cast<c_ftrv_item*>(i); }
    static c_nmsp* f_nmsp(const QTreeWidgetItem* i);
    // Whether the node shows an expand button.
    static bool f_has_children_mark(const QTreeWidgetItem* i);
    QTimer* m_timer_select() { return &timer_select_; }

    // Also sideways: the item's own start (past its indentation) comes into
    // the pane, with the branch mark before it.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    // scrollToItem, sideways too (QTreeWidget's own goes past scrollTo).
    void m_scroll_to(QTreeWidgetItem* item, ScrollHint hint = EnsureVisible);

protected:
    // A pane that grows shorter (the sideways scroll bar comes when a name is
    // wider than the pane) keeps the selected folder it showed in view.
    bool viewportEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool m_expanding(c_ftrv_item* node);
    void m_expanded(QTreeWidgetItem* node);
    // A collapsed node that hides the selected one becomes the selection.
    void m_collapsed(c_ftrv_item* node);
    void m_change();
    void m_timer();
    void m_drop_stale(c_ftrv_item* node);
    void m_free_data(c_ftrv_item* node, bool recurse);
    void m_resync(c_ftrv_item* node);
    c_ftrv_item* m_show_nethost(const QString& path);
    void m_set_icon(c_ftrv_item* node, c_nmsp* nmsp);

    // A node the user opens whose folder does not list at once: the listing
    // runs on a thread while the window goes on, and the node opens when it
    // is done. One at a time; a later one replaces it.
    bool m_expand_when_listed(c_ftrv_item* node);
    c_ftrv_host* host_;
    c_pnlabv* pnlabv_ = nullptr;
    QTimer timer_select_;
    bool self_expand_ = false; // m_expand_node has already run the expanding step
    c_listing_wait listing_{this};
};
