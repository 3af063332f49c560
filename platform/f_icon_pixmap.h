#pragma once
// The pictures of the icon registry's indices: from the icon theme, else a
// picture drawn here, so that a machine without any theme still shows folder
// and file icons. Needs QtGui (the platform_gui library).
//
// Threads: main thread only (pixmaps).

#include <QPixmap>

// The icon of an index at the given size; an index outside the registry gives
// the file icon. Never a null pixmap for a positive size.
QPixmap f_icon_pixmap(int index, int size);

// Points the theme search at the system icon folders and picks an installed
// theme when none is set; done by f_icon_pixmap on first use. Tests call it
// with an empty list to see the built-in pictures.
void f_icon_theme_setup(const QStringList& search_paths);

// The same theme set-up, for widgets that take themed icons of their own (the
// path buttons) before any registry picture was drawn.
void f_icon_theme_ensure();
