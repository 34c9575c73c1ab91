// A fault on Windows: crash_probe.exe (beside this test) installs the report
// and faults on purpose (or its main thread stops without a word, as Wine
// stops a thread whose stack overflowed past all room); it must end with the
// fault's code, with the message on its standard error stream and the same
// message where its box would show it, and nothing of Wine's own report of an
// unhandled fault.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace salvane {
namespace {

struct Outcome {
    DWORD exit_code = 0;
    std::string out;
    std::string err;
};

std::string read_all(HANDLE pipe) {
    std::string text;
    char buffer[1024];
    DWORD n = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n != 0) text.append(buffer, n);
    return text;
}

Outcome run_probe(const wchar_t* fault) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring probe(self);
    probe.resize(probe.find_last_of(L"\\/") + 1);
    probe += L"crash_probe.exe";
    std::wstring command = L"\"" + probe + L"\" " + fault;

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out_read, out_write, err_read, err_write;
    Outcome outcome;
    if (!CreatePipe(&out_read, &out_write, &inherit, 0) ||
        !CreatePipe(&err_read, &err_write, &inherit, 0))
        return outcome;
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out_write;
    startup.hStdError = err_write;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(probe.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
    CloseHandle(out_write);
    CloseHandle(err_write);
    if (started) {
        // Both streams are read at once, so that neither fills up.
        std::thread err_reader([&] { outcome.err = read_all(err_read); });
        outcome.out = read_all(out_read);
        err_reader.join();
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &outcome.exit_code);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    CloseHandle(out_read);
    CloseHandle(err_read);
    return outcome;
}

constexpr const char* kLead = "Salvane s'est arr\u00EAt\u00E9 de fa\u00E7on inattendue.";

TEST(CrashReport, AFaultIsToldInFrenchAndEndsTheProcessWithItsCode) {
    const struct {
        const wchar_t* fault;
        DWORD exit_code;
        const char* code;
    } cases[] = {
        {L"null", 0xC0000005, "code 0xC0000005 \u00E0 l'adresse 0x"},
        {L"abort", 3, "code abort."},
        {L"main-stops", 1, "code inconnu."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.exit_code);
        const Outcome o = run_probe(c.fault);
        EXPECT_EQ(o.exit_code, c.exit_code);
        EXPECT_TRUE(o.err.starts_with(kLead)) << o.err;
        EXPECT_NE(o.err.find(c.code), std::string::npos) << o.err;
        ASSERT_TRUE(o.err.ends_with(".\n")) << o.err;
        EXPECT_EQ(o.out, "BOX:" + o.err.substr(0, o.err.size() - 1));
        for (const char* wine_report : {"Unhandled", "Backtrace", "wine:"})
            EXPECT_EQ(o.err.find(wine_report), std::string::npos) << o.err;
    }
}

// Windows leaves the filter room on the overflowed stack; Wine leaves it so
// little that it stops the thread instead: either way the user is told.
TEST(CrashReport, AStackOverflowIsToldToo) {
    const Outcome o = run_probe(L"overflow");
    EXPECT_TRUE(o.err.starts_with(kLead)) << o.err;
    if (o.exit_code == 0xC00000FD) {
        EXPECT_NE(o.err.find("code 0xC00000FD \u00E0 l'adresse 0x"), std::string::npos) << o.err;
    } else {
        EXPECT_EQ(o.exit_code, 1u);
        EXPECT_NE(o.err.find("code inconnu."), std::string::npos) << o.err;
    }
    EXPECT_EQ(o.out, "BOX:" + o.err.substr(0, o.err.size() - 1));
}

TEST(CrashReport, AnAddressInTheProgramIsGivenInItsFile) {
    const Outcome o = run_probe(L"null");
    EXPECT_NE(o.err.find(" (crash_probe.exe+0x"), std::string::npos) << o.err;
}

TEST(CrashReport, AProgramThatEndsNormallySaysNothing) {
    const Outcome o = run_probe(L"none");
    EXPECT_EQ(o.exit_code, 0u);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
}

}  // namespace
}  // namespace salvane
