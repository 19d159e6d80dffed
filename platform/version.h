// The Windows version query.  The program takes its audio-client paths on
// Windows 6.x and its wave-API and mixer paths before that; here the query
// answers 6.0 unless the environment variable VELTRISCO_WINVER holds
// "major.minor" (e.g. "5.1") or "major", which is then reported instead.
// The variable is read at every call.
#pragma once

#include "platform/wintypes.h"

#define VER_PLATFORM_WIN32_NT 2

struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    DWORD dwMajorVersion = 0;
    DWORD dwMinorVersion = 0;
    DWORD dwBuildNumber = 0;
    DWORD dwPlatformId = 0;
    WCHAR szCSDVersion[128] = {};
};

struct OSVERSIONINFOEXW {
    DWORD dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
    DWORD dwMajorVersion = 0;
    DWORD dwMinorVersion = 0;
    DWORD dwBuildNumber = 0;
    DWORD dwPlatformId = 0;
    WCHAR szCSDVersion[128] = {};
    WORD wServicePackMajor = 0;
    WORD wServicePackMinor = 0;
    WORD wSuiteMask = 0;
    BYTE wProductType = 0;
    BYTE wReserved = 0;
};

using OSVERSIONINFO = OSVERSIONINFOW;
using OSVERSIONINFOEX = OSVERSIONINFOEXW;
using LPOSVERSIONINFOW = OSVERSIONINFOW*;

// Fills the record (its dwOSVersionInfoSize must be the size of either
// record, as on Windows; FALSE otherwise).  Platform VER_PLATFORM_WIN32_NT.
BOOL GetVersionExW(OSVERSIONINFOW* info);
BOOL GetVersionExW(OSVERSIONINFOEXW* info);
inline BOOL GetVersionEx(OSVERSIONINFOW* info) { return GetVersionExW(info); }
inline BOOL GetVersionEx(OSVERSIONINFOEXW* info) { return GetVersionExW(info); }

// The version the query reports.
void GetReportedWindowsVersion(DWORD* major, DWORD* minor);
// Major version 6 or later: the audio-client paths run.
bool IsVistaOrLater();
