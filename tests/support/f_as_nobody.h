#pragma once
// Runs a check in a child process as user 65534 when the tests run as root,
// so that permission bits count as they do for a user (root reads through
// them). The check returns its exit code: 0 for success, else bits that say
// what failed. Returns that code; 90 when the user could not be taken, -1
// when the child did not end normally.

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

inline int f_as_nobody(const std::function<int()>& check)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (::geteuid() == 0 && (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(90);
        ::_exit(check());
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
