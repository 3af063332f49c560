#pragma once
// Draws a treemap layout into an image: files as cushions (each rectangle a
// little bump of light and shade, nested in the bumps of its folders, so that
// neighbours and folders stand apart without lines), in the colour of their
// kind; folders as frames with their name in the strip the layout left for it;
// folders not read yet as flat grey; merged small entries, and folders too
// small to enter, as a dotted block.
//
// Threads: any thread (it paints an image, never a widget); the layout must
// not change meanwhile, and names are read from the file-information nodes
// under the rules of c_finf.

#include <QColor>
#include <QFont>
#include <QImage>

#include <atomic>

class c_tmap_layout;

struct c_tmap_look {
    QFont font;                         // the folders' names
    QColor background = Qt::white;      // where nothing is drawn
    QColor text = QColor(0x20, 0x20, 0x20);
};

// An image of the layout's size (Format_RGB32); a null image when *cancel
// became true on the way.
QImage f_tmap_render(const c_tmap_layout& layout, const c_tmap_look& look, const std::atomic<bool>* cancel = nullptr);
