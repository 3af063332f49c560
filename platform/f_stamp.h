#pragma once
// File times as the platform layer hands them on: milliseconds since
// 1970-01-01 00:00:00 UTC. Time 0 is that very second, a real date; a time the
// file system does not give (a creation time on most of them) is time_none.
//
// Threads: any.

#include <cstdint>
#include <limits>

inline constexpr std::int64_t time_none = std::numeric_limits<std::int64_t>::min();

// Seconds and nanoseconds of a timestamp as milliseconds (whole ones, rounded
// down, also before 1970).
inline std::int64_t f_stamp_ms(std::int64_t sec, std::uint32_t nsec)
{
    return sec * 1000 + static_cast<std::int64_t>(nsec / 1000000);
}
