#pragma once
// The one-line path box above the two panes: it shows the display path of the
// folder selected in the tree, takes a typed path (Enter, or the main window's
// go button through m_confirm) and keeps a browser-like back / forward history.
// Checking a typed path and selecting it in the tree is the main window's work,
// reached through the goto_path function handed to the constructor.
//
// History rules: hist_back holds the paths shown, oldest first, its last entry
// normally the one on screen; hist_forw holds the paths stepped back from, the
// next forward target last. Neither list is bounded; they live as long as the
// box and are not stored in the settings.
//
// Two comparisons, on purpose different:
// - m_path_set compares exactly: any change of spelling from the tree is shown.
// - the history decides whether two paths are the same place with the program's
//   path equality (one trailing '/' ignored, letter case significant, since
//   Linux names are case sensitive). With hist_ignore_case set it instead
//   compares the lower-cased texts, for a host whose names ignore case.
//
// Paths are texts of core/f_name.h: the box shows a name's bytes that are not
// UTF-8 as U+FFFD, while the history and the navigation keep the path itself.
//
// Reentrancy: m_goto calls goto_path, which may come back synchronously into
// m_path_set (the tree applying the new selection); every operation leaves
// the lists consistent before it calls out.
//
// Threads: main thread only.

#include <QLineEdit>
#include <QString>
#include <QStringList>

#include <functional>

class c_edit_path : public QLineEdit {
    Q_OBJECT
public:
    // The panel is parent and owner. goto_path is the main window's navigation:
    // true when it accepted the text (and selected its folder, or reported
    // that the folder is missing), false when it rejected it or had nothing to
    // do. An empty function rejects everything.
    c_edit_path(QWidget* panel, std::function<bool(const QString&)> goto_path);

    bool entered = false; // focus just arrived: the next click selects all
    QStringList hist_back;
    QStringList hist_forw;
    bool hist_ignore_case = false;

    // Places the box; its font is one point larger than the main window's
    // (font_point_size), so a typed path stands out from the panes.
    void m_set_bounds(int left, int top, int width, int height, int font_point_size);
    // Shows a path chosen elsewhere (the tree); records it when the text changed.
    void m_path_set(const QString& path);
    // The path the box holds: the one shown, while the user has not edited it.
    QString m_text_raw() const;
    // The main window's verdict on the text; an accepted text is recorded.
    bool m_confirm();
    bool m_goto();
    // Records the text at the end of hist_back; a new entry ends the forward
    // history. True when an entry was added.
    bool m_hist_commit();
    // query: whether a step is possible; otherwise makes it (and navigates).
    bool m_back(bool query);
    bool m_forw(bool query);
    // Appends the text to the list unless it is empty or the list's last entry.
    bool m_hist_push(QStringList& list);
    // Takes the list's target into the text: its last entry when that is not
    // the text, else the entry before it (dropping the last). query: whether
    // there is a target.
    bool m_hist_step(QStringList& list, bool query);

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool m_hist_same(const QString& a, const QString& b) const;
    void m_show(const QString& path);

    QString raw_; // the path last shown (its bytes kept)

    std::function<bool(const QString&)> goto_path_;
};
