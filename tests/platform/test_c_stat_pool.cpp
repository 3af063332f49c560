// The stat pool gives what one thread statting entry by entry gives, however
// many times jobs follow one another.

#include "platform/c_stat_pool.h"
#include "tests/support/c_tempdir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

bool same(const c_stat_slot& a, const c_stat_slot& b)
{
    return a.err == b.err && a.mode == b.mode && a.size == b.size && a.blocks == b.blocks
           && a.mtime_s == b.mtime_s && a.mtime_ns == b.mtime_ns && a.dev_major == b.dev_major
           && a.dev_minor == b.dev_minor;
}

} // namespace

TEST(c_stat_pool, matches_statting_one_by_one_over_many_jobs)
{
    c_tempdir d;
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) {
        names.push_back("e" + std::to_string(i));
        if (i % 7 == 0)
            d.mkdir(names.back());
        else
            d.write(names.back(), static_cast<std::size_t>(i));
    }
    names.push_back("missing"); // vanished between listing and statx
    std::vector<const char*> ptrs;
    for (const auto& n : names)
        ptrs.push_back(n.c_str());
    int fd = ::open(d.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);

    std::vector<c_stat_slot> want(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        f_stat_entry(fd, ptrs[i], want[i]);
    EXPECT_EQ(want.back().err, ENOENT);
    EXPECT_EQ(want[3].size, 3);

    for (int helpers : {0, 1, 3}) {
        c_stat_pool pool(helpers);
        EXPECT_EQ(pool.m_helpers(), helpers);
        // Jobs of every size, back to back: a helper must never work on a job
        // that has already been handed back.
        for (int round = 0; round < 400; ++round) {
            const int n = 1 + (round * 37) % static_cast<int>(names.size());
            std::vector<c_stat_slot> got(static_cast<std::size_t>(n));
            pool.m_run(fd, ptrs.data(), got.data(), n);
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE(same(got[static_cast<std::size_t>(i)], want[static_cast<std::size_t>(i)]))
                    << "helpers " << helpers << " round " << round << " entry " << i;
        }
    }
    ::close(fd);
}
