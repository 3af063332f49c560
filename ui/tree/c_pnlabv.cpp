#include "ui/tree/c_pnlabv.h"

#include "core/f_loadstr.h"
#include "shell/c_nmsp.h"

#include <QFontMetrics>

#include <cstdlib>

c_pnlabv::c_pnlabv(QObject* owner, QWidget* parent)
    : c_elide_label(parent)
{
    // The owner may be a sibling widget: its destruction takes the caption
    // with it even though the caption is drawn on the shared parent.
    if (owner && owner != parent)
        connect(owner, &QObject::destroyed, this, &QObject::deleteLater);
    setVisible(false);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setIndent(2);
    m_set_elide(Qt::ElideMiddle);
}

void c_pnlabv::m_set_bounds(int left, int top, int right)
{
    const int h = std::abs(QFontMetrics(font()).height()) + 4;
    setGeometry(left, top, right - left, h);
    setVisible(true);
}

void c_pnlabv::m_set_folder(c_nmsp* node)
{
    QString t = f_loadstr(11111);
    t += u'\'';
    if (node)
        t += node->m_path_disp();
    t += u'\'';
    setText(t);
}
