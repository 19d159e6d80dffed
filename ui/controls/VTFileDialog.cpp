#include "ui/controls/VTFileDialog.h"

#include <algorithm>
#include <cwchar>

#include "platform/wx/winapp.h"

CVTFileDialog::CVTFileDialog(BOOL openFileDialog, LPCWSTR defExt, LPCWSTR fileName, DWORD flags, LPCWSTR filter,
                             CWnd* parent)
    : CFileDialog(openFileDialog, defExt, fileName, flags, filter, parent) {
    // Exactly the caller's flags: none of the ones the class library adds.
    m_ofn.Flags = flags;
    // Near the middle of the screen: its top-left corner 230 pixels left of
    // and 180 pixels above the middle.
    PlaceFromScreenCentre(-230, -180);
}

CVTFileDialog::~CVTFileDialog() { DetachHandle(); }

INT_PTR CVTFileDialog::DoModal() {
    // No stale names after the initial one.
    if (m_ofn.lpstrFile && m_ofn.nMaxFile) {
        size_t len = wcsnlen(m_ofn.lpstrFile, m_ofn.nMaxFile);
        if (len + 1 < m_ofn.nMaxFile) std::fill(m_ofn.lpstrFile + len + 1, m_ofn.lpstrFile + m_ofn.nMaxFile, L'\0');
    }
    HWND focusBefore = nullptr;
    if (CWnd* f = CWnd::GetFocus()) focusBefore = f->GetSafeHwnd();
    // The native chooser is modal over its owner.
    INT_PTR r = CFileDialog::DoModal();
    if (CWnd* f = CWnd::FromHandle(focusBefore)) f->SetFocus();
    return r == IDOK ? IDOK : IDCANCEL;
}

CSelectFolderDialog::CSelectFolderDialog() = default;

BOOL CSelectFolderDialog::Browse(LPCWSTR title, LPCWSTR initialFolder, BOOL, CWnd* parent) {
    CWnd* owner = parent;
    if (!owner) owner = AfxGetMainWnd();
    CString chosen;
    if (!BrowseForFolder(owner ? owner->GetSafeHwnd() : nullptr, title, initialFolder, &chosen)) return FALSE;
    m_path = chosen;
    return TRUE;
}
