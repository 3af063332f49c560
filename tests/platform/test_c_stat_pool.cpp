// The stat pool gives what one thread statting entry by entry gives, however
// many times jobs follow one another; a job stuck on a file system that stopped
// answering holds up no other caller and costs no processor time. The helpers
// are counted from the processors the process may run on.

#include "platform/c_stat_pool.h"
#include "platform/f_cpu_count.h"
#include "tests/support/c_tempdir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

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

namespace {

bool mounted(const std::string& at)
{
    FILE* f = std::fopen("/proc/self/mountinfo", "r");
    if (!f)
        return false;
    char line[4096];
    bool found = false;
    const std::string needle = " " + at + " ";
    while (!found && std::fgets(line, sizeof line, f))
        found = std::strstr(line, needle.c_str()) != nullptr;
    std::fclose(f);
    return found;
}

double cpu_seconds()
{
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec)
           + static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

} // namespace

// A job stuck in statx on a file system that stopped answering (FUSE, see
// tests/support/hang_fs.py) keeps the helpers; another caller does its own
// statx calls instead of queueing behind it, and nobody spins meanwhile.
TEST(c_stat_pool, a_stuck_job_makes_no_other_caller_wait_and_no_thread_spin)
{
    if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0 || ::access("/usr/bin/python3", X_OK) != 0
        || std::system("/usr/bin/python3 -c 'import fusepy' 2>/dev/null") != 0)
        GTEST_SKIP() << "needs root, /dev/fuse, fuse3 and python3-fusepy";
    c_tempdir d;
    d.mkdir("mnt");
    d.mkdir("ok");
    for (int i = 0; i < 40; ++i)
        d.write("ok/f" + std::to_string(i), static_cast<std::size_t>(i));
    const std::string mnt = d / "mnt";
    const pid_t daemon = ::fork();
    if (daemon == 0) {
        ::execl("/usr/bin/python3", "python3", DRAVIMO_SOURCE_DIR "/tests/support/hang_fs.py", mnt.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    for (int i = 0; i < 100 && !mounted(mnt); ++i)
        ::usleep(100000);
    if (!mounted(mnt)) {
        ::kill(daemon, SIGKILL);
        ::waitpid(daemon, nullptr, 0);
        GTEST_SKIP() << "the FUSE file system could not be mounted here";
    }

    c_stat_pool pool(2);
    const int hung_fd = ::open(mnt.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(hung_fd, 0);
    std::vector<std::string> hung_names;
    for (int i = 0; i < 32; ++i)
        hung_names.push_back("slow/x" + std::to_string(i)); // every statx below "slow" hangs
    std::vector<const char*> hung_ptrs;
    for (const std::string& n : hung_names)
        hung_ptrs.push_back(n.c_str());
    std::vector<c_stat_slot> hung_out(hung_ptrs.size());
    std::atomic<bool> stuck_done{false};
    std::thread stuck([&] {
        pool.m_run(hung_fd, hung_ptrs.data(), hung_out.data(), static_cast<int>(hung_ptrs.size()));
        stuck_done = true;
    });
    ::usleep(300000); // the job is open and its threads are in the kernel

    // Another caller is served at once, with right answers.
    const int ok_fd = ::open((d / "ok").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back("f" + std::to_string(i));
    std::vector<const char*> ptrs;
    for (const std::string& n : names)
        ptrs.push_back(n.c_str());
    std::vector<c_stat_slot> out(ptrs.size());
    const auto t0 = std::chrono::steady_clock::now();
    pool.m_run(ok_fd, ptrs.data(), out.data(), static_cast<int>(ptrs.size()));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
    for (std::size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(out[i].size, static_cast<std::int64_t>(i));
    EXPECT_FALSE(stuck_done.load());

    // The stuck job's waiting costs no processor time.
    const double cpu0 = cpu_seconds();
    ::usleep(1000000);
    EXPECT_LT(cpu_seconds() - cpu0, 0.1);

    // The drive goes: the stuck calls return and the job ends.
    ::kill(daemon, SIGKILL);
    ::waitpid(daemon, nullptr, 0);
    if (mounted(mnt))
        std::system(("fusermount3 -u -z " + mnt + " 2>/dev/null").c_str());
    stuck.join();
    EXPECT_TRUE(stuck_done.load());
    ::close(ok_fd);
    ::close(hung_fd);
}

TEST(f_cpu_count, counts_the_processors_the_thread_may_run_on_not_the_machines)
{
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(f_cpu_count(), CPU_COUNT(&all));
    std::vector<int> mine;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all))
            mine.push_back(c);
    // As under `taskset`: a thread of its own keeps the test's mask as it was.
    for (const std::size_t keep : {std::size_t{1}, std::size_t{2}}) {
        if (keep > mine.size())
            continue;
        int seen = -1;
        std::thread([&] {
            cpu_set_t some;
            CPU_ZERO(&some);
            for (std::size_t i = 0; i < keep; ++i)
                CPU_SET(mine[i], &some);
            if (::sched_setaffinity(0, sizeof some, &some) == 0)
                seen = f_cpu_count();
        }).join();
        EXPECT_EQ(seen, static_cast<int>(keep));
    }
}
