#include "scan/c_prefetch.h"

#include "platform/c_stat_pool.h"
#include "platform/f_cpu_count.h"
#include "scan/c_finf.h"
#include "scan/c_mount_junctions.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

namespace {

// Folders of the sequence that may be read ahead of the one the scan waits
// for, and the bytes that the listing batches waiting to be taken may hold. A
// batch holds its entries' names and results and nothing more, so a small
// folder read ahead costs a few kilobytes; the bytes bound the big ones. Each
// folder read ahead holds a descriptor: the window leaves `fd_reserve` of the
// process's descriptors to the walk's own (128 at most) and the rest of the
// program, so the usual limit of 1024 gives the whole window.
constexpr int window_most = 512;
constexpr int window_least = 32;
constexpr int fd_reserve = 384;
constexpr std::size_t max_held = std::size_t{2} << 20;
// One getdents64 call's room, a buffer per thread that lists.
constexpr std::size_t dents_room = 32 * 1024;
// A batch's statx calls are claimed this many at a time by the threads that
// share them; a batch of at least share_min entries is shared (the scan thread
// that waits for it, and helpers with nothing else to do, take part), and one
// of at least wake_min entries is worth waking a sleeping helper for.
constexpr int chunk = 16;
constexpr int share_min = 2 * chunk;
constexpr int wake_min = 128;
// Keys of the sequence lie below this; a new sequence starts at 0.
constexpr std::uint64_t key_span = std::uint64_t{1} << 62;

std::atomic<bool> enabled{true};

} // namespace

// One getdents64 call's entries and their statx results.
struct c_batch {
    std::vector<char> bytes; // the names, each NUL-terminated, back to back
    std::vector<const char*> names; // into bytes
    std::vector<c_stat_slot> stats;
    c_batch* next = nullptr;
    // Its room, counted against max_held while it waits to be taken.
    std::size_t held = 0;
    // While its statx calls are shared: the folder, the entries, and the first
    // entry that no thread has claimed yet. `users` counts the threads other
    // than the lister at work in it (under the mutex).
    int fd = -1;
    int count = 0;
    std::atomic<int> claim{0};
    int users = 0;
};

namespace {

// One getdents64 call on fd into the thread's own buffer, its entries' names
// (without "." and "..") copied into b; the bytes listed, or -errno.
ssize_t f_list_into(int fd, c_batch& b)
{
    thread_local std::vector<char> dents(dents_room);
    thread_local std::vector<const char*> listed;
    const ssize_t n = f_dents_batch(fd, dents, listed);
    std::size_t total = 0;
    for (const char* name : listed)
        total += std::strlen(name) + 1;
    b.bytes.resize(total);
    b.names.reserve(listed.size());
    char* at = b.bytes.data();
    for (const char* name : listed) {
        const std::size_t len = std::strlen(name) + 1;
        std::memcpy(at, name, len);
        b.names.push_back(at);
        at += len;
    }
    return n;
}

// The statx calls of a shared batch, a chunk at a time, until none is left to claim.
void stat_chunks(c_batch* b)
{
    for (;;) {
        const int i = b->claim.fetch_add(chunk, std::memory_order_relaxed);
        if (i >= b->count)
            return;
        const int end = std::min(i + chunk, b->count);
        for (int k = i; k < end; ++k)
            f_stat_entry(b->fd, b->names[static_cast<std::size_t>(k)], b->stats[static_cast<std::size_t>(k)]);
    }
}

} // namespace

struct c_prefetch::c_rec {
    // Place in the sequence; keys grow along it, so that the earliest record
    // that wants reading is found without walking the sequence.
    c_rec* prev = nullptr;
    c_rec* next = nullptr;
    std::uint64_t key = 0;
    bool in_seq = false;
    bool in_open = false; // in c_state::open
    bool counted = false; // read ahead, counted in c_state::ahead
    // Opened relative to the parent's descriptor; the reference on the parent
    // is held until this record has been opened (or is freed).
    c_rec* parent = nullptr;
    std::string name;
    // The path below the root, kept only while a folder with mount points
    // lies at or below it (`track`): a deep chain keeps no copies of long paths.
    std::string rel;
    bool track = false;
    // The node this record was guessed for; set by the scan thread when it
    // made the node (null for a guess the scan has not reached).
    const c_finf* node = nullptr;

    int fd = -1;
    int open_err = 0;
    int err = 0;          // getdents64's error, once done
    bool opened = false;  // the open was tried
    bool done = false;    // nothing more to list
    bool running = false; // a thread is reading it (outside the mutex)
    bool dropped = false; // out of the sequence for good
    bool kids_ended = false;
    int refs = 0;

    c_batch* first = nullptr; // listed, not taken yet
    c_batch* last = nullptr;
    // The batch being statted whose calls other threads may take part in; it
    // stays valid until its lister has seen every such thread leave.
    c_batch* shared = nullptr;
    // Subfolders found so far (by the thread that reads it), and once done the
    // records made for them, in listing order.
    std::vector<std::string> kids;
    std::vector<c_rec*> children;
};

struct c_prefetch::c_state {
    std::mutex mutex;
    std::condition_variable work_cv;  // helpers wait for work
    std::condition_variable ready_cv; // the scan thread waits for its folder
    std::condition_variable shared_cv; // a lister waits for the threads helping with its batch
    c_rec* head = nullptr;
    c_rec* tail = nullptr;
    // The records of the sequence that want reading (neither read by a thread
    // now nor done), by key; the records begun and still in the sequence; the
    // records whose batch is shared now.
    std::set<std::pair<std::uint64_t, c_rec*>> open;
    int ahead = 0;
    int window = window_most;
    std::vector<c_rec*> sharing;
    std::size_t held = 0; // the bytes of the batches listed and not given back yet
    int fds = 0;          // descriptors of records, open or waiting in to_close
    int idle = 0;
    bool stop = false;
    bool waiting = false; // the scan thread sleeps on ready_cv
    const std::atomic<bool>* terminated = nullptr; // read under the mutex while !stop
    c_mount_junctions junctions;                   // a copy: helpers may outlive the scan
    bool track = false;
    int helpers = 0;
    bool started = false;
    // Descriptors of freed records, closed outside the mutex, mostly by a
    // helper: the scan thread, which frees most records, does not wait on them.
    std::vector<int> to_close;

    ~c_state()
    {
        for (int fd : to_close)
            ::close(fd);
    }

    // Closes the descriptors waiting to be closed; the mutex is released meanwhile.
    void m_close_pending(std::unique_lock<std::mutex>& lock)
    {
        if (to_close.empty())
            return;
        std::vector<int> closing;
        closing.swap(to_close);
        lock.unlock();
        for (int fd : closing)
            ::close(fd);
        lock.lock();
        fds -= static_cast<int>(closing.size());
        closing.clear();
        if (to_close.empty())
            to_close.swap(closing); // keeps the room
    }
    // The scan thread closes them itself when no helper would soon.
    void m_close_if_piling(std::unique_lock<std::mutex>& lock)
    {
        if (helpers == 0 || to_close.size() >= 256)
            m_close_pending(lock);
    }

    // --- under the mutex ----------------------------------------------------
    static std::size_t f_room(const c_batch& b)
    {
        return sizeof b + b.bytes.capacity() + b.names.capacity() * sizeof(const char*)
               + b.stats.capacity() * sizeof(c_stat_slot);
    }
    // A batch is made to the size of its listing and freed once taken: one
    // kept for the next listing would keep the room of the biggest so far.
    void m_release(c_batch* b)
    {
        held -= b->held;
        delete b;
    }
    void m_unref(c_rec* r)
    {
        if (--r->refs > 0)
            return;
        if (r->fd >= 0)
            to_close.push_back(r->fd);
        for (c_batch* b = r->first; b;) {
            c_batch* n = b->next;
            m_release(b);
            b = n;
        }
        c_rec* parent = r->parent;
        delete r;
        if (parent)
            m_unref(parent);
    }
    // Keeps r's place in `open` as its state says.
    void m_sync_open(c_rec* r)
    {
        const bool want = r->in_seq && !r->running && !r->done;
        if (want == r->in_open)
            return;
        if (want)
            open.emplace(r->key, r);
        else
            open.erase({r->key, r});
        r->in_open = want;
    }
    void m_unlink(c_rec* r)
    {
        (r->prev ? r->prev->next : head) = r->next;
        (r->next ? r->next->prev : tail) = r->prev;
        r->prev = r->next = nullptr;
        r->in_seq = false;
        m_sync_open(r);
        if (r->counted) {
            r->counted = false;
            --ahead;
        }
    }
    // Spreads the keys evenly again, when records have gone in between two
    // neighbours too often (a deep chain, one level after the other).
    void m_relabel()
    {
        std::size_t len = 0;
        for (const c_rec* r = head; r; r = r->next)
            ++len;
        const std::uint64_t gap = key_span / (len + 1);
        open.clear();
        std::uint64_t k = 0;
        for (c_rec* r = head; r; r = r->next, k += gap) {
            r->key = k;
            if (r->in_open)
                open.emplace(r->key, r);
        }
    }
    // New records for r's subfolders, right behind r, before whatever
    // followed it: the order of a walk that reads each subtree whole.
    void m_insert_kids(c_rec* r)
    {
        const std::size_t count = r->kids.size();
        if (count == 0)
            return;
        auto room = [&] { return ((r->next ? r->next->key : key_span) - r->key) / (count + 1); };
        std::uint64_t step = room();
        if (step == 0) {
            m_relabel();
            step = room();
        }
        c_rec* at = r;
        std::uint64_t key = r->key;
        for (std::string& k : r->kids) {
            auto* c = new c_rec;
            c->name = std::move(k);
            if (r->track) {
                c->rel = r->rel.empty() ? c->name : r->rel + '/' + c->name;
                c->track = junctions.m_on_the_way(c->rel);
                if (!c->track)
                    c->rel = std::string();
            }
            c->parent = r;
            ++r->refs;
            c->refs = 1;
            key += step;
            c->key = key;
            c->prev = at;
            c->next = at->next;
            (at->next ? at->next->prev : tail) = c;
            at->next = c;
            c->in_seq = true;
            m_sync_open(c);
            r->children.push_back(c);
            at = c;
        }
    }
    void m_drop(c_rec* r)
    {
        m_unlink(r);
        r->dropped = true;
        m_unref(r);
    }
    void m_drop_all()
    {
        while (head)
            m_drop(head);
    }

    bool m_stopping() const { return terminated && terminated->load(std::memory_order_relaxed); }

    // The earliest record that wants reading, while the read-ahead has room;
    // the scan's own folder (the head) even when it has none.
    c_rec* m_pick()
    {
        if (open.empty())
            return nullptr;
        c_rec* r = open.begin()->second;
        if (r != head && (ahead >= window || held >= max_held))
            return nullptr;
        return r;
    }

    // Whether sleeping helpers are worth waking: the read-ahead has drained
    // to half its room, so that a helper that wakes finds a run of work
    // rather than one folder (a wake-up per folder costs more than the folder).
    bool m_wake_worth() const
    {
        return idle > 0 && held <= max_held / 2 && ahead <= window / 2 && !open.empty();
    }

    // Takes part in the statx calls of r's shared batch; false when none is
    // left to claim. The mutex is released meanwhile.
    bool m_join(std::unique_lock<std::mutex>& lock, c_rec* r)
    {
        c_batch* b = r->shared;
        if (!b || b->claim.load(std::memory_order_relaxed) >= b->count)
            return false;
        ++b->users;
        lock.unlock();
        stat_chunks(b);
        lock.lock();
        if (--b->users == 0)
            shared_cv.notify_all();
        return true;
    }

    // A record whose shared batch has calls left to claim.
    c_rec* m_joinable()
    {
        for (c_rec* r : sharing)
            if (r->shared->claim.load(std::memory_order_relaxed) < r->shared->count)
                return r;
        return nullptr;
    }

    // One step of a record: opened if it is not yet, then one batch listed
    // and its entries asked. The mutex is released meanwhile.
    void m_step(std::unique_lock<std::mutex>& lock, c_rec* r)
    {
        r->running = true;
        m_sync_open(r);
        if (r->in_seq && !r->counted) {
            r->counted = true;
            ++ahead;
        }
        ++r->refs;
        const bool open_now = !r->opened;
        const int parent_fd = open_now && r->parent ? r->parent->fd : -1;
        const bool kids_ended = r->kids_ended;
        int fd = r->fd;
        lock.unlock();

        auto* b = new c_batch;

        int open_err = 0;
        if (open_now)
            fd = parent_fd >= 0 ? f_dir_open(parent_fd, r->name.c_str(), &open_err) : -1;
        if (open_now && fd < 0 && open_err == 0)
            open_err = EBADF;
        ssize_t n = 0;
        int list_err = 0;
        bool stat_failed = false;
        if (fd >= 0) {
            n = f_list_into(fd, *b);
            if (n < 0)
                list_err = static_cast<int>(-n);
            const std::size_t count = b->names.size();
            b->stats.resize(count);
            if (count >= static_cast<std::size_t>(share_min)) {
                // Shared: the scan thread, when it waits for this folder, and
                // helpers with nothing else to read take part instead of sleeping.
                b->fd = fd;
                b->count = static_cast<int>(count);
                b->claim.store(0, std::memory_order_relaxed);
                lock.lock();
                r->shared = b;
                sharing.push_back(r);
                if (r == head && waiting)
                    ready_cv.notify_one();
                // A helper for every wake_min entries, so that the statx
                // calls of one big folder spread over the processors too.
                for (int k = std::min(idle, b->count / wake_min); k > 0; --k)
                    work_cv.notify_one();
                lock.unlock();
                stat_chunks(b);
                lock.lock();
                while (b->users > 0)
                    shared_cv.wait(lock);
                r->shared = nullptr;
                sharing.erase(std::find(sharing.begin(), sharing.end(), r));
                lock.unlock();
            } else {
                for (std::size_t i = 0; i < count; ++i)
                    f_stat_entry(fd, b->names[i], b->stats[i]);
            }
            // The subfolders to guess next, up to an entry whose statx failed:
            // the listing ends there, as the reader will find.
            const std::vector<std::string>* mounts = r->track ? junctions.m_names(r->rel) : nullptr;
            for (std::size_t i = 0; i < count && !kids_ended; ++i) {
                const c_stat_slot& st = b->stats[i];
                if (st.err == ENOENT)
                    continue;
                if (st.err != 0) {
                    stat_failed = true;
                    break;
                }
                if (f_dirent_descends(b->names[i], st, mounts))
                    r->kids.emplace_back(b->names[i]);
            }
        }

        lock.lock();
        if (open_now) {
            r->opened = true;
            r->fd = fd;
            r->open_err = open_err;
            fds += fd >= 0;
        }
        bool more = true;
        if (fd < 0) {
            more = false;
        } else if (n <= 0) {
            r->err = list_err;
            more = false;
        }
        if (stat_failed)
            r->kids_ended = true;
        if (n > 0 && !b->names.empty()) {
            (r->last ? r->last->next : r->first) = b;
            r->last = b;
            b->held = f_room(*b);
            held += b->held;
        } else {
            m_release(b);
        }
        if (!more || stat_failed) {
            r->done = true;
            if (r->in_seq && !r->dropped)
                m_insert_kids(r);
            r->kids.clear();
            r->kids.shrink_to_fit();
        }
        if (open_now && r->parent) {
            c_rec* p = r->parent;
            r->parent = nullptr;
            m_unref(p);
        }
        r->running = false;
        m_sync_open(r);
        const bool for_scan = r == head;
        m_unref(r);
        if (for_scan && waiting)
            ready_cv.notify_one();
        // One helper more for each thing there is to do now: the records
        // just added, or a batch given back.
        if (m_wake_worth())
            work_cv.notify_one();
    }

    void m_helper()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stop) {
            if (!to_close.empty()) {
                m_close_pending(lock);
                continue;
            }
            c_rec* r = m_stopping() ? nullptr : m_pick();
            if (!r) {
                if (c_rec* j = m_stopping() ? nullptr : m_joinable()) {
                    m_join(lock, j);
                    continue;
                }
                ++idle;
                work_cv.wait(lock);
                --idle;
                continue;
            }
            m_step(lock, r);
        }
    }

    // The scan thread, waiting for its own record: reads it itself when no
    // helper does, else helps with the statx calls of the batch being read,
    // else reads ahead for the helpers, else sleeps.
    void m_advance(std::unique_lock<std::mutex>& lock, c_rec* own)
    {
        if (!own->running && !own->done) {
            m_step(lock, own);
            return;
        }
        if (m_join(lock, own))
            return;
        if (c_rec* other = m_stopping() ? nullptr : m_pick()) {
            m_step(lock, other);
            return;
        }
        waiting = true;
        ready_cv.wait(lock);
        waiting = false;
    }
};

c_prefetch::c_prefetch(const c_mount_junctions* junctions, const std::atomic<bool>* terminated, int helpers)
    : state_(std::make_shared<c_state>())
{
    state_->terminated = terminated;
    if (junctions && !junctions->m_empty()) {
        state_->junctions = *junctions;
        state_->track = true;
    }
    state_->helpers = helpers;
    rlimit fds{};
    if (::getrlimit(RLIMIT_NOFILE, &fds) == 0 && fds.rlim_cur != RLIM_INFINITY)
        state_->window = static_cast<int>(std::clamp<rlim_t>(fds.rlim_cur > fd_reserve ? fds.rlim_cur - fd_reserve : 0,
                                                             window_least, window_most));
}

c_prefetch::~c_prefetch()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stop = true;
    state_->m_drop_all();
    state_->work_cv.notify_all();
}

int c_prefetch::f_default_helpers()
{
    return std::clamp(f_cpu_count() - 1, 2, 8);
}

void c_prefetch::f_set_enabled(bool on)
{
    enabled.store(on);
}

bool c_prefetch::f_enabled()
{
    return enabled.load();
}

c_prefetch::c_rec* c_prefetch::m_take(const c_finf* node)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    int i = 0;
    for (c_rec* r = state_->head; r && i < state_->window; r = r->next, ++i) {
        if (r->node != node)
            continue;
        while (state_->head != r)
            state_->m_drop(state_->head);
        return r;
    }
    return nullptr;
}

c_prefetch::c_rec* c_prefetch::m_seed(const c_finf* node, int fd, std::string rel)
{
    c_state& s = *state_;
    std::lock_guard<std::mutex> lock(s.mutex);
    s.m_drop_all();
    auto* r = new c_rec;
    r->node = node;
    r->fd = fd;
    r->opened = true;
    r->track = s.track && s.junctions.m_on_the_way(rel);
    if (r->track)
        r->rel = std::move(rel);
    r->refs = 1;
    r->in_seq = true;
    ++s.fds;
    s.head = s.tail = r;
    s.m_sync_open(r);
    if (!s.started) {
        s.started = true;
        for (int i = 0; i < s.helpers; ++i) {
            std::thread([st = state_] {
                // The helpers work for the scan, which runs below normal priority.
                const pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));
                ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), 5);
                st->m_helper();
            }).detach();
        }
    }
    if (s.idle > 0)
        s.work_cv.notify_one();
    return r;
}

void c_prefetch::m_let_go()
{
    // Helpers inside a step still hold their folder; a step takes far less
    // than the bound, unless its drive stopped answering.
    c_state& s = *state_;
    std::unique_lock<std::mutex> lock(s.mutex);
    s.m_drop_all();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    for (s.m_close_pending(lock); s.fds > 0 && std::chrono::steady_clock::now() < until; s.m_close_pending(lock)) {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lock.lock();
    }
}

void c_prefetch::m_clear()
{
    // No folder stays open for a walk that is over.
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->m_drop_all();
    state_->m_close_pending(lock);
}

c_prefetch_reader::c_prefetch_reader(c_prefetch& owner, c_prefetch::c_rec* rec, const std::vector<std::string>* mount_names)
    : owner_(owner), rec_(rec), mount_names_(mount_names && !mount_names->empty() ? mount_names : nullptr)
{
}

c_prefetch_reader::~c_prefetch_reader()
{
    if (!finished_)
        m_done({});
}

bool c_prefetch_reader::m_opened()
{
    c_prefetch::c_state& s = *owner_.state_;
    std::unique_lock<std::mutex> lock(s.mutex);
    while (!rec_->opened)
        s.m_advance(lock, rec_);
    return rec_->fd >= 0;
}

int c_prefetch_reader::m_open_error() const
{
    return rec_->open_err;
}

int c_prefetch_reader::m_next(c_dirent_info& out)
{
    for (;;) {
        if (stopped_)
            return error_ ? -1 : 0;
        if (batch_ && pos_ < batch_->names.size()) {
            const std::size_t i = pos_++;
            const c_stat_slot& st = batch_->stats[i];
            if (st.err == ENOENT)
                continue; // gone between the listing and its statx
            if (st.err != 0) {
                // The listing ends here, as it would have if read one by one.
                error_ = st.err;
                stopped_ = true;
                return -1;
            }
            f_dirent_fill(batch_->names[i], st, mount_names_, out);
            return 1;
        }
        c_prefetch::c_state& s = *owner_.state_;
        std::unique_lock<std::mutex> lock(s.mutex);
        if (batch_) {
            s.m_release(batch_);
            batch_ = nullptr;
            if (s.m_wake_worth())
                s.work_cv.notify_all();
        }
        for (;;) {
            if (c_batch* b = rec_->first) {
                rec_->first = b->next;
                if (!rec_->first)
                    rec_->last = nullptr;
                batch_ = b;
                pos_ = 0;
                break;
            }
            if (rec_->done) {
                error_ = rec_->err;
                stopped_ = true;
                break;
            }
            s.m_advance(lock, rec_);
        }
    }
}

void c_prefetch_reader::m_done(const std::vector<c_finf*>& subfolders)
{
    c_prefetch::c_state& s = *owner_.state_;
    std::unique_lock<std::mutex> lock(s.mutex);
    finished_ = true;
    if (batch_) {
        s.m_release(batch_);
        batch_ = nullptr;
    }
    // A listing cut short by an error, or by memory, made fewer nodes than
    // it guessed folders: only the ones made are matched.
    const std::size_t n = std::min(subfolders.size(), rec_->children.size());
    for (std::size_t i = 0; i < n && subfolders[i]->m_name_bytes() == rec_->children[i]->name; ++i)
        rec_->children[i]->node = subfolders[i];
    rec_->children.clear();
    while (c_batch* b = rec_->first) {
        rec_->first = b->next;
        s.m_release(b);
    }
    rec_->last = nullptr;
    if (rec_->in_seq)
        s.m_drop(rec_);
    if (s.m_wake_worth())
        s.work_cv.notify_all();
    s.m_close_if_piling(lock);
}
