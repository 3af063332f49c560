#include "platform/c_bounded_call.h"

#include "platform/c_mounttab.h"

#include <QHash>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

struct c_call_state {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool abandoned = false; // the caller gave up; the key is stuck until done
};

std::mutex stuck_mutex;
// Keys with a call that its caller gave up on, and how many such calls.
QHash<QString, int>& stuck_keys()
{
    static auto* keys = new QHash<QString, int>; // never freed: stuck threads may still come back to it
    return *keys;
}

} // namespace

bool f_bounded_call(const QString& key, std::function<void()> fn, std::chrono::milliseconds bound,
                    std::shared_ptr<const std::atomic<std::uint64_t>> progress)
{
    if (f_bounded_stuck(key))
        return false;
    auto state = std::make_shared<c_call_state>();
    try {
        std::thread([state, key, fn = std::move(fn)] {
            fn();
            std::lock_guard<std::mutex> lock(state->mutex);
            state->done = true;
            if (state->abandoned) {
                std::lock_guard<std::mutex> stuck(stuck_mutex);
                auto it = stuck_keys().find(key);
                if (it != stuck_keys().end() && --it.value() <= 0)
                    stuck_keys().erase(it);
            }
            state->cv.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return false; // no thread to be had: as good as not ready
    }
    std::unique_lock<std::mutex> lock(state->mutex);
    std::uint64_t seen = progress ? progress->load(std::memory_order_relaxed) : 0;
    for (;;) {
        if (state->cv.wait_for(lock, bound, [&] { return state->done; }))
            return true;
        if (!progress)
            break;
        const std::uint64_t now = progress->load(std::memory_order_relaxed);
        if (now == seen)
            break;
        seen = now;
    }
    state->abandoned = true;
    std::lock_guard<std::mutex> stuck(stuck_mutex);
    ++stuck_keys()[key];
    return false;
}

bool f_bounded_stuck(const QString& key)
{
    std::lock_guard<std::mutex> stuck(stuck_mutex);
    return stuck_keys().contains(key);
}

QString f_bounded_key(const QString& local_path)
{
    std::shared_ptr<const c_mounttab> tab = f_mounttab();
    if (const c_mountent* e = tab->m_mount_of(local_path))
        return e->mount_point;
    return local_path;
}
