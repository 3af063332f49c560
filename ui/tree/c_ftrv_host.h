#pragma once
// What the folder tree view asks of the window around it. The main window
// implements it; the tests use a stub that records the calls, so the pane can
// be built and driven on its own.
//
// Threads: main thread only.

#include <QPoint>
#include <QString>

class c_nmsp;

class c_ftrv_host {
public:
    virtual ~c_ftrv_host() = default;
    // Refill the grid for the tree's selected folder.
    virtual void m_grid_set() = 0;
    // Follow the node and (re)start the background read of its root; also
    // re-enables the screen-update timer. The node may be null.
    virtual void m_scr_update_fread(bool restart, c_nmsp* node) = 0;
    // The display path of the folder now shown, for the path box and history.
    virtual void m_path_show(const QString& path_disp) = 0;
    // The folder's summary in the status bar (all figures known).
    virtual void m_status_folder(c_nmsp* node, qint64 files, qint64 folders, qint64 size) = 0;
    // The two status texts as given (empty texts clear them).
    virtual void m_status_set2(const QString& text0, const QString& text1) = 0;
    // Opens the tree's popup menu at a global screen position.
    virtual void m_tree_popup(const QPoint& global_pos) = 0;
};
