// The report of a fault on Windows: an unhandled-exception filter (and the
// C runtime's abort signal) wakes a thread made for it at start-up (the
// faulting one may have no stack left), which formats the message into fixed
// buffers, writes it on the standard error stream where there is one, shows
// it in a message box, then ends the process itself with the fault's code:
// Windows Error Reporting never runs, so no dump of the memory, which holds
// payroll data, is written.
#include <windows.h>

#include <csignal>

#include "system/crash_report.hpp"

namespace salvane {

namespace {

void (*g_show)(const char*) = nullptr;  // null: the message box
char g_text[1024];
wchar_t g_wide[1024];
volatile LONG g_reporting = 0;

// The fault being reported, for the thread that reports it.
const char* g_code = nullptr;
std::uintptr_t g_address = 0;

// Formats the message, writes it on the standard error stream and shows it.
DWORD WINAPI report(void*) {
    // The program file that holds the address, by its name alone.
    char module_name[MAX_PATH * 3] = {};
    const char* module = nullptr;
    std::uintptr_t offset = 0;
    HMODULE holder = nullptr;
    wchar_t path[MAX_PATH];
    if (g_address != 0 &&
        GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(g_address), &holder) &&
        GetModuleFileNameW(holder, path, MAX_PATH) != 0) {
        const wchar_t* name = path;
        for (const wchar_t* p = path; *p != L'\0'; ++p)
            if (*p == L'\\' || *p == L'/') name = p + 1;
        if (WideCharToMultiByte(CP_UTF8, 0, name, -1, module_name, sizeof module_name, nullptr,
                                nullptr) > 0) {
            module = module_name;
            offset = g_address - reinterpret_cast<std::uintptr_t>(holder);
        }
    }
    const std::size_t n = crash_message(g_text, sizeof g_text, g_code, g_address, module, offset);
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err != nullptr && err != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(err, g_text, static_cast<DWORD>(n), &written, nullptr);
        WriteFile(err, "\n", 1, &written, nullptr);
    }
    if (g_show != nullptr) {
        g_show(g_text);
    } else if (MultiByteToWideChar(CP_UTF8, 0, g_text, -1, g_wide, 1024) > 0) {
        MessageBoxW(nullptr, g_wide, L"Salvane",
                    MB_OK | MB_ICONERROR | MB_TOPMOST | MB_SETFOREGROUND);
    }
    return 0;
}

// The reporting thread, made at installation: it waits for a fault, reports
// it and ends the process. The faulting thread itself only wakes it (its
// stack may be all but used up). A main thread stopped without a word (Wine
// stops a thread whose overflowed stack leaves no room even to call the
// filter) is reported too, rather than leave a process with no window: a
// normal end never shows here, since ExitProcess ends this thread first.
HANDLE g_fault = nullptr;
HANDLE g_main_thread = nullptr;
UINT g_exit_code = 0;

DWORD WINAPI reporter(void*) {
    const HANDLE waited[] = {g_fault, g_main_thread};
    const DWORD woken = WaitForMultipleObjects(g_main_thread != nullptr ? 2 : 1, waited, FALSE,
                                               INFINITE);
    if (woken != WAIT_OBJECT_0) {
        if (InterlockedExchange(&g_reporting, 1) != 0) {
            WaitForSingleObject(g_fault, INFINITE);  // a fault is being reported meanwhile
        } else {
            g_code = "inconnu";
            g_address = 0;
            g_exit_code = 1;
        }
    }
    report(nullptr);
    TerminateProcess(GetCurrentProcess(), g_exit_code);
    return 0;
}

[[noreturn]] void report_and_end(const char* code, std::uintptr_t address, UINT exit_code) {
    if (InterlockedExchange(&g_reporting, 1) == 0) {
        g_code = code;
        g_address = address;
        g_exit_code = exit_code;
        if (g_fault == nullptr || !SetEvent(g_fault)) {
            report(nullptr);  // no reporting thread: here, as far as the stack allows
            TerminateProcess(GetCurrentProcess(), exit_code);
        }
    }
    for (;;) Sleep(INFINITE);  // the reporting thread ends the process
}

LONG WINAPI on_exception(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    static char code[] = "0x00000000";
    if (g_reporting == 0)
        for (int i = 0; i < 8; ++i)
            code[9 - i] = "0123456789ABCDEF"[(record.ExceptionCode >> (4 * i)) & 0xF];
    report_and_end(code, reinterpret_cast<std::uintptr_t>(record.ExceptionAddress),
                   record.ExceptionCode);
}

// abort(), std::terminate included: the C runtime raises SIGABRT, and ends
// the process with status 3.
void on_abort(int) { report_and_end("abort", 0, 3); }

}  // namespace

void install_crash_report() { install_crash_report(nullptr); }

void install_crash_report(void (*show)(const char* text)) {
    g_show = show;
    SetErrorMode(GetErrorMode() | SEM_NOGPFAULTERRORBOX);
    // Room for the filter on a thread whose stack has overflowed.
    ULONG guarantee = 64 * 1024;
    SetThreadStackGuarantee(&guarantee);
    g_fault = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(),
                         &g_main_thread, SYNCHRONIZE, FALSE, 0))
        g_main_thread = nullptr;
    if (g_fault != nullptr) {
        if (HANDLE thread = CreateThread(nullptr, 256 * 1024, reporter, nullptr, 0, nullptr)) {
            CloseHandle(thread);
        } else {
            CloseHandle(g_fault);
            g_fault = nullptr;
        }
    }
    SetUnhandledExceptionFilter(on_exception);
    std::signal(SIGABRT, on_abort);
}

}  // namespace salvane
