#pragma once
// The treemap pane: below the grid, a picture of the whole subtree of the
// folder open in the grid, each file a rectangle whose area is its size
// (c_tmap_layout, f_tmap_render). Hovering shows an item's path and size in the
// status bar, a click selects its row in the grid, a double click opens a folder
// (through c_tmap_host).
//
// Pictures are made off the main thread (c_tmap_worker): the layout and the
// drawing into an image run there and the result comes back through a queued
// call; a newer request stops an older one, and a result that is no longer the
// newest is dropped. While the scan goes on, m_refresh asks for a new picture,
// at most one per live_interval_ms; once a picture was made of a complete
// folder it is final and refreshing costs nothing.
//
// The tree contract, kept simple on purpose:
//   - m_set_folder gives the pane a node of a file-information tree; from then
//     on the pane (its worker, its picture, its selection) may hold pointers
//     into that tree.
//   - Before anything frees or resets a file-information tree (a refresh, the
//     window going away), m_detach must run: it stops the worker, waits until it
//     has left the tree, and drops every pointer into it. This is the only call
//     that waits, and it waits for at most one step of a layout.
//   - After m_detach the pane shows nothing until m_set_folder is called again
//     (the main window does so when it shows the open folder again).
//
// Threads: main thread only (the worker thread runs only the jobs given here).

#include "ui/treemap/c_tmap_layout.h"
#include "ui/treemap/c_tmap_worker.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <memory>

class c_tmap_host;

class c_tmap_pane : public QWidget {
    Q_OBJECT
public:
    // Coalescing: at most one live picture per this many ms while the scan
    // changes the tree; a size change waits this long for the next one.
    static constexpr int live_interval_ms = 400;
    static constexpr int resize_delay_ms = 60;

    // The host is not owned and must outlive the pane.
    c_tmap_pane(QWidget* parent, c_tmap_host* host);
    ~c_tmap_pane() override;

    // The folder whose subtree is drawn (null: nothing). Asking for the folder
    // already shown changes nothing.
    void m_set_folder(const c_finf* folder);
    const c_finf* m_folder() const { return folder_; }
    // The tree may have grown: a new picture soon, unless the one shown is final.
    void m_refresh();
    // See the tree contract above.
    void m_detach();

    // The item framed as selected (the last one clicked); null: none.
    void m_set_selected(const c_finf* node);
    const c_finf* m_selected() const { return selected_; }

    // What is shown, for the window and the tests: the picture's layout (null
    // before the first picture and after m_detach) and image.
    const c_tmap_layout* m_layout() const { return pic_ ? &pic_->layout : nullptr; }
    QImage m_image() const { return pic_ ? pic_->image : QImage(); }
    // A picture is being made or about to be.
    bool m_pending() const { return running_ || timer_.isActive(); }
    // The text m_tmap_hover gets for an item of the picture shown.
    QString m_hover_text(int index) const;

signals:
    // A new picture is shown.
    void drawn();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    struct c_picture {
        c_tmap_layout layout;
        QImage image;
    };

    // Asks the worker for a picture of the folder at the pane's size now.
    void m_start();
    void m_result(quint64 generation, const std::shared_ptr<c_picture>& pic);
    // The picture shown is of the folder and the size asked for.
    bool m_current() const;
    // The item under a point of the current picture; -1 for none.
    int m_item_at(const QPoint& pos) const;
    void m_hover(int index);

    c_tmap_host* host_;
    c_tmap_worker worker_;
    const c_finf* folder_ = nullptr;
    std::shared_ptr<c_picture> pic_;
    quint64 generation_ = 0; // of the newest request; older results are dropped
    bool running_ = false;   // the newest request has not come back yet
    bool dirty_ = false;     // the tree changed after the newest request began
    QTimer timer_;           // the coalesced next request
    QElapsedTimer since_start_;
    int hover_ = -1;
    int selected_index_ = -1; // in the picture shown
    const c_finf* selected_ = nullptr;
    // The item of the last left press, taken by the click and the double click
    // that follow it even when a new picture came in between.
    const c_finf* press_node_ = nullptr;
    const c_finf* press_folder_ = nullptr;
    e_tmap_item press_kind_ = tmap_file;
    bool pressed_ = false;
    bool skip_release_ = false;
};
