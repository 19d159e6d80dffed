// The program's file dialog and folder chooser over the desktop's native
// choosers.
#pragma once

#include "platform/wx/filedlg.h"

// The open/save dialog with exactly the flags its caller gives, placed
// near the middle of the screen (its top-left corner 230 pixels left of and
// 180 above the middle) where the window manager honours a position.
class CVTFileDialog : public CFileDialog {
public:
    CVTFileDialog(BOOL openFileDialog, LPCWSTR defExt = nullptr, LPCWSTR fileName = nullptr, DWORD flags = 0,
                  LPCWSTR filter = nullptr, CWnd* parent = nullptr);
    ~CVTFileDialog() override;
    // IDOK or IDCANCEL, never 0.
    INT_PTR DoModal() override;
};

class CSelectFolderDialog {
public:
    CSelectFolderDialog();
    virtual ~CSelectFolderDialog() = default;
    // TRUE when the user chose a folder; it opens at initialFolder (the
    // chooser's own default place when that is empty).
    BOOL Browse(LPCWSTR title, LPCWSTR initialFolder, BOOL newStyle, CWnd* parent);
    CString GetPath() const { return m_path; }

private:
    // The chosen folder, whole (no fixed-size buffer cuts a long path).
    CString m_path;
};
