// The main window's treemap: the pane below the grid and the split bar above
// it, the menu item that shows or hides them, the pane following the folder the
// grid shows, and what the pane's hover, click and double click do.

#include "app/TMainForm.h"

#include "app/c_splitbar.h"
#include "scan/c_finf.h"
#include "scan/c_finf_main.h"
#include "shell/c_nmsp.h"
#include "ui/common/c_elide_label.h"
#include "ui/grid/c_fgrd.h"
#include "ui/tree/c_ftrv.h"
#include "ui/treemap/c_tmap_pane.h"

#include <QAction>
#include <QLabel>

#include <algorithm>
#include <vector>

namespace {

// What each side keeps when the window gets small: the grid its caption and a
// few rows, the treemap a strip still worth pointing at.
constexpr int grid_min_height = 60;
constexpr int tmap_min_height = 24;

} // namespace

void TMainForm::m_tmap_create()
{
    tmap = new c_tmap_pane(pnlMain, this);
    splitbar_tmap = new c_splitbar(
        pnlMain,
        [this] {
            // The treemap keeps the height the drop gave it as the window changes size.
            const int bottom = pnlMain->contentsRect().bottom() + 1;
            tmap_height = std::max(0, bottom - splitbar_tmap->y() - splitbar_tmap->height());
            FormResize();
        },
        Qt::Horizontal);
    // The pane draws what the grid shows, and draws it again as the scan adds
    // to it (each grid refresh; the pane coalesces them).
    connect(fgrd, &c_fgrd::shown_set, this, [this] { m_tmap_follow(); });
    connect(fgrd, &c_fgrd::updated, this, [this] {
        m_tmap_follow();
        if (tmap)
            tmap->m_refresh();
    });
}

void TMainForm::m_tmap_show(bool shown)
{
    tmap_shown_ = shown;
    if (mnuDispTreemap)
        mnuDispTreemap->setChecked(shown);
    if (tmap)
        tmap->setVisible(shown);
    if (splitbar_tmap)
        splitbar_tmap->setVisible(shown);
    // Before the window shows, its panel has no size yet: a layout pass now
    // would pull the stored split bar position into that nothing. The first
    // pass comes with the window.
    if (isVisible())
        FormResize();
    if (shown)
        m_tmap_follow();
}

void TMainForm::m_right_layout(int left, int top, int right, int bottom)
{
    if (!tmap || !splitbar_tmap || !tmap_shown_) {
        fgrd->m_layout(left, top, right, bottom);
        return;
    }
    const int bar = c_splitbar::bar_width;
    int y = bottom - bar - tmap_height;
    const int lo = top + grid_min_height;
    const int hi = bottom - bar - tmap_min_height;
    if (lo <= hi)
        y = std::clamp(y, lo, hi);
    else
        y = top + std::max(0, (bottom - top - bar) / 2);
    fgrd->m_layout(left, top, right, y);
    splitbar_tmap->setGeometry(left, y, std::max(0, right - left), bar);
    tmap->setGeometry(left, y + bar, std::max(0, right - left), std::max(0, bottom - y - bar));
    splitbar_tmap->raise();
}

void TMainForm::m_tmap_follow()
{
    if (!tmap || !fgrd)
        return;
    c_nmsp* n = fgrd->shown();
    tmap->m_set_folder(n ? n->m_folder_finf() : nullptr);
}

void TMainForm::m_tmap_hover(const QString& text)
{
    if (terminating_)
        return;
    if (text.isEmpty()) {
        m_status_set(QString(), true);
        return;
    }
    // A long path loses its middle, so both the start and the name with its
    // size stay readable in the panel.
    const int room = std::max(40, stbStatus0->contentsRect().width() - 6);
    m_status_set(stbStatus0->fontMetrics().elidedText(text, Qt::ElideMiddle, room), true);
}

void TMainForm::m_tmap_select(const c_finf* item)
{
    if (!item || !fgrd || terminating_)
        return;
    const c_finf* folder = item->m_parent();
    if (!folder || !m_tmap_goto(folder))
        return;
    fgrd->setFocus();
    fgrd->m_select_finf(item);
}

void TMainForm::m_tmap_open(const c_finf* folder)
{
    if (!folder || terminating_)
        return;
    m_tmap_goto(folder);
}

bool TMainForm::m_tmap_goto(const c_finf* folder)
{
    if (!ftrv || !fgrd || !folder)
        return false;
    c_nmsp* shown = fgrd->shown();
    const c_finf* open = shown ? shown->m_folder_finf() : nullptr;
    if (open == folder)
        return true;
    // Down from the folder shown, through the tree's own nodes, so the folder
    // opens under the same route (the home folder, a drive) the user came by.
    std::vector<const c_finf*> chain;
    const c_finf* p = folder;
    while (p && p != open) {
        chain.push_back(p);
        p = p->m_parent();
    }
    c_ftrv_item* item = nullptr;
    auto* cur = c_ftrv::f_item(ftrv->currentItem());
    if (p && open && cur && c_ftrv::f_nmsp(cur) == shown) {
        item = cur;
        for (auto it = chain.rbegin(); it != chain.rend() && item; ++it) {
            ftrv->m_expand_node(item);
            c_ftrv_item* next = nullptr;
            for (int i = 0; i < item->childCount() && !next; ++i) {
                c_nmsp* n = c_ftrv::f_nmsp(item->child(i));
                if (n && n->m_folder_finf() == *it)
                    next = c_ftrv::f_item(item->child(i));
            }
            item = next;
        }
    }
    // Not below the folder shown (or the tree lost the way): by its path.
    if (!item) {
        // A saved scan's folder is found by its own path, never by the one it
        // had where it was scanned.
        const c_finf_main* owner = folder->m_owner();
        if (owner && owner->loaded) {
            const QString full = folder->m_fullpath();
            item = m_loaded_item(owner->loaded_root + full.mid(qMin(full.size(), owner->path.size())));
        } else {
            item = ftrv->m_expand_path(folder->m_fullpath());
        }
    }
    if (!item)
        return false;
    ftrv->setCurrentItem(item);
    ftrv->m_timer_stop();
    ftrv->m_select_done();
    shown = fgrd->shown();
    return shown && shown->m_folder_finf() == folder;
}
