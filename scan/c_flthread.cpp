#include "scan/c_flthread.h"

#include "core/f_loadstr.h"
#include "core/f_name.h"
#include "scan/c_finf.h"
#include "scan/c_finf_main.h"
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
                       c_scan_host* host, bool stop_after_target)
    : tree_(tree), relpath_(relpath), on_progress_(std::move(on_progress)), host_(host),
      stop_after_target_(stop_after_target), junctions_(f_name_decode(f_scan_local_path(tree->path)))
{
    tree_->reading = true;
    thread_ = std::thread([this] { m_execute(); });
}

c_flthread::~c_flthread() = default;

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
    if (root) {
        result_ = root->m_read_below_thread(this, relpath_);
    } else {
        m_interr(QStringLiteral("c_flthread::Execute"), 0, 0);
        result_ = -1;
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
    if (count % 10 == 0) {
        QString text = f_loadstr(12006) + m_curpath();
        c_scan_host* host = host_;
        host_->m_post_main([host, text] { host->m_progress(text); });
    }
    if (count % 50 == 0 || update_now.load(std::memory_order_relaxed)) {
        update_now.store(false, std::memory_order_relaxed);
        if (on_progress_)
            host_->m_call_main(on_progress_);
    }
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
    tree_->reading = false;
    if (cur_flthread == this)
        cur_flthread = nullptr;
    delete this;
}
