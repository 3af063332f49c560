#include "app/TMainForm.h"

#include "app/c_edit_path.h"
#include "app/c_splitbar.h"
#include "app/f_path_icons.h"
#include "core/c_options.h"
#include "core/f_msg.h"
#include "core/f_name.h"
#include "core/f_path.h"
#include "core/f_text.h"
#include "export/c_save_text.h"
#include "monitor/c_mon_list.h"
#include "platform/c_bounded_call.h"
#include "platform/c_loaded_source.h"
#include "platform/c_mounttab.h"
#include "platform/f_icon_pixmap.h"
#include "scan/c_dinf.h"
#include "scan/c_finf.h"
#include "scan/c_finf_main.h"
#include "scan/c_finfmain_list.h"
#include "scan/c_flthread.h"
#include "scan/f_scan_path.h"
#include "settings/c_msg_chk.h"
#include "settings/c_reg.h"
#include "settings/dlg_about.h"
#include "settings/dlg_msg_check.h"
#include "settings/dlg_option.h"
#include "settings/f_data_file.h"
#include "settings/f_font_setup.h"
#include "settings/f_help_show.h"
#include "shell/c_nmsp.h"
#include "shell/c_nmsp_main.h"
#include "shell/f_shell.h"
#include "ui/common/c_elide_label.h"
#include "ui/grid/c_coldef_client.h"
#include "ui/grid/c_fgrd.h"
#include "ui/tree/c_ftrv.h"
#include "ui/treemap/c_tmap_pane.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <sys/stat.h>

#include <cerrno>
#include <memory>

namespace {

QString s(const char* utf8) { return QString::fromUtf8(utf8); }

constexpr int design_width = 746;
constexpr int design_height = 508;
constexpr int splitbar_start_left = 300;
// How long closing waits for a scan and the folder watchers to stop before it
// gives up on freeing what they use (the process then ends without freeing it:
// they only read, so nothing is lost). One stuck on a drive that stopped
// answering must not keep the closed program alive.
constexpr int close_wait_ms = 1000;

QAction* add_action(QMenu* menu, const QString& caption, const QString& hint, std::function<void()> fn)
{
    QAction* a = menu->addAction(caption);
    if (!hint.isEmpty())
        a->setStatusTip(hint);
    QObject::connect(a, &QAction::triggered, menu, [fn = std::move(fn)] { fn(); });
    return a;
}

QToolButton* path_button(QWidget* parent, c_path_icon kind)
{
    auto* b = new QToolButton(parent);
    b->setIcon(f_path_icon(kind, parent->palette(), 16));
    b->setIconSize(QSize(16, 16));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// The path itself when it is a folder that exists, else its nearest ancestor
// that is (at worst the root of its drive or share).
QString f_existing_folder(const QString& path)
{
    QString p = path;
    const QString root = f_path_first(path);
    for (;;) {
        struct stat st;
        if (::stat(f_scan_local_path(p).constData(), &st) == 0 && S_ISDIR(st.st_mode))
            return p;
        QString trimmed = p;
        while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
            trimmed.chop(1);
        const qsizetype cut = trimmed.lastIndexOf(u'/');
        if (cut < 0 || trimmed.size() <= root.size())
            return p;
        p = trimmed.left(cut > 0 ? cut : 1);
        if (p.size() < root.size())
            return root;
    }
}

} // namespace

TMainForm::TMainForm(const QString& start_path) : start_path_(start_path)
{
    // The form and its components.
    setWindowTitle(s("フォルダーサイズ調査ツール Dravimo"));
    setWindowIcon(QIcon::fromTheme(QStringLiteral("dravimo"), QIcon(f_data_file(QStringLiteral("dravimo.svg")))));
    m_create_panels();
    m_create_menus();
    tmrScrUpd.setInterval(1000);
    tmrRefresh.setInterval(2000);
    connect(&tmrScrUpd, &QTimer::timeout, this, [this] { tmrScrUpdTimer(); });
    connect(&tmrRefresh, &QTimer::timeout, this, [this] { tmrRefreshTimer(); });
    tmrUpdate.setSingleShot(true);
    connect(&tmrUpdate, &QTimer::timeout, this, [this] { m_update_perform(); });

    focus_conn_ = connect(qApp, &QApplication::focusChanged, this, [this] { m_active_change(); });

    mon_list_ = std::make_unique<c_mon_list>(this);
    save_text_ = std::make_unique<c_save_text>();
    // The export pumps the window's events; refreshes are held back meanwhile.
    save_text_->m_set_pump([] { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });

    f_reg_client_set(f_coldef_main_client());
    f_reg_create();
    f_imagelist_sysget();
    if (!finfmain_list)
        f_finfmain_init();
    if (!f_nmspmain())
        f_nmspmain_create();

    QFont font = f_font_ui(opt::FontSize);
    setFont(font);

    ftrv = new c_ftrv(pnlMain, f_nmspmain(), this);
    m_grid_create();
    splitbar = new c_splitbar(pnlMain, [this] { FormResize(); });
    splitbar->setGeometry(splitbar_start_left, 0, 4, pnlMain->height());
    m_tmap_create();

    resize(design_width, design_height + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
    normal_rect_ = frameGeometry();
    bool tmap_on = true;
    if (reg_main) {
        int left = splitbar->x();
        reg_main->m_mainform_load(*this, left);
        splitbar->move(left, splitbar->y());
        reg_main->m_treemap_load(tmap_height, tmap_on);
    }
    m_tmap_show(tmap_on);
    if (opt::ShowAboutAtStartup)
        f_about_show(nullptr);

    msg_chk_ = std::make_unique<c_msg_chk>();
    msg_form_ = std::make_unique<c_msg_chk_form>(this);
    msg_chk_->m_set_dialog(msg_form_.get());
    msg_chk = msg_chk_.get();
}

TMainForm::~TMainForm()
{
    if (!terminating_)
        FormClose();
    FormDestroy();
}

void TMainForm::m_create_panels()
{
    auto* central = new QWidget(this);
    auto* box = new QVBoxLayout(central);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);

    pnlPath = new QWidget(central);
    btnPathBack = path_button(pnlPath, c_path_icon::back);
    btnPathForw = path_button(pnlPath, c_path_icon::forward);
    btnPath = path_button(pnlPath, c_path_icon::go);
    btnPathBack->setToolTip(s("戻る"));
    btnPathForw->setToolTip(s("進む"));
    btnPath->setToolTip(s("移動"));
    edit_path = new c_edit_path(pnlPath, [this](const QString& p) { return m_goto_path(p); });
    connect(btnPath, &QToolButton::clicked, this, [this] { edit_path->m_confirm(); });
    connect(btnPathBack, &QToolButton::clicked, this, [this] {
        edit_path->m_back(false);
        m_enable_update();
    });
    connect(btnPathForw, &QToolButton::clicked, this, [this] {
        edit_path->m_forw(false);
        m_enable_update();
    });
    box->addWidget(pnlPath);

    pnlProgress = new c_elide_label(central);
    pnlProgress->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlProgress->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A long folder path must not widen the window: it loses its middle, marked.
    pnlProgress->m_set_elide(Qt::ElideMiddle);
    pnlProgress->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    pnlProgress->setMinimumWidth(1);
    box->addWidget(pnlProgress);

    pnlMain = new QWidget(central);
    pnlMain->installEventFilter(this);
    pnlPath->installEventFilter(this);
    box->addWidget(pnlMain, 1);
    setCentralWidget(central);

    // A figure that does not fit is shortened with a mark, never cut.
    stbStatus0 = new c_elide_label(this);
    stbStatus1 = new c_elide_label(this);
    // Panel 0 is 350 pixels wide; panel 1 takes at least 200 and, being the
    // last, the rest of the bar, so the size and the free space both fit.
    stbStatus0->setFixedWidth(350);
    stbStatus1->setMinimumWidth(200);
    for (c_elide_label* l : {stbStatus0, stbStatus1}) {
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        statusBar()->addWidget(l, l == stbStatus1 ? 1 : 0);
    }
    statusBar()->setSizeGripEnabled(true);
}

void TMainForm::m_create_menus()
{
    QMenuBar* bar = menuBar();
    mnuFile = bar->addMenu(s("ファイル(&F)"));
    connect(mnuFile, &QMenu::aboutToShow, this, [this] { m_enable_update(); });
    mnuFileGoUp = add_action(mnuFile, s("上のフォルダへ(&U)"), s("上のフォルダへ移動"), [this] {
        if (ftrv)
            ftrv->m_go_up();
    });
    mnuOpenScan = add_action(mnuFile, s("スキャン結果を開く..."), s("保存したスキャン結果を読み取り専用のドライブとして開く"),
                             [this] { m_open_scan_ask(); });
    mnuSaveText = add_action(mnuFile, s("ファイル情報テキスト出力(&W)"),
                             s("選択中フォルダのファイル情報をテキスト（CSV)出力"), [this] { m_save_text(); });
    mnuFile->addSeparator();
    mnuExit = add_action(mnuFile, s("終了(&X)"), s("アプリケーションの終了"), [this] { close(); });
    mnuExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));

    mnuDisp = bar->addMenu(s("表示(&V)"));
    mnuOptSort = mnuDisp->addMenu(s("整列(&S)"));
    connect(mnuOptSort, &QMenu::aboutToShow, this, [this] { m_sort_menu_update(); });
    mnuOptSortName = add_action(mnuOptSort, s("名前順(&N)"), QString(), [this] { m_sort_set(opt::sort_name); });
    mnuOptSortType = add_action(mnuOptSort, s("種類順(&T)"), QString(), [this] { m_sort_set(opt::sort_type); });
    mnuOptSortSize = add_action(mnuOptSort, s("サイズ順(&S)"), QString(), [this] { m_sort_set(opt::sort_size); });
    mnuOptSortTime = add_action(mnuOptSort, s("日付順(&D)"), QString(), [this] { m_sort_set(opt::sort_time); });
    mnuOptSort->addSeparator();
    mnuOptSortDirFirst =
        add_action(mnuOptSort, s("フォルダーは先に表示"), QString(), [this] { m_sort_set(opt::sort_folders_first); });
    mnuOptSort->addSeparator();
    mnuOptSortTree = add_action(mnuOptSort, s("フォルダーツリーもソート"), s("左側ツリーも整列順でソートする"), [this] {
        opt::SortTree = !opt::SortTree;
        m_resort();
    });
    mnuOptSortTree->setToolTip(s("ツリーも整列順でソート"));
    for (QAction* a : {mnuOptSortName, mnuOptSortType, mnuOptSortSize, mnuOptSortTime, mnuOptSortDirFirst, mnuOptSortTree})
        a->setCheckable(true);

    mnuDispFgrdItem = mnuDisp->addMenu(s("表示カラム選択(&I)"));
    mnuDispFgrdItem->menuAction()->setStatusTip(s("右側画面の表示カラムを選択"));
    mnuDispTreemap = add_action(mnuDisp, s("ツリーマップを表示"), s("右側画面の下にフォルダーの中身をツリーマップで表示"),
                                [this] { m_tmap_show(mnuDispTreemap->isChecked()); });
    mnuDispTreemap->setCheckable(true);
    connect(mnuDisp, &QMenu::aboutToShow, this, [this] {
        mnuDispFgrdItem->setEnabled(true);
        if (fgrd)
            fgrd->m_fill_colmenu(mnuDispFgrdItem);
    });
    mnuDisp->addSeparator();
    mnuDispLive = add_action(mnuDisp, s("変更を自動的に反映する"), s("ディスク上の変更を監視して表示に反映する"),
                             [this] { m_live_set(mnuDispLive->isChecked()); });
    mnuDispLive->setCheckable(true);
    connect(mnuDisp, &QMenu::aboutToShow, this, [this] { mnuDispLive->setChecked(!opt::StopAutoUpdate); });
    mnuOptRefresh = add_action(mnuDisp, s("最新の情報に更新(&R)"), s("選択中フォルダを再読み込み"),
                               [this] { m_refresh_selected(); });
    mnuOptRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    mnuDispOpt = add_action(mnuDisp, s("オプション(&O)..."), s("オプション設定画面の表示"), [this] { m_option_show(); });

    mnuHelp = bar->addMenu(s("ヘルプ(&H)"));
    mnuHelpTopic = add_action(mnuHelp, s("トピックの検索(&H)"), QString(), [] { f_help_show(10); });
    mnuHelp->addSeparator();
    mnuAbout = add_action(mnuHelp, s("バージョン情報(&A)..."), QString(), [this] { f_about_show(this); });

    pomTreeRClick = new QMenu(this);
    pomTreeRefresh = add_action(pomTreeRClick, s("最新の情報に更新(&R)"), QString(), [this] { m_refresh_selected(); });
    pomTreeCopy = add_action(pomTreeRClick, s("フォルダ名をコピー(&C)"), QString(), [this] { pomTreeCopyClick(); });
    pomTreeSaveText = add_action(pomTreeRClick, s("ファイル情報テキスト出力(&W)"), QString(), [this] { m_save_text(); });

    pomGridRClick = new QMenu(this);
    pomGridCopy = add_action(pomGridRClick, s("選択中ファイル名をコピー(&C)"), QString(), [this] { pomGridCopyClick(); });
}

void TMainForm::m_grid_create()
{
    delete fgrd;
    fgrd = new c_fgrd(pnlMain, f_nmspmain(), this);
}

// ---- start-up, layout, close

void TMainForm::m_fit_frame()
{
    // A stored size is the frame's: once the window manager has told the
    // frame, the inner size is made to fit it.
    const QSize frame_extra = frameGeometry().size() - geometry().size();
    if (!pending_frame_size_.isValid() || (frame_extra.width() <= 0 && frame_extra.height() <= 0))
        return;
    const QSize want = pending_frame_size_ - frame_extra;
    pending_frame_size_ = QSize();
    if (want.width() > 0 && want.height() > 0 && want != size())
        resize(want);
}

void TMainForm::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        m_fit_frame();
    if (!shown_once_) {
        shown_once_ = true;
        FormShow();
    }
}

void TMainForm::FormShow()
{
    FormResize();
    if (ftrv) {
        // A folder named on the command line is selected for this run; the start
        // path in force (and stored) stays what it was.
        const QString stored = opt::StartPath;
        if (!start_path_.isEmpty())
            opt::StartPath = start_path_;
        ftrv->m_init_tree();
        opt::StartPath = stored;
        // The start folder is selected before the panes have their final sizes;
        // once they have, it is brought into view.
        QTimer::singleShot(0, this, [this] {
            if (ftrv && ftrv->currentItem())
                ftrv->m_scroll_to(ftrv->currentItem());
        });
    }
    tmrScrUpd.start();
    if (c_nmsp_main* n = f_nmspmain())
        n->m_init_readsub();
    edit_path->m_hist_commit();
    m_enable_update();
    // The tree holds the keyboard from the start, so its status shows.
    if (ftrv)
        ftrv->setFocus();
    QTimer::singleShot(0, this, [this] { activateWindow(); });
}

bool TMainForm::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::Resize && (watched == pnlMain || watched == pnlPath))
        FormResize();
    return QMainWindow::eventFilter(watched, e);
}

void TMainForm::FormResize()
{
    if (!pnlMain || !ftrv || !fgrd || !splitbar)
        return;
    const int f = QFontMetrics(font()).height();
    pnlPath->setFixedHeight(f + 10);
    pnlProgress->setFixedHeight(f + 6);
    const int ph = pnlPath->height();
    btnPathBack->setGeometry(0, 0, ph, ph);
    btnPathForw->setGeometry(ph, 0, ph, ph);
    btnPath->setGeometry(pnlPath->width() - ph, 0, ph, ph);

    const QRect r = pnlMain->contentsRect();
    int left = splitbar->x();
    if (left < r.left())
        left = r.left();
    if (left > r.right() + 1 - splitbar->width())
        left = r.right() + 1 - splitbar->width();
    splitbar->setGeometry(left, r.top(), splitbar->width(), r.height());
    ftrv->m_layout(r.left(), r.top(), r.bottom() + 1, left);
    m_right_layout(left + splitbar->width(), r.top(), r.right() + 1, r.bottom() + 1);
    splitbar->raise();

    const int el = btnPathForw->x() + btnPathForw->width();
    edit_path->m_set_bounds(el, 0, pnlPath->width() - el - btnPath->width(), pnlPath->height(), font().pointSize());
}

void TMainForm::closeEvent(QCloseEvent* e)
{
    FormCloseQuery();
    FormClose();
    e->accept();
}

void TMainForm::FormCloseQuery()
{
    if (fgrd)
        fgrd->m_save_widths();
    // A settings file that cannot be written is told once for the close, as
    // once for the start.
    if (reg_main)
        reg_main->m_msg_rearm();
    if (reg_main) {
        reg_main->m_mainform_save(*this, splitbar ? splitbar->x() : splitbar_start_left);
        reg_main->m_treemap_save(tmap_height, tmap_shown_);
    }
    f_reg_save();
    tmrScrUpd.stop();
    tmrRefresh.stop();
    tmrUpdate.stop();
}

void TMainForm::FormClose()
{
    if (terminating_)
        return;
    // From here the queued calls of an ending scan change nothing on screen.
    terminating_ = true;
    c_waitcursor wait;
    if (ftrv)
        ftrv->m_timer_stop();
    tmrScrUpd.stop();
    tmrRefresh.stop();
    // The scan stops after the folder it reads; its end handler runs on this
    // thread and clears cur_flthread, so the loop keeps handling events. The
    // trees it reads are freed only after that (FormDestroy).
    if (mon_list_)
        mon_list_->m_stop_all();
    if (cur_flthread || !m_watchers_ended()) {
        if (cur_flthread)
            cur_flthread->m_terminate();
        QElapsedTimer t;
        t.start();
        bool hidden = false;
        while ((cur_flthread || !m_watchers_ended()) && t.elapsed() < close_wait_ms) {
            QThread::msleep(1);
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            if (!hidden && t.elapsed() > 500) {
                hide();
                hidden = true;
            }
        }
    }
    opt::StartPath = ftrv && m_selected() ? m_selected()->m_path() : QString();
    f_reg_free();
}

void TMainForm::FormDestroy()
{
    disconnect(focus_conn_);
    if (msg_chk == msg_chk_.get())
        msg_chk = nullptr;
    if (ftrv)
        ftrv->nmsp_main = nullptr;
    if (fgrd)
        fgrd->m_detach();
    if (tmap)
        tmap->m_detach();
    delete tmap;
    tmap = nullptr;
    delete fgrd;
    fgrd = nullptr;
    delete ftrv;
    ftrv = nullptr;
    if (mon_list_)
        mon_list_->m_stop_all();
    if (!cur_flthread) {
        f_finfmain_free();
        f_nmspmain_close();
    }
    // Otherwise a scan that would not stop still reads its tree: the trees stay
    // and the program ends without freeing them (see main). A watcher stuck in
    // a call on a drive that does not answer is left the same way: joining it
    // would wait for the drive.
    if (m_watchers_ended())
        mon_list_.reset();
    else
        (void)mon_list_.release();
    f_reg_client_set(nullptr);
}

int TMainForm::m_path_errno(const QString& path) const
{
    // Why a path could not be followed, in the system's words: a share that is
    // not mounted is not there; a drive that does not answer times out.
    const QString local = f_mounttab()->m_to_local(path);
    if (local.isEmpty())
        return ENOENT;
    auto err = std::make_shared<int>(0);
    const QByteArray raw = QFile::encodeName(local);
    if (!f_bounded_call(f_bounded_key(local), [err, raw] {
            struct stat st;
            *err = ::stat(raw.constData(), &st) == 0 ? (S_ISDIR(st.st_mode) ? 0 : ENOTDIR) : errno;
        }))
        return ETIMEDOUT;
    return *err ? *err : ENOENT;
}

bool TMainForm::m_watchers_ended() const
{
    if (!mon_list_)
        return true;
    for (int i = 0; i < mon_list_->m_count(); ++i)
        if (!mon_list_->m_at(i)->m_ended())
            return false;
    return true;
}

bool TMainForm::m_threads_stuck() const
{
    return cur_flthread || !m_watchers_ended();
}

// ---- status bar

bool TMainForm::event(QEvent* e)
{
    // Hints of menus and controls go to panel 0; when they end the last status
    // comes back.
    if (e->type() == QEvent::StatusTip) {
        m_status_set(static_cast<QStatusTipEvent*>(e)->tip(), true);
        return true;
    }
    if (e->type() == QEvent::WindowActivate)
        m_active_change();
    if (e->type() == QEvent::WindowStateChange || e->type() == QEvent::Move || e->type() == QEvent::Resize) {
        if (!(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) && isVisible()) {
            m_fit_frame();
            normal_rect_ = frameGeometry();
        }
    }
    return QMainWindow::event(e);
}

void TMainForm::m_status_set(const QString& text, bool hint)
{
    if (!hint) {
        status_text = text;
        stbStatus0->setText(text);
    } else if (text.isEmpty()) {
        stbStatus0->setText(status_text);
    } else {
        stbStatus0->setText(text);
    }
}

void TMainForm::m_status_set2(const QString& text0, const QString& text1)
{
    m_status_set(text0, false);
    stbStatus1->setText(text1);
}

void TMainForm::m_status_folder(c_nmsp* node, qint64 files, qint64 folders, qint64 size)
{
    const c_dinf* d = node ? node->m_dinf() : nullptr;
    m_status_set2(f_status_counts(files, folders), f_status_size(size, d && d->valid ? d->m_free_bytes() : -1));
}

void TMainForm::m_status_update()
{
    if (terminating_ || !isActiveWindow())
        return;
    QWidget* w = QApplication::focusWidget();
    if (ftrv && w == ftrv)
        ftrv->m_status();
    else if (fgrd && w == fgrd)
        fgrd->m_sel_summary();
}

void TMainForm::m_active_change() { m_status_update(); }

void TMainForm::m_progress(const QString& text)
{
    if (terminating_)
        return;
    pnlProgress->setText(u' ' + text);
}

void TMainForm::m_scan_msg(int id, const c_msgarg& v1, const c_msgarg& v2)
{
    if (msg_chk_)
        msg_chk_->m_show(id, v1, v2);
    else
        f_msg(id, v1, v2);
}

// ---- selection, path box

c_nmsp* TMainForm::m_selected() const { return ftrv ? ftrv->m_selected_nmsp() : nullptr; }

const c_finf* TMainForm::m_finf_done() const
{
    const c_finf* f = ftrv ? ftrv->m_selected_finf() : nullptr;
    return f && f->m_state() == c_finf::st_complete ? f : nullptr;
}

void TMainForm::m_grid_set()
{
    if (c_nmsp* n = m_selected(); n && fgrd)
        fgrd->m_set_main(n);
}

void TMainForm::m_path_show(const QString& path_disp)
{
    edit_path->m_path_set(path_disp);
    m_enable_update();
}

bool TMainForm::m_goto_path(const QString& path)
{
    c_waitcursor wait;
    c_nmsp* sel = m_selected();
    if (!sel)
        return false;
    if (sel->m_path_disp() == path)
        return false;
    // A full path: absolute, "//host/share" for a share, and no "." or ".."
    // items, which the tree would only take for names that are not there.
    bool full = f_path_is_full(path);
    if (full) {
        const QStringList items = path.split(u'/', Qt::SkipEmptyParts);
        full = !items.contains(QStringLiteral(".")) && !items.contains(QStringLiteral(".."));
    }
    if (!full && !ftrv->m_find_disppath(path)) {
        f_msg(11055);
        return false;
    }
    if (!ftrv->m_select_path(path))
        f_msg(11059, path + QStringLiteral(" (") + f_errno_text(m_path_errno(path)) + u')');
    ftrv->setFocus();
    m_enable_update();
    return true;
}

void TMainForm::m_enable_update()
{
    btnPathBack->setEnabled(edit_path->m_back(true));
    btnPathForw->setEnabled(edit_path->m_forw(true));
    const bool done = m_finf_done() != nullptr;
    mnuSaveText->setEnabled(done);
    pomTreeSaveText->setEnabled(done);
    // A real folder, whatever the route to it, can be read again and copied;
    // a saved scan's only copied: it has no disk here to be read from.
    c_nmsp* n = m_selected();
    c_finf_main* t = n ? n->m_tree() : nullptr;
    mnuOptRefresh->setEnabled(t && !t->loaded);
    pomTreeRefresh->setEnabled(t && !t->loaded);
    pomTreeCopy->setEnabled(t != nullptr);
}

void TMainForm::m_tree_popup(const QPoint& global_pos) { pomTreeRClick->popup(global_pos); }

void TMainForm::m_grid_popup(const QPoint& global_pos) { pomGridRClick->popup(global_pos); }

void TMainForm::m_listpane_dblclick(c_nmsp* child)
{
    if (ftrv)
        ftrv->m_listpane_dblclick(child);
}

void TMainForm::pomTreeCopyClick()
{
    c_waitcursor wait;
    c_nmsp* n = m_selected();
    if (!n || !n->m_tree())
        return;
    // A saved scan's folder: the path it had where it was scanned.
    const QString scanned = f_loaded_scanned_path(n->m_folder_path());
    QApplication::clipboard()->setText(scanned.isEmpty() ? f_name_display(n->m_folder_path()) : scanned);
}

void TMainForm::pomGridCopyClick()
{
    if (fgrd)
        fgrd->m_copy_names();
}

// ---- order

void TMainForm::m_sort_set(int code)
{
    if (code == opt::sort_folders_first)
        opt::Sort = opt::Sort ^ opt::sort_folders_first;
    else
        opt::Sort = code | (opt::Sort & opt::sort_folders_first);
    if (fgrd)
        fgrd->m_sort_reset();
    m_resort();
}

void TMainForm::m_resort()
{
    if (ftrv)
        ftrv->m_sort();
    m_grid_set();
    if (fgrd)
        fgrd->m_update(false);
    m_status_update();
}

void TMainForm::m_sort_menu_update()
{
    const int sort = opt::Sort;
    const bool by_column = fgrd && fgrd->m_sort_active();
    mnuOptSortName->setChecked(!by_column && (sort & opt::sort_name));
    mnuOptSortSize->setChecked(!by_column && (sort & opt::sort_size));
    mnuOptSortType->setChecked(!by_column && (sort & opt::sort_type));
    mnuOptSortTime->setChecked(!by_column && (sort & opt::sort_time));
    mnuOptSortDirFirst->setChecked(sort & opt::sort_folders_first);
    mnuOptSortTree->setChecked(opt::SortTree);
}

// ---- background reading

void TMainForm::m_grid_update(bool request)
{
    if (request && cur_flthread) {
        cur_flthread->update_now.store(true, std::memory_order_relaxed);
        return;
    }
    if (fgrd)
        fgrd->m_update(false);
}

bool TMainForm::m_scr_update_fread_r(bool restart, c_nmsp* node)
{
    if (restart)
        tmrScrUpd.start();
    m_grid_update(true);
    if (node)
        nmsp_cur = node;
    if (!nmsp_cur)
        return false;
    // The tree of the drive the followed folder lies on, whatever the route
    // to it; no tree, nothing to read.
    c_finf_main* tree = nmsp_cur->m_tree();
    if (!tree) {
        if (nmsp_cur->kind == c_nmsp::kind_scanroot)
            f_interr(QStringLiteral("TMainForm::m_scr_update_fread"), 0, 0);
        return false;
    }
    if (restart)
        tree->failed = false;
    if (tree->failed || tree->m_root_done())
        return false;
    const QString p = nmsp_cur->m_folder_path();
    if (cur_flthread) {
        if (!f_path_equal(cur_flthread->m_target(), p))
            cur_flthread->m_terminate();
    } else {
        cur_flthread = tree->m_read_all(p, [this] { m_thread_callback(); }, this);
    }
    if (cur_flthread)
        tmrScrUpd.start();
    return true;
}

void TMainForm::m_thread_callback()
{
    m_grid_update(false);
    // The selected folder's figures show as soon as its part of the scan is
    // done, not only when the whole drive is.
    m_status_update();
}

void TMainForm::m_thread_end()
{
    if (terminating_)
        return;
    // Changes that waited for this scan go next.
    if (!update_list.isEmpty() && !tmrUpdate.isActive())
        tmrUpdate.start(0);
    if (fgrd)
        fgrd->m_update(false);
    if (ftrv)
        ftrv->m_sort();
    m_status_update();
}

c_finf_main* TMainForm::m_next_root() const
{
    if (ftrv) {
        if (c_finf_main* t = ftrv->m_find_unread_root())
            return t;
    }
    return finfmain_list ? finfmain_list->m_next_unread() : nullptr;
}

void TMainForm::tmrScrUpdTimer()
{
    if (terminating_)
        return;
    const bool r = m_scr_update_fread_r(false, nullptr);
    if (cur_flthread || r)
        return;
    c_finf_main* tree = m_next_root();
    if (!tree) {
        tmrScrUpd.stop();
        return;
    }
    cur_flthread = tree->m_read_all(tree->path, [this] { m_thread_callback(); }, this);
}

void TMainForm::m_monitor_start(const QString& root)
{
    // A saved scan has no disk here to watch.
    if (f_loaded_path_split(root, nullptr, nullptr, nullptr))
        return;
    if (mon_list_)
        mon_list_->m_watch(root);
}



void TMainForm::m_refresh_req(const QString& path, bool perform)
{
    if (terminating_)
        return;
    // A saved scan is never read again: it has no disk here.
    if (f_loaded_path_split(path, nullptr, nullptr, nullptr))
        return;
    if (!perform) {
        if (path.isEmpty()) {
            refresh_list.clear();
        } else {
            bool present = false;
            for (const QString& p : std::as_const(refresh_list))
                present = present || f_path_equal(p, path);
            if (!present)
                refresh_list.append(path);
        }
    }
    tmrScrUpd.stop();
    // A running scan or an export still reads the trees: try again later.
    if (cur_flthread || exporting_ || (save_text_ && save_text_->m_running())) {
        if (cur_flthread)
            cur_flthread->m_terminate();
        m_refresh_timer_restart();
        return;
    }
    tmrRefresh.stop();
    if (!perform) {
        m_refresh_timer_restart();
        return;
    }
    refresh_first_.invalidate();
    // The folder on show, to be found again after the refresh: it may be gone.
    c_nmsp* sel = m_selected();
    const QString shown = sel ? sel->m_folder_path() : QString();
    // The grid's rows and the followed node may lie in what is freed now.
    if (fgrd)
        fgrd->m_detach();
    if (tmap)
        tmap->m_detach();
    nmsp_cur = nullptr;
    if (refresh_list.isEmpty()) {
        f_nmspmain_free(QString());
        if (finfmain_list)
            finfmain_list->m_free_all();
        if (ftrv)
            ftrv->m_refresh(nullptr);
    } else {
        for (const QString& p : std::as_const(refresh_list)) {
            // A folder that is gone is forgotten by reading its nearest
            // ancestor again, which lists it no more.
            const QString q = f_existing_folder(p);
            f_nmspmain_free(q);
            f_finfmain_reset(q);
        }
        // Every item of the tree is matched to its node again, once: the
        // folders may be shown along several routes.
        if (ftrv)
            ftrv->m_refresh(nullptr);
    }
    // The folder on show deleted: the nearest folder that still exists takes
    // its place, and the path box, the caption and the grid follow it.
    if (ftrv && !shown.isEmpty()) {
        c_nmsp* now = m_selected();
        if (!now || !f_path_equal(now->m_folder_path(), shown))
            ftrv->m_select_path(f_existing_folder(shown));
        if (c_nmsp* n = m_selected())
            edit_path->m_path_set(n->m_path_disp());
    }
    m_grid_set();
    m_scr_update_fread_r(true, m_selected());
    m_status_update();
    refresh_list.clear();
}

void TMainForm::m_refresh_selected()
{
    c_waitcursor wait;
    c_nmsp* n = m_selected();
    if (n && n->m_tree() && !n->m_tree()->loaded)
        m_refresh_req(n->m_folder_path(), false);
}

void TMainForm::tmrRefreshTimer() { m_refresh_req(QString(), true); }

// ---- commands

void TMainForm::m_save_text()
{
    if (!m_finf_done() || exporting_)
        return;
    // From the first question to the last byte written, refreshes wait: a
    // refresh that came due while the dialog is open would free the folder's
    // file information under the export.
    exporting_ = true;
    struct c_done {
        bool& flag;
        ~c_done() { flag = false; }
    } done{exporting_};
    const QString first = f_dir_or_documents(save_dir_);
    QString file;
    if (save_dialog) {
        file = save_dialog(first);
    } else {
        QFileDialog dlg(this);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setDefaultSuffix(QStringLiteral("csv"));
        dlg.setDirectory(first);
        dlg.selectFile(s("無題.csv"));
        dlg.setNameFilters({s("CSVファイル(*.csv)"), s("すべてのﾌｧｲﾙ (*.*)")});
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return;
        file = dlg.selectedFiles().constFirst();
        save_dir_ = dlg.directory().absolutePath();
    }
    if (file.isEmpty() || terminating_)
        return;
    // The folder is taken now, after the dialog: the selection is what it is
    // now, and a folder that is no longer completely read gets no file.
    const c_finf* f = m_finf_done();
    if (!f)
        return;
    const QString folder = f->m_fullpath();
    if (save_text_->m_save(file, f))
        f_msg(11058, folder, file);
}

void TMainForm::m_font_apply()
{
    setFont(f_font_ui(opt::FontSize));
    FormResize();
    FormResize();
    if (fgrd)
        fgrd->m_update(true);
}

void TMainForm::m_option_show()
{
    f_option_show(this, [this] { m_font_apply(); });
    if (ftrv)
        ftrv->m_select_done();
}

// ---- stored placement

QSize TMainForm::m_screen_size() const
{
    const QScreen* sc = QGuiApplication::primaryScreen();
    return sc ? sc->size() : QSize(design_width, design_height);
}

QRect TMainForm::m_normal_rect() const { return normal_rect_; }

int TMainForm::m_window_state() const
{
    const Qt::WindowStates st = windowState();
    if (st & Qt::WindowMinimized)
        return state_minimized;
    if (st & Qt::WindowMaximized)
        return state_maximized;
    return state_normal;
}

void TMainForm::m_set_window_state(int state)
{
    switch (state) {
    case state_minimized: setWindowState(Qt::WindowMinimized); break;
    case state_maximized: setWindowState(Qt::WindowMaximized); break;
    default: setWindowState(Qt::WindowNoState); break;
    }
}

// The placement is the frame's normal rectangle, stored and restored alike:
// move() places the frame; the size asked for is the frame's, and the inner
// size is made to fit it once the frame is known (before the window manager
// has framed the window, frame and inside are one).
void TMainForm::m_set_top(int top)
{
    move(x(), top);
    normal_rect_.moveTop(top);
}

void TMainForm::m_set_left(int left)
{
    move(left, y());
    normal_rect_.moveLeft(left);
}

void TMainForm::m_set_width(int width)
{
    resize(width, height());
    normal_rect_.setWidth(width);
    pending_frame_size_ = normal_rect_.size();
}

void TMainForm::m_set_height(int height)
{
    resize(width(), height);
    normal_rect_.setHeight(height);
    pending_frame_size_ = normal_rect_.size();
}
