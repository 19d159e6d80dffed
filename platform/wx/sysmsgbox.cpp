// The system's standard message box, drawn with the toolkit's message
// dialog.  Boxes from other threads are shown on the GUI thread while the
// caller waits, as the system's box blocks its caller.
#include <wx/msgdlg.h>
#include <wx/toplevel.h>

#include "platform/msgbox.h"
#include "platform/wx/wnd.h"
#include "platform/wx/wxlayer.h"

namespace vrwx {

namespace {

MessageBoxHandler g_previous;
bool g_installed = false;

int ShowOnGui(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) {
    wxWindow* parent = nullptr;
    if (CWnd* w = CWnd::FromHandle(owner))
        if (w->GetWxWindow()) parent = wxGetTopLevelParent(w->GetWxWindow());
    long style = wxCENTRE;
    UINT buttons = type & 0x0Fu;
    switch (buttons) {
        case MB_OKCANCEL: style |= wxOK | wxCANCEL; break;
        case MB_ABORTRETRYIGNORE: style |= wxYES_NO | wxCANCEL; break;
        case MB_YESNOCANCEL: style |= wxYES_NO | wxCANCEL; break;
        case MB_YESNO: style |= wxYES_NO; break;
        case MB_RETRYCANCEL: style |= wxOK | wxCANCEL; break;
        default: style |= wxOK; break;
    }
    switch (type & 0xF0u) {
        case MB_ICONERROR: style |= wxICON_ERROR; break;
        case MB_ICONQUESTION: style |= wxICON_QUESTION; break;
        case MB_ICONWARNING: style |= wxICON_WARNING; break;
        case MB_ICONINFORMATION: style |= wxICON_INFORMATION; break;
        default: break;
    }
    wxMessageDialog dlg(parent, wxString(text), wxString(caption), style);
    if (buttons == MB_ABORTRETRYIGNORE) dlg.SetYesNoCancelLabels(wxS("&Abort"), wxS("&Retry"), wxS("&Ignore"));
    if (buttons == MB_RETRYCANCEL) dlg.SetOKCancelLabels(wxS("&Retry"), wxS("Cancel"));
    int r = dlg.ShowModal();
    switch (buttons) {
        case MB_OKCANCEL: return r == wxID_OK ? IDOK : IDCANCEL;
        case MB_ABORTRETRYIGNORE: return r == wxID_YES ? IDABORT : (r == wxID_NO ? IDRETRY : IDIGNORE);
        case MB_YESNOCANCEL: return r == wxID_YES ? IDYES : (r == wxID_NO ? IDNO : IDCANCEL);
        // A yes/no box closed without an answer is a No, never a Yes.
        case MB_YESNO: return r == wxID_YES ? IDYES : IDNO;
        case MB_RETRYCANCEL: return r == wxID_OK ? IDRETRY : IDCANCEL;
        default: return IDOK;
    }
}

}  // namespace

void InstallSystemMessageBox() {
    if (g_installed) return;
    g_previous = SetMessageBoxHandler(
        [](HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) -> int {
            int result = IDCANCEL;
            RunOnGuiAndWait([&] { result = ShowOnGui(owner, text, caption, type); });
            return result;
        });
    g_installed = true;
}

void RemoveSystemMessageBox() {
    if (!g_installed) return;
    SetMessageBoxHandler(g_previous);
    g_previous = nullptr;
    g_installed = false;
}

}  // namespace vrwx
