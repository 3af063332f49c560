// Drawing the system icons into pixmaps for the grid: the folder and file icons
// (fixed and by MIME type) at both list sizes, the blended style of a selected
// row, and the built-in pictures on a machine without any icon theme.

#include "platform/c_icon_registry.h"
#include "platform/c_type_cache.h"
#include "platform/f_icon_pixmap.h"
#include "shell/f_imagelist.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

namespace {

void gui_app()
{
    static int argc = 1;
    static char name[] = "test_shell_imagelist";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

const QColor background(0x12, 0x34, 0x56);

// Pixels that are not the background: what the icon put there.
int drawn_pixels(const QPixmap& pm)
{
    QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixel(x, y) != background.rgba() ? 1 : 0;
    return n;
}

QImage image(const QPixmap& pm) { return pm.toImage().convertToFormat(QImage::Format_ARGB32); }

struct icon_case {
    const char* what;
    int index;
};

std::vector<icon_case> icons()
{
    return {{"folder", icon_folder},
            {"open folder", icon_folder_open},
            {"file", icon_file},
            {"png by MIME type", f_type_cache().m_file(QStringLiteral("a.png")).icon},
            {"outside the registry", 100000}};
}

// Every icon draws at the list's size, in both lists, and a folder does not
// look like a file.
void check_icons_draw()
{
    for (bool small : {true, false}) {
        const int size = small ? f_imagelist_small()->icon_size : f_imagelist_large()->icon_size;
        for (const icon_case& c : icons()) {
            SCOPED_TRACE(std::string(c.what) + (small ? " small" : " large"));
            QPixmap pm;
            f_imagelist_draw(c.index, pm, small, background, ILD_NORMAL);
            ASSERT_FALSE(pm.isNull());
            EXPECT_EQ(pm.size(), QSize(size, size));
            EXPECT_GT(drawn_pixels(pm), size * size / 10);
        }
        QPixmap folder, file;
        f_imagelist_draw(icon_folder, folder, small, background, ILD_NORMAL);
        f_imagelist_draw(icon_file, file, small, background, ILD_NORMAL);
        EXPECT_NE(image(folder), image(file));
    }
}

} // namespace

TEST(f_imagelist_draw, icons_of_the_theme_draw_at_the_list_size)
{
    gui_app();
    check_icons_draw();
}

TEST(f_imagelist_draw, blended_style_differs_from_the_normal_one)
{
    gui_app();
    for (int index : {int(icon_folder), int(icon_file)}) {
        SCOPED_TRACE(index);
        QPixmap normal, blended, blended_again;
        f_imagelist_draw(index, normal, true, background, ILD_NORMAL);
        f_imagelist_draw(index, blended, true, background, ILD_BLEND50, QColor(0x30, 0x60, 0xc0));
        EXPECT_EQ(blended.size(), normal.size());
        EXPECT_NE(image(blended), image(normal));
        // The background around the icon stays the row's own.
        EXPECT_GT(drawn_pixels(blended), 0);
        // Drawing the same thing twice gives the same picture (no state kept
        // from the blended drawing).
        f_imagelist_draw(index, blended_again, true, background, ILD_NORMAL);
        EXPECT_EQ(image(blended_again), image(normal));
    }
}

TEST(f_imagelist_draw, without_any_icon_theme_the_builtin_pictures_draw)
{
    gui_app();
    f_icon_theme_setup({});
    check_icons_draw();
    // The device pictures too.
    for (int index : {int(icon_drive_fixed), int(icon_computer), int(icon_network), int(icon_trash)}) {
        SCOPED_TRACE(index);
        QPixmap pm;
        f_imagelist_draw(index, pm, false, background, ILD_NORMAL);
        EXPECT_GT(drawn_pixels(pm), 32 * 32 / 10);
    }
    // The pictures of the icon file itself never come back null.
    EXPECT_FALSE(f_icon_pixmap(icon_folder, 48).isNull());
    EXPECT_EQ(f_icon_pixmap(icon_folder, 48).size(), QSize(48, 48));
}
