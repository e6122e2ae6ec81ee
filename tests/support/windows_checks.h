#pragma once

// The checks of the Windows self-tests, which are cross-built and run under Wine: each prints "ok" or "FAIL" with
// what it checked, and the program's exit code says whether any failed. Windows API only, no Qt.

#include <windows.h>

#include <cstdio>
#include <string>

namespace zarvo::wincheck {

inline int failures = 0;

inline void check(bool passed, const std::string &what)
{
    std::printf("%s %s\n", passed ? "ok  " : "FAIL", what.c_str());
    if (!passed)
        ++failures;
}

// Wine's version where the program runs under Wine, else null.
inline const char *wineVersion()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const FARPROC get = ntdll ? GetProcAddress(ntdll, "wine_get_version") : nullptr;
    if (get == nullptr)
        return nullptr;
    return reinterpret_cast<const char *(*)()>(reinterpret_cast<void (*)()>(get))();
}

// A check that needs an answer from the system: when the system gives none it fails on Windows, and under Wine,
// which leaves some calls unimplemented, it is reported and named instead.
inline void checkWindowsAnswer(bool answered, bool passed, const std::string &what, const char *unanswered)
{
    if (answered || wineVersion() == nullptr) {
        check(answered && passed, what);
        return;
    }
    std::printf("info %s: a check Windows answers and Wine cannot (%s)\n", what.c_str(), unanswered);
}

// The last line and the exit code: 0 when every check passed.
inline int finish()
{
    std::printf("%s\n", failures == 0 ? "all checks passed" : "some checks failed");
    return failures == 0 ? 0 : 1;
}

} // namespace zarvo::wincheck
