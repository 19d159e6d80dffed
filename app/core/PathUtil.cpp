/*
 * Path helpers built on platform calls. Each folder getter has a CString form, plus a buffer form
 * that copies that result through CopyOut. Every folder they return ends in '/'. ReplaceFile moves
 * an existing target aside before renaming the source onto it, and moves it back if that rename
 * fails. CheckFileName adds up a score for a name, and GetFolderOfPath cuts a path after its last
 * '/'.
 */
#include "app/core/PathUtil.h"

#include <cwchar>
#include <string>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/module.h"
#include "platform/text.h"

namespace {

// The buffer getters return this when they fail, so the caller still gets a terminated string. It
// must stay empty.
wchar_t g_empty[1] = {L'\0'};

// Copies text into a buffer of size characters; false when it does not fit.
bool CopyOut(const CString& text, LPWSTR path, size_t size) {
    // The text must fit with its terminator, so "abc" needs a size of at least 4. Empty text also
    // counts as a failure, leaving the buffer untouched.
    if (!path || text.empty() || text.size() >= size) return false;
    std::wmemcpy(path, text.c_str(), text.size() + 1);
    return true;
}

CString WithSlash(std::wstring s) {
    if (!s.empty() && s.back() != L'/') s.push_back(L'/');
    return CString(std::move(s));
}

}  // namespace

CString CPathUtil::GetAppDataFolder(LPCWSTR subFolder) {
    std::wstring base;
    // CSIDL_FLAG_CREATE makes the base folder if it is missing. A failure or an empty answer gives
    // an empty result, not a bare "/".
    if (FAILED(SHGetFolderPathString(CSIDL_APPDATA | CSIDL_FLAG_CREATE, &base)) || base.empty()) return CString();
    std::wstring sub = subFolder ? subFolder : L"";
    while (!sub.empty() && sub.front() == L'/') sub.erase(0, 1);
    if (!sub.empty()) {
        if (base.back() != L'/') base.push_back(L'/');
        base += sub;
    }
    return WithSlash(std::move(base));
}

LPWSTR CPathUtil::GetAppDataFolder(LPWSTR path, LPCWSTR subFolder, size_t size) {
    if (!path) return g_empty;
    // A null buffer, an unavailable folder or a too-small buffer returns g_empty, and the caller's
    // buffer is left as it was.
    return CopyOut(GetAppDataFolder(subFolder), path, size) ? path : g_empty;
}

CString CPathUtil::GetMyMusicFolder() {
    std::wstring music;
    if (FAILED(SHGetFolderPathString(CSIDL_MYMUSIC | CSIDL_FLAG_CREATE, &music)) || music.empty()) return CString();
    return WithSlash(std::move(music));
}

LPWSTR CPathUtil::GetMyMusicFolder(LPWSTR path, size_t size) {
    if (!path) return g_empty;
    return CopyOut(GetMyMusicFolder(), path, size) ? path : g_empty;
}

CString CPathUtil::GetModuleFolder(HINSTANCE module) {
    std::wstring file = GetModulePath(module);
    if (file.empty()) return CString();
    // From the end back to the last '/'; the root's '/' at index 0 counts.
    size_t i = file.size() - 1;
    while (i > 0 && file[i] != L'/') --i;
    if (file[i] != L'/') return CString();
    return CString(file.substr(0, i + 1));
}

LPWSTR CPathUtil::GetModuleFolder(LPWSTR path, HINSTANCE module, size_t size) {
    if (!path) return g_empty;
    if (!CopyOut(GetModuleFolder(module), path, size)) {
        // Unlike the other buffer getters, a failure here writes an empty string into the caller's
        // buffer and returns the buffer itself.
        if (size > 0) path[0] = L'\0';
    }
    return path;
}

// Any attributes count, so a folder also passes as existing.
bool CPathUtil::FileExists(LPCWSTR path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

BOOL CPathUtil::CreateFolderTree(LPCWSTR path) {
    if (!path || std::wcslen(path) < 2) return FALSE;
    return MakeFolderTree(path) ? TRUE : FALSE;
}

BOOL CPathUtil::ReplaceFile(LPCWSTR source, LPCWSTR target, BOOL keepBackup) {
    if (!source || !target || !*source || !*target) return FALSE;
    const std::wstring src(source), dst(target);
    // The paths are compared as text only, so two spellings of the same file are treated as
    // different paths.
    if (src == dst) return FileExists(source) ? TRUE : FALSE;  // nothing to do
    const DWORD srcAttr = GetFileAttributesW(source);
    if (srcAttr == INVALID_FILE_ATTRIBUTES) return FALSE;  // the target is not touched for a missing source

    const DWORD dstAttr = GetFileAttributesW(target);
    std::wstring aside;  // where the old target waits until the source is in place
    if (dstAttr != INVALID_FILE_ATTRIBUTES) {
        if (keepBackup) {
            aside = dst + L"_bak";
        } else {
            // Kept under a free name of its own until the rename succeeded.
            for (int n = 0; n < 1000 && aside.empty(); ++n) {
                std::wstring candidate = dst + L".vr-replace-" + std::to_wstring(n);
                if (!FileExists(candidate.c_str())) aside = candidate;
            }
            if (aside.empty()) return FALSE;
        }
        // The read-only flag is cleared so the target can be moved. It is set again if that move
        // fails, leaving the target as it was.
        if (dstAttr & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(target, FILE_ATTRIBUTE_NORMAL);
        if (!MoveFileW(target, aside.c_str())) {  // never replaces: fails when target_bak exists
            if (dstAttr & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(target, FILE_ATTRIBUTE_READONLY);
            return FALSE;
        }
    }

    if (!MoveFileW(source, target)) {
        if (!aside.empty()) {
            // Once the old target is back, it gets its read-only flag again if it had one.
            MoveFileW(aside.c_str(), target);  // put the old target back
            if (dstAttr & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(target, FILE_ATTRIBUTE_READONLY);
        }
        return FALSE;
    }
    if (srcAttr & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(target, FILE_ATTRIBUTE_NORMAL);
    // The temporary aside copy is deleted only after the source is in place; a _bak copy stays.
    if (!aside.empty() && !keepBackup) DeleteFileW(aside.c_str());
    return TRUE;
}

int CPathUtil::CheckFileName(LPCWSTR name, BOOL allowPath) {
    const wchar_t* n = name ? name : L"";
    int result = 0;
    size_t len = std::wcslen(n);
    // Each name of the path is bounded to 255 bytes at the system too.
    bool longName = false;
    // Each '/'-separated name is measured in UTF-8 bytes. A 100-character name whose characters
    // take 3 bytes each is 300 bytes, so it scores +1 even though its length is within 255. Empty
    // names between two slashes measure 0.
    for (const wchar_t* part = n; *part;) {
        const wchar_t* end = std::wcschr(part, L'/');
        if (!end) end = part + std::wcslen(part);
        longName = longName || PathToUtf8(std::wstring_view(part, static_cast<size_t>(end - part))).size() > 255;
        part = *end ? end + 1 : end;
    }
    if (len < 1 || len > 255 || longName) result += 1;
    // With allowPath, ':', '\\' and '/' are accepted. The scores add, so a name that fails both
    // tests gives 3.
    const wchar_t* bad = allowPath ? L"\"*?<>|" : L"\"*?<>|:\\/";
    if (std::wcspbrk(n, bad)) result += 2;
    return result;
}

CString CPathUtil::GetFolderOfPath(LPCWSTR path) {
    if (!path) return CString();
    std::wstring p(path);
    size_t slash = p.rfind(L'/');
    if (slash == std::wstring::npos) return CString();
    return CString(p.substr(0, slash + 1));
}
