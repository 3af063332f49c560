/*
 * Drives the treemap picture from request to screen and turns mouse events into calls on the host.
 * A folder change, a refresh, a resize or a show leads, directly or through the one timer, to
 * m_start, which numbers the request and hands the worker a job; the finished picture comes back
 * as a queued call to m_result, which accepts it only if the number is still the newest. Painting
 * shows whatever picture there is, but frames and mouse hits need one that matches the present
 * folder and size. Whoever frees the tree must call m_detach first, since the folder, the picture,
 * the selection and the remembered press all point into it.
 */
#include "ui/treemap/c_tmap_pane.h"

#include "core/f_text.h"
#include "scan/c_finf.h"
#include "ui/treemap/c_tmap_host.h"
#include "ui/treemap/f_tmap_render.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

QString s(const char* utf8) { return QString::fromUtf8(utf8); }

QString size_text(qint64 size) { return f_size_auto(size).trimmed(); }

} // namespace

c_tmap_pane::c_tmap_pane(QWidget* parent, c_tmap_host* host)
    : QWidget(parent)
    , host_(host)
{
    // Literals with Japanese text go through s, which reads them as UTF-8.
    setAccessibleName(s("ツリーマップ"));
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { m_start(); });
}

c_tmap_pane::~c_tmap_pane()
{
    // The running job hands its result to this object: it must be over first.
    worker_.m_cancel_wait();
}

// --- requests -----------------------------------------------------------------

void c_tmap_pane::m_set_folder(const c_finf* folder)
{
    // Asking again for the same folder still goes on when there is neither a picture nor a running
    // request, for instance after a start that was put off while the pane was hidden.
    if (folder == folder_ && (pic_ || running_ || !folder))
        return;
    folder_ = folder;
    dirty_ = false;
    if (!folder) {
        // Nothing to draw: the older request may finish, its result is dropped.
        timer_.stop();
        // A new number without a new job: a result still on its way no longer matches and m_result
        // ignores it.
        ++generation_;
        running_ = false;
        pic_.reset();
        hover_ = selected_index_ = -1;
        update();
        return;
    }
    // The previous folder's picture stays on screen until the new one arrives; m_current is false
    // for it meanwhile, so it gets no frames and no mouse hits.
    m_start();
}

void c_tmap_pane::m_refresh()
{
    if (!folder_)
        return;
    // Only a note is taken here; m_result sees dirty_ and calls this method again, so any number
    // of refreshes during one job lead to a single further request.
    if (running_) {
        dirty_ = true;
        return;
    }
    if (m_current() && pic_->layout.m_final())
        return;
    if (!isVisible()) {
        dirty_ = true;
        return;
    }
    // An active timer is left alone, so a steady stream of refreshes cannot keep pushing the
    // picture back. The wait is counted from the start of the last request: 150 ms after it the
    // timer gets 250 ms, and after 1000 ms the negative difference is clamped to 0.
    if (!timer_.isActive()) {
        const qint64 wait = since_start_.isValid() ? live_interval_ms - since_start_.elapsed() : 0;
        timer_.start(static_cast<int>(std::clamp<qint64>(wait, 0, live_interval_ms)));
    }
}

void c_tmap_pane::m_detach()
{
    timer_.stop();
    // The wait comes before the pointers are dropped: once it returns, no job is reading the tree
    // the caller is about to free.
    worker_.m_cancel_wait();
    // A result already queued is older than this and goes unread.
    ++generation_;
    running_ = false;
    dirty_ = false;
    folder_ = nullptr;
    pic_.reset();
    hover_ = selected_index_ = -1;
    selected_ = nullptr;
    press_node_ = press_folder_ = nullptr;
    pressed_ = false;
    update();
}

void c_tmap_pane::m_set_selected(const c_finf* node)
{
    selected_ = node;
    // The node is kept even when the picture has no item for it (index -1), because m_result looks
    // it up again in each new picture.
    selected_index_ = pic_ ? pic_->layout.m_find(node) : -1;
    update();
}

bool c_tmap_pane::m_current() const
{
    return pic_ && folder_ && pic_->layout.m_root() == folder_ && pic_->layout.m_width() == width() &&
           pic_->layout.m_height() == height();
}

void c_tmap_pane::m_start()
{
    timer_.stop();
    // dirty_ keeps the request alive; showEvent acts on it.
    if (!folder_ || !isVisible() || width() <= 0 || height() <= 0) {
        // Made when the pane shows again.
        dirty_ = folder_ != nullptr;
        return;
    }
    const quint64 generation = ++generation_;
    running_ = true;
    dirty_ = false;
    since_start_.start();

    // Folder, size, font and colours are read here on the main thread and captured by value, so
    // the job does not touch the widget's state while it runs.
    const c_finf* folder = folder_;
    const int w = width();
    const int h = height();
    c_tmap_params params;
    params.header = fontMetrics().height() + 1;
    c_tmap_look look;
    look.font = font();
    look.background = palette().color(QPalette::Base);
    look.text = palette().color(QPalette::Text);
    worker_.m_submit([this, generation, folder, w, h, params, look](const std::atomic<bool>& cancel) {
        auto pic = std::make_shared<c_picture>();
        if (!pic->layout.m_build(folder, w, h, params, &cancel))
            return;
        pic->image = f_tmap_render(pic->layout, look, &cancel);
        if (cancel.load(std::memory_order_relaxed) || pic->image.isNull())
            return;
        // The shared pointer carries layout and image together, so the indices found in the layout
        // always belong to the image shown with it.
        QMetaObject::invokeMethod(this, [this, generation, pic] { m_result(generation, pic); }, Qt::QueuedConnection);
    });
}

void c_tmap_pane::m_result(quint64 generation, const std::shared_ptr<c_picture>& pic)
{
    if (generation != generation_)
        return;
    running_ = false;
    pic_ = pic;
    // Item indices mean nothing in another picture: the hover starts over with the next mouse
    // move, while the selection is found again by its node.
    hover_ = -1;
    selected_index_ = pic_->layout.m_find(selected_);
    update();
    emit drawn();
    if (dirty_) {
        dirty_ = false;
        m_refresh();
    }
}

// --- events ---------------------------------------------------------------------

void c_tmap_pane::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Unlike m_refresh this restarts a running timer, so while the edge is dragged the new layout
    // waits until sizes stop changing for resize_delay_ms.
    if (folder_ && isVisible())
        timer_.start(resize_delay_ms);
}

void c_tmap_pane::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // With a request running nothing is started here; if it is outdated, dirty_ or the resize
    // timer brings the next one.
    if (folder_ && !running_ && (dirty_ || !m_current()))
        m_start();
}

void c_tmap_pane::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor base = palette().color(QPalette::Base);
    if (!pic_) {
        p.fillRect(rect(), base);
        return;
    }
    const QImage& img = pic_->image;
    p.drawImage(0, 0, img);
    // The widget is declared opaque, so every pixel must be painted here. For an image of 300 x
    // 200 in a pane of 400 x 250, the right strip is 100 wide and 250 high, and the lower one 300
    // wide and 50 high, so the two do not overlap.
    if (img.width() < width())
        p.fillRect(img.width(), 0, width() - img.width(), height(), base);
    if (img.height() < height())
        p.fillRect(0, img.height(), std::min(img.width(), width()), height() - img.height(), base);
    if (!m_current())
        return;
    const auto& items = pic_->layout.m_items();
    // Lines of `outer` pixels in one colour, then one of another inside, so
    // the frame shows on dark and light cushions alike.
    const auto frame = [&](int index, int outer, const QColor& a, const QColor& b) {
        if (index < 0 || index >= static_cast<int>(items.size()))
            return;
        const c_tmap_pixels px = f_tmap_pixels(items[static_cast<std::size_t>(index)].rect);
        QRect r(px.x0, px.y0, px.m_width(), px.m_height());
        p.setBrush(Qt::NoBrush);
        // With outer = 2 the passes 0 and 1 use colour a and pass 2 colour b, each one pixel
        // further in; a small item ends the loop early. A one pixel pen draws one pixel beyond the
        // rectangle's width and height, hence the -1.
        for (int i = 0; i <= outer && r.width() > 0 && r.height() > 0; ++i) {
            p.setPen(i < outer ? a : b);
            p.drawRect(r.adjusted(0, 0, -1, -1));
            r.adjust(1, 1, -1, -1);
        }
    };
    if (hover_ >= 0 && hover_ != selected_index_)
        frame(hover_, 1, QColor(255, 255, 255), QColor(0, 0, 0, 96));
    frame(selected_index_, 2, palette().color(QPalette::Highlight), QColor(255, 255, 255));
}

int c_tmap_pane::m_item_at(const QPoint& pos) const
{
    if (!m_current())
        return -1;
    return pic_->layout.m_hit(pos.x(), pos.y());
}

QString c_tmap_pane::m_hover_text(int index) const
{
    if (!pic_ || index < 0 || index >= static_cast<int>(pic_->layout.m_items().size()))
        return QString();
    const c_tmap_item& it = pic_->layout.m_items()[static_cast<std::size_t>(index)];
    const QString gap = QStringLiteral("  ");
    switch (it.kind) {
    case tmap_rest: {
        // A merged block has no node of its own, so its text names the folder it lies in.
        const c_finf* folder = pic_->layout.m_folder_of(index);
        return (folder ? folder->m_fullpath() : QString()) + gap +
               s("小さな項目 %1 個").arg(f_count_text(it.count, false)) + gap + size_text(it.size);
    }
    case tmap_pending: {
        QString t = it.node->m_fullpath() + gap;
        if (it.node->m_state() == c_finf::st_failed)
            return t + s("読み込めませんでした");
        t += s("読み込み中");
        // The size is what was known when the layout was made, so it is given as a lower bound.
        if (it.size > 0)
            t += s("（%1 以上）").arg(size_text(it.size));
        return t;
    }
    case tmap_file:
    case tmap_folder:
        break;
    }
    return it.node->m_fullpath() + gap + size_text(it.size);
}

void c_tmap_pane::m_hover(int index)
{
    if (index == hover_)
        return;
    hover_ = index;
    update();
    // For index -1 the text is empty, which tells the host that nothing is under the mouse.
    if (host_)
        host_->m_tmap_hover(m_hover_text(index));
}

void c_tmap_pane::mouseMoveEvent(QMouseEvent* e)
{
    QWidget::mouseMoveEvent(e);
    m_hover(m_item_at(e->position().toPoint()));
}

void c_tmap_pane::leaveEvent(QEvent* e)
{
    QWidget::leaveEvent(e);
    m_hover(-1);
}

void c_tmap_pane::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    e->accept();
    const int index = m_item_at(e->position().toPoint());
    pressed_ = index >= 0;
    skip_release_ = false;
    if (!pressed_)
        return;
    const c_tmap_item& it = pic_->layout.m_items()[static_cast<std::size_t>(index)];
    // The values are copied out of the item because m_result may replace the picture, and its
    // items with it, before the release or the double click.
    press_node_ = it.node;
    press_folder_ = pic_->layout.m_folder_of(index);
    press_kind_ = it.kind;
}

void c_tmap_pane::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    e->accept();
    // Qt sends press, release, double click, release: the last release has no press of its own and
    // would repeat the click. pressed_ stays set after the first release because the double click
    // still needs it.
    if (skip_release_ || !pressed_) {
        skip_release_ = false;
        return;
    }
    if (!host_)
        return;
    if (press_kind_ == tmap_rest) {
        // The entries are too small to tell apart here: their folder opens,
        // where the grid lists them.
        if (press_folder_)
            host_->m_tmap_open(press_folder_);
        return;
    }
    // The pane's own selection is set before the host is told, since the host may react by
    // changing the folder.
    m_set_selected(press_node_);
    host_->m_tmap_select(press_node_);
}

void c_tmap_pane::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(e);
        return;
    }
    e->accept();
    // The item of the first press counts, even if its click opened another
    // folder and the picture changed since.
    skip_release_ = true;
    if (!pressed_ || !host_)
        return;
    // A file was already selected by the first click, and a merged block already opened its folder
    // then, so neither does anything more here.
    if (press_kind_ == tmap_folder || press_kind_ == tmap_pending)
        host_->m_tmap_open(press_node_);
}
