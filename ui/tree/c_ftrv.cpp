#include "ui/tree/c_ftrv.h"

#include "core/c_options.h"
#include "core/f_loadstr.h"
#include "core/f_msg.h"
#include "core/f_path.h"
#include "platform/f_icon_pixmap.h"
#include "scan/c_finf.h"
#include "scan/c_finf_main.h"
#include "shell/c_nmsp_main.h"
#include "ui/tree/c_ftrv_host.h"
#include "ui/tree/c_pnlabv.h"

#include <QHash>
#include <QHeaderView>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <unordered_set>
#include <vector>

bool c_ftrv_item::operator<(const QTreeWidgetItem& other) const
{
    auto* tree = qobject_cast<c_ftrv*>(treeWidget());
    if (!tree || !tree->nmsp_main)
        return QTreeWidgetItem::operator<(other);
    return tree->m_compare_nodes(this, static_cast<const c_ftrv_item*>(&other)) < 0;
}

c_ftrv::c_ftrv(QWidget* pane, c_nmsp_main* nmsp_main_, c_ftrv_host* host)
    : QTreeWidget(pane)
    , nmsp_main(nmsp_main_)
    , host_(host)
{
    setColumnCount(1);
    setHeaderHidden(true);
    // The Desktop is the only root and is never folded away by a button.
    setRootIsDecorated(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    // A deep folder is indented past the pane. The column is as wide as the
    // widest item the view measures, so the pane scrolls sideways to it and its
    // name shows whole. Cut at the pane's width, such an item had no room at
    // all, and the arrow keys lost their place below it (Right jumped back to
    // the Desktop).
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    const int sz = nmsp_main && nmsp_main->imagelist_small ? nmsp_main->imagelist_small->icon_size : 16;
    setIconSize(QSize(sz, sz));

    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* i) {
        if (!self_expand_) {
            const bool later = m_expand_when_listed(f_item(i));
            const bool opens = !later && m_expanding(f_item(i));
            if (!later)
                listing_.m_drop(); // taken while the node was filled, if there was one
            if (!opens) {
                const QSignalBlocker block(this);
                i->setExpanded(false);
                return;
            }
        }
        m_expanded(i);
    });
    connect(this, &QTreeWidget::currentItemChanged, this, [this] { m_change(); });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* i) { m_collapsed(f_item(i)); });

    pnlabv_ = new c_pnlabv(this, pane);
    pnlabv_->setText(f_loadstr(11110));

    timer_select_.setInterval(300);
    connect(&timer_select_, &QTimer::timeout, this, [this] { m_timer(); });
}

c_ftrv::~c_ftrv()
{
    timer_select_.stop();
    // Deleting the items must not run the selection handlers of a half-destroyed view.
    blockSignals(true);
    clear();
}

// --- nodes -------------------------------------------------------------------

c_nmsp* c_ftrv::f_nmsp(const QTreeWidgetItem* i)
{
    auto* t = static_cast<const c_ftrv_item*>(i);
    return t && t->data ? t->data->nmsp : nullptr;
}

bool c_ftrv::f_has_children_mark(const QTreeWidgetItem* i)
{
    return i && (i->childCount() > 0 || i->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator);
}

c_ftrv_item* c_ftrv::m_desktop()
{
    if (!nmsp_main) {
        f_interr(QStringLiteral("c_ftrv::m_desktop"), 0, 0);
        return nullptr;
    }
    c_nmsp* top = nmsp_main->m_top();
    if (!top) {
        f_interr(QStringLiteral("c_ftrv::m_desktop 2"), 0, 0);
        return nullptr;
    }
    if (topLevelItemCount() == 0)
        return m_add_node(nullptr, top);
    auto* root = f_item(topLevelItem(0));
    if (root->text(0) != top->nmspname)
        f_interr(QStringLiteral("c_ftrv::m_desktop 3"), 0, 0);
    return root;
}

c_ftrv_item* c_ftrv::m_add_node(c_ftrv_item* parent, c_nmsp* nmsp)
{
    auto* node = parent ? new c_ftrv_item(parent) : new c_ftrv_item(this);
    node->setText(0, nmsp->nmspname);
    m_set_node(node, nmsp);
    return node;
}

void c_ftrv::m_set_icon(c_ftrv_item* node, c_nmsp* nmsp)
{
    const int sz = iconSize().width();
    QIcon icon;
    icon.addPixmap(f_icon_pixmap(nmsp->icon_small, sz), QIcon::Normal);
    // The view draws a selected node's icon in the Selected mode: the open icon.
    icon.addPixmap(f_icon_pixmap(nmsp->icon_small_open, sz), QIcon::Selected);
    node->setIcon(0, icon);
}

void c_ftrv::m_set_node(c_ftrv_item* node, c_nmsp* nmsp)
{
    m_set_icon(node, nmsp);
    if (nmsp->m_folderchk() && (nmsp->attrs & SFGAO_HASSUBFOLDER))
        node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    else
        node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    node->data = std::make_unique<c_ftrv_data>();
    node->data->nmsp = nmsp;
}

// --- expanding and filling -----------------------------------------------------

bool c_ftrv::m_expand_node(c_ftrv_item* node)
{
    if (!node || !m_expanding(node))
        return false;
    self_expand_ = true;
    node->setExpanded(true);
    self_expand_ = false;
    return true;
}

bool c_ftrv::m_expanding(c_ftrv_item* node)
{
    c_waitcursor wait;
    m_fill(node);
    return f_has_children_mark(node);
}

bool c_ftrv::m_expand_when_listed(c_ftrv_item* node)
{
    c_nmsp* n = f_nmsp(node);
    if (!n || n->readsub_done)
        return false;
    return listing_.m_wait(n->m_readsub_start(), [this, node, n] {
        // The item may have gone meanwhile (a refresh, the folder removed): it
        // is opened only if it is still there and still shows the same folder.
        // A folder given up on fills with nothing and stays closed, as after
        // a listing waited for.
        for (QTreeWidgetItemIterator it(this); *it; ++it)
            if (*it == node) {
                if (f_nmsp(*it) == n)
                    m_expand_node(node);
                return;
            }
    });
}

void c_ftrv::m_expanded(QTreeWidgetItem*)
{
    if (host_)
        host_->m_scr_update_fread(true, m_selected_nmsp());
}

void c_ftrv::m_collapsed(c_ftrv_item* node)
{
    // The selection must not stay on a node that is hidden now: the keys
    // would go on from there, and the panes would show a folder that the tree
    // hides. The collapsed node takes it, and the rest of the window follows
    // as after any selection change.
    for (QTreeWidgetItem* i = currentItem() ? currentItem()->parent() : nullptr; i; i = i->parent()) {
        if (i == node) {
            setCurrentItem(node);
            return;
        }
    }
}

void c_ftrv::m_fill(c_ftrv_item* node)
{
    c_nmsp* n = f_nmsp(node);
    if (!n)
        return;
    if (!n->readsub_done)
        n->m_readsub();
    m_free_data(node, false);
    if (!n->m_child()) {
        qDeleteAll(node->takeChildren());
        node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
        return;
    }
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    // The items not yet claimed in this pass, by their text: two items of one
    // name keep two nodes, and a folder of many subfolders is matched in one
    // pass rather than one search per folder.
    QHash<QString, std::vector<c_ftrv_item*>> unclaimed;
    for (int i = node->childCount() - 1; i >= 0; --i) {
        auto* t = f_item(node->child(i));
        if (!t->data)
            unclaimed[t->text(0)].push_back(t);
    }
    for (c_nmsp* c = n->m_child(); c; c = c->m_next()) {
        if (!c->m_folderchk())
            continue;
        c_ftrv_item* found = nullptr;
        auto it = unclaimed.find(c->nmspname);
        if (it != unclaimed.end() && !it->empty()) {
            found = it->back();
            it->pop_back();
        }
        if (found)
            m_set_node(found, c);
        else
            m_add_node(node, c);
    }
    m_drop_stale(node);
    // Only this subtree changed; the rest keeps its order until m_sort.
    node->sortChildren(0, Qt::AscendingOrder);
    if (node->childCount() == 0)
        node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    setUpdatesEnabled(updates);
    node->data->filled = true;
}

void c_ftrv::m_drop_stale(c_ftrv_item* node)
{
    for (int i = node->childCount() - 1; i >= 0; --i) {
        if (!f_item(node->child(i))->data)
            delete node->takeChild(i);
    }
}

void c_ftrv::m_free_data(c_ftrv_item* node, bool recurse)
{
    if (!node) {
        if (topLevelItemCount() == 0)
            return;
        node = f_item(topLevelItem(0));
        node->data.reset();
    }
    // A loop over the items below, not a recursion: a chain of folders as deep
    // as the user opened costs no stack.
    std::vector<QTreeWidgetItem*> todo{node};
    while (!todo.empty()) {
        QTreeWidgetItem* cur = todo.back();
        todo.pop_back();
        for (int i = 0; i < cur->childCount(); ++i) {
            auto* c = f_item(cur->child(i));
            c->data.reset();
            if (recurse)
                todo.push_back(c);
        }
    }
}

// --- order ---------------------------------------------------------------------

int c_ftrv::m_compare_nodes(const c_ftrv_item* a, const c_ftrv_item* b) const
{
    if (!a->data || !b->data)
        return 0;
    return opt::SortTree ? c_nmsp_main::m_compare(a->data->nmsp, b->data->nmsp)
                         : c_nmsp_main::m_compare_name(a->data->nmsp, b->data->nmsp);
}

void c_ftrv::m_sort()
{
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    QTreeWidgetItem* top = itemAt(0, 0);
    sortItems(0, Qt::AscendingOrder);
    if (top)
        m_scroll_to(top, QAbstractItemView::PositionAtTop);
    // The new order may carry the selected folder out of the view; it is
    // brought back (the top stays where that is enough).
    if (QTreeWidgetItem* cur = currentItem())
        m_scroll_to(cur);
    setUpdatesEnabled(updates);
}

void c_ftrv::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    QTreeWidget::scrollTo(index, hint);
    // Qt shows a column wider than the pane from its left edge; a deep
    // folder's name lies further right, past its indentation.
    if (!index.isValid())
        return;
    const int start = visualRect(index).left() - indentation();
    const int room = viewport()->width();
    if (start < 0 || start > room / 2)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + start);
}

void c_ftrv::m_scroll_to(QTreeWidgetItem* item, ScrollHint hint)
{
    if (item)
        scrollTo(indexFromItem(item), hint);
}

bool c_ftrv::viewportEvent(QEvent* e)
{
    const bool done = QTreeWidget::viewportEvent(e);
    if (e->type() == QEvent::Resize) {
        const auto* re = static_cast<const QResizeEvent*>(e);
        QTreeWidgetItem* cur = currentItem();
        if (cur && re->size().height() < re->oldSize().height()) {
            const QRect r = visualItemRect(cur);
            if (r.top() < re->oldSize().height() && r.bottom() >= re->size().height())
                m_scroll_to(cur);
        }
    }
    return done;
}

// --- selection -------------------------------------------------------------------

void c_ftrv::m_init_tree()
{
    clear();
    c_ftrv_item* root = m_desktop();
    if (!root)
        return;
    m_expand_node(root);
    if (root->childCount() > 0) {
        auto* first = f_item(root->child(0));
        m_expand_node(first);
        setCurrentItem(first);
    }
    if (!opt::StartPath.isEmpty()) {
        if (c_ftrv_item* n = m_expand_path(opt::StartPath))
            setCurrentItem(n);
    }
}

c_nmsp* c_ftrv::m_selected_nmsp() const
{
    return f_nmsp(currentItem());
}

c_finf* c_ftrv::m_selected_finf() const
{
    c_nmsp* n = m_selected_nmsp();
    return n ? n->m_folder_finf() : nullptr;
}

void c_ftrv::m_change()
{
    timer_select_.start();
}

void c_ftrv::m_timer()
{
    timer_select_.stop();
    m_select_done();
}

void c_ftrv::m_timer_stop()
{
    timer_select_.stop();
}

void c_ftrv::m_select_done()
{
    c_waitcursor wait;
    if (!host_)
        return;
    host_->m_grid_set();
    c_nmsp* n = m_selected_nmsp();
    host_->m_scr_update_fread(true, n);
    if (n)
        host_->m_path_show(n->m_path_disp());
    m_status();
}

void c_ftrv::m_status()
{
    if (!host_)
        return;
    // The folder's own figures: a mount point opened from its parent drive
    // shows the drive mounted there, not the junction's 0.
    c_nmsp* n = m_selected_nmsp();
    c_finf* f = n ? n->m_folder_finf() : nullptr;
    if (f) {
        const qint64 size = n->m_folder_size();
        const int files = f->m_count_files();
        const int folders = f->m_count_folders();
        if (size != -1 && files != -1 && folders != -1) {
            host_->m_status_folder(n, files, folders, size);
            return;
        }
    }
    host_->m_status_set2(QString(), QString());
}

void c_ftrv::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton) {
        // A right click does not select.
        e->accept();
        return;
    }
    if (e->button() == Qt::LeftButton)
        timer_select_.stop();
    QTreeWidget::mousePressEvent(e);
}

void c_ftrv::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    if (e->button() == Qt::RightButton) {
        e->accept();
        QTreeWidgetItem* over = itemAt(pos);
        if (over && over == currentItem() && host_)
            host_->m_tree_popup(viewport()->mapToGlobal(pos));
        return;
    }
    QTreeWidget::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton) {
        // The press that changed the selection started the timer; the click
        // applies it now, and only once.
        timer_select_.stop();
        m_select_done();
    }
}

void c_ftrv::m_go_up()
{
    QTreeWidgetItem* cur = currentItem();
    if (cur && cur->parent())
        setCurrentItem(cur->parent());
}

void c_ftrv::m_listpane_dblclick(c_nmsp* child)
{
    auto* sel = f_item(currentItem());
    if (!sel) {
        f_interr(QStringLiteral("c_ftrv::m_listpane_dblclick"), 0, 0);
        return;
    }
    m_expand_node(sel);
    for (int i = 0; i < sel->childCount(); ++i) {
        if (f_nmsp(sel->child(i)) == child) {
            setCurrentItem(sel->child(i));
            return;
        }
    }
    setCurrentItem(sel);
    if (host_ && child)
        host_->m_path_show(child->m_path_disp());
}

// --- paths -----------------------------------------------------------------------

c_ftrv_item* c_ftrv::m_find_path(const QString& path)
{
    QString rest = path;
    const QString first = f_pathchk_firstitem(rest);
    if (first.isEmpty())
        return nullptr;
    // Scan roots and hosts sit in the virtual levels only, so the walk never
    // enters a scan root or a file-system folder: after the namespace was
    // freed below such a folder (a refresh) the records there point at
    // deleted nodes until m_refresh has run.
    c_ftrv_item* cur = nullptr;
    std::vector<QTreeWidgetItem*> stack;
    for (int i = topLevelItemCount() - 1; i >= 0; --i)
        stack.push_back(topLevelItem(i));
    while (!stack.empty() && !cur) {
        auto* t = f_item(stack.back());
        stack.pop_back();
        if (!t->data) {
            f_interr(QStringLiteral("c_ftrv::m_find_path"), 0, 0);
            return nullptr;
        }
        c_nmsp* n = t->data->nmsp;
        if ((n->kind == c_nmsp::kind_scanroot || n->kind == c_nmsp::kind_host) && f_path_equal(n->m_path(), first)) {
            cur = t;
            break;
        }
        if (t->parent() && (n->kind == c_nmsp::kind_scanroot || n->has_finddata))
            continue;
        for (int i = t->childCount() - 1; i >= 0; --i)
            stack.push_back(t->child(i));
    }
    if (!cur)
        return nullptr;
    for (QString item = f_pathchk_firstitem(rest); !item.isEmpty(); item = f_pathchk_firstitem(rest)) {
        c_ftrv_item* next = nullptr;
        for (int i = 0; i < cur->childCount() && !next; ++i) {
            auto* c = f_item(cur->child(i));
            if (!c->data) {
                f_interr(QStringLiteral("c_ftrv::m_find_path"), 0, 0);
                return nullptr;
            }
            if (f_path_equal(c->data->nmsp->find_name, item))
                next = c;
        }
        if (!next)
            return nullptr;
        cur = next;
    }
    return cur;
}

c_ftrv_item* c_ftrv::m_find_disppath(const QString& path_disp)
{
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        c_nmsp* n = f_nmsp(*it);
        if (n && n->m_path_disp() == path_disp)
            return f_item(*it);
    }
    return nullptr;
}

c_ftrv_item* c_ftrv::m_show_nethost(const QString& path)
{
    if (!nmsp_main)
        return nullptr;
    c_nmsp* host = nmsp_main->m_add_nethost(path);
    return host ? m_show_nmsp(host) : nullptr;
}

c_ftrv_item* c_ftrv::m_show_nmsp(c_nmsp* nmsp)
{
    if (!nmsp_main || !nmsp)
        return nullptr;
    std::vector<c_nmsp*> chain;
    c_nmsp::m_path_to(nmsp_main->m_top(), nmsp, chain);
    c_ftrv_item* cur = m_desktop();
    if (!cur)
        return nullptr;
    m_expand_node(cur);
    auto child_named = [](c_ftrv_item* parent, const QString& text) -> c_ftrv_item* {
        for (int i = 0; i < parent->childCount(); ++i) {
            if (parent->child(i)->text(0) == text)
                return f_item(parent->child(i));
        }
        return nullptr;
    };
    for (c_nmsp* c : chain) {
        if (!child_named(cur, c->nmspname))
            m_add_node(cur, c);
        m_expand_node(cur);
        // The fill may have dropped a node that is no folder after all.
        c_ftrv_item* next = child_named(cur, c->nmspname);
        if (!next)
            return cur;
        cur = next;
    }
    m_expand_node(cur);
    return cur;
}

c_ftrv_item* c_ftrv::m_expand_path(const QString& path)
{
    m_show_nethost(path);
    QString rest = path;
    QString item = f_pathchk_firstitem(rest);
    QString acc;
    c_ftrv_item* result = nullptr;
    while (!item.isEmpty()) {
        acc += item;
        c_ftrv_item* found = m_find_path(acc);
        if (!found)
            break;
        item = f_pathchk_firstitem(rest);
        if (!item.isEmpty())
            m_expand_node(found);
        f_path_addsep(acc);
        result = found;
    }
    return result ? result : m_find_disppath(path);
}

c_ftrv_item* c_ftrv::m_select_path(const QString& path)
{
    c_ftrv_item* n = m_expand_path(path);
    if (n)
        setCurrentItem(n);
    return n;
}

// --- refresh ---------------------------------------------------------------------

void c_ftrv::m_refresh(c_ftrv_item* node)
{
    if (!node) {
        if (!nmsp_main || !nmsp_main->m_top()) {
            f_interr(QStringLiteral("c_ftrv::m_refresh"), 0, 0);
            return;
        }
        if (topLevelItemCount() == 0)
            return;
        m_free_data(nullptr, true);
        node = f_item(topLevelItem(0));
        m_set_node(node, nmsp_main->m_top());
    } else {
        m_free_data(node, true);
    }
    m_resync(node);
}

void c_ftrv::m_resync(c_ftrv_item* node)
{
    std::vector<c_ftrv_item*> todo{node};
    while (!todo.empty()) {
        c_ftrv_item* cur = todo.back();
        todo.pop_back();
        if (cur->childCount() == 0 || !cur->data)
            continue;
        m_fill(cur);
        for (int i = 0; i < cur->childCount(); ++i)
            todo.push_back(f_item(cur->child(i)));
    }
}

void c_ftrv::m_refresh_path(const QString& path)
{
    // The folder may be shown by several items (the home item and the same
    // folder below its drive), and the namespace forgot it along every route:
    // every item is matched to its node again, from the top.
    (void)path;
    m_refresh(nullptr);
}

void c_ftrv::m_forget_nodes(const std::vector<c_nmsp*>& gone)
{
    if (gone.empty())
        return;
    const std::unordered_set<c_nmsp*> dead(gone.begin(), gone.end());
    std::vector<QTreeWidgetItem*> doomed;
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        c_nmsp* n = f_nmsp(*it);
        if (n && dead.count(n))
            doomed.push_back(*it);
    }
    if (doomed.empty())
        return;
    // A selection at or below a doomed item goes to the item above it first.
    for (QTreeWidgetItem* cur = currentItem(); cur; cur = cur->parent()) {
        if (std::find(doomed.begin(), doomed.end(), cur) != doomed.end()) {
            setCurrentItem(cur->parent());
            break;
        }
    }
    // Only the topmost: an item goes with its children.
    std::unordered_set<QTreeWidgetItem*> set(doomed.begin(), doomed.end());
    for (QTreeWidgetItem* i : doomed) {
        bool below = false;
        for (QTreeWidgetItem* p = i->parent(); p && !below; p = p->parent())
            below = set.count(p) != 0;
        if (!below)
            delete i;
    }
}

void c_ftrv::m_refill(c_nmsp* n)
{
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        auto* t = f_item(*it);
        if (t->data && t->data->nmsp == n && t->data->filled)
            m_fill(t);
    }
}

c_finf_main* c_ftrv::m_find_unread_root()
{
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        if (!(*it)->isExpanded())
            continue;
        c_nmsp* n = f_nmsp(*it);
        if (!n || n->kind != c_nmsp::kind_scanroot || n->m_root() != n)
            continue;
        c_finf_main* fm = n->m_tree();
        if (fm && !fm->failed && !fm->m_root_done())
            return fm;
    }
    return nullptr;
}

void c_ftrv::m_layout(int left, int top, int bottom, int right)
{
    pnlabv_->m_set_bounds(left, top, right);
    const int tree_top = pnlabv_->geometry().bottom() + 1 + 4;
    setGeometry(left, tree_top, pnlabv_->width(), bottom - tree_top);
}
