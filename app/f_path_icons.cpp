#include "app/f_path_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

namespace {

QPixmap draw(c_path_icon kind, const QColor& colour, int size, qreal dpr)
{
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const qreal s = size;
    QPainterPath arrow;
    switch (kind) {
    case c_path_icon::back:
    case c_path_icon::forward: {
        // A head and a shaft pointing left; mirrored for forward.
        arrow.moveTo(0.12 * s, 0.5 * s);
        arrow.lineTo(0.5 * s, 0.14 * s);
        arrow.lineTo(0.5 * s, 0.36 * s);
        arrow.lineTo(0.88 * s, 0.36 * s);
        arrow.lineTo(0.88 * s, 0.64 * s);
        arrow.lineTo(0.5 * s, 0.64 * s);
        arrow.lineTo(0.5 * s, 0.86 * s);
        arrow.closeSubpath();
        if (kind == c_path_icon::forward) {
            p.translate(s, 0);
            p.scale(-1, 1);
        }
        break;
    }
    case c_path_icon::go:
        // A triangle pointing right: "go to the typed path".
        arrow.moveTo(0.24 * s, 0.14 * s);
        arrow.lineTo(0.86 * s, 0.5 * s);
        arrow.lineTo(0.24 * s, 0.86 * s);
        arrow.closeSubpath();
        break;
    }
    p.drawPath(arrow);
    return pm;
}

} // namespace

QIcon f_path_icon(c_path_icon kind, const QPalette& palette, int size)
{
    QIcon icon;
    for (qreal dpr : {1.0, 2.0}) {
        icon.addPixmap(draw(kind, palette.color(QPalette::Active, QPalette::ButtonText), size, dpr), QIcon::Normal);
        icon.addPixmap(draw(kind, palette.color(QPalette::Active, QPalette::ButtonText), size, dpr), QIcon::Active);
        // The palette's disabled text may be a grey close to the text colour;
        // drawn half transparent over the button face it reads as unavailable
        // on any theme.
        QColor off = palette.color(QPalette::Disabled, QPalette::ButtonText);
        off.setAlphaF(0.45);
        icon.addPixmap(draw(kind, off, size, dpr), QIcon::Disabled);
    }
    return icon;
}
