#pragma once
// A wait for one descriptor to become readable that any thread can end at
// once: the watchers wait on their kernel queue this way, and closing the
// window wakes them.
//
// Threads: m_wake from any thread; m_poll from the owner's thread.

class c_wake_poll {
public:
    c_wake_poll();
    ~c_wake_poll();
    c_wake_poll(const c_wake_poll&) = delete;
    c_wake_poll& operator=(const c_wake_poll&) = delete;

    // Waits at most timeout_ms for fd (-1: for a wake only). 1: fd is
    // readable; 0: time out, or woken (the wake is used up); -1: failed,
    // *err is the errno.
    int m_poll(int fd, int timeout_ms, int* err);
    // Ends the current or the next m_poll at once.
    void m_wake();

private:
    const int fd_; // an eventfd, for the object's life
};
