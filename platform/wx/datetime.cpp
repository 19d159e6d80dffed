#include "platform/wx/datetime.h"

#include <wx/datectrl.h>
#include <wx/timectrl.h>

#include <ctime>

#include "platform/wx/dialog.h"

namespace {

wxDateTime FromSeconds(__int64 t) { return wxDateTime(static_cast<time_t>(t)); }
__int64 ToSeconds(const wxDateTime& d) { return static_cast<__int64>(d.GetTicks()); }

}  // namespace

bool CDateTimeCtrl::IsTimePicker() const { return dynamic_cast<wxTimePickerCtrl*>(GetWxWindow()) != nullptr; }

BOOL CDateTimeCtrl::SetTime(__int64 t) {
    m_base = t;
    const wxDateTime d = FromSeconds(t);
    if (!d.IsValid()) return FALSE;
    if (auto* tp = dynamic_cast<wxTimePickerCtrl*>(GetWxWindow())) {
        tp->SetValue(d);
        return TRUE;
    }
    if (auto* dp = dynamic_cast<wxDatePickerCtrl*>(GetWxWindow())) {
        dp->SetValue(d);
        return TRUE;
    }
    return FALSE;
}

BOOL CDateTimeCtrl::GetTime(__int64& t) const {
    wxDateTime base = FromSeconds(m_base);
    if (!base.IsValid()) base = wxDateTime::Now();
    if (auto* tp = dynamic_cast<wxTimePickerCtrl*>(GetWxWindow())) {
        int h = 0, m = 0, s = 0;
        if (!tp->GetTime(&h, &m, &s)) return FALSE;
        base.SetHour(static_cast<wxDateTime::wxDateTime_t>(h));
        base.SetMinute(static_cast<wxDateTime::wxDateTime_t>(m));
        base.SetSecond(static_cast<wxDateTime::wxDateTime_t>(s));
        t = ToSeconds(base);
        return TRUE;
    }
    if (auto* dp = dynamic_cast<wxDatePickerCtrl*>(GetWxWindow())) {
        const wxDateTime d = dp->GetValue();
        if (!d.IsValid()) return FALSE;
        wxDateTime v(d.GetDay(), d.GetMonth(), d.GetYear(), base.GetHour(), base.GetMinute(), base.GetSecond());
        t = ToSeconds(v);
        return TRUE;
    }
    return FALSE;
}

BOOL CDateTimeCtrl::SetFormat(LPCWSTR format) {
    return IsTimePicker() && format && std::wstring(format) == L"HH:mm:ss";
}

void DDX_DateTimeCtrl(CDataExchange* pDX, int id, __int64& value) {
    auto* c = pDX && pDX->m_pDlgWnd ? dynamic_cast<CDateTimeCtrl*>(pDX->m_pDlgWnd->GetDlgItem(id)) : nullptr;
    if (!c) return;
    if (pDX->m_bSaveAndValidate) {
        __int64 t = 0;
        if (c->GetTime(t)) value = t;
    } else {
        c->SetTime(value);
    }
}

namespace vrwx {

wxWindow* MakeDateTimeControl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, DWORD style) {
    if ((style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT)
        return new wxTimePickerCtrl(parent, id, wxDefaultDateTime, pos, size, wxTP_DEFAULT);
    return new wxDatePickerCtrl(parent, id, wxDefaultDateTime, pos, size, wxDP_DROPDOWN | wxDP_SHOWCENTURY);
}

}  // namespace vrwx
