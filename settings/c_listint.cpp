/*
 * Keeps values in insertion order by appending at the end, and searches from the front, so a value
 * added twice takes two slots and only the first is found.
 */
#include "settings/c_listint.h"

#include <algorithm>
#include <limits>
#include <new>

namespace {
constexpr std::int32_t grow_step = 4;
}

c_listint::~c_listint()
{
    delete[] items;
}

int c_listint::m_add(std::int32_t value)
{
    if (count + 1 > capacity && !m_grow())
        return -1;
    items[count] = value;
    return count++;
}

bool c_listint::m_grow()
{
    // Tested by subtraction because capacity + grow_step could itself overflow a signed 32-bit
    // integer.
    if (capacity > std::numeric_limits<std::int32_t>::max() - grow_step)
        return false;
    const std::int32_t bigger = capacity + grow_step;
    auto* fresh = new (std::nothrow) std::int32_t[static_cast<std::size_t>(bigger)];
    if (!fresh)
        return false;
    std::copy(items, items + count, fresh);
    delete[] items;
    items = fresh;
    capacity = bigger;
    return true;
}

int c_listint::m_find(std::int32_t value) const
{
    for (std::int32_t i = 0; i < count; ++i)
        if (items[i] == value)
            return i;
    return -1;
}
