// The date and time picker control (DlgKind::DateTime): a date with a
// drop-down calendar (DTS_SHORTDATEFORMAT) or a time of day with spin
// arrows (DTS_TIMEFORMAT).  Values are seconds since 1970 in local time;
// a date picker keeps the time of day of the value it was given, a time
// picker its date.
#pragma once

#include "platform/wx/wnd.h"

#ifndef DTS_UPDOWN
#define DTS_UPDOWN 0x0001
#define DTS_SHOWNONE 0x0002
#define DTS_SHORTDATEFORMAT 0x0000
#define DTS_LONGDATEFORMAT 0x0004
#define DTS_TIMEFORMAT 0x0009
#define DTS_RIGHTALIGN 0x0020
#endif

class wxWindow;
class wxPoint;
class wxSize;
class CDataExchange;

class CDateTimeCtrl : public CWnd {
public:
    BOOL SetTime(__int64 t);
    // FALSE when the control holds no valid value.
    BOOL GetTime(__int64& t) const;
    // Only the 24-hour "HH:mm:ss" (what a time picker shows) is known;
    // FALSE for any other format.
    BOOL SetFormat(LPCWSTR format);
    bool IsTimePicker() const;

private:
    __int64 m_base = 0;  // the part of the value the control does not show
};

void DDX_DateTimeCtrl(CDataExchange* pDX, int id, __int64& value);

namespace vrwx {
// Makes the toolkit control of a DlgKind::DateTime template entry.
wxWindow* MakeDateTimeControl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, DWORD style);
}  // namespace vrwx
