#pragma once
// The pictures of the path box's three buttons (back, forward, go), drawn
// here in the palette's button text colour, with a pale twin for the disabled
// state. The icon themes draw these arrows in a light grey that reads as
// disabled even when the button works; drawn in the text colour, an enabled
// button looks like the text beside it and a disabled one clearly does not.
//
// Threads: main thread only (pixmaps).

#include <QIcon>

class QPalette;

enum class c_path_icon { back, forward, go };

// The icon of a button at `size` pixels, from the palette's colours.
QIcon f_path_icon(c_path_icon kind, const QPalette& palette, int size);
