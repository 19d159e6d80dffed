/*
 * Works out the user's home, configuration base, music folder and program folder on a POSIX
 * system, and answers the shell's special-folder query from them. HomeNative feeds both
 * ConfigBaseNative and MusicNative, and MusicNative prefers the XDG_MUSIC_DIR line of
 * user-dirs.dirs over home plus "/Music". Paths stay narrow UTF-8 strings without a trailing '/'
 * until a public function converts them to wide strings. WithSlash adds the '/' for the folder
 * getters, while GetHomeFolder and the SHGetFolderPath pair return none.
 */
#include "platform/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <vector>

#include "platform/module.h"
#include "platform/text.h"

namespace {

// Takes $HOME only when it is absolute, else the real user's entry in the password database; empty
// when neither gives an absolute path.
std::string HomeNative() {
    const char* env = std::getenv("HOME");
    if (env && env[0] == '/') return env;
    // getpwuid_r copies the entry's strings into this buffer; if 16384 bytes are too few it fails
    // with ERANGE and the function returns empty without retrying.
    std::vector<char> buf(16384);
    struct passwd pw {};
    struct passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir &&
        result->pw_dir[0] == '/')
        return result->pw_dir;
    return {};
}

// A lone "/" is kept so the root stays the root: "///" gives "/", "/home/u//" gives "/home/u".
std::string StripTrailingSlashes(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

std::string ConfigBaseNative() {
    const char* env = std::getenv("XDG_CONFIG_HOME");
    if (env && env[0] == '/') return StripTrailingSlashes(env);
    std::string home = HomeNative();
    if (home.empty()) return {};
    return StripTrailingSlashes(home) + "/.config";
}

// Creates a folder and its missing parents.
bool MakeTree(const std::string& path) {
    if (path.empty()) return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    // Each '/' after the first character, plus the end of the string, marks a prefix to check, so
    // "/a/b" visits "/a" then "/a/b"; starting at 1 skips the empty prefix before a leading '/'. A
    // trailing '/' just repeats the last prefix, which stat then finds.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        std::string part = path.substr(0, i);
        if (::stat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return false;
            continue;
        }
        // EEXIST is tolerated because another process may create the folder between the stat and
        // the mkdir; the umask narrows the 0777 mode.
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// XDG_MUSIC_DIR from user-dirs.dirs: XDG_MUSIC_DIR="$HOME/Music" or an
// absolute path in double quotes, with backslash escapes.
std::string MusicFromUserDirs(const std::string& configBase, const std::string& home) {
    if (configBase.empty()) return {};
    std::ifstream in(configBase + "/user-dirs.dirs");
    if (!in) return {};
    std::string line;
    std::string found;
    while (std::getline(in, line)) {
        size_t i = line.find_first_not_of(" \t");
        if (i == std::string::npos || line[i] == '#') continue;
        static const std::string key = "XDG_MUSIC_DIR";
        // Only the key's prefix is compared, but the '=' check below still rejects a longer name
        // such as XDG_MUSIC_DIRS.
        if (line.compare(i, key.size(), key) != 0) continue;
        i += key.size();
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size() || line[i] != '=') continue;
        ++i;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size() || line[i] != '"') continue;
        ++i;
        std::string value;
        bool closed = false;
        for (; i < line.size(); ++i) {
            // A backslash takes the next character literally, so \" does not end the value; a
            // backslash as the very last character is kept as itself.
            if (line[i] == '\\' && i + 1 < line.size()) {
                value.push_back(line[++i]);
            } else if (line[i] == '"') {
                closed = true;
                break;
            } else {
                value.push_back(line[i]);
            }
        }
        if (!closed) continue;
        std::string path;
        // $HOME counts only as a whole word: "$HOME/Music" with home "/home/u/" gives
        // "/home/u/Music", and "$HOMEX" falls through to the rejection below.
        if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
            if (home.empty()) continue;
            path = StripTrailingSlashes(home) + value.substr(5);
        } else if (!value.empty() && value[0] == '/') {
            path = value;
        } else {
            continue;  // neither form the file allows
        }
        found = StripTrailingSlashes(path);  // the last assignment wins, as in a shell
    }
    return found;
}

std::string MusicNative() {
    std::string home = HomeNative();
    std::string fromFile = MusicFromUserDirs(ConfigBaseNative(), home);
    if (!fromFile.empty()) return fromFile;
    if (home.empty()) return {};
    return StripTrailingSlashes(home) + "/Music";
}

std::wstring WithSlash(const std::string& folder) {
    if (folder.empty()) return {};
    std::wstring w = PathFromUtf8(folder);
    if (w.back() != L'/') w.push_back(L'/');
    return w;
}

}  // namespace

std::wstring GetHomeFolder() { return PathFromUtf8(StripTrailingSlashes(HomeNative())); }

std::wstring GetUserConfigBase(bool create) {
    std::string base = ConfigBaseNative();
    if (base.empty() || (create && !MakeTree(base))) return {};
    return WithSlash(base);
}

std::wstring GetUserAppDataFolder() {
    std::string base = ConfigBaseNative();
    if (base.empty()) return {};
    std::string folder = base + "/" + WideToUtf8(kAppDataSubFolder);
    if (!MakeTree(folder)) return {};
    return WithSlash(folder);
}

std::wstring GetUserMusicFolder(bool create) {
    std::string music = MusicNative();
    if (music.empty() || (create && !MakeTree(music))) return {};
    return WithSlash(music);
}

bool MakeFolderTree(const std::wstring& path) { return MakeTree(PathToUtf8(path)); }

// Cuts the module path after its last '/', keeping the slash: "/opt/rec/bin/rec" gives
// "/opt/rec/bin/".
std::wstring GetProgramFolder() {
    std::wstring exe = GetModulePath(nullptr);
    size_t slash = exe.rfind(L'/');
    if (slash == std::wstring::npos) return {};
    return exe.substr(0, slash + 1);
}

HRESULT SHGetFolderPathString(int csidl, std::wstring* path) {
    if (!path) return E_INVALIDARG;
    path->clear();
    const bool create = (csidl & CSIDL_FLAG_CREATE) != 0;
    std::string folder;
    // Masking off the flag byte picks the folder, so 0x801a selects CSIDL_APPDATA with create set.
    switch (csidl & ~CSIDL_FLAG_MASK) {
        case CSIDL_APPDATA: folder = ConfigBaseNative(); break;
        case CSIDL_MYMUSIC: folder = MusicNative(); break;
        default: return E_INVALIDARG;
    }
    if (folder.empty()) return E_FAIL;
    struct stat st {};
    if (create) {
        if (!MakeTree(folder)) return E_FAIL;
    } else if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return E_FAIL;  // the shell reports a missing folder unless asked to create it
    }
    *path = PathFromUtf8(folder);
    return S_OK;
}

HRESULT SHGetFolderPathW(void* /*hwnd*/, int csidl, HANDLE /*token*/, DWORD /*flags*/, LPWSTR path) {
    if (!path) return E_INVALIDARG;
    std::wstring folder;
    HRESULT hr = SHGetFolderPathString(csidl, &folder);
    if (FAILED(hr)) return hr;
    // Sizes up to MAX_PATH - 1 leave room for the terminator, which the copy below includes.
    if (folder.size() >= MAX_PATH) return E_FAIL;
    std::wmemcpy(path, folder.c_str(), folder.size() + 1);
    return S_OK;
}
