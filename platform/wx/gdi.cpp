#include "platform/wx/gdi.h"

#include <wx/colour.h>
#include <wx/fontenum.h>
#include <wx/settings.h>

#include "platform/wx/skinkit.h"
#include "platform/wx/wnd.h"

wxColour ToWxColour(COLORREF c) { return wxColour(GetRValue(c), GetGValue(c), GetBValue(c)); }

COLORREF FromWxColour(const wxColour& c) { return c.IsOk() ? RGB(c.Red(), c.Green(), c.Blue()) : 0; }

COLORREF GetDesktopSysColor(int index) {
    if (index < 0 || index >= VR_SYSCOLOR_COUNT) return 0;
    return FromWxColour(wxSystemSettings::GetColour(static_cast<wxSystemColour>(index)));
}

COLORREF GetSysColor(int index) {
    COLORREF c;
    if (vrwx::SkinKitDialogColor(index, &c)) return c;
    return GetDesktopSysColor(index);
}

COLORREF GetWindowSysColor(const CWnd* wnd, int index) {
    COLORREF c;
    if (vrwx::SkinKitWindowColor(wnd, index, &c)) return c;
    return GetDesktopSysColor(index);
}

bool IsFontInstalled(LPCWSTR face) {
    if (!face || !*face) return false;
    return wxFontEnumerator::IsValidFacename(wxString(face));
}

CString ResolveFontFace(LPCWSTR face) {
    if (IsFontInstalled(face)) return CString(face);
    if (face && CString(face).CompareNoCase(L"VeltriscoDigital") == 0 && IsFontInstalled(L"DSEG7 Classic"))
        return CString(L"DSEG7 Classic");
    return CString();
}
