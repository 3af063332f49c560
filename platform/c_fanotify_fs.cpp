/*
 * Turns fanotify records into the list of folders below one root whose contents changed. m_start
 * places the mark and proves that folder handles can be opened; m_wait then drains the queue, and
 * m_path_of resolves the handle in a record through a descriptor on the root. Resolved paths stay
 * in paths_ between waits, until a folder moves or the watch closes. As the mark reaches beyond
 * the root, each path is tested against root_ before it is handed out.
 */
#include "platform/c_fanotify_fs.h"

#include <fcntl.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <set>

namespace {

// What changes a folder's listing or the figures of an entry in it.
constexpr std::uint64_t event_mask = FAN_CREATE | FAN_DELETE | FAN_MOVED_FROM | FAN_MOVED_TO | FAN_MODIFY
                                     | FAN_ATTRIB | FAN_CLOSE_WRITE | FAN_ONDIR;

// The character after the prefix must be a slash: for root "/mnt/a", "/mnt/a/x" passes but
// "/mnt/ab" fails, having 'b' at index 6. Root "/" needs its own case, since the slash is already
// part of the prefix.
bool below(const QByteArray& path, const QByteArray& root)
{
    if (root == "/")
        return path.startsWith('/');
    return path == root || (path.startsWith(root) && path.size() > root.size() && path[root.size()] == '/');
}

} // namespace

c_fanotify_fs::c_fanotify_fs() = default;

c_fanotify_fs::~c_fanotify_fs()
{
    m_close();
}

int c_fanotify_fs::m_start(const QByteArray& root, bool bounded)
{
    m_close();
    root_ = root;
    // The size test keeps "/" itself; "/mnt/usb/" becomes "/mnt/usb", the form that below()
    // compares with.
    while (root_.size() > 1 && root_.endsWith('/'))
        root_.chop(1);
    const unsigned queue = bounded ? 0u : FAN_UNLIMITED_QUEUE;
    // FAN_REPORT_DFID_NAME makes events carry a folder handle and a name; FAN_NONBLOCK lets m_wait
    // read until EAGAIN instead of blocking on an empty queue.
    fd_ = ::fanotify_init(FAN_CLASS_NOTIF | FAN_REPORT_DFID_NAME | FAN_CLOEXEC | FAN_NONBLOCK | queue,
                          O_RDONLY | O_LARGEFILE);
    if (fd_ < 0)
        return errno;
    if (::fanotify_mark(fd_, FAN_MARK_ADD | FAN_MARK_FILESYSTEM, event_mask, AT_FDCWD, root_.constData()) != 0) {
        // Saved first, because the close inside m_close may overwrite errno.
        const int err = errno;
        m_close();
        return err;
    }
    // Turning handles into paths needs CAP_DAC_READ_SEARCH: find out now
    // rather than at the first change.
    int mount_fd = ::open(root_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (mount_fd < 0) {
        const int err = errno;
        m_close();
        return err;
    }
    struct {
        struct file_handle fh;
        unsigned char bytes[MAX_HANDLE_SZ];
    } h;
    // On input this is the room available; the kernel replaces it with the handle's real length.
    h.fh.handle_bytes = MAX_HANDLE_SZ;
    int mount_id = 0;
    int err = 0;
    if (::name_to_handle_at(mount_fd, "", &h.fh, &mount_id, AT_EMPTY_PATH) != 0) {
        err = errno;
    } else {
        int probe = ::open_by_handle_at(mount_fd, &h.fh, O_PATH | O_CLOEXEC);
        if (probe < 0)
            err = errno;
        else
            ::close(probe);
    }
    ::close(mount_fd);
    if (err) {
        m_close();
        // EOPNOTSUPP means the file system gives no handles; it is folded into EINVAL, one of the
        // codes on which the caller falls back to watching by folder.
        return err == EOPNOTSUPP ? EINVAL : err;
    }
    return 0;
}

// The cache key is the raw bytes of the file_handle, header included, so they can be passed
// straight back to the kernel. Failures are not cached: the next event with that handle tries
// again.
QByteArray c_fanotify_fs::m_path_of(int mount_fd, const std::string& handle)
{
    auto it = paths_.find(handle);
    if (it != paths_.end())
        return it->second;
    auto* fh = reinterpret_cast<struct file_handle*>(const_cast<char*>(handle.data()));
    int fd = ::open_by_handle_at(mount_fd, fh, O_PATH | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::string buf(4096, '\0');
    for (;;) {
        ssize_t n = ::readlink(link, buf.data(), buf.size());
        if (n < 0) {
            ::close(fd);
            return QByteArray();
        }
        // readlink cuts a long path without an error, so a completely filled buffer may be
        // incomplete: 4096 bytes returned out of 4096 means another try with 8192.
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            break;
        }
        buf.resize(buf.size() * 2);
    }
    ::close(fd);
    // A folder removed since the event reads "... (deleted)": it is gone, and
    // its parent has an event of its own.
    static const std::string deleted = " (deleted)";
    if (buf.size() > deleted.size() && buf.compare(buf.size() - deleted.size(), deleted.size(), deleted) == 0)
        return QByteArray();
    QByteArray path = QByteArray::fromStdString(buf);
    paths_.emplace(handle, path);
    return path;
}

int c_fanotify_fs::m_wait(int timeout_ms, std::vector<QByteArray>& folders, bool* lost, int* err)
{
    *lost = false;
    *err = 0;
    if (fd_ < 0) {
        *err = EBADF;
        return -1;
    }
    const int ready = waker_.m_poll(fd_, timeout_ms, err);
    if (ready <= 0)
        return ready;

    int mount_fd = ::open(root_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (mount_fd < 0) {
        *err = errno == ENOENT ? ENODEV : errno;
        return -1;
    }
    // Removes duplicates within this call only; entries the caller left in `folders` are not
    // looked at.
    std::set<QByteArray> seen;
    alignas(struct fanotify_event_metadata) char buf[64 * 1024];
    bool any = false;
    for (;;) {
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // EAGAIN just means the queue is drained. Another errno ends the loop too, and the
            // call returns -1 after mount_fd is closed, even if folders were already appended.
            if (errno != EAGAIN)
                *err = errno;
            break;
        }
        if (n == 0)
            break;
        // Records that carry a name are padded to 4 bytes only, so the next
        // record's 8-byte fields may sit misaligned: copy each fixed part out.
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct fanotify_event_metadata)) <= n;) {
            struct fanotify_event_metadata m;
            std::memcpy(&m, buf + at, sizeof m);
            // A length below the fixed part could leave `at` standing still, and one past n would
            // read beyond the bytes received.
            if (m.event_len < sizeof m || at + static_cast<ssize_t>(m.event_len) > n)
                break;
            const char* const record = buf + at;
            at += m.event_len;
            if (m.fd >= 0)
                ::close(m.fd);
            // An overflow record names no folder, so the call can return 1 with `folders`
            // unchanged and only *lost set.
            if (m.mask & FAN_Q_OVERFLOW) {
                *lost = any = true;
                continue;
            }
            // A moved folder changes the path of everything beneath it, so the whole cache goes,
            // and before this record's own handle is looked up.
            if ((m.mask & (FAN_MOVED_FROM | FAN_MOVED_TO)) && (m.mask & FAN_ONDIR))
                paths_.clear();
            const char* end = record + m.event_len;
            const char* info = record + m.metadata_len;
            while (info + sizeof(struct fanotify_event_info_header) <= end) {
                struct fanotify_event_info_header hdr;
                std::memcpy(&hdr, info, sizeof hdr);
                if (hdr.len == 0 || info + hdr.len > end)
                    break;
                const std::size_t handle_at = offsetof(struct fanotify_event_info_fid, handle);
                if ((hdr.info_type == FAN_EVENT_INFO_TYPE_DFID_NAME || hdr.info_type == FAN_EVENT_INFO_TYPE_DFID)
                    && handle_at + sizeof(struct file_handle) <= hdr.len) {
                    struct file_handle fh;
                    std::memcpy(&fh, info + handle_at, sizeof fh);
                    // handle_bytes is known only after the copy, hence a second bounds check: with
                    // the handle at offset 12, an 8-byte header and 8 handle bytes, the record
                    // must have at least 28 bytes.
                    if (handle_at + sizeof fh + fh.handle_bytes <= hdr.len) {
                        // The entry name that may follow the handle is left out of the key, so
                        // events on different names in one folder share a cached path.
                        const std::string handle(info + handle_at, sizeof fh + fh.handle_bytes);
                        QByteArray folder = m_path_of(mount_fd, handle);
                        // The mark covers the whole file system: what
                        // happens outside the root is not this watcher's.
                        if (!folder.isEmpty() && below(folder, root_)) {
                            any = true;
                            if (seen.insert(folder).second)
                                folders.push_back(folder);
                        }
                    }
                }
                info += hdr.len;
            }
        }
    }
    ::close(mount_fd);
    if (*err)
        return -1;
    return any ? 1 : 0;
}

void c_fanotify_fs::m_wake()
{
    waker_.m_wake();
}

// Setting fd_ to -1 makes a repeated close harmless and lets a later m_wait fail with EBADF.
void c_fanotify_fs::m_close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    paths_.clear();
}
