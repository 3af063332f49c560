/*
 * Turns a registry index into a pixmap. The registry entry gives a theme icon name, a generic name
 * and a fallback index, which are tried in that order until one yields a picture. Icons looked up
 * in the theme are kept in a cache, while the fallback pictures are painted anew on each call. The
 * theme has to be set up before the first look-up, so a shared flag records whether that has
 * happened.
 */
#include "platform/f_icon_pixmap.h"

#include "platform/c_icon_registry.h"

#include <QDir>
#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>

namespace {

bool theme_ready = false;

// A simple picture per fixed index: a folder, a page, or a box for devices.
QPixmap builtin(int fallback, int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Shapes are laid out in fractions of the size: at 100 the page spans 20 to 80 across and 6 to
    // 94 down.
    const qreal s = size;
    switch (fallback) {
    case icon_folder:
    case icon_folder_open:
    case icon_share:
    case icon_home:
    case icon_trash:
    case icon_desktop: {
        QColor body = fallback == icon_trash ? QColor(0x88, 0x88, 0x88) : QColor(0xe8, 0xb8, 0x3a);
        p.setPen(QPen(body.darker(140), 1));
        p.setBrush(body.darker(115));
        p.drawRect(QRectF(s * 0.06, s * 0.18, s * 0.38, s * 0.16));
        p.setBrush(body);
        // The bottom edge stays at 0.9 whatever the top: at size 100 a closed folder's body runs
        // from 28 to 90, an open one's from 36 to 90.
        qreal top = fallback == icon_folder_open ? s * 0.36 : s * 0.28;
        p.drawRect(QRectF(s * 0.06, top, s * 0.88, s * 0.9 - top));
        break;
    }
    case icon_file: {
        p.setPen(QPen(QColor(0x70, 0x70, 0x70), 1));
        p.setBrush(Qt::white);
        QPainterPath page;
        page.moveTo(s * 0.2, s * 0.06);
        page.lineTo(s * 0.62, s * 0.06);
        page.lineTo(s * 0.8, s * 0.24);
        page.lineTo(s * 0.8, s * 0.94);
        page.lineTo(s * 0.2, s * 0.94);
        page.closeSubpath();
        p.drawPath(page);
        break;
    }
    default: {
        QColor c = fallback == icon_network || fallback == icon_host || fallback == icon_drive_remote
                       ? QColor(0x4a, 0x7e, 0xc0)
                       : fallback == icon_drive_loaded ? QColor(0xd0, 0xa0, 0x50) : QColor(0x90, 0x98, 0xa0);
        p.setPen(QPen(c.darker(150), 1));
        p.setBrush(c);
        p.drawRoundedRect(QRectF(s * 0.08, s * 0.3, s * 0.84, s * 0.44), s * 0.08, s * 0.08);
        p.setBrush(Qt::green);
        p.drawEllipse(QRectF(s * 0.72, s * 0.48, s * 0.1, s * 0.1));
        break;
    }
    }
    return pm;
}

void ensure_theme()
{
    if (theme_ready)
        return;
    f_icon_theme_setup({QStringLiteral("/usr/share/icons"), QStringLiteral("/usr/local/share/icons"),
                        QDir::homePath() + QStringLiteral("/.local/share/icons")});
}

} // namespace

void f_icon_theme_setup(const QStringList& search_paths)
{
    // Set before any return, so that an explicit call, even with an empty list, keeps ensure_theme
    // from putting the default folders back.
    theme_ready = true;
    QIcon::setThemeSearchPaths(search_paths);
    if (search_paths.isEmpty()) {
        QIcon::setThemeName(QString());
        return;
    }
    if (!QIcon::themeName().isEmpty() && QIcon::themeName() != QLatin1String("hicolor"))
        return;
    // The names form the outer loop: an earlier name found in the last folder still beats a later
    // name found in the first.
    for (const char* name : {"Adwaita", "breeze", "hicolor"}) {
        for (const QString& dir : search_paths) {
            if (QFile::exists(dir + u'/' + QLatin1String(name) + QStringLiteral("/index.theme"))) {
                QIcon::setThemeName(QLatin1String(name));
                return;
            }
        }
    }
}

void f_icon_theme_ensure() { ensure_theme(); }

QPixmap f_icon_pixmap(int index, int size)
{
    ensure_theme();
    const c_icon_entry* e = f_icon_registry().m_entry(index);
    if (!e)
        e = f_icon_registry().m_entry(icon_file);
    static QHash<QString, QIcon> cache;
    QPixmap pm;
    if (!QIcon::themeName().isEmpty()) {
        auto it = cache.find(e->name + u'|' + e->generic);
        if (it == cache.end()) {
            QIcon icon = QIcon::fromTheme(e->name);
            if (icon.isNull() && !e->generic.isEmpty())
                icon = QIcon::fromTheme(e->generic);
            // A null icon is stored too, so names the theme lacks are not searched for again.
            it = cache.insert(e->name + u'|' + e->generic, icon);
        }
        if (!it->isNull())
            pm = it->pixmap(size, size);
    }
    // Tests the pixmap, not the icon, since an icon that exists may still render to nothing.
    if (pm.isNull() && size > 0)
        pm = builtin(e->fallback, size);
    return pm;
}
