#pragma once
// Drawing a system icon into a pixmap for the grid (QtGui: the shell_gui
// library). Main thread only.

#include <QColor>
#include <QPixmap>

enum : int { ILD_NORMAL = 0, ILD_BLEND50 = 4 };

// Sizes the pixmap to the list's icon size, fills it with the background and
// draws the icon at (0, 0); ILD_BLEND50 blends it half with the highlight
// colour of a selected row.
void f_imagelist_draw(int index, QPixmap& bmp, bool small, const QColor& background, int style,
                      const QColor& highlight = QColor(0x30, 0x60, 0xc0));
