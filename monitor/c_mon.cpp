#include "monitor/c_mon.h"

#include "core/c_options.h"
#include "core/f_msg.h"
#include "monitor/c_mon_host.h"

#include <QFile>

#include <cerrno>
#include <chrono>

namespace {

// Reasons that pass: the root is gone or not a folder, no medium, no device, a
// file system that cannot be watched. The watcher parks without a word.
bool passing(int err)
{
    return err == ENOENT || err == ENOTDIR || err == ENOMEDIUM || err == ENODEV || err == ENXIO
           || err == EOPNOTSUPP;
}

} // namespace

c_mon::c_mon(const QString& root, c_mon_host* host)
    : path(root), host_(host), self_(std::make_shared<c_mon*>(this))
{
    thread_ = std::thread([this] { m_execute(); });
}

c_mon::~c_mon()
{
    *self_ = nullptr;
    m_terminate();
    thread_.join();
}

void c_mon::m_resume()
{
    std::lock_guard<std::mutex> lock(mutex_);
    resume_ = true;
    cv_.notify_all();
}

void c_mon::m_terminate()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        terminated_.store(true);
        cv_.notify_all();
    }
    tree_.m_wake();
}

void c_mon::m_call_main(std::function<void()> fn)
{
    auto done = std::make_shared<bool>(false);
    std::shared_ptr<c_mon*> self = self_;
    host_->m_post_main([self, done, fn = std::move(fn)] {
        c_mon* mon = *self;
        if (!mon)
            return;
        fn();
        std::lock_guard<std::mutex> lock(mon->mutex_);
        *done = true;
        mon->cv_.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [&] { return *done || terminated_.load(); });
}

void c_mon::m_message(int id, int code)
{
    const QString p = path;
    m_call_main([id, code, p] { f_msg(id, code, p); });
}

bool c_mon::m_rest(int ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return !cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return terminated_.load(); });
}

void c_mon::m_execute()
{
    while (!terminated_.load()) {
        watch_end r = m_one_watch();
        if (r == watch_end::end || terminated_.load())
            break;
        std::unique_lock<std::mutex> lock(mutex_);
        parked_.store(true);
        cv_.wait(lock, [&] { return resume_ || terminated_.load(); });
        resume_ = false;
        parked_.store(false);
    }
    ended_.store(true);
}

c_mon::watch_end c_mon::m_one_watch()
{
    if (opt::StopAutoUpdate.load())
        return watch_end::park;
    int err = tree_.m_start(QFile::encodeName(path), &terminated_);
    if (err) {
        if (passing(err) || err == ECANCELED)
            return watch_end::park;
        m_message(11044, err);
        return watch_end::end;
    }
    watching_.store(true);
    watch_end result = watch_end::park;
    while (!terminated_.load()) {
        int wait_err = 0;
        int w = tree_.m_wait(1000, &wait_err);
        if (terminated_.load())
            break;
        if (w == 1) {
            const QString p = path;
            c_mon_host* host = host_;
            m_call_main([host, p] { host->m_monitor_notify(p); });
            // The root went (unmounted, say): the watcher parks, and the next
            // scan of the root watches it again.
            if (tree_.m_root_gone())
                break;
        } else if (w < 0) {
            if (wait_err == ENOSPC || wait_err == EMFILE || wait_err == ENOMEM) {
                // A new folder could not be watched: the watch is no longer whole.
                m_message(11045, wait_err);
                result = watch_end::end;
                break;
            }
            m_call_main([wait_err] { f_interr(QStringLiteral("c_mon::Execute WAIT_FAILED"), wait_err, 0); });
        }
        if (terminated_.load())
            break;
        // Changes made meanwhile are reported by the next wait.
        if (!m_rest(200))
            break;
    }
    tree_.m_close();
    watching_.store(false);
    return result;
}
