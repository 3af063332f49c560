#pragma once
// The grid's column menu: one checkable item per column of the display type
// shown, but the Name column, which cannot be hidden. Filled anew each time it
// opens, so its checks follow the grid's column state. Opens only where the
// grid or its header asks (a right-button release over the title row).
//
// Threads: main thread only.

#include <QMenu>

class c_fgrd;

class c_fgrd_pom : public QMenu {
    Q_OBJECT
public:
    // The grid owns the menu and must outlive it.
    explicit c_fgrd_pom(c_fgrd* grid);

    c_fgrd* fgrd; // not owned

    // Run just before the menu opens.
    void m_on_popup();
};
