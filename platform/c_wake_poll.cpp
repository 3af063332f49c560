/*
 * Waits in poll on the caller's descriptor and an eventfd together, so that a write to the eventfd
 * ends the wait; a wake sent beforehand stays counted there and ends the next one.
 */
#include "platform/c_wake_poll.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

c_wake_poll::c_wake_poll() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

c_wake_poll::~c_wake_poll()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int c_wake_poll::m_poll(int fd, int timeout_ms, int* err)
{
    // poll skips a negative descriptor, so with fd -1 only the eventfd counts.
    struct pollfd p[2] = {{fd, POLLIN, 0}, {fd_, POLLIN, 0}};
    int r;
    do
        r = ::poll(p, 2, timeout_ms);
    while (r < 0 && errno == EINTR);
    if (r < 0) {
        *err = errno;
        return -1;
    }
    if (p[1].revents & POLLIN) {
        // One read takes the whole count: every wake so far is used up.
        std::uint64_t v;
        (void)!::read(fd_, &v, sizeof v);
    }
    return fd >= 0 && (p[0].revents & POLLIN) ? 1 : 0;
}

void c_wake_poll::m_wake()
{
    if (fd_ >= 0) {
        const std::uint64_t one = 1;
        (void)!::write(fd_, &one, sizeof one);
    }
}
