#pragma once
// Runs a check in a child process, for what must not touch the test process
// itself (its user, its limits). The check returns its exit code: 0 for
// success, else bits that say what failed. Returns that code; -1 when the
// child did not end normally.

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

inline int f_in_child(const std::function<int()>& check)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0)
        ::_exit(check());
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
