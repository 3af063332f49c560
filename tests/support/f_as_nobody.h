#pragma once
// Runs a check in a child process as user 65534 when the tests run as root,
// so that permission bits count as they do for a user (root reads through
// them). The check returns its exit code: 0 for success, else bits that say
// what failed. Returns that code; 90 when the user could not be taken, -1
// when the child did not end normally.

#include "tests/support/f_in_child.h"

inline int f_as_nobody(const std::function<int()>& check)
{
    return f_in_child([&] {
        if (::geteuid() == 0 && (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
            return 90;
        return check();
    });
}
