// A fault on POSIX systems: a child process installs the report and faults
// on purpose (a null write, an abort, a stack overflow); it must end by the
// signal, with the message on its standard error stream, the same message
// handed to the watcher process for its box, and no core file. A program
// that ends normally leaves the watcher nothing to show.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "system/crash_report.hpp"
#include "temp_dir.hpp"

namespace salvane {
namespace {

namespace fs = std::filesystem;

int g_box = -1;  // where the test's watcher writes what it would show

void show_in_pipe(const char* text) {
    const std::string line = std::string("BOX:") + text;
    [[maybe_unused]] const auto n = ::write(g_box, line.data(), line.size());
}

// Calls itself until the stack runs out (the limit is never reached).
volatile int g_depth_limit = 1 << 30;
[[gnu::noinline]] int recurse(int depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (depth >= g_depth_limit) return frame[0];
    return recurse(depth + 1) + frame[0];
}

enum class Fault { None, NullWrite, Abort, StackOverflow };

struct Outcome {
    int status = 0;
    std::string stderr_text;
    std::string box;
    bool core_file = false;
};

// Runs a child that installs the report in `dir` (where a core file would
// be written, with the core size unlimited beforehand) and then faults.
Outcome run_child(Fault fault) {
    testing::TempDir dir;
    Outcome outcome;
    int box[2];
    if (::pipe(box) != 0) return outcome;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(box[0]);
        rlimit core{};
        ::getrlimit(RLIMIT_CORE, &core);
        core.rlim_cur = core.rlim_max;
        ::setrlimit(RLIMIT_CORE, &core);
        if (::chdir(dir.path().c_str()) != 0) ::_exit(90);
        const int err = ::open("stderr", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err < 0 || ::dup2(err, STDERR_FILENO) < 0) ::_exit(91);
        g_box = box[1];
        install_crash_report(show_in_pipe);
        switch (fault) {
            case Fault::None: ::_exit(0);
            case Fault::NullWrite: *static_cast<volatile int*>(nullptr) = 1; break;
            case Fault::Abort: std::abort();
            case Fault::StackOverflow: recurse(0); break;
        }
        ::_exit(92);
    }
    ::close(box[1]);
    // The end of the stream: the child and its watcher are both gone.
    char buffer[1024];
    for (ssize_t n; (n = ::read(box[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        outcome.box.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(box[0]);
    ::waitpid(child, &outcome.status, 0);
    std::ifstream err(dir.path() / "stderr");
    outcome.stderr_text.assign(std::istreambuf_iterator<char>(err), {});
    for (const auto& entry : fs::directory_iterator(dir.path()))
        outcome.core_file |= entry.path().filename().string().starts_with("core");
    return outcome;
}

constexpr const char* kLead = "Salvane s'est arr\u00EAt\u00E9 de fa\u00E7on inattendue.";

TEST(CrashReport, AFaultIsToldInFrenchAndLeavesNoCoreFile) {
    const struct {
        const char* name;
        Fault fault;
        int signal;
        const char* code;
    } cases[] = {
        {"null write", Fault::NullWrite, SIGSEGV, "code SIGSEGV \u00E0 l'adresse 0x"},
        {"abort", Fault::Abort, SIGABRT, "code SIGABRT"},
        {"stack overflow", Fault::StackOverflow, SIGSEGV, "code SIGSEGV \u00E0 l'adresse 0x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = run_child(c.fault);
        ASSERT_TRUE(WIFSIGNALED(o.status)) << "status " << o.status;
        EXPECT_EQ(WTERMSIG(o.status), c.signal);
        EXPECT_FALSE(WCOREDUMP(o.status));
        EXPECT_FALSE(o.core_file);
        EXPECT_TRUE(o.stderr_text.starts_with(kLead)) << o.stderr_text;
        EXPECT_NE(o.stderr_text.find(c.code), std::string::npos) << o.stderr_text;
        EXPECT_TRUE(o.stderr_text.ends_with(".\n")) << o.stderr_text;
        // The watcher is handed the same message for its box.
        EXPECT_EQ(o.box, "BOX:" + o.stderr_text.substr(0, o.stderr_text.size() - 1));
    }
}

// The faulting instruction of a null write lies in the program's own code:
// the message says where in its file.
TEST(CrashReport, AnAddressInTheProgramIsGivenInItsFile) {
    const Outcome o = run_child(Fault::NullWrite);
    EXPECT_NE(o.stderr_text.find(" (" + std::string(program_invocation_short_name) + "+0x"),
              std::string::npos)
        << o.stderr_text;
}

TEST(CrashReport, AProgramThatEndsNormallyLeavesTheWatcherNothingToShow) {
    const Outcome o = run_child(Fault::None);
    ASSERT_TRUE(WIFEXITED(o.status));
    EXPECT_EQ(WEXITSTATUS(o.status), 0);
    EXPECT_EQ(o.box, "");
    EXPECT_EQ(o.stderr_text, "");
}

}  // namespace
}  // namespace salvane
