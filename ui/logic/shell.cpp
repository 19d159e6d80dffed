/*
 * Maps shell-style requests onto the desktop. Targets become URIs that GIO's default application
 * opens, and SHFileOperationW splits its NUL-separated path lists and deletes, moves, copies or
 * renames each path in turn. Two test hooks, one for opening and one for trashing, share a single
 * mutex; each caller copies the hook under the lock and calls it after releasing it. Per-file
 * failures are collected as name-and-reason lines and shown together in one message box unless
 * FOF_NOERRORUI is set, and the first failing code is returned.
 */
#include "ui/logic/shell.h"

#include <gio/gio.h>

#include <cstdio>
#include <filesystem>
#include <mutex>

#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/text.h"

namespace {

// Guards both g_openHook and g_trash; an empty function in either means the GIO default is used.
std::mutex g_hookMutex;
ShellOpenHook g_openHook;
TrashFunction g_trash;

// Example: "mailto:x" reaches ':' at index 6 and counts; "C:/x" stops at index 1 and does not;
// "/tmp" fails on its first character; text with no ':' at all falls through to false.
bool HasScheme(const CString& t) {
    // RFC 3986: a letter, then letters, digits, '+', '-' or '.', then ':'.
    // One letter before ':' is not taken for a scheme.
    if (t.IsEmpty()) return false;
    wchar_t c0 = t[0];
    if (!((c0 >= L'a' && c0 <= L'z') || (c0 >= L'A' && c0 <= L'Z'))) return false;
    for (int i = 1; i < t.GetLength(); ++i) {
        wchar_t c = t[i];
        if (c == L':') return i >= 2;
        bool ok = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'+' ||
                  c == L'-' || c == L'.';
        if (!ok) return false;
    }
    return false;
}

// Only G_IO_ERROR codes are mapped; a null error, another domain or an unlisted code all give
// ERROR_GEN_FAILURE.
DWORD WinErrorFromGError(const GError* e) {
    if (!e || e->domain != G_IO_ERROR) return ERROR_GEN_FAILURE;
    switch (e->code) {
        case G_IO_ERROR_NOT_FOUND: return ERROR_FILE_NOT_FOUND;
        case G_IO_ERROR_PERMISSION_DENIED: return ERROR_ACCESS_DENIED;
        case G_IO_ERROR_NOT_SUPPORTED: return ERROR_NOT_SUPPORTED;
        case G_IO_ERROR_EXISTS: return ERROR_ALREADY_EXISTS;
        case G_IO_ERROR_NO_SPACE: return ERROR_DISK_FULL;
        default: return ERROR_GEN_FAILURE;
    }
}

// 0 when the file went to the trash.
DWORD GioTrash(const CString& path, CString* reason) {
    GFile* f = g_file_new_for_path(PathToUtf8(path).c_str());
    GError* err = nullptr;
    gboolean ok = g_file_trash(f, nullptr, &err);
    // The GFile is released before the result is examined, so every return path below has already
    // dropped it.
    g_object_unref(f);
    if (ok) return 0;
    DWORD code = WinErrorFromGError(err);
    // g_file_trash may fail without filling err, hence the fallback text and the null check before
    // freeing.
    if (reason) *reason = CString(Utf8ToWide(err ? err->message : "unknown error"));
    if (err) g_error_free(err);
    return code;
}

DWORD DeleteForGood(const CString& path, CString* reason) {
    std::error_code ec;
    std::filesystem::path p(PathToUtf8(path));
    // symlink_status does not follow links, so a dangling symlink counts as present and is removed
    // rather than reported missing; remove_all likewise deletes a link itself, not what it points
    // to.
    if (!std::filesystem::exists(std::filesystem::symlink_status(p, ec))) {
        if (reason) *reason = L"No such file or folder";
        return ERROR_FILE_NOT_FOUND;
    }
    std::filesystem::remove_all(p, ec);
    if (!ec) return 0;
    if (reason) *reason = CString(Utf8ToWide(ec.message()));
    // Only permission_denied gets its own code; any other filesystem error becomes
    // ERROR_GEN_FAILURE, with the library's message kept as the reason.
    return ec == std::errc::permission_denied ? ERROR_ACCESS_DENIED : ERROR_GEN_FAILURE;
}

CString NameOf(const CString& path) {
    // Paths are split on '/' only; a path with no slash is its own name, and one ending in '/'
    // gives an empty name.
    int slash = path.ReverseFind(L'/');
    return slash < 0 ? path : path.Mid(slash + 1);
}

bool IsFolder(const CString& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Uses the same symlink-aware test as DeleteForGood, so a dangling link at a target counts as
// taken.
bool Exists(const CString& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(std::filesystem::path(PathToUtf8(path)), ec));
}

// Fallback text used when a failure carries no reason; unknown codes read as "Error N".
CString ErrorText(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND: return L"No such file or folder";
        case ERROR_PATH_NOT_FOUND: return L"The folder does not exist";
        case ERROR_ACCESS_DENIED: return L"Permission denied";
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS: return L"A file or folder of that name is already there";
        case ERROR_DISK_FULL: return L"The disk is full";
        case ERROR_NOT_SAME_DEVICE: return L"Cannot move across file systems";
        default: {
            CString s;
            s.Format(L"Error %lu", static_cast<unsigned long>(code));
            return s;
        }
    }
}

}  // namespace

CString ShellTargetToUri(const CString& target) {
    if (HasScheme(target)) return target;
    // Only absolute paths become file URIs; relative paths and plain words return an empty string,
    // which callers take as nothing to open, as does a path g_filename_to_uri rejects.
    if (!target.IsEmpty() && target[0] == L'/') {
        gchar* uri = g_filename_to_uri(PathToUtf8(target).c_str(), nullptr, nullptr);
        if (!uri) return CString();
        CString out(Utf8ToWide(uri));
        g_free(uri);
        return out;
    }
    return CString();
}

// Returns the previous hook so a test can restore it when done.
ShellOpenHook SetShellOpenHook(ShellOpenHook hook) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    ShellOpenHook prev = std::move(g_openHook);
    g_openHook = std::move(hook);
    return prev;
}

BOOL ShellOpen(const CString& target) {
    CString uri = ShellTargetToUri(target);
    if (uri.IsEmpty()) return FALSE;
    // The hook is copied under the lock and called after the lock is released, so a hook may
    // itself call SetShellOpenHook without deadlocking on the non-recursive mutex.
    ShellOpenHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = g_openHook;
    }
    if (hook) return hook(uri) ? TRUE : FALSE;
    GError* err = nullptr;
    // The URI is one argument to the default application; no shell sees it.
    gboolean ok = g_app_info_launch_default_for_uri(WideToUtf8(uri).c_str(), nullptr, &err);
    if (!ok) {
        std::fprintf(stderr, "cannot open %s: %s\n", WideToUtf8(uri).c_str(), err ? err->message : "?");
        if (err) g_error_free(err);
    }
    return ok ? TRUE : FALSE;
}

BOOL ShellOpenLink(const CString& target) {
    if (ShellOpen(target)) return TRUE;
    if (target.IsEmpty() || HasScheme(target) || target[0] == L'/') return FALSE;
    return ShellOpen(CString(L"http://") + target);
}

TrashFunction SetTrashFunction(TrashFunction fn) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    TrashFunction prev = std::move(g_trash);
    g_trash = std::move(fn);
    return prev;
}

// Example: L"a\0bc\0\0" gives {"a", "bc"}; a null pointer or a list starting with NUL gives an
// empty vector. Each entry's length plus one steps past its terminating NUL.
std::vector<CString> SplitDoubleNulList(LPCWSTR list) {
    std::vector<CString> out;
    if (!list) return out;
    while (*list) {
        CString one(list);
        list += one.GetLength() + 1;
        out.push_back(one);
    }
    return out;
}

int SHFileOperationW(LPSHFILEOPSTRUCTW op) {
    if (!op) return ERROR_INVALID_PARAMETER;
    op->fAnyOperationsAborted = FALSE;
    std::vector<CString> from = SplitDoubleNulList(op->pFrom);
    if (from.empty()) return ERROR_INVALID_PARAMETER;
    // FOF_NOERRORUI silences only the failure summary; the delete confirmation depends on
    // FOF_NOCONFIRMATION alone.
    const bool quiet = (op->fFlags & FOF_NOERRORUI) != 0;
    std::vector<CString> failures;
    DWORD firstError = 0;
    // Keeps the first failing code as the return value and appends one quoted-name-and-reason line
    // per failure, using ErrorText when no reason was captured.
    auto fail = [&](const CString& path, DWORD code, const CString& reason) {
        if (!firstError) firstError = code;
        failures.push_back(L"\"" + NameOf(path) + L"\": " + (reason.IsEmpty() ? ErrorText(code) : reason));
    };

    if (op->wFunc == FO_DELETE) {
        const bool toTrash = (op->fFlags & FOF_ALLOWUNDO) != 0;
        if (!(op->fFlags & FOF_NOCONFIRMATION)) {
            CString text;
            if (from.size() == 1)
                text.Format(toTrash ? L"Are you sure you want to move \"%s\" to the Trash?"
                                    : L"Are you sure you want to permanently delete \"%s\"?",
                            NameOf(from[0]).c_str());
            else
                text.Format(toTrash ? L"Are you sure you want to move these %d items to the Trash?"
                                    : L"Are you sure you want to permanently delete these %d items?",
                            static_cast<int>(from.size()));
            int answer = MessageBox(op->hwnd, text.c_str(), from.size() == 1 ? L"Delete File" : L"Delete Multiple Items",
                                    MB_YESNO | MB_ICONQUESTION);
            // Anything but Yes, including a closed box, cancels before any file is touched.
            if (answer != IDYES) {
                op->fAnyOperationsAborted = TRUE;
                return ERROR_CANCELLED;
            }
        }
        // Copied under the lock for the same reason as in ShellOpen; a null function means GIO's
        // trash is used.
        TrashFunction trash;
        {
            std::lock_guard<std::mutex> lock(g_hookMutex);
            trash = g_trash;
        }
        for (const CString& path : from) {
            CString reason;
            DWORD code;
            if (toTrash) {
                // A hook reports only success or failure, so each of its failures is recorded as
                // ERROR_GEN_FAILURE with the hook's reason.
                if (trash)
                    code = trash(path, &reason) ? 0 : ERROR_GEN_FAILURE;
                else
                    code = GioTrash(path, &reason);
            } else {
                code = DeleteForGood(path, &reason);
            }
            // A failing file does not stop the loop; later files are still processed.
            if (code) fail(path, code, reason);
        }
        if (!failures.empty() && !quiet) {
            CString text = toTrash ? L"These files could not be moved to the Trash and were left where they are:\n"
                                   : L"These files could not be deleted:\n";
            for (const CString& f : failures) text += L"\n" + f;
            MessageBox(op->hwnd, text.c_str(), L"Error Deleting File", MB_OK | MB_ICONERROR);
        }
        return static_cast<int>(firstError);
    }

    // Any function outside the four known ones ends here before any file is touched.
    if (op->wFunc != FO_MOVE && op->wFunc != FO_COPY && op->wFunc != FO_RENAME) return ERROR_INVALID_PARAMETER;
    std::vector<CString> to = SplitDoubleNulList(op->pTo);
    std::vector<CString> targets;
    // Example: sources /a/x.txt and /b/y with the single destination folder /dst give targets
    // /dst/x.txt and /dst/y; a single non-folder destination pairs only with a single source.
    if ((op->fFlags & FOF_MULTIDESTFILES) && to.size() == from.size()) {
        targets = to;
    } else if (to.size() == 1) {
        // A rename never treats its destination as a folder to move into; with one source the
        // destination is taken as the new name.
        if (IsFolder(to[0]) && op->wFunc != FO_RENAME) {
            CString folder = to[0];
            if (folder.Right(1) != L"/") folder += L"/";
            for (const CString& f : from) targets.push_back(folder + NameOf(f));
        } else if (from.size() == 1) {
            targets.push_back(to[0]);
        }
    }
    // Any mismatch, such as two sources and one non-folder destination, rejects the whole call
    // without touching a file.
    if (targets.size() != from.size()) return ERROR_INVALID_PARAMETER;
    for (size_t i = 0; i < from.size(); ++i) {
        // The existence check runs before CopyFileW and MoveFileExW, so a taken target is reported
        // as ERROR_ALREADY_EXISTS and is not left to those calls.
        if (Exists(targets[i])) {
            // Nothing is ever replaced.
            fail(from[i], ERROR_ALREADY_EXISTS, CString());
            continue;
        }
        BOOL ok;
        // Only a move passes MOVEFILE_COPY_ALLOWED; a rename passes no flags.
        if (op->wFunc == FO_COPY)
            ok = CopyFileW(from[i].c_str(), targets[i].c_str(), TRUE);
        else
            ok = MoveFileExW(from[i].c_str(), targets[i].c_str(), op->wFunc == FO_MOVE ? MOVEFILE_COPY_ALLOWED : 0);
        // A zero GetLastError is still recorded as ERROR_GEN_FAILURE so that firstError stays
        // nonzero.
        if (!ok) fail(from[i], GetLastError() ? GetLastError() : ERROR_GEN_FAILURE, CString());
    }
    if (!failures.empty() && !quiet) {
        CString text = op->wFunc == FO_COPY ? L"These files could not be copied:\n" : L"These files could not be moved:\n";
        for (const CString& f : failures) text += L"\n" + f;
        MessageBox(op->hwnd, text.c_str(), op->wFunc == FO_COPY ? L"Error Copying File" : L"Error Moving File",
                   MB_OK | MB_ICONERROR);
    }
    return static_cast<int>(firstError);
}
