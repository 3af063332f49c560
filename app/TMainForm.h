#pragma once
// The main window: the path box with its history buttons, the progress line, the
// folder tree and the file grid divided by the split bar, the treemap below the
// grid behind a second split bar, the status bar, the menus, and the two timers
// that drive the background work.
//
// It is the hub the other parts report to: the tree's selection becomes a grid
// content and a background read (c_ftrv_host, c_fgrd_host); the scan thread and
// the folder watchers reach it through Qt's queued calls (c_qt_main_queue); a
// refresh request becomes one re-read 2 s after the last request.
//
// Lifetimes: the namespace tree, the scan-root list with every file-information
// tree and the settings object are the program's globals; this window creates
// them and frees them when it is destroyed, and never while a scan thread still
// reads one of the trees (closing stops the scan and waits for its end).
//
// Threads: main thread only.

#include "app/c_qt_main_queue.h"
#include "settings/c_winpos_target.h"
#include "ui/grid/c_fgrd_host.h"
#include "ui/tree/c_ftrv_host.h"
#include "ui/treemap/c_tmap_host.h"

#include <QMainWindow>
#include <QStringList>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QToolButton;
class c_edit_path;
class c_elide_label;
class c_fgrd;
class c_finf;
class c_ftrv;
class c_ftrv_item;
class c_mon_list;
class c_msg_chk;
class c_msg_chk_form;
class c_nmsp;
class c_save_text;
class c_splitbar;
class c_tmap_pane;

class TMainForm final : public QMainWindow,
                        public c_qt_main_queue,
                        public c_ftrv_host,
                        public c_fgrd_host,
                        public c_tmap_host,
                        public c_winpos_target {
    Q_OBJECT
public:
    // `start_path` non-empty: the folder selected at start for this run only
    // (the stored start path is left as it is).
    explicit TMainForm(const QString& start_path = QString());
    ~TMainForm() override;

    // Components, public for the tests.
    QWidget* pnlPath = nullptr;
    QToolButton* btnPathBack = nullptr;
    QToolButton* btnPathForw = nullptr;
    QToolButton* btnPath = nullptr;
    c_elide_label* pnlProgress = nullptr;
    QWidget* pnlMain = nullptr;
    c_elide_label* stbStatus0 = nullptr;
    c_elide_label* stbStatus1 = nullptr;
    QMenu* mnuFile = nullptr;
    QAction* mnuFileGoUp = nullptr;
    QAction* mnuOpenScan = nullptr;
    QAction* mnuSaveText = nullptr;
    QAction* mnuExit = nullptr;
    QMenu* mnuDisp = nullptr;
    QMenu* mnuOptSort = nullptr;
    QAction* mnuOptSortName = nullptr;
    QAction* mnuOptSortType = nullptr;
    QAction* mnuOptSortSize = nullptr;
    QAction* mnuOptSortTime = nullptr;
    QAction* mnuOptSortDirFirst = nullptr;
    QAction* mnuOptSortTree = nullptr;
    QMenu* mnuDispFgrdItem = nullptr;
    QAction* mnuDispTreemap = nullptr;
    QAction* mnuDispLive = nullptr;
    QAction* mnuOptRefresh = nullptr;
    QAction* mnuDispOpt = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* mnuHelpTopic = nullptr;
    QAction* mnuAbout = nullptr;
    QMenu* pomTreeRClick = nullptr;
    QAction* pomTreeRefresh = nullptr;
    QAction* pomTreeCopy = nullptr;
    QAction* pomTreeSaveText = nullptr;
    QMenu* pomGridRClick = nullptr;
    QAction* pomGridCopy = nullptr;
    QTimer tmrScrUpd;
    QTimer tmrRefresh;

    c_nmsp* nmsp_cur = nullptr; // followed by the background read; not owned
    c_ftrv* ftrv = nullptr;
    c_fgrd* fgrd = nullptr;
    c_splitbar* splitbar = nullptr;
    c_tmap_pane* tmap = nullptr;          // the treemap below the grid
    c_splitbar* splitbar_tmap = nullptr;  // between the grid and the treemap
    int tmap_height = 160;                // the treemap's height as the user set it
    c_edit_path* edit_path = nullptr;
    QStringList refresh_list;   // waiting for the refresh tick; no case-blind duplicates
    QString status_text;        // panel 0's last text that was not a hint

    // Status bar.
    void m_status_set(const QString& text, bool hint);
    void m_status_set2(const QString& text0, const QString& text1) override;
    void m_status_folder(c_nmsp* node, qint64 files, qint64 folders, qint64 size) override;
    void m_status_update();

    // The tree's selection.
    c_nmsp* m_selected() const;
    // The selected folder's file information when it is completely read.
    const c_finf* m_finf_done() const;
    void m_grid_set() override;
    void m_path_show(const QString& path_disp) override;
    bool m_goto_path(const QString& path);
    void m_enable_update();
    void m_tree_popup(const QPoint& global_pos) override;
    void m_grid_popup(const QPoint& global_pos) override;
    void m_listpane_dblclick(c_nmsp* child) override;

    // Order.
    void m_sort_set(int code);
    void m_resort();
    void m_sort_menu_update();

    // Background reading and refresh.
    void m_scr_update_fread(bool restart, c_nmsp* node) override { m_scr_update_fread_r(restart, node); }
    // True when a read of the node's root was started, runs or was redirected.
    bool m_scr_update_fread_r(bool restart, c_nmsp* node);
    void m_grid_update(bool request);
    void m_thread_callback();
    void m_thread_end() override;
    void m_monitor_start(const QString& root) override;
    void m_monitor_notify(const QString& root) override;

    // Live figures (main_form_live.cpp): the folders that changed are read
    // again and reconciled in place, the user's place kept.
    void m_monitor_folders(const QString& root, const QStringList& folders, bool whole) override;
    void m_folders_updated(c_finf_main* tree, const QStringList& folders) override;
    void m_before_bury(c_finf_main* tree) override;
    // Lists a namespace node's children again in place, the views letting go
    // of what went first; true when the grid shows the node itself.
    bool m_resync_node(c_nmsp* n);
    // Carries out the changes waiting in update_list.
    void m_update_perform();
    // The menu item: watching on (true) or off, at once.
    void m_live_set(bool on);
    QStringList update_list; // changed folders waiting, no duplicates
    QTimer tmrUpdate;
    void m_refresh_req(const QString& path, bool perform);
    void m_refresh_selected();
    void tmrScrUpdTimer();
    void tmrRefreshTimer();

    // Scan progress and its messages.
    void m_progress(const QString& text) override;
    void m_scan_msg(int id, const c_msgarg& v1, const c_msgarg& v2) override;

    // Commands.
    void m_save_text();
    void m_font_apply();
    void m_option_show();
    void pomTreeCopyClick();
    void pomGridCopyClick();

    // The layout pass.
    void FormResize();

    // After the close: a scan or a folder watcher did not stop (stuck on a
    // drive that does not answer); the program then ends without freeing
    // what they use.
    bool m_threads_stuck() const;
    // The treemap (main_form_treemap.cpp).
    void m_tmap_show(bool shown);
    bool m_tmap_shown() const { return tmap_shown_; }
    // Gives the treemap the folder the grid shows (again, after a refresh).
    void m_tmap_follow();
    void m_tmap_hover(const QString& text) override;
    void m_tmap_select(const c_finf* item) override;
    void m_tmap_open(const c_finf* folder) override;

    // Saved scans (main_form_open.cpp): the file is read and shown as a
    // read-only drive under the computer, and its top folder selected; a
    // file already open is selected again. False (with the reader's message
    // for a damaged file) when it could not be shown.
    bool m_open_scan(const QString& file);
    // The menu item: asks for the file, then m_open_scan.
    void m_open_scan_ask();
    // Where m_open_scan_ask asks for the file; tests answer it without a dialog.
    std::function<QString(const QString& first_dir)> open_dialog;

    // Where m_save_text asks for the file; tests answer it without a dialog.
    // Gets the first folder, returns the chosen file or an empty text.
    std::function<QString(const QString& first_dir)> save_dialog;

    // The stored placement (c_winpos_target).
    QSize m_screen_size() const override;
    QRect m_normal_rect() const override;
    int m_window_state() const override;
    void m_set_window_state(int state) override;
    void m_set_top(int top) override;
    void m_set_left(int left) override;
    void m_set_width(int width) override;
    void m_set_height(int height) override;

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void m_create_menus();
    void m_create_panels();
    void m_grid_create();
    void m_tmap_create();
    // The grid, and below it the second split bar and the treemap when shown,
    // in the rectangle right of the first split bar.
    void m_right_layout(int left, int top, int right, int bottom);
    // Opens the folder in the tree (and so in the grid), from the folder the
    // grid shows when it lies below it; false when it could not be opened.
    bool m_tmap_goto(const c_finf* folder);
    void FormShow();
    void FormCloseQuery();
    void FormClose();
    void FormDestroy();
    void m_active_change();
    // The scan-root-list tree of the idle tick: expanded roots first, then the
    // kinds of drive the scan settings switch on.
    class c_finf_main* m_next_root() const;

    bool m_watchers_ended() const;
    void m_fit_frame();
    // The errno that tells why a typed path could not be followed.
    int m_path_errno(const QString& path) const;

    // Restarts the 2 s refresh wait, but never past 5 s after the first
    // request that is still waiting, however many follow it.
    void m_refresh_timer_restart();
    QElapsedTimer refresh_first_; // the first refresh request still waiting
    // A refresh waiting reads this folder anew (it is at or below one of its paths).
    bool m_refresh_covers(const QString& folder) const;
    QElapsedTimer update_first_;  // the first change still waiting

    QString start_path_;
    bool shown_once_ = false;
    QSize pending_frame_size_; // a stored frame size not yet fitted to the frame
    bool terminating_ = false; // closing or closed: FormClose has begun
    bool exporting_ = false;   // the CSV export asks for its file or writes it: refreshes wait
    bool tmap_shown_ = true;
    QRect normal_rect_;
    QString save_dir_;
    QString open_dir_; // the folder the last saved scan was opened from
    // The tree item of a folder of a saved scan (a parsing path of
    // platform/c_loaded_source.h), opened down to it; null when not found.
    c_ftrv_item* m_loaded_item(const QString& path);
    // Lets the computer's item list a saved scan that was just opened.
    void m_computer_resync();
    std::unique_ptr<c_mon_list> mon_list_;
    std::unique_ptr<c_save_text> save_text_;
    std::unique_ptr<c_msg_chk> msg_chk_;
    std::unique_ptr<c_msg_chk_form> msg_form_;
    QMetaObject::Connection focus_conn_;
};
