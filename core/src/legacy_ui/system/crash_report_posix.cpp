// The report of a fault on Linux and other POSIX systems. The fatal signals
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) are caught on a stack of their
// own, so that a stack overflow is reported too. The handler does only what
// a signal handler may: it formats the message into a fixed buffer, writes it
// on the standard error stream and sends it to a watcher process, then lets
// the signal take its default course. The watcher, forked at start-up before
// any thread or GTK exists, waits on its end of the socket: a message shows
// in a GTK box (where a display is there); a socket closed without one (the
// program ended) ends it silently. No core file is written: the core size is
// 0 and the process is not dumpable.
#include <link.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "system/crash_report.hpp"
#include "system/dialogs.hpp"

namespace salvane {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

int g_watcher = -1;  // the program's end of the socket to the watcher
// Where the program's own code lies, and its name, for addresses in it.
std::uintptr_t g_program_base = 0, g_program_begin = 0, g_program_end = 0;
char g_program_name[64] = "salvane";
std::atomic_flag g_reporting = ATOMIC_FLAG_INIT;
alignas(16) char g_signal_stack[64 * 1024];

const char* signal_name(int signal) {
    switch (signal) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        default: return "signal";
    }
}

// The instruction that faulted, where the machine's context tells it; else
// the address the fault concerns, for the signals that give one.
std::uintptr_t fault_address(int signal, const siginfo_t* info, const void* context) {
#if defined(__x86_64__)
    if (context != nullptr)
        return static_cast<std::uintptr_t>(
            static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    if (context != nullptr) return static_cast<const ucontext_t*>(context)->uc_mcontext.pc;
#endif
    if (signal == SIGABRT) return 0;
    return reinterpret_cast<std::uintptr_t>(info->si_addr);
}

void write_all(int fd, const char* bytes, std::size_t size, int flags) {
    while (size != 0) {
        const ssize_t n = flags < 0 ? ::write(fd, bytes, size) : ::send(fd, bytes, size, flags);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

void on_fault(int signal, siginfo_t* info, void* context) {
    if (!g_reporting.test_and_set()) {
        const int saved_errno = errno;
        static char text[1024];
        const std::uintptr_t address = fault_address(signal, info, context);
        const bool ours = address >= g_program_begin && address < g_program_end;
        const std::size_t n = crash_message(text, sizeof text, signal_name(signal), address,
                                            ours ? g_program_name : nullptr,
                                            address - g_program_base);
        write_all(STDERR_FILENO, text, n, -1);
        write_all(STDERR_FILENO, "\n", 1, -1);
        if (g_watcher >= 0) {
            // MSG_NOSIGNAL: a watcher already gone raises no SIGPIPE.
            write_all(g_watcher, text, n, MSG_NOSIGNAL);
            ::close(g_watcher);
            g_watcher = -1;
        }
        errno = saved_errno;
    }
    // The default course: the signal, blocked while this runs, is delivered
    // again once the handler returns (a faulting instruction faults again).
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

// The watcher: reads until the program's end closes; a message read is shown.
[[noreturn]] void watch(int fd, void (*show)(const char*)) {
    ::prctl(PR_SET_NAME, "salvane-report");
    ::signal(SIGINT, SIG_IGN);  // a Ctrl-C for the program ends it, and so the socket
    std::string text;
    char buffer[1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    if (!text.empty()) show(text.c_str());
    ::_exit(0);
}

void error_box_of(const char* text) { error_box(text); }

// The program's own code: the first object the dynamic linker lists.
void note_program() {
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            g_program_base = info->dlpi_addr;
            g_program_begin = UINTPTR_MAX;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD) continue;
                const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
                g_program_begin = std::min(g_program_begin, begin);
                g_program_end = std::max(g_program_end, begin + segment.p_memsz);
            }
            return 1;  // the first one is enough
        },
        nullptr);
    if (const char* name = program_invocation_short_name; name != nullptr && *name != '\0') {
        std::strncpy(g_program_name, name, sizeof g_program_name - 1);
    }
}

}  // namespace

void install_crash_report() { install_crash_report(error_box_of); }

void install_crash_report(void (*show)(const char* text)) {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::prctl(PR_SET_DUMPABLE, 0);
    note_program();

    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
        const pid_t watcher = ::fork();
        if (watcher == 0) {
            ::close(ends[0]);
            watch(ends[1], show);
        }
        ::close(ends[1]);
        if (watcher > 0) {
            g_watcher = ends[0];
        } else {
            ::close(ends[0]);
        }
    }

    stack_t stack{};
    stack.ss_sp = g_signal_stack;
    stack.ss_size = sizeof g_signal_stack;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = on_fault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigemptyset(&action.sa_mask);
    for (const int signal : kFatalSignals) ::sigaction(signal, &action, nullptr);
}

}  // namespace salvane
