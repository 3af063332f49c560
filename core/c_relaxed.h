#pragma once
// A field that one thread may change while others read it, where a reader
// needs the old value or the new one but no ordering with anything else (the
// size or time of an entry that changed on disk while the window shows it).
// Reads and writes are relaxed atomics: plain loads and stores on the
// machines we build for, and no data race for the sanitizer.

#include <atomic>

template <class T>
class c_relaxed {
public:
    explicit c_relaxed(T v = T()) : v_(v) {}
    c_relaxed(const c_relaxed&) = delete;
    c_relaxed& operator=(const c_relaxed&) = delete;

    operator T() const { return v_.load(std::memory_order_relaxed); }
    c_relaxed& operator=(T v)
    {
        v_.store(v, std::memory_order_relaxed);
        return *this;
    }

private:
    std::atomic<T> v_;
};
