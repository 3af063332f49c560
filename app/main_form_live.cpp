// The main window's live figures: a watcher says which folders changed, the
// window waits for the changes to settle (2 s after the last, 5 s after the
// first at most), the scan thread lists those folders again and reconciles
// them in place, and the namespace, the tree and the grid follow, the user's
// place kept. Events lost, or a watcher out of watches, fall back to the
// refresh of the whole root.

#include "app/TMainForm.h"

#include "core/c_options.h"
#include "core/f_path.h"
#include "monitor/c_mon_list.h"
#include "scan/c_finf.h"
#include "scan/c_finf_main.h"
#include "scan/c_finfmain_list.h"
#include "scan/c_flthread.h"
#include "scan/f_scan_path.h"
#include "shell/c_nmsp.h"
#include "shell/c_nmsp_main.h"
#include "ui/grid/c_fgrd.h"
#include "ui/tree/c_ftrv.h"
#include "ui/treemap/c_tmap_pane.h"

#include <QSet>

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

constexpr int settle_ms = 2000;  // quiet time a burst of changes gets
constexpr int at_most_ms = 5000; // no change waits longer than this

// The wait before the next try: the quiet time, cut so that the first change
// still waiting is carried out at most at_most_ms after it came.
int wait_left(const QElapsedTimer& first)
{
    if (!first.isValid())
        return settle_ms;
    return static_cast<int>(std::clamp<qint64>(at_most_ms - first.elapsed(), 0, settle_ms));
}

// A path as f_path_equal compares it: one trailing '/' aside.
QString bare(const QString& p)
{
    return p.size() > 1 && p.endsWith(u'/') ? p.chopped(1) : p;
}

} // namespace

void TMainForm::m_refresh_timer_restart()
{
    if (!refresh_first_.isValid())
        refresh_first_.start();
    tmrRefresh.start(wait_left(refresh_first_));
}

void TMainForm::m_monitor_notify(const QString& root)
{
    if (!opt::StopAutoUpdate)
        m_refresh_req(root, false);
}

void TMainForm::m_monitor_folders(const QString& root, const QStringList& folders, bool whole)
{
    if (terminating_ || opt::StopAutoUpdate)
        return;
    if (whole) {
        // Where the watcher cannot say what changed, the root is read again.
        m_refresh_req(root, false);
        return;
    }
    // Each folder once, in the order it first came, with no quadratic search
    // on a busy disk.
    QSet<QString> have(update_list.begin(), update_list.end());
    for (const QString& f : folders)
        if (!have.contains(f)) {
            have.insert(f);
            update_list.append(f);
        }
    if (update_list.isEmpty())
        return;
    if (!update_first_.isValid())
        update_first_.start();
    tmrUpdate.start(wait_left(update_first_));
}

void TMainForm::m_update_perform()
{
    if (terminating_ || update_list.isEmpty())
        return;
    // An export holds the trees as they are.
    if (exporting_) {
        tmrUpdate.start(500);
        return;
    }
    // A refresh waiting reads its folders anew anyway; the others go on.
    if (!refresh_list.isEmpty())
        update_list.removeIf([this](const QString& f) { return m_refresh_covers(f); });
    // The folder the user looks at first, and its drive before the others.
    c_nmsp* sel = m_selected();
    const QString shown = sel ? sel->m_folder_path() : QString();
    c_finf_main* const shown_tree = sel ? sel->m_tree() : nullptr;
    std::stable_sort(update_list.begin(), update_list.end(), [&shown](const QString& a, const QString& b) {
        return f_path_equal(a, shown) && !f_path_equal(b, shown);
    });
    // By the tree that holds each folder, in that order; a folder in no tree
    // is not shown.
    std::vector<std::pair<c_finf_main*, QStringList>> by_tree;
    for (const QString& f : std::as_const(update_list)) {
        const QString root = f_scan_root_of(f);
        c_finf_main* tree = root.isEmpty() || !finfmain_list ? nullptr : finfmain_list->m_get(root, false, nullptr);
        if (!tree || tree->loaded)
            continue;
        auto it = std::find_if(by_tree.begin(), by_tree.end(), [tree](const auto& e) { return e.first == tree; });
        if (it == by_tree.end())
            by_tree.emplace_back(tree, QStringList{f});
        else
            it->second.append(f);
    }
    std::stable_partition(by_tree.begin(), by_tree.end(), [shown_tree](const auto& e) { return e.first == shown_tree; });
    QStringList waiting;
    for (auto& [tree, folders] : by_tree) {
        if (cur_flthread && cur_flthread->m_tree() == tree && cur_flthread->m_request_update(folders))
            continue;
        if (!cur_flthread) {
            cur_flthread = c_flthread::f_update(tree, folders, [this] { m_thread_callback(); }, this);
            tmrScrUpd.start();
            continue;
        }
        // A scan of another drive stops for a moment (it goes on with what it
        // has not read once the changes are in), unless it reads the drive on
        // show: changes elsewhere never hold that up. One that is ending just
        // ends.
        if (cur_flthread->m_tree() != tree && cur_flthread->m_tree() != shown_tree)
            cur_flthread->m_terminate();
        waiting += folders;
    }
    update_list = waiting;
    if (update_list.isEmpty()) {
        update_first_.invalidate();
        return;
    }
    tmrUpdate.start(500);
}

bool TMainForm::m_refresh_covers(const QString& folder) const
{
    const QString f = bare(folder);
    for (const QString& r : refresh_list) {
        const QString p = bare(r);
        if (p == u"/" || f == p || f.startsWith(p + u'/'))
            return true;
    }
    return false;
}

void TMainForm::m_folders_updated(c_finf_main* tree, const QStringList& folders)
{
    (void)tree;
    if (terminating_)
        return;
    // The scan thread changed what the namespace's caches may hold.
    c_finf_main::f_generation_bump();
    c_nmsp_main* nm = f_nmspmain();
    if (!nm)
        return;
    // Every route to every changed folder that the namespace has listed: one
    // look-up per listed folder, however many changed (paths compare as
    // f_path_equal does).
    QSet<QString> changed;
    for (const QString& f : folders)
        changed.insert(bare(f));
    std::vector<c_nmsp*> nodes;
    for (c_nmsp* n = nm->m_top(); n; n = n->m_next_all()) {
        if (!n->readsub_done || !n->m_folderchk())
            continue;
        const QString& fp = n->m_folder_path();
        if (!fp.isEmpty() && changed.contains(bare(fp)))
            nodes.push_back(n);
    }
    bool grid_changed = false;
    for (c_nmsp* n : nodes)
        grid_changed = m_resync_node(n) || grid_changed;
    if (fgrd && !fgrd->shown() && m_selected())
        m_grid_set();
    else if (fgrd && !grid_changed)
        fgrd->m_update(true);
    m_status_update();
}

bool TMainForm::m_resync_node(c_nmsp* n)
{
    std::vector<c_nmsp*> gone;
    if (!n->m_resync(gone))
        return false;
    // Whoever shows a node that goes lets go of it first: the grid (also when
    // it shows something below it), the followed node, the tree.
    const std::unordered_set<c_nmsp*> dead(gone.begin(), gone.end());
    c_nmsp* shown = fgrd ? fgrd->shown() : nullptr;
    bool shown_below = false;
    for (c_nmsp* p = shown; p && !shown_below; p = p->m_parent())
        shown_below = dead.count(p) != 0;
    if (shown_below && fgrd) {
        fgrd->m_detach();
        shown = nullptr;
    }
    for (c_nmsp* p = nmsp_cur; p; p = p->m_parent())
        if (dead.count(p)) {
            nmsp_cur = nullptr;
            break;
        }
    if (ftrv)
        ftrv->m_forget_nodes(gone);
    if (fgrd && shown == n)
        fgrd->m_sync_rows(gone);
    n->m_drop_children(gone);
    if (ftrv)
        ftrv->m_refill(n);
    return fgrd && shown == n;
}

void TMainForm::m_before_bury(c_finf_main* tree)
{
    (void)tree;
    // The treemap's worker reads the tree outside the namespace's checked
    // caches; it lets go now and follows the grid again afterwards.
    if (tmap) {
        tmap->m_detach();
        QTimer::singleShot(0, this, [this] {
            if (!terminating_)
                m_tmap_follow();
        });
    }
}

void TMainForm::m_live_set(bool on)
{
    opt::StopAutoUpdate = !on;
    if (!mon_list_ || !finfmain_list)
        return;
    if (!on) {
        // Watchers park within a second; what is waiting is dropped.
        update_list.clear();
        update_first_.invalidate();
        tmrUpdate.stop();
        return;
    }
    // Every drive read so far is watched (again) at once.
    for (int i = 0; i < finfmain_list->m_count(); ++i) {
        c_finf_main* t = finfmain_list->m_at(i);
        if (t->m_is_drive() && !t->loaded && (t->reading || t->m_root_done()))
            mon_list_->m_watch(t->path);
    }
}
