// Loading shared libraries at run time, with the shapes of the Windows
// calls.
//
// LoadLibraryW: a name with a '/' is opened as it stands; a bare name is
// looked for in the program's folder first and then along the system's
// library search.  Libraries are opened with RTLD_NOW | RTLD_LOCAL, so a
// missing symbol fails the load rather than a later call.  No extension is
// added to the name.
#pragma once

#include <string>

#include "platform/wintypes.h"

// A function of a loaded library; cast it to the real type.  (A pointer to
// a function without parameters converts to any other function type
// without warnings.)
using FARPROC = void (*)();

HMODULE LoadLibraryW(LPCWSTR fileName);
inline HMODULE LoadLibrary(LPCWSTR fileName) { return LoadLibraryW(fileName); }
// Null when the library or the name is null or the name is not exported.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);
// Keeps a loaded library in memory until the process ends: FreeLibrary
// still counts, but the last one no longer unmaps it (as Windows pins a
// module).  For libraries that leave thread-local storage or process-wide
// state behind them.
BOOL PinLibrary(HMODULE module);

// The full path of a loaded library, or of the program for a null module
// (the target of /proc/self/exe).  Copies at most size - 1 characters and a
// terminator; returns the length copied, size when the path was cut
// (ERROR_INSUFFICIENT_BUFFER), 0 on failure.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
inline DWORD GetModuleFileName(HMODULE module, LPWSTR fileName, DWORD size) {
    return GetModuleFileNameW(module, fileName, size);
}
// The same without a length limit; empty on failure.
std::wstring GetModulePath(HMODULE module);

// The loader's message for the calling thread's last failed LoadLibraryW
// or GetProcAddress (empty when none).
std::string GetLastLoadError();
