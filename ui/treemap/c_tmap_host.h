#pragma once
// What the treemap pane asks of the window around it. The main window
// implements it; the tests use a stub that records the calls, so the pane can
// be built and driven on its own.
//
// The nodes passed belong to the file-information tree the pane is drawing;
// they are valid for the duration of the call (the pane is detached before that
// tree is freed or reset).
//
// Threads: main thread only.

#include <QString>

class c_finf;

class c_tmap_host {
public:
    virtual ~c_tmap_host() = default;
    // What the pointer is over, for the status bar: the item's path and size;
    // an empty text when it left the items (the status shows again what it
    // showed before).
    virtual void m_tmap_hover(const QString& text) = 0;
    // A click on an item: its row in the grid is selected, after its folder
    // was opened (in the tree and the grid) when that is not the open one.
    virtual void m_tmap_select(const c_finf* item) = 0;
    // Opens a folder (in the tree and the grid), as a double click on its row
    // in the grid does.
    virtual void m_tmap_open(const c_finf* folder) = 0;
};
