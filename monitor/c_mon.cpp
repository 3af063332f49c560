#include "monitor/c_mon.h"

#include "core/c_options.h"
#include "core/f_msg.h"
#include "core/f_name.h"
#include "monitor/c_mon_host.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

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

std::atomic<bool> c_mon::f_fs_marks{true};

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
    fs_.m_wake();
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

int c_mon::m_start_watch()
{
    const QByteArray root = f_name_encode(path);
    degraded_ = false;
    struct stat st;
    root_dev_ = ::stat(root.constData(), &st) == 0 ? st.st_dev : 0;
    // Whatever keeps the mark from being placed (no privilege, a file system
    // without handles, a root not there), inotify tells what it means here.
    if (f_fs_marks.load() && fs_.m_start(root) == 0)
        return 0;
    const int err = tree_.m_start(root, &terminated_, true);
    if (err == ENOSPC && tree_.m_active()) {
        // Out of watches: what is watched still tells that something changed,
        // and the change is read as the whole root. Said once.
        degraded_ = true;
        m_message(11044, err);
        return 0;
    }
    return err;
}

void c_mon::m_close_watch()
{
    fs_.m_close();
    tree_.m_close();
}

int c_mon::m_wait(int timeout_ms, QStringList& folders, bool* whole, int* err)
{
    *whole = false;
    bool lost = false;
    std::vector<QByteArray> found;
    int w;
    if (fs_.m_active()) {
        w = fs_.m_wait(timeout_ms, found, &lost, err);
        for (const QByteArray& f : found)
            folders.append(f_name_decode(f));
    } else {
        w = tree_.m_wait(timeout_ms, err, &found, &lost);
        // Spelled as the file-system mark spells them: no trailing '/'.
        QString base = path;
        while (base.size() > 1 && base.endsWith(u'/'))
            base.chop(1);
        const QString prefix = base == u"/" ? base : base + u'/';
        for (const QByteArray& rel : found)
            folders.append(rel.isEmpty() ? base : prefix + f_name_decode(rel));
    }
    *whole = lost || degraded_ || (w == 1 && folders.isEmpty());
    return w;
}

bool c_mon::m_root_same() const
{
    struct stat st;
    return ::stat(f_name_encode(path).constData(), &st) == 0 && st.st_dev == root_dev_;
}

c_mon::watch_end c_mon::m_one_watch()
{
    if (opt::StopAutoUpdate.load())
        return watch_end::park;
    int err = m_start_watch();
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
        QStringList folders;
        bool whole = false;
        int w = m_wait(1000, folders, &whole, &wait_err);
        if (terminated_.load())
            break;
        if (w == 1) {
            const QString p = path;
            c_mon_host* host = host_;
            m_call_main([host, p, folders, whole] { host->m_monitor_folders(p, folders, whole); });
            // The root went (unmounted, say): the watcher parks, and the next
            // scan of the root watches it again.
            if (!fs_.m_active() && tree_.m_root_gone())
                break;
        } else if (w < 0) {
            if (wait_err == ENODEV || wait_err == ENOENT) {
                const QString p = path;
                c_mon_host* host = host_;
                m_call_main([host, p] { host->m_monitor_folders(p, {}, true); });
                break;
            }
            if (wait_err == ENOSPC || wait_err == EMFILE || wait_err == ENOMEM) {
                // A new folder could not be watched: the watch is no longer
                // whole; from now on a change is a refresh of the root.
                if (!degraded_)
                    m_message(11045, wait_err);
                degraded_ = true;
            } else {
                m_call_main([wait_err] { f_interr(QStringLiteral("c_mon::Execute WAIT_FAILED"), wait_err, 0); });
            }
        }
        // Turned off from the menu: the watcher parks until turned on again.
        if (terminated_.load() || opt::StopAutoUpdate.load())
            break;
        // A file-system mark says nothing when the drive is unmounted: the
        // root then shows another file system's folder (or none).
        if (fs_.m_active() && !m_root_same()) {
            const QString p = path;
            c_mon_host* host = host_;
            m_call_main([host, p] { host->m_monitor_folders(p, {}, true); });
            break;
        }
        // Changes made meanwhile are reported by the next wait.
        if (!m_rest(200))
            break;
    }
    m_close_watch();
    watching_.store(false);
    return result;
}
