// The common file dialogs over the desktop's native choosers.
//
// CFileDialog keeps the class library's shape (m_ofn with its flags, filter
// index, title and name buffer; GetPathName, GetStartPosition /
// GetNextPathName for several files).  The chooser's mode follows the
// flags (vrwx::ChooseFileMode): an open dialog whose file need not exist
// chooses in save mode, so a new name can be typed.  Filters are matched
// without regard to case.
//
// Tests answer the choosers without showing them: SetFileDialogHook and
// SetFolderDialogHook.
#pragma once

#include <functional>
#include <vector>

#include "platform/cstring.h"
#include "platform/wx/logic/filefilter.h"
#include "platform/wx/wnd.h"

struct OPENFILENAMEW {
    DWORD lStructSize = sizeof(OPENFILENAMEW);
    HWND hwndOwner = nullptr;
    LPCWSTR lpstrFilter = nullptr;  // "desc|pattern|...||"
    DWORD nFilterIndex = 0;         // 1-based; 0 = the first filter
    LPWSTR lpstrFile = nullptr;     // in: initial name; out: the chosen path(s)
    DWORD nMaxFile = 0;
    LPCWSTR lpstrInitialDir = nullptr;
    LPCWSTR lpstrTitle = nullptr;
    DWORD Flags = 0;
    LPCWSTR lpstrDefExt = nullptr;
};

struct FileDialogRequest {
    bool openDialog = true;
    vrwx::FileChooserMode mode = vrwx::FileChooserMode::Open;
    DWORD flags = 0;
    CString title;
    CString initialDir;
    CString initialFile;
    CString filter;
    DWORD filterIndex = 0;
    HWND owner = nullptr;
};
// Returns true for OK with the chosen paths (and may change the filter
// index, 1-based), false for Cancel.
using FileDialogHook = std::function<bool(const FileDialogRequest&, std::vector<CString>* paths, DWORD* filterIndex)>;
FileDialogHook SetFileDialogHook(FileDialogHook hook);

struct FolderDialogRequest {
    CString title;
    CString initialFolder;
    HWND owner = nullptr;
};
using FolderDialogHook = std::function<bool(const FolderDialogRequest&, CString* folder)>;
FolderDialogHook SetFolderDialogHook(FolderDialogHook hook);

// The desktop's folder chooser, opening at initialFolder (the chooser's own
// default place when empty).  TRUE with the folder when one was chosen.
BOOL BrowseForFolder(HWND owner, LPCWSTR title, LPCWSTR initialFolder, CString* chosen);

class CFileDialog : public CWnd {
public:
    CFileDialog(BOOL openFileDialog, LPCWSTR defExt = nullptr, LPCWSTR fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCWSTR filter = nullptr, CWnd* parent = nullptr);
    ~CFileDialog() override;

    // IDOK or IDCANCEL.
    virtual INT_PTR DoModal();

    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    CString GetFolderPath() const;
    POSITION GetStartPosition() const;
    CString GetNextPathName(POSITION& pos) const;
    BOOL IsOpenDialog() const { return m_bOpen; }
    CWnd* GetParentWindow() const { return m_pParentWnd; }
    const std::vector<CString>& GetPaths() const { return m_paths; }
    // The chooser's top-left corner dx, dy pixels from the middle of the
    // primary screen, where the window manager honours a program's
    // position; without it the desktop places the chooser.
    void PlaceFromScreenCentre(int dx, int dy) {
        m_bPlace = true;
        m_placeDx = dx;
        m_placeDy = dy;
    }

    OPENFILENAMEW m_ofn;

protected:
    CWnd* m_pParentWnd;
    BOOL m_bOpen;
    CString m_defExt;
    CString m_filter;
    std::vector<wchar_t> m_buffer;  // the default name buffer
    std::vector<CString> m_paths;
    bool m_bPlace = false;
    int m_placeDx = 0;
    int m_placeDy = 0;
};
