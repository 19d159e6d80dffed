// Folder and file helpers shared by the application, the engine, the tag
// editor and the audio cutter.  Stateless: every member is static, and a
// local object works just as well.  Folders end in '/'.
#pragma once

#include "platform/cstring.h"
#include "platform/wintypes.h"

class CPathUtil {
public:
    // The per-user application-data folder ($XDG_CONFIG_HOME or ~/.config,
    // created when missing) with subFolder appended and a trailing '/';
    // empty when it cannot be had.  The subfolder itself is not created.
    static CString GetAppDataFolder(LPCWSTR subFolder);
    // The same into a buffer of size characters (MAX_PATH by default).
    // Returns path; when path is null, the folder cannot be had or does not
    // fit, returns an empty string and leaves the buffer alone.
    static LPWSTR GetAppDataFolder(LPWSTR path, LPCWSTR subFolder, size_t size = MAX_PATH);

    // The user's music folder (created when missing) with a trailing '/';
    // empty when it cannot be had.
    static CString GetMyMusicFolder();
    static LPWSTR GetMyMusicFolder(LPWSTR path, size_t size = MAX_PATH);

    // The folder of the module's file (the program for a null module), up
    // to and including its last '/'.
    static CString GetModuleFolder(HINSTANCE module = nullptr);
    static LPWSTR GetModuleFolder(LPWSTR path, HINSTANCE module, size_t size = MAX_PATH);

    static bool FileExists(LPCWSTR path);

    // Creates every missing folder of path (a trailing '/' is implied).
    // FALSE for a path shorter than 2 characters, at the first folder that
    // cannot be created, and when a part of the path is there but is no
    // folder.
    static BOOL CreateFolderTree(LPCWSTR path);

    // Renames source to target.  An existing target is kept as target +
    // "_bak" (keepBackup) or removed, but only once source is in its place:
    // when the final rename fails, the target is put back.  Fails without
    // changing anything when source is missing, or when keepBackup and
    // target + "_bak" exists.  Source and target naming the same path is a
    // success that changes nothing.  Never replaces a file it did not move
    // aside itself.  The renamed file loses its read-only attribute.
    static BOOL ReplaceFile(LPCWSTR source, LPCWSTR target, BOOL keepBackup);

    // 0 for a valid file name; +1 when its length is not within 1..255 or
    // one of its names takes more than 255 bytes at the system;
    // +2 when it contains one of  " * ? < > |  or, unless allowPath, one
    // of  : \ /  ('/' being the path separator here).
    static int CheckFileName(LPCWSTR name, BOOL allowPath);

    // The path up to and including its last '/'; empty for a bare name.
    // ("/song.mp3" gives "/".)
    static CString GetFolderOfPath(LPCWSTR path);
};
