#include "platform/c_inotify_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// No IN_DONT_FOLLOW: the watch is placed through /proc/self/fd/N, a link that
// must be followed; the folder behind it was opened without following links.
constexpr std::uint32_t watch_mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF
                                     | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
constexpr std::uint32_t name_events = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
// A file written, truncated or changed in its attributes: its size or times
// in the folder's listing change, its name does not.
constexpr std::uint32_t content_mask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE;

int open_dir_at(int parent, const char* name)
{
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    if (parent != AT_FDCWD)
        flags |= O_NOFOLLOW;
    return ::openat(parent, name, flags);
}

// Out of watches, of instances or of kernel memory: the user has to know; a
// folder that cannot be watched for any other reason is left out.
bool is_limit(int e) { return e == ENOSPC || e == EMFILE || e == ENOMEM; }

} // namespace

c_inotify_tree::c_inotify_tree()
    : buf_(64 * 1024)
{
}

c_inotify_tree::~c_inotify_tree()
{
    m_close();
}

void c_inotify_tree::m_close()
{
    if (ifd_ >= 0)
        ::close(ifd_);
    ifd_ = -1;
    root_wd_ = -1;
    watches_ = 0;
    where_.clear();
    by_name_.clear();
    moving_.clear();
}

void c_inotify_tree::m_wake()
{
    waker_.m_wake();
}

int c_inotify_tree::m_open_root() const
{
    int fd = open_dir_at(AT_FDCWD, root_.constData());
    struct stat st;
    if (fd >= 0 && (::fstat(fd, &st) != 0 || st.st_dev != dev_ || st.st_ino != ino_)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int c_inotify_tree::m_start(const QByteArray& root, const std::atomic<bool>* stop, bool contents)
{
    m_close();
    contents_ = contents;
    root_ = root;
    stop_ = stop;
    root_gone_ = false;
    int top = open_dir_at(AT_FDCWD, root.constData());
    if (top < 0)
        return errno;
    struct stat st;
    if (::fstat(top, &st) != 0) {
        int e = errno;
        ::close(top);
        return e;
    }
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    ifd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (ifd_ < 0) {
        int e = errno;
        ::close(top);
        m_close();
        return e;
    }
    // m_add_tree takes the descriptor and closes it with the walk. Out of
    // watches, what is watched stays: the caller may go on with it.
    int err = m_add_tree(top, -1, std::string());
    if (err && err != ENOSPC)
        m_close();
    return err;
}

int c_inotify_tree::m_add_tree(int top, int parent_wd, const std::string& name)
{
    struct level {
        DIR* dir;
        int wd;
    };
    std::vector<level> stack;
    // Watches the folder open as fd and goes into it; takes the descriptor.
    auto enter = [&](int fd, int pwd, const std::string& n) -> int {
        char proc[64];
        std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
        int wd = ::inotify_add_watch(ifd_, proc, contents_ ? watch_mask | content_mask : watch_mask);
        if (wd < 0) {
            int e = errno;
            ::close(fd);
            return is_limit(e) ? e : 0;
        }
        if (!where_.count(wd))
            ++watches_;
        m_forget(wd);
        where_[wd] = {pwd, n};
        by_name_[{pwd, n}] = wd;
        if (pwd < 0)
            root_wd_ = wd;
        DIR* d = ::fdopendir(fd);
        if (!d) {
            ::close(fd);
            return 0;
        }
        stack.push_back({d, wd});
        return 0;
    };
    int result = enter(top, parent_wd, name);
    while (!result && !stack.empty()) {
        // Closing the window must not wait for a walk over a whole drive.
        if (stop_ && stop_->load(std::memory_order_relaxed)) {
            result = ECANCELED;
            break;
        }
        level& cur = stack.back();
        struct dirent* e = ::readdir(cur.dir);
        if (!e) {
            ::closedir(cur.dir);
            stack.pop_back();
            continue;
        }
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
            continue;
        if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN)
            continue;
        const int dfd = ::dirfd(cur.dir);
        struct stat st;
        if (::fstatat(dfd, n, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != dev_)
            continue;
        int fd = open_dir_at(dfd, n);
        if (fd >= 0)
            result = enter(fd, cur.wd, n);
    }
    for (level& l : stack)
        ::closedir(l.dir);
    return result;
}

void c_inotify_tree::m_forget(int wd)
{
    auto it = where_.find(wd);
    if (it == where_.end())
        return;
    auto b = by_name_.find(it->second);
    if (b != by_name_.end() && b->second == wd)
        by_name_.erase(b);
    where_.erase(it);
}

int c_inotify_tree::m_open_wd(int wd)
{
    std::vector<const std::string*> names;
    while (wd != root_wd_) {
        auto it = where_.find(wd);
        if (it == where_.end())
            return -1;
        names.push_back(&it->second.second);
        wd = it->second.first;
    }
    int fd = m_open_root();
    for (auto n = names.rbegin(); fd >= 0 && n != names.rend(); ++n) {
        int next = open_dir_at(fd, (*n)->c_str());
        ::close(fd);
        fd = next;
    }
    return fd;
}

QByteArray c_inotify_tree::m_folder_of(int wd) const
{
    // Up the watches to the root, then the names down.
    std::vector<const std::string*> names;
    for (int w = wd; w != root_wd_;) {
        auto it = where_.find(w);
        if (it == where_.end())
            return QByteArray(); // no longer watched: gone
        names.push_back(&it->second.second);
        w = it->second.first;
    }
    QByteArray path;
    for (auto n = names.rbegin(); n != names.rend(); ++n) {
        if (!path.isEmpty())
            path += '/';
        path += QByteArray::fromStdString(**n);
    }
    return path;
}

void c_inotify_tree::m_note(int wd)
{
    if (!folders_)
        return;
    if (wd != root_wd_ && !where_.count(wd))
        return;
    const QByteArray f = m_folder_of(wd);
    for (const QByteArray& have : *folders_)
        if (have == f)
            return;
    folders_->push_back(f);
}

int c_inotify_tree::m_read_events(bool* changed)
{
    int err = 0;
    for (;;) {
        ssize_t n = ::read(ifd_, buf_.data(), buf_.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno == EAGAIN ? err : errno;
        }
        if (n == 0)
            return err;
        for (ssize_t off = 0; off < n;) {
            auto* ev = reinterpret_cast<struct inotify_event*>(buf_.data() + off);
            off += static_cast<ssize_t>(sizeof(struct inotify_event) + ev->len);
            if (ev->mask & IN_Q_OVERFLOW) {
                // Events were lost: something changed, and new folders may have
                // been missed; the refresh that follows reads them anyway.
                *changed = true;
                lost_ = true;
                continue;
            }
            if (ev->wd == root_wd_ && (ev->mask & (IN_IGNORED | IN_UNMOUNT | IN_DELETE_SELF | IN_MOVE_SELF))) {
                // The root went: unmounted, deleted or moved away. Whatever
                // is still watched below it no longer shows the root's folder.
                root_gone_ = true;
                *changed = true;
            }
            if (ev->mask & IN_IGNORED) {
                if (where_.count(ev->wd))
                    --watches_;
                m_forget(ev->wd);
                continue;
            }
            if (contents_ && (ev->mask & content_mask) && !(ev->mask & IN_ISDIR) && ev->len > 0) {
                *changed = true;
                m_note(ev->wd);
                continue;
            }
            if (!(ev->mask & name_events))
                continue;
            *changed = true;
            // The folder whose listing changed: a name came or went in it.
            if (ev->len > 0)
                m_note(ev->wd);
            if (!(ev->mask & IN_ISDIR) || ev->len == 0)
                continue;
            const std::string name = ev->name;
            if (ev->mask & IN_MOVED_FROM) {
                moving_[ev->cookie] = {ev->wd, name};
                continue;
            }
            if (ev->mask & IN_MOVED_TO) {
                auto m = moving_.find(ev->cookie);
                if (m != moving_.end()) {
                    // Moved within the tree: still watched, only its place changed.
                    auto b = by_name_.find(m->second);
                    moving_.erase(m);
                    if (b != by_name_.end()) {
                        int wd = b->second;
                        by_name_.erase(b);
                        where_[wd] = {ev->wd, name};
                        by_name_[{ev->wd, name}] = wd;
                        continue;
                    }
                }
            }
            if (ev->mask & (IN_CREATE | IN_MOVED_TO)) {
                // A folder made here or moved in, perhaps with a tree inside.
                int parent = m_open_wd(ev->wd);
                int fd = parent >= 0 ? open_dir_at(parent, name.c_str()) : -1;
                if (parent >= 0)
                    ::close(parent);
                struct stat st;
                if (fd >= 0 && (::fstat(fd, &st) != 0 || st.st_dev != dev_)) {
                    ::close(fd);
                    fd = -1;
                }
                if (fd >= 0)
                    if (int e = m_add_tree(fd, ev->wd, name))
                        err = e;
            }
        }
        moving_.clear(); // a move whose arrival is not in this batch left the tree
    }
}

int c_inotify_tree::m_wait(int timeout_ms, int* err, std::vector<QByteArray>* folders, bool* lost)
{
    *err = 0;
    folders_ = folders;
    lost_ = false;
    struct c_done {
        c_inotify_tree* t;
        bool* lost;
        ~c_done()
        {
            if (lost)
                *lost = t->lost_;
            t->folders_ = nullptr;
        }
    } done{this, lost};
    // Without watches (parked) only a wake ends the wait.
    const int ready = waker_.m_poll(ifd_, timeout_ms, err);
    if (ready <= 0)
        return ready;
    bool changed = false;
    if (int e = m_read_events(&changed)) {
        *err = e;
        return -1;
    }
    return changed ? 1 : 0;
}
