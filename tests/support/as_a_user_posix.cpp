// A child process that gives up root, runs the work and sends back its text
// through a pipe.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "as_a_user.hpp"

namespace salvane::testing {

// What the child writes reaches the parent through the pipe `out`. A failed setgid or setuid exits
// with 2 and a failed write exits with 3. The parent turns any exit other than 0 into "the child
// failed", so half a result is never returned as if it were whole.
std::string as_a_user(const std::function<std::string()>& work) {
    int out[2];
    if (::pipe(out) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        // The group is dropped before the user, because a process that has given up user root can
        // no longer change its group. A child that is already not root runs the work unchanged.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        const std::string told = work();
        for (std::size_t done = 0; done < told.size();) {
            const ssize_t n = ::write(out[1], told.data() + done, told.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ::_exit(3);
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(out[1]);
    // Reading until end of file stops only once every write end is closed, which is why the parent
    // closes its own write end before this loop.
    std::string told;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        told.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed";
    return told;
}

}  // namespace salvane::testing
