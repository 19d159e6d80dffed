// What the control files share: the toolkit's headers and the item
// helpers of the combo box and the list box.
#pragma once

#include "platform/wx/controls.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/gauge.h>
#include <wx/imaglist.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>
#include <wx/treectrl.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cwctype>

#include "platform/wx/datetime.h"
#include "platform/wx/dialog.h"
#include "platform/wx/logic/ctrlid.h"

namespace {

inline bool EqualNoCase(const wxString& a, const wchar_t* b) { return a.CmpNoCase(wxString(b ? b : L"")) == 0; }

inline bool StartsNoCase(const wxString& s, const wchar_t* prefix) {
    wxString p(prefix ? prefix : L"");
    return s.Length() >= p.Length() && s.Left(p.Length()).CmpNoCase(p) == 0;
}

inline wxString ToCrlfFree(const wchar_t* text) {
    wxString s(text ? text : L"");
    s.Replace(L"\r\n", L"\n");
    return s;
}

// The item operations the combo box and the list box share.  c may be null
// (no window yet).

inline int InsertItem(wxItemContainer* c, int index, LPCWSTR text) {
    if (!c) return -1;
    if (index < 0 || index >= static_cast<int>(c->GetCount())) return c->Append(wxString(text ? text : L""));
    return c->Insert(wxString(text ? text : L""), static_cast<unsigned>(index));
}

inline int DeleteItem(wxItemContainer* c, UINT index) {
    if (!c || index >= c->GetCount()) return -1;
    c->Delete(index);
    return static_cast<int>(c->GetCount());
}

inline int SetItemDataOn(wxItemContainer* c, int index, DWORD_PTR data) {
    if (!c || index < 0 || index >= static_cast<int>(c->GetCount())) return -1;
    c->SetClientData(static_cast<unsigned>(index), reinterpret_cast<void*>(data));
    return 0;
}

inline DWORD_PTR GetItemDataOn(const wxItemContainer* c, int index) {
    if (!c || index < 0 || index >= static_cast<int>(c->GetCount()) || !c->HasClientUntypedData()) return 0;
    return reinterpret_cast<DWORD_PTR>(c->GetClientData(static_cast<unsigned>(index)));
}

// The first item after startAfter, wrapping round, whose text is text
// (prefix: starts with it), case aside; -1 if none.
inline int FindItem(const wxItemContainer* c, int startAfter, LPCWSTR text, bool prefix) {
    if (!c) return -1;
    int n = static_cast<int>(c->GetCount());
    for (int k = 0; k < n; ++k) {
        int i = (startAfter + 1 + k) % n;
        if (i < 0) i += n;
        const wxString item = c->GetString(static_cast<unsigned>(i));
        if (prefix ? StartsNoCase(item, text) : EqualNoCase(item, text)) return i;
    }
    return -1;
}

}  // namespace
