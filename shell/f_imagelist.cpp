/*
 * Paints one icon into the caller's pixmap: the image list gives only the size, f_icon_pixmap the
 * picture, and the optional tint goes onto a copy before drawing.
 */
#include "shell/f_imagelist.h"

#include "platform/f_icon_pixmap.h"
#include "shell/f_shell.h"

#include <QPainter>

void f_imagelist_draw(int index, QPixmap& bmp, bool small, const QColor& background, int style,
                      const QColor& highlight)
{
    c_imagelist* list = small ? imagelist_sys_small : imagelist_sys_large;
    if (!list)
        list = small ? f_imagelist_small() : f_imagelist_large();
    const int size = list->icon_size;
    bmp = QPixmap(size, size);
    bmp.fill(background);
    QPainter p(&bmp);
    QPixmap icon = f_icon_pixmap(index, size);
    if (style & ILD_BLEND50) {
        QPixmap tinted = icon;
        QPainter t(&tinted);
        // SourceAtop keeps the icon's own alpha, so transparent pixels stay clear and show the
        // untinted background.
        t.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        t.setOpacity(0.5);
        t.fillRect(tinted.rect(), highlight);
        t.end();
        icon = tinted;
    }
    p.drawPixmap(0, 0, icon);
}
