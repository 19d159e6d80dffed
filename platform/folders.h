// The user's and the program's folders.
//
//  - Application data: $XDG_CONFIG_HOME when it is set and absolute, else
//    $HOME/.config.  The program's own folder in it is
//    "<that>/Veltrisco Recorder".
//  - My Music: XDG_MUSIC_DIR from <config home>/user-dirs.dirs ("$HOME/..."
//    or an absolute path), else $HOME/Music.
//  - The program folder: the folder of /proc/self/exe.
//  $HOME, when unset or not absolute, comes from the password database.
//
// Every folder returned here ends in '/'.
#pragma once

#include <string>

#include "platform/wintypes.h"

// The name of the program's folder inside the application-data folder.
inline constexpr const wchar_t* kAppDataSubFolder = L"Veltrisco Recorder";

// The per-user configuration base ($XDG_CONFIG_HOME or ~/.config).
// create: make it (with its parents) when missing; empty when that fails.
std::wstring GetUserConfigBase(bool create);
// The program's own settings folder (base + "Veltrisco Recorder"), created
// when missing; empty when it cannot be.
std::wstring GetUserAppDataFolder();
// The user's music folder; create: make it when missing.
std::wstring GetUserMusicFolder(bool create);
// The folder of the running program; empty when unknown.
std::wstring GetProgramFolder();
// The user's home folder without the trailing '/'.
std::wstring GetHomeFolder();

// Creates every missing folder of path ('/' separated; a trailing '/' is
// allowed).  True when path is a folder afterwards; false for an empty
// path, at the first folder that cannot be made, and when a part of the
// path is there but is no folder.
bool MakeFolderTree(const std::wstring& path);

// The shell's special-folder query, for the two folders the program asks
// for.  The path has no trailing '/' (as the shell gives it) and must hold
// MAX_PATH characters; a longer path fails with E_FAIL rather than being
// cut.  CSIDL_FLAG_CREATE creates a missing folder.  The window, token and
// type arguments are ignored.
#define CSIDL_MYMUSIC 0x000d
#define CSIDL_APPDATA 0x001a
#define CSIDL_FLAG_CREATE 0x8000
#define CSIDL_FLAG_MASK 0xFF00
#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1
HRESULT SHGetFolderPathW(void* hwnd, int csidl, HANDLE token, DWORD flags, LPWSTR path);
// The same without a length limit; S_OK with the folder (no trailing '/').
HRESULT SHGetFolderPathString(int csidl, std::wstring* path);
