/*
 * Maps the Windows loader calls onto dlopen, dlsym, dlclose and dlinfo, keeping the loader's
 * message for the calling thread next to the Windows error code. LoadLibraryW tries the program
 * folder before the system search for bare names. GetModulePath names a handle through its link
 * map, or through /proc/self/exe for the program, and serves both GetModuleFileNameW and
 * PinLibrary, which reopens that path with RTLD_NODELETE.
 */
#include "platform/module.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <vector>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/text.h"

namespace {

// Set by each failure below and read by GetLastLoadError; a successful load clears it, but a
// successful GetProcAddress leaves it as it was.
thread_local std::string t_loadError;

// dlerror hands back and resets the pending message, or null when there is none, so callers clear
// it before their dl call.
void NoteDlError(DWORD winError) {
    const char* msg = ::dlerror();
    t_loadError = msg ? msg : "";
    SetLastError(winError);
}

std::string ReadSelfExe() {
    std::vector<char> buf(256);
    for (;;) {
        // readlink writes no terminator and cuts silently, so n == buf.size() may mean a cut path
        // and the buffer doubles: 256, 512, and so on, giving up past 1 MiB.
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
        if (buf.size() > (1u << 20)) return {};
        buf.resize(buf.size() * 2);
    }
}

}  // namespace

HMODULE LoadLibraryW(LPCWSTR fileName) {
    if (!fileName || !*fileName) {
        t_loadError = "no library name";
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string name = PathToUtf8(fileName);
    if (name.find('/') == std::string::npos) {
        std::wstring folder = GetProgramFolder();
        if (!folder.empty()) {
            std::string local = PathToUtf8(folder) + name;
            struct stat st {};
            // Only a regular file counts; a missing file or a directory of that name falls through
            // to the system search.
            if (::stat(local.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                ::dlerror();
                if (void* h = ::dlopen(local.c_str(), RTLD_NOW | RTLD_LOCAL)) {
                    t_loadError.clear();
                    return h;
                }
                // A broken copy in the program folder: report it rather than
                // silently taking a different library of the same name.
                NoteDlError(ERROR_MOD_NOT_FOUND);
                return nullptr;
            }
        }
    }
    ::dlerror();
    // The dlerror call just before drops any stale message, so NoteDlError reports this failure.
    void* h = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        NoteDlError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    t_loadError.clear();
    return h;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    if (!module || !procName) {
        t_loadError = "no library or no name";
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ::dlerror();
    void* p = ::dlsym(module, procName);
    if (!p) {
        NoteDlError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    FARPROC fn;
    static_assert(sizeof fn == sizeof p, "function and data pointers have one size here");
    // Copies the bits instead of casting between object and function pointer types; the
    // static_assert guarantees the sizes match.
    std::memcpy(&fn, &p, sizeof fn);
    return fn;
}

BOOL FreeLibrary(HMODULE module) {
    if (!module) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (::dlclose(module) != 0) {
        NoteDlError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

BOOL PinLibrary(HMODULE module) {
    const std::wstring path = GetModulePath(module);
    if (!module || path.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ::dlerror();
    // RTLD_NOLOAD finds the already-loaded library without loading another, and RTLD_NODELETE
    // keeps it mapped past its last dlclose; the extra reference this opens is closed again right
    // after.
    void* again = ::dlopen(PathToUtf8(path).c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    if (!again) {
        NoteDlError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    ::dlclose(again);
    return TRUE;
}

std::wstring GetModulePath(HMODULE module) {
    if (module) {
        struct link_map* map = nullptr;
        // The program itself has an empty l_name, so only a named entry is returned here.
        if (::dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && map->l_name[0])
            return PathFromUtf8(map->l_name);
        // A failed dlinfo leaves map null and yields empty; a map with an empty name falls through
        // to the program's path.
        if (!map) return {};
        // The program itself has an empty name in the link map.
    }
    return PathFromUtf8(ReadSelfExe());
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
    std::wstring path = GetModulePath(module);
    if (path.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (!fileName || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Cut to size - 1 characters: a 10-character path with size 5 copies 4 characters and a
    // terminator and returns 5.
    if (path.size() >= size) {
        std::wmemcpy(fileName, path.c_str(), size - 1);
        fileName[size - 1] = L'\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::wmemcpy(fileName, path.c_str(), path.size() + 1);
    SetLastError(ERROR_SUCCESS);
    // The length without the terminator.
    return static_cast<DWORD>(path.size());
}

std::string GetLastLoadError() { return t_loadError; }
