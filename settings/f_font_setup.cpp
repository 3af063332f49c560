#include "settings/f_font_setup.h"

#include "core/c_options.h"

#include <QApplication>
#include <QStringList>

QString f_font_ui_family()
{
    return QStringLiteral("ＭＳ Ｐゴシック");
}

QString f_font_fixed_family()
{
    return QStringLiteral("ＭＳ ゴシック");
}

void f_font_setup()
{
    // Substitutes are tried in order; the last ones are there for a machine
    // without any CJK font, where kana then come from fontconfig's fallbacks.
    QFont::insertSubstitutions(f_font_ui_family(),
                               {QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP"),
                                QStringLiteral("IPAPGothic"), QStringLiteral("VL PGothic"),
                                QStringLiteral("Takao PGothic"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(f_font_fixed_family(),
                               {QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("IPAGothic"),
                                QStringLiteral("VL Gothic"), QStringLiteral("Takao Gothic"),
                                QStringLiteral("DejaVu Sans Mono")});
    QApplication::setFont(f_font_ui(9));
}

namespace {

// A size no window can use gives the default: a font of thousands of points
// leaves the window without a readable line. (The stored option has the
// options dialog's narrower range; this guards every other caller.)
constexpr int usable_min = 6;
constexpr int usable_max = 72;

int usable(int point)
{
    return point >= usable_min && point <= usable_max ? point : 9;
}

} // namespace

QFont f_font_ui(int point)
{
    QFont f(f_font_ui_family(), usable(point));
    f.setStyleHint(QFont::SansSerif);
    return f;
}

QFont f_font_fixed(int point)
{
    QFont f(f_font_fixed_family(), usable(point));
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    return f;
}
