#include "app/c_edit_path.h"

#include "core/f_loadstr.h"
#include "core/f_name.h"
#include "core/f_path.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

c_edit_path::c_edit_path(QWidget* panel, std::function<bool(const QString&)> goto_path)
    : QLineEdit(panel)
    , goto_path_(std::move(goto_path))
{
    const QString hint = f_loadstr(14201);
    setToolTip(hint);
    setStatusTip(hint);
}

void c_edit_path::m_set_bounds(int left, int top, int width, int height, int font_point_size)
{
    setGeometry(left, top, width, height);
    // A main window font given in pixels reports no point size; the box then
    // keeps the font it has rather than getting an invalid one.
    if (font_point_size > 0) {
        QFont f = font();
        f.setPointSize(font_point_size + 1);
        setFont(f);
    }
}

void c_edit_path::m_show(const QString& path)
{
    raw_ = path;
    setText(f_name_display(path));
}

QString c_edit_path::m_text_raw() const
{
    // The box shows a name's bytes that are not UTF-8 as U+FFFD; while the
    // user has not changed the text, the path behind it is the one shown.
    const QString t = text();
    return t == f_name_display(raw_) ? raw_ : t;
}

void c_edit_path::m_path_set(const QString& path)
{
    if (m_text_raw() == path)
        return;
    m_show(path);
    m_hist_commit();
}

bool c_edit_path::m_confirm()
{
    if (!m_goto())
        return false;
    m_hist_commit();
    return true;
}

bool c_edit_path::m_goto()
{
    if (!goto_path_)
        return false;
    // A copy: the call may change the text while it runs.
    const QString t = m_text_raw();
    return goto_path_(t);
}

bool c_edit_path::m_hist_commit()
{
    if (!m_hist_push(hist_back))
        return false;
    hist_forw.clear();
    return true;
}

bool c_edit_path::m_back(bool query)
{
    const bool b = m_hist_step(hist_back, true);
    if (query || !b)
        return b;
    m_hist_push(hist_forw);
    const bool c = m_hist_step(hist_back, false);
    if (c)
        m_goto();
    return c;
}

bool c_edit_path::m_forw(bool query)
{
    const bool b = m_hist_step(hist_forw, true);
    if (query || !b)
        return b;
    m_hist_push(hist_back);
    const bool c = m_hist_step(hist_forw, false);
    if (c)
        m_goto();
    return c;
}

bool c_edit_path::m_hist_push(QStringList& list)
{
    const QString t = m_text_raw();
    if (t.isEmpty())
        return false;
    if (!list.isEmpty() && m_hist_same(list.last(), t))
        return false;
    list.append(t);
    return true;
}

bool c_edit_path::m_hist_step(QStringList& list, bool query)
{
    if (list.isEmpty())
        return false;
    if (!m_hist_same(list.last(), m_text_raw())) {
        // The shown path was edited or changed elsewhere: the target is the
        // last entry itself, which stays as the new current one.
        if (!query)
            m_show(list.last());
        return true;
    }
    if (list.size() == 1)
        return false;
    if (!query) {
        m_show(list.at(list.size() - 2));
        list.removeLast();
    }
    return true;
}

bool c_edit_path::m_hist_same(const QString& a, const QString& b) const
{
    // An empty text is no path: path equality would take it for "/".
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() && b.isEmpty();
    if (hist_ignore_case)
        return a.toLower() == b.toLower();
    return f_path_equal(a, b);
}

void c_edit_path::focusInEvent(QFocusEvent* e)
{
    entered = true;
    QLineEdit::focusInEvent(e);
}

void c_edit_path::focusOutEvent(QFocusEvent* e)
{
    entered = false;
    QLineEdit::focusOutEvent(e);
}

void c_edit_path::mouseReleaseEvent(QMouseEvent* e)
{
    QLineEdit::mouseReleaseEvent(e);
    // The click that brought the focus selects the whole path, so typing
    // replaces it; the next click places the caret as usual.
    if (entered && e->button() == Qt::LeftButton) {
        selectAll();
        entered = false;
    }
}

void c_edit_path::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Taken here, so the window never sees Enter as a default-button press.
        e->accept();
        m_confirm();
        return;
    }
    QLineEdit::keyPressEvent(e);
}
