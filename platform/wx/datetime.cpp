/*
 * Provides a time-of-day picker panel, plus the CDateTimeCtrl methods that turn a seconds value
 * into either that panel or a toolkit date picker and back. MakeDateTimeControl picks the window
 * from the style bits. Each CDateTimeCtrl method then finds which kind it wraps by a dynamic_cast
 * on its window. SetTime keeps the whole value in m_base so that GetTime can rebuild the part the
 * control hides: the date for a time picker, the time of day for a date picker.
 */
#include "platform/wx/datetime.h"

#include <wx/datectrl.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include <ctime>

#include "platform/wx/dialog.h"
#include "platform/wx/updown.h"

namespace {

// A time of day as "HH:mm:ss" with spin arrows that step the field under
// the caret (hours, minutes or seconds), wrapping round.
class TimePicker : public wxPanel {
public:
    // The text field and the arrows share the panel, and Arrange lays them out again on every size
    // event.
    TimePicker(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
        : wxPanel(parent, id, pos, size, wxTAB_TRAVERSAL | wxBORDER_NONE) {
        m_text = new wxTextCtrl(this, wxID_ANY, "00:00:00");
        m_spin = new vrwx::UpDownArrows(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, false);
        m_spin->SetStepHandler([this](int delta) { Step(delta); });
        // Up and Down step the field under the caret as the arrows do; every other key goes on to
        // the text field through Skip.
        m_text->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
            if (e.GetKeyCode() == WXK_UP)
                Step(+1);
            else if (e.GetKeyCode() == WXK_DOWN)
                Step(-1);
            else
                e.Skip();
        });
        Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
            Arrange();
            e.Skip();
        });
        Arrange();
    }
    void SetSeconds(int s) {
        // Folds any value, negative ones too, into one day: -1 becomes 86399, shown as 23:59:59.
        s = ((s % 86400) + 86400) % 86400;
        m_text->ChangeValue(wxString::Format("%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60));
    }
    // -1 when the text is no time of day.
    int GetSeconds() const {
        int h = -1, m = -1, sec = -1;
        char tail = 0;
        const std::string t = m_text->GetValue().ToStdString();
        // The trailing %c catches extra text: "12:30:05x" scans 4 fields and "12:30" scans 2, so
        // both are rejected.
        if (std::sscanf(t.c_str(), "%d:%d:%d%c", &h, &m, &sec, &tail) != 3) return -1;
        if (h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59) return -1;
        return h * 3600 + m * 60 + sec;
    }
    bool Enable(bool enable = true) override {
        m_text->Enable(enable);
        m_spin->Enable(enable);
        return wxPanel::Enable(enable);
    }

private:
    void Arrange() {
        const wxSize size = GetClientSize();
        // The arrows take their best width, but never more than half the panel.
        const int spinWidth = std::min(m_spin->GetBestSize().x, size.x / 2);
        m_text->SetSize(0, 0, size.x - spinWidth, size.y);
        m_spin->SetSize(size.x - spinWidth, 0, spinWidth, size.y);
    }
    void Step(int delta) {
        // Text that is no time steps from 00:00:00. A caret at 0..2 picks hours, 3..5 minutes, and
        // anything later seconds.
        int s = GetSeconds();
        if (s < 0) s = 0;
        const long caret = m_text->GetInsertionPoint();
        const int unit = caret <= 2 ? 3600 : caret <= 5 ? 60 : 1;
        const int field = caret <= 2 ? s / 3600 : caret <= 5 ? s / 60 % 60 : s % 60;
        const int span = unit == 3600 ? 24 : 60;
        // Only the chosen field wraps, with no carry: at 23:59:10 with the caret on minutes, +1
        // gives field 59, then next 0, so 23:00:10.
        const int next = ((field + delta) % span + span) % span;
        SetSeconds(s + (next - field) * unit);
        // ChangeValue replaced the text, so the caret is put back to stay on the same field.
        m_text->SetInsertionPoint(caret);
    }
    wxTextCtrl* m_text;
    vrwx::UpDownArrows* m_spin;
};

wxDateTime FromSeconds(__int64 t) { return wxDateTime(static_cast<time_t>(t)); }
__int64 ToSeconds(const wxDateTime& d) { return static_cast<__int64>(d.GetTicks()); }

}  // namespace

bool CDateTimeCtrl::IsTimePicker() const { return dynamic_cast<TimePicker*>(GetWxWindow()) != nullptr; }

BOOL CDateTimeCtrl::SetTime(__int64 t) {
    // Stored before the validity check, so a value that fails still serves as the base for
    // GetTime.
    m_base = t;
    const wxDateTime d = FromSeconds(t);
    if (!d.IsValid()) return FALSE;
    if (auto* tp = dynamic_cast<TimePicker*>(GetWxWindow())) {
        tp->SetSeconds(d.GetHour() * 3600 + d.GetMinute() * 60 + d.GetSecond());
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
    // With no valid base, the current date and time fill the unshown part.
    if (!base.IsValid()) base = wxDateTime::Now();
    if (auto* tp = dynamic_cast<TimePicker*>(GetWxWindow())) {
        const int secs = tp->GetSeconds();
        if (secs < 0) return FALSE;
        base.SetHour(static_cast<wxDateTime::wxDateTime_t>(secs / 3600));
        base.SetMinute(static_cast<wxDateTime::wxDateTime_t>(secs / 60 % 60));
        base.SetSecond(static_cast<wxDateTime::wxDateTime_t>(secs % 60));
        t = ToSeconds(base);
        return TRUE;
    }
    if (auto* dp = dynamic_cast<wxDatePickerCtrl*>(GetWxWindow())) {
        const wxDateTime d = dp->GetValue();
        if (!d.IsValid()) return FALSE;
        // The picked day is combined with the base's time of day.
        wxDateTime v(d.GetDay(), d.GetMonth(), d.GetYear(), base.GetHour(), base.GetMinute(), base.GetSecond());
        t = ToSeconds(v);
        return TRUE;
    }
    return FALSE;
}

BOOL CDateTimeCtrl::SetFormat(LPCWSTR format) {
    // Changes nothing; it only reports whether the format matches what a time picker already
    // shows.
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
    // DTS_TIMEFORMAT shares the DTS_UPDOWN bit, so the whole mask must match; DTS_UPDOWN alone
    // still gives a date picker.
    if ((style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT) return new TimePicker(parent, id, pos, size);
    return new wxDatePickerCtrl(parent, id, wxDefaultDateTime, pos, size, wxDP_DROPDOWN | wxDP_SHOWCENTURY);
}

}  // namespace vrwx
