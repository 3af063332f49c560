#pragma once
// The one-line caption above a pane: a fixed text above the folder tree, the
// open folder's path above the grid. Invisible until its pane first lays it
// out, so a pane that is never sized shows no stray caption. A path wider
// than the pane loses its middle, marked, and shows whole as the tooltip.
//
// Threads: main thread only.

#include "ui/common/c_elide_label.h"

class c_nmsp;

class c_pnlabv : public c_elide_label {
    Q_OBJECT
public:
    // The owner decides the panel's lifetime; the parent is the widget it is
    // drawn on (the owner's own parent). A null owner leaves it to the parent.
    c_pnlabv(QObject* owner, QWidget* parent);

    // Places the panel at (left, top), right - left wide and one text line
    // (plus the bevel's 4 pixels) high, and shows it.
    void m_set_bounds(int left, int top, int right);
    // "開いているフォルダ：'<path>'" with the node's display path: the full
    // path of a real folder, the name of a virtual one (the computer).
    void m_set_folder(c_nmsp* node);
};
