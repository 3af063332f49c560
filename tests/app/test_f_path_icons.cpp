// The path buttons' pictures: an enabled arrow in the text colour, a disabled
// one clearly paler, so that the two states are told apart at a glance.

#include "app/f_path_icons.h"
#include "tests/support/f_test_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>

namespace {

// How far the icon, drawn on the button face, is from the face: the mean
// difference of grey over the pixels it covers (0..255).
double contrast(const QIcon& icon, QIcon::Mode mode, const QColor& face)
{
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(face);
    QPainter p(&img);
    p.drawPixmap(0, 0, icon.pixmap(16, mode));
    p.end();
    double sum = 0;
    int covered = 0;
    const int face_grey = qGray(face.rgb());
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const int d = std::abs(qGray(img.pixel(x, y)) - face_grey);
            if (d > 8) {
                sum += d;
                ++covered;
            }
        }
    }
    return covered ? sum / covered : 0;
}

} // namespace

TEST(f_path_icons, an_enabled_arrow_stands_out_a_disabled_one_does_not)
{
    f_test_app();
    const QPalette pal = QApplication::palette();
    const QColor face = pal.color(QPalette::Button);
    for (c_path_icon kind : {c_path_icon::back, c_path_icon::forward, c_path_icon::go}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const QIcon icon = f_path_icon(kind, pal, 16);
        const double on = contrast(icon, QIcon::Normal, face);
        const double off = contrast(icon, QIcon::Disabled, face);
        EXPECT_GT(on, 120) << "as dark as the text on the button face";
        EXPECT_LT(off, on * 0.6) << on << " vs " << off;
        EXPECT_GT(off, 0) << "a disabled arrow is still there";
    }
    // Back and forward are mirror images (up to the smoothing of their edges).
    const QImage back = f_path_icon(c_path_icon::back, pal, 16).pixmap(16).toImage().mirrored(true, false);
    const QImage forw = f_path_icon(c_path_icon::forward, pal, 16).pixmap(16).toImage();
    ASSERT_EQ(back.size(), forw.size());
    int differing = 0;
    for (int y = 0; y < back.height(); ++y)
        for (int x = 0; x < back.width(); ++x)
            differing += std::abs(qAlpha(back.pixel(x, y)) - qAlpha(forw.pixel(x, y))) > 96;
    EXPECT_EQ(differing, 0);
}
