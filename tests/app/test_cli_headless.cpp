// The command line without a window, run as the program: folders that cannot
// be read or reached, a folder reached through one that may only be searched,
// empty paths and a missing display. Each case has its exit status, its
// message and a generous bound on its time (a case that read the whole drive
// first, or hung, would pass it by far).

#include "tests/support/c_tempdir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct outcome {
    int status = -1; // exit status, or -1 when killed at the bound
    std::string out, err;
    long ms = 0;
};

constexpr uid_t nobody = 65534;

// Runs the program with `args`, as `uid` (0: as we are), without a display
// when asked, and kills it at `bound_ms`.
outcome run(const std::vector<std::string>& args, uid_t uid, bool no_display, long bound_ms)
{
    int out_pipe[2], err_pipe[2];
    EXPECT_EQ(::pipe2(out_pipe, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err_pipe, O_CLOEXEC), 0);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        if (uid != 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0))
            ::_exit(126);
        if (no_display) {
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            ::unsetenv("QT_QPA_PLATFORM");
        }
        std::vector<char*> argv{const_cast<char*>(DRAVIMO_EXE)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(DRAVIMO_EXE, argv.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    outcome o;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&o.out, &o.err};
    int open = 2;
    bool killed = false;
    while (open > 0) {
        const long left = bound_ms - std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - t0).count();
        if (left <= 0) {
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        if (::poll(fds, 2, static_cast<int>(left)) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buf[4096];
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int ws = 0;
    ::waitpid(pid, &ws, 0);
    o.ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
    o.status = killed || !WIFEXITED(ws) ? -1 : WEXITSTATUS(ws);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    return o;
}

} // namespace

TEST(cli_headless, every_case_ends_with_its_status_and_message_in_time)
{
    c_tempdir d;
    // Others may pass through the fixture; what lies inside decides the rest.
    ASSERT_EQ(::chmod(d.path().c_str(), 0755), 0);
    d.mkdir("locked");
    d.write("locked/inside", 100);
    ASSERT_EQ(::chmod((d / "locked").c_str(), 0700), 0);
    d.mkdir("xonly");
    d.mkdir("xonly/open");
    d.write("xonly/open/file", 1000);
    d.mkdir("xonly/open/sub");
    d.write("xonly/open/sub/more", 24);
    ASSERT_EQ(::chmod((d / "xonly").c_str(), 0711), 0);
    const bool as_root = ::geteuid() == 0;

    struct row {
        const char* what;
        std::vector<std::string> args;
        bool as_nobody;
        bool no_display;
        int status;
        std::string in_out; // expected in standard output ("" = no check)
        std::string in_err; // expected in standard error
        long bound_ms;
    };
    const std::vector<row> rows = {
        {"a folder that may not be listed", {"--scan", d / "locked"}, true, false, 1, "",
         "ID_11017: ファイル情報取得エラー " + d / "locked/ (", 10000},
        {"reached through a folder with x but no r, as du does", {"--scan", d / "xonly/open"}, true, false, 0,
         "files=2 folders=1 bytes=1024 ", "", 10000},
        {"the folder of another process's file system", {"--scan", "/proc/self"}, false, false, 1, "",
         "ID_11059: フォルダ参照できませんでした。Folder=", 10000},
        {"a tmpfs below /dev is no drive", {"--scan", "/dev/shm"}, false, false, 1, "", "Folder=/dev/shm/ (/dev/",
         10000},
        {"an empty path to scan", {"--scan", ""}, false, false, 2, "", "dravimo: the path is empty", 10000},
        {"an empty CSV file", {"--csv", "", d / "xonly/open"}, false, false, 2, "", "dravimo: the path is empty", 10000},
        {"an empty path to export", {"--csv", d / "out.csv", ""}, false, false, 2, "", "dravimo: the path is empty",
         10000},
        {"no display and no option", {}, false, true, 2, "", "dravimo --scan PATH", 10000},
        {"no display and a folder", {d.path()}, false, true, 2, "", "dravimo --drives", 10000},
        {"an empty folder for the window", {""}, false, false, 2, "", "dravimo: the path is empty", 10000},
    };
    for (const row& r : rows) {
        if (r.as_nobody && !as_root) {
            std::printf("skipped (needs root to become another user): %s\n", r.what);
            continue;
        }
        if (std::string(r.what).find("/dev") != std::string::npos && ::access("/dev/shm", F_OK) != 0)
            continue;
        const outcome o = run(r.args, r.as_nobody ? nobody : 0, r.no_display, r.bound_ms);
        EXPECT_EQ(o.status, r.status) << r.what << "\nstderr: " << o.err << "\nstdout: " << o.out;
        if (!r.in_out.empty())
            EXPECT_NE(o.out.find(r.in_out), std::string::npos) << r.what << "\nstdout: " << o.out;
        if (!r.in_err.empty())
            EXPECT_NE(o.err.find(r.in_err), std::string::npos) << r.what << "\nstderr: " << o.err;
        EXPECT_LT(o.ms, r.bound_ms) << r.what;
        std::printf("%-60s %ld ms\n", r.what, o.ms);
    }
    // The fixture is removed by root; give the folders back their bits first.
    ::chmod((d / "locked").c_str(), 0755);
    ::chmod((d / "xonly").c_str(), 0755);
}
