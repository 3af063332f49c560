#pragma once
// What the file grid asks of the window around it. The main window implements
// it; the tests use a stub that records the calls, so the grid can be built and
// driven on its own.
//
// Threads: main thread only.

#include <QPoint>
#include <QString>

class c_nmsp;

class c_fgrd_host {
public:
    virtual ~c_fgrd_host() = default;
    // Follow the pressed item and (re)start the background read of its root.
    virtual void m_scr_update_fread(bool restart, c_nmsp* node) = 0;
    // The summary of the selected rows (all figures known).
    virtual void m_status_folder(c_nmsp* node, qint64 files, qint64 folders, qint64 size) = 0;
    // The two status texts as given (empty texts clear them).
    virtual void m_status_set2(const QString& text0, const QString& text1) = 0;
    // Opens the grid's row popup menu at a global screen position.
    virtual void m_grid_popup(const QPoint& global_pos) = 0;
    // Enters a child folder of the open item: the folder tree selects it,
    // which opens it in the grid.
    virtual void m_listpane_dblclick(c_nmsp* child) = 0;
};
