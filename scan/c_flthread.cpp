#include "scan/c_flthread.h"

#include "core/f_loadstr.h"
#include "core/f_name.h"
#include "scan/c_finf.h"
#include "scan/c_finf_main.h"
#include "scan/c_prefetch.h"
#include "scan/c_scan_host.h"
#include "scan/f_scan_path.h"

#include <sys/resource.h>
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <sys/syscall.h>
#include <unistd.h>

c_flthread* cur_flthread = nullptr;
std::atomic<long> progress_count{0};

namespace {

thread_local c_flthread* scan_self = nullptr;

// The scan yields the processor to the user's work: a few steps below normal.
constexpr int scan_nice_steps = 5;

} // namespace

c_flthread::c_flthread(c_finf_main* tree, std::function<void()> on_progress, const QString& relpath,
                       c_scan_host* host, bool stop_after_target, const QStringList& update_folders)
    : tree_(tree), relpath_(relpath), on_progress_(std::move(on_progress)), host_(host),
      stop_after_target_(stop_after_target), junctions_(f_name_decode(f_scan_local_path(tree->path))),
      updates_(update_folders), update_only_(!update_folders.isEmpty())
{
    updates_pending_.store(update_only_, std::memory_order_relaxed);
    tree_->reading = true;
    thread_ = std::thread([this] { m_execute(); });
}

c_flthread::~c_flthread() = default;

c_prefetch& c_flthread::m_prefetch()
{
    if (!prefetch_)
        prefetch_ = std::make_unique<c_prefetch>(&junctions_, &terminated_, c_prefetch::f_default_helpers());
    return *prefetch_;
}

c_flthread* c_flthread::f_update(c_finf_main* tree, const QStringList& folders, std::function<void()> on_progress,
                                 c_scan_host* host)
{
    auto* th = new c_flthread(tree, std::move(on_progress), QString(), host, false, folders);
    return th;
}

bool c_flthread::m_request_update(const QStringList& folders)
{
    {
        std::lock_guard<std::mutex> lock(updates_mutex_);
        if (closed_)
            return false;
        for (const QString& f : folders)
            if (!updates_.contains(f))
                updates_.append(f);
        updates_pending_.store(true, std::memory_order_release);
    }
    return true;
}

void c_flthread::m_take_updates(bool all)
{
    QStringList todo;
    {
        std::lock_guard<std::mutex> lock(updates_mutex_);
        todo.swap(updates_);
        updates_pending_.store(false, std::memory_order_relaxed);
    }
    // A folder read ahead may be one that changed since: what was read ahead
    // is read again when the walk comes to it.
    if (!todo.isEmpty() && prefetch_)
        prefetch_->m_clear();
    if (all) {
        todo = updates_later_ + todo;
        updates_later_.clear();
    }
    QStringList done;
    for (const QString& path : std::as_const(todo)) {
        if (m_terminated() && !all)
            break;
        c_finf* node = tree_->m_find_node(path);
        if (!node || !node->m_dirchk())
            continue; // not read yet, or gone: its parent has a change of its own
        if (node->m_state() == c_finf::st_listed && !all) {
            // The walk is reading it: once the walk is done.
            if (!updates_later_.contains(path))
                updates_later_.append(path);
            continue;
        }
        if (node->m_relist(this) >= 0)
            done.append(path);
    }
    if (!done.isEmpty()) {
        c_scan_host* host = host_;
        c_finf_main* tree = tree_;
        host_->m_call_main([host, tree, &done] { host->m_folders_updated(tree, done); });
    }
}

void c_flthread::m_terminate()
{
    {
        std::lock_guard<std::mutex> lock(rest_mutex_);
        terminated_.store(true, std::memory_order_relaxed);
    }
    rest_cv_.notify_all();
}

void c_flthread::m_rest(long ms)
{
    std::unique_lock<std::mutex> lock(rest_mutex_);
    rest_cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_terminated(); });
}

c_flthread* c_flthread::f_self()
{
    return scan_self;
}

QString c_flthread::m_target() const
{
    return tree_->path + relpath_;
}

QString c_flthread::m_curpath() const
{
    return curnode ? curnode->m_fullpath() : QString();
}

void c_flthread::m_execute()
{
    scan_self = this;
    // Lower only this thread's priority (a Linux thread has its own nice value).
    const pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));
    errno = 0;
    int nice_now = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (errno == 0)
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), std::min(nice_now + scan_nice_steps, 19));

    c_finf* root = tree_->m_top();
    if (update_only_)
        m_take_updates(false);
    if (!root) {
        m_interr(QStringLiteral("c_flthread::Execute"), 0, 0);
        result_ = -1;
    } else if (!update_only_ || !root->m_done(true)) {
        result_ = root->m_read_below_thread(this, relpath_);
    }
    // The changed folders asked for meanwhile, and those the walk was still
    // reading; then no more are taken.
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(updates_mutex_);
            if (updates_.isEmpty() && updates_later_.isEmpty()) {
                closed_ = true;
                break;
            }
        }
        m_take_updates(true);
    }
    // The last thing this thread does: from here on the object is the main
    // thread's, which joins and deletes it.
    host_->m_post_main([this] { m_on_end(); });
}

void c_flthread::m_msg(int id, const c_msgarg& v1, const c_msgarg& v2)
{
    msgid_ = id;
    value1_ = v1;
    value2_ = v2;
    interr_ = false;
    host_->m_call_main([this] {
        if (msgid_ != 0)
            host_->m_scan_msg(msgid_, value1_, value2_);
        msgid_ = 0;
    });
}

void c_flthread::m_interr(const QString& func, int v1, int v2)
{
    errfunc_ = func;
    value1_ = v1;
    value2_ = v2;
    interr_ = true;
}

void c_flthread::m_step()
{
    const long count = progress_count.fetch_add(1, std::memory_order_relaxed) + 1;
    if (count % 10 == 0)
        m_post_progress();
    m_call_back(count % 50 == 0);
    if (updates_pending_.load(std::memory_order_acquire))
        m_take_updates(false);
}

void c_flthread::m_post_progress()
{
    if (!host_->m_shows_progress() || progress_posted_->exchange(true))
        return;
    QString text = f_loadstr(12006) + m_curpath();
    c_scan_host* host = host_;
    host_->m_post_main([host, text, posted = progress_posted_] {
        posted->store(false);
        host->m_progress(text);
    });
}

void c_flthread::m_call_back(bool due)
{
    if (!due && !update_now.load(std::memory_order_relaxed))
        return;
    update_now.store(false, std::memory_order_relaxed);
    if (on_progress_)
        host_->m_call_main(on_progress_);
}

void c_flthread::m_step_within()
{
    // The panel names the folder being listed, not the last tenth one before it.
    m_post_progress();
    m_call_back(false);
}

void c_flthread::m_on_end()
{
    thread_.join();
    host_->m_progress(QString());
    if (result_ < 0) {
        tree_->failed = true;
        if (interr_)
            f_interr(errfunc_, static_cast<int>(value1_.m_num()), static_cast<int>(value2_.m_num()));
        else if (msgid_ != 0)
            f_msg(msgid_, value1_, value2_);
    } else {
        host_->m_thread_end();
    }
    // What re-listings took out goes now: no scan reads it, and the views let
    // go of the tree's nodes first.
    if (!tree_->m_graveyard_empty()) {
        host_->m_before_bury(tree_);
        tree_->m_bury();
    }
    tree_->reading = false;
    if (cur_flthread == this)
        cur_flthread = nullptr;
    delete this;
}
