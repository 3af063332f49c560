#pragma once
// A small growable array of 32-bit integers, in the order they were added. The
// message keeper holds the ids the user silenced in one.
//
// Invariant: count <= capacity; items is null exactly when capacity is 0.
// Threads: one thread at a time (the keeper's is the main thread).

#include <cstdint>

class c_listint {
public:
    c_listint() = default;
    ~c_listint();
    c_listint(const c_listint&) = delete;
    c_listint& operator=(const c_listint&) = delete;

    // Appends; the index of the new value, or -1 when the array could not grow
    // (the list is then exactly as it was).
    int m_add(std::int32_t value);
    // Four more slots (four to begin with), keeping the values; false when the
    // memory could not be had or the capacity would overflow.
    bool m_grow();
    // Index of the first equal value, or -1.
    int m_find(std::int32_t value) const;

    std::int32_t* items = nullptr;
    std::int32_t count = 0;
    std::int32_t capacity = 0;
};
