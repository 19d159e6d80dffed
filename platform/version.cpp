/*
 * Answers the Windows version query from an environment variable that is parsed at every call, and
 * falls back to 6.0 when the variable is unset or malformed. GetReportedWindowsVersion is the
 * single source: both GetVersionExW overloads fill their records from it through Fill, and
 * IsVistaOrLater tests its major number.
 */
#include "platform/version.h"

#include <cstdlib>
#include <cwchar>

namespace {

// Parses "major" or "major.minor" (digits only, nothing else around).
bool ParseVersion(const char* text, DWORD* major, DWORD* minor) {
    if (!text) return false;
    const char* p = text;
    auto number = [&p](DWORD* out) {
        if (*p < '0' || *p > '9') return false;
        unsigned long v = 0;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + static_cast<unsigned long>(*p - '0');
            // Each number is capped at 1000, so "1001" or a long run of digits is rejected before
            // it can overflow.
            if (v > 1000) return false;
            ++p;
        }
        *out = static_cast<DWORD>(v);
        return true;
    };
    DWORD ma = 0, mi = 0;
    if (!number(&ma)) return false;
    if (*p == '.') {
        ++p;
        if (!number(&mi)) return false;
    }
    // Any trailing text fails the parse. "5.1" gives 5 and 1, and "10" gives 10 and 0, while "5.",
    // "5.1.2" and "5a" all fail.
    if (*p != '\0') return false;
    *major = ma;
    *minor = mi;
    return true;
}

template <class T>
void Fill(T* info) {
    DWORD major = 6, minor = 0;
    GetReportedWindowsVersion(&major, &minor);
    info->dwMajorVersion = major;
    info->dwMinorVersion = minor;
    info->dwBuildNumber = 0;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    info->szCSDVersion[0] = L'\0';
}

}  // namespace

void GetReportedWindowsVersion(DWORD* major, DWORD* minor) {
    DWORD ma = 6, mi = 0;
    // ParseVersion writes ma and mi only on success, so an unset or malformed variable leaves 6
    // and 0.
    ParseVersion(std::getenv("VELTRISCO_WINVER"), &ma, &mi);
    if (major) *major = ma;
    if (minor) *minor = mi;
}

BOOL GetVersionExW(OSVERSIONINFOW* info) {
    if (!info) return FALSE;
    // A record whose size field names the other type is forwarded to that overload, so the size
    // field, not the pointer type, decides what is filled.
    if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXW))
        return GetVersionExW(reinterpret_cast<OSVERSIONINFOEXW*>(info));
    if (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW)) return FALSE;
    Fill(info);
    return TRUE;
}

BOOL GetVersionExW(OSVERSIONINFOEXW* info) {
    if (!info) return FALSE;
    if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOW))
        return GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(info));
    if (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW)) return FALSE;
    Fill(info);
    info->wServicePackMajor = 0;
    info->wServicePackMinor = 0;
    info->wSuiteMask = 0;
    info->wProductType = 1;  // a workstation
    info->wReserved = 0;
    return TRUE;
}

bool IsVistaOrLater() {
    DWORD major = 0;
    GetReportedWindowsVersion(&major, nullptr);
    return major >= 6;
}
