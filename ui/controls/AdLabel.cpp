/*
 * Implements a label that paints itself on top of CStatic. Each setter stores its value in a
 * member, rebuilds the window font from m_lf when a font field changed, and redraws the label
 * together with the part of the parent behind it. Paint draws everything from those members: the
 * background, the text colour after flashing and link adjustment, plain, 3D or rotated text, and
 * then the border and sunken edge read from the window styles. A 500 ms timer toggles
 * m_bFlashState, and a left click either notifies the parent or opens the link target through the
 * shell helpers.
 */
#include "ui/controls/AdLabel.h"

#include <wx/cursor.h>
#include <wx/dc.h>
#include <wx/window.h>

#include <cmath>

#include "platform/wx/logic/ctrlid.h"
#include "ui/logic/shell.h"

CAdLabel::CAdLabel() : m_crText(GetSysColor(COLOR_WINDOWTEXT)) {}

CAdLabel::~CAdLabel() {
    DetachHandle();
    StopFlashTimer();
}

// A null text becomes empty. The font is taken from the parent only when the parent has a window;
// otherwise m_lf is left as it was.
BOOL CAdLabel::Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    m_text = text ? text : L"";
    if (!CreateCustom(style | WS_CHILD, rect, parent, id)) return FALSE;
    if (parent && parent->GetWxWindow()) m_lf = LogFontFromFont(parent->GetWxWindow()->GetFont());
    RebuildFont();
    return TRUE;
}

// Replaces a template static with a plain window that keeps its id, position, size, visibility,
// enabled state and tab position. The static's label and font are copied into m_text and m_lf
// before the static is destroyed.
wxWindow* CAdLabel::SubclassNative(wxWindow* existing) {
    // The label draws itself: it takes a plain window in the static's place.
    wxWindow* parent = existing->GetParent();
    m_text = CString(existing->GetLabel().ToStdWstring());
    // The control's own font, or the system's.
    m_lf = LogFontFromFont(existing->GetFont().IsOk() ? existing->GetFont() : parent->GetFont());
    auto* w = new wxWindow(parent, existing->GetId(), existing->GetPosition(), existing->GetSize(),
                           wxFULL_REPAINT_ON_RESIZE);
    // The paint handler fills the whole background itself, so no separate erase runs.
    w->SetBackgroundStyle(wxBG_STYLE_PAINT);
    w->Show(existing->IsShown());
    w->Enable(existing->IsThisEnabled());
    // The tab position is taken from the static, so it must be set before the static is destroyed.
    w->MoveAfterInTabOrder(existing);
    existing->Destroy();
    return w;
}

// Setters called before a window was attached only stored their values; the font and the link
// cursor are applied here once it is attached.
void CAdLabel::OnAttached() {
    CStatic::OnAttached();
    RebuildFont();
    if (m_hCursor && GetWxWindow()) GetWxWindow()->SetCursor(CursorOf(m_hCursor));
}

void CAdLabel::RebuildFont() {
    if (GetWxWindow()) GetWxWindow()->SetFont(FontFromLogFont(m_lf));
}

// The label repaints itself first, then the parent's area under it is refreshed and repainted at
// once as well.
void CAdLabel::RedrawWithParent() {
    wxWindow* w = GetWxWindow();
    if (!w) return;
    w->Refresh();
    w->Update();
    if (wxWindow* p = w->GetParent()) {
        wxRect r = w->GetRect();
        p->RefreshRect(r);
        p->Update();
    }
}

// Without a gradient the back colour also becomes the custom brush, which Paint fills with and
// LabelTextColor is given. With a gradient the custom brush is cleared and Paint blends back into
// gradientEnd.
CAdLabel& CAdLabel::SetBkColor(COLORREF back, COLORREF gradientEnd, BOOL gradient) {
    m_crBack = back;
    m_crGradientEnd = gradientEnd;
    m_bGradient = gradient;
    m_hasCustomBrush = false;
    if (!gradient) {
        m_hasCustomBrush = true;
        m_crCustomBrush = back;
    }
    RedrawWithParent();
    return *this;
}

CAdLabel& CAdLabel::SetTextColor(COLORREF color) {
    m_crText = color;
    RedrawWithParent();
    return *this;
}

// Does nothing before the label has a window. SetWindowText, by contrast, always stores the text
// and refreshes only the label, not the parent.
CAdLabel& CAdLabel::SetText(LPCWSTR text) {
    if (GetWxWindow()) {
        m_text = text ? text : L"";
        RedrawWithParent();
    }
    return *this;
}

void CAdLabel::SetWindowText(LPCWSTR text) {
    m_text = text ? text : L"";
    if (GetWxWindow()) GetWxWindow()->Refresh();
}

CString CAdLabel::GetWindowText() const { return m_text; }

CAdLabel& CAdLabel::SetFontBold(BOOL bold) {
    m_lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    RebuildFont();
    RedrawWithParent();
    return *this;
}

CAdLabel& CAdLabel::SetFontName(LPCWSTR face, BYTE charSet) {
    // The description holds at most 31 characters of a face name.
    SetLogFontFace(&m_lf, face);
    m_lf.lfCharSet = charSet;
    RebuildFont();
    RedrawWithParent();
    return *this;
}

CAdLabel& CAdLabel::SetFontUnderline(BOOL on) {
    m_lf.lfUnderline = on ? 1 : 0;
    RebuildFont();
    RedrawWithParent();
    return *this;
}

CAdLabel& CAdLabel::SetFontItalic(BOOL on) {
    m_lf.lfItalic = on ? 1 : 0;
    RebuildFont();
    RedrawWithParent();
    return *this;
}

// In a LOGFONT a negative height asks for the character height rather than the cell height, and
// width 0 lets the font choose its own proportions.
CAdLabel& CAdLabel::SetFontSize(int points) {
    m_lf.lfHeight = -PointsToPixels(points);
    m_lf.lfWidth = 0;
    RebuildFont();
    RedrawWithParent();
    return *this;
}

// The first argument is removed and the second added: on adds the static edge, off removes it.
// Paint draws that edge from the ex-style.
CAdLabel& CAdLabel::SetSunken(BOOL on) {
    ModifyStyleEx(on ? 0 : WS_EX_STATICEDGE, on ? WS_EX_STATICEDGE : 0, SWP_FRAMECHANGED);
    return *this;
}

CAdLabel& CAdLabel::SetBorder(BOOL on) {
    ModifyStyle(on ? 0 : WS_BORDER, on ? WS_BORDER : 0, SWP_FRAMECHANGED);
    return *this;
}

// Paint decides from m_bTransparent how to fill the background.
CAdLabel& CAdLabel::SetTransparent(BOOL on) {
    m_bTransparent = on;
    ModifyStyleEx(0, WS_EX_TRANSPARENT);
    RedrawWithParent();
    return *this;
}

void CAdLabel::StopFlashTimer() {
    if (m_bTimer) {
        KillTimer(ADLABEL_FLASH_TIMER);
        m_bTimer = FALSE;
    }
}

// m_bFlashState restarts at FALSE so the first tick turns the flash on. m_bTimer records whether
// SetTimer succeeded, which StopFlashTimer relies on.
CAdLabel& CAdLabel::FlashText(BOOL on) {
    StopFlashTimer();
    if (on) {
        m_bFlashState = FALSE;
        m_bTimer = SetTimer(ADLABEL_FLASH_TIMER, 500) != 0;
        m_nFlashType = LABEL_FLASH_TEXT;
    } else {
        m_nFlashType = LABEL_FLASH_NONE;
    }
    return *this;
}

CAdLabel& CAdLabel::FlashBackground(BOOL on) {
    StopFlashTimer();
    if (on) {
        m_bFlashState = FALSE;
        m_bTimer = SetTimer(ADLABEL_FLASH_TIMER, 500) != 0;
        m_nFlashType = LABEL_FLASH_BACKGROUND;
    }
    return *this;
}

// notifyParent decides in OnLButtonDown whether a click is only reported or opens the link.
// SS_NOTIFY is added while the link is on and removed when it is off.
CAdLabel& CAdLabel::SetLink(BOOL link, BOOL notifyParent) {
    m_nLinkMode = link ? LABEL_LINK_URL : LABEL_LINK_NONE;
    m_bNotifyParent = notifyParent;
    ModifyStyle(link ? 0 : SS_NOTIFY, link ? SS_NOTIFY : 0);
    return *this;
}

// Works like SetLink but sets the mail mode, so a click goes to ShellOpen instead of
// ShellOpenLink.
CAdLabel& CAdLabel::SetMailLink(BOOL mail, BOOL notifyParent) {
    m_nLinkMode = mail ? LABEL_LINK_MAIL : LABEL_LINK_NONE;
    m_bNotifyParent = notifyParent;
    ModifyStyle(mail ? 0 : SS_NOTIFY, mail ? SS_NOTIFY : 0);
    return *this;
}

// A null cursor puts back the window's default cursor. Before the label has a window, the cursor
// is only stored for OnAttached.
CAdLabel& CAdLabel::SetLinkCursor(HCURSOR cursor) {
    m_hCursor = cursor;
    if (GetWxWindow()) {
        if (cursor)
            GetWxWindow()->SetCursor(CursorOf(cursor));
        else
            GetWxWindow()->SetCursor(wxNullCursor);
    }
    return *this;
}

CAdLabel& CAdLabel::SetLinkUrl(LPCWSTR url) {
    m_strLink = url ? url : L"";
    return *this;
}

CAdLabel& CAdLabel::SetText3D(BOOL on, BOOL down) {
    m_b3D = on;
    m_b3DDown = down;
    RedrawWithParent();
    return *this;
}

// LOGFONT angles are in tenths of a degree, so 90 degrees is stored as 900. The angle is stored
// even when rotate is FALSE, but only m_bRotated makes Paint draw rotated text.
CAdLabel& CAdLabel::SetRotationAngle(int degrees, BOOL rotate) {
    m_lf.lfEscapement = m_lf.lfOrientation = degrees * 10;
    m_bRotated = rotate;
    RebuildFont();
    RedrawWithParent();
    return *this;
}

CAdLabel& CAdLabel::SetText3DColor(COLORREF color) {
    m_cr3DText = color;
    RedrawWithParent();
    return *this;
}

CAdLabel& CAdLabel::SetFont(const LOGFONTW& lf) {
    m_lf = lf;
    RebuildFont();
    RedrawWithParent();
    return *this;
}

void CAdLabel::OnStyleChanged(DWORD, DWORD) {
    if (GetWxWindow()) GetWxWindow()->Refresh();
}

void CAdLabel::OnSkinChanged() { CStatic::OnSkinChanged(); }

// Timer ids other than the flash timer are ignored. Each tick flips the flash state and repaints;
// LabelTextColor decides what each state looks like.
void CAdLabel::OnTimer(UINT_PTR id) {
    if (id != ADLABEL_FLASH_TIMER) return;
    m_bFlashState = m_bFlashState ? FALSE : TRUE;
    RedrawWithParent();
}

void CAdLabel::Paint(wxDC& dc) {
    wxWindow* w = GetWxWindow();
    if (!w) return;
    wxSize size = w->GetClientSize();
    RECT rc{0, 0, size.x, size.y};
    dc.SetFont(FontFromLogFont(m_lf));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetPen(*wxTRANSPARENT_PEN);
    if (!m_bTransparent) {
        if (m_bGradient) {
            // GradientBands splits rc into bands from m_crBack toward m_crGradientEnd, and each
            // band is filled across the full height.
            for (const GradientBand& b : GradientBands(rc, m_crBack, m_crGradientEnd, 100)) {
                dc.SetBrush(wxBrush(ToWxColour(b.color)));
                dc.DrawRectangle(b.left, rc.top, b.right - b.left, rc.bottom - rc.top);
            }
        } else {
            // The default background is the face the label sits on, whatever the
            // skin (it follows every system colour change).
            COLORREF face = GetWindowSysColor(this, COLOR_BTNFACE);
            dc.SetBrush(wxBrush(ToWxColour(m_hasCustomBrush ? m_crCustomBrush : face)));
            dc.DrawRectangle(0, 0, size.x, size.y);
        }
    } else {
        // Nothing shows through a window here: the parent's face stands in.
        dc.SetBrush(wxBrush(ToWxColour(GetWindowSysColor(this, COLOR_BTNFACE))));
        dc.DrawRectangle(0, 0, size.x, size.y);
    }
    // Picks the text colour from the flash type and state and the custom brush.
    COLORREF text = LabelTextColor(m_crText, m_nFlashType, m_bFlashState != FALSE, m_hasCustomBrush, m_crCustomBrush);
    // A link stays readable on whatever the skin puts behind it.
    if (m_nLinkMode != LABEL_LINK_NONE && text == m_crText) {
        COLORREF back = GetWindowSysColor(this, COLOR_BTNFACE);
        if (!m_bTransparent && m_bGradient) back = m_crBack;
        if (!m_bTransparent && m_hasCustomBrush) back = m_crCustomBrush;
        text = ReadableLinkColor(text, back, GetWindowSysColor(this, COLOR_HOTLIGHT));
    }
    dc.SetTextForeground(ToWxColour(text));
    UINT format = LabelTextFormat(GetStyle(), m_text);
    if (m_bRotated) {
        // The text's baseline starts at the middle of the label.
        double angle = m_lf.lfEscapement / 10.0;
        // The ascent is taken as four fifths of the character height: a height of 15 gives 15 - 3
        // = 12.
        int ascent = dc.GetCharHeight() - dc.GetCharHeight() / 5;
        double rad = angle * M_PI / 180.0;
        // The start point moves back from the centre by the ascent along the rotation. At 0
        // degrees x stays at the centre and y goes up by the ascent; at 90 degrees x moves left by
        // the ascent and y stays at the centre.
        int x = size.x / 2 - static_cast<int>(std::lround(ascent * std::sin(rad)));
        int y = size.y / 2 - static_cast<int>(std::lround(ascent * std::cos(rad)));
        dc.DrawRotatedText(wxString(m_text.c_str()), x, y, angle);
    } else {
        DrawTextRect(dc, m_text, rc, format);
        // The 3D copy is drawn after the main text, so it lies over it, one pixel down and right
        // when down is set and up and left otherwise, in m_cr3DText.
        if (m_b3D) {
            dc.SetTextForeground(ToWxColour(m_cr3DText));
            RECT r3 = rc;
            int d = m_b3DDown ? 1 : -1;
            r3.left += d;
            r3.right += d;
            r3.top += d;
            r3.bottom += d;
            DrawTextRect(dc, m_text, r3, format);
        }
    }
    // The frame styles.
    if (GetStyle() & WS_BORDER) {
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen(ToWxColour(GetWindowSysColor(this, COLOR_WINDOWFRAME)), 1));
        dc.DrawRectangle(0, 0, size.x, size.y);
    }
    // Shadow on the top and left with highlight on the bottom and right gives the sunken look.
    if (GetExStyle() & WS_EX_STATICEDGE) {
        dc.SetPen(wxPen(ToWxColour(GetWindowSysColor(this, COLOR_BTNSHADOW)), 1));
        dc.DrawLine(0, 0, size.x - 1, 0);
        dc.DrawLine(0, 0, 0, size.y - 1);
        dc.SetPen(wxPen(ToWxColour(GetWindowSysColor(this, COLOR_BTNHIGHLIGHT)), 1));
        dc.DrawLine(0, size.y - 1, size.x, size.y - 1);
        dc.DrawLine(size.x - 1, 0, size.x - 1, size.y);
    }
}

// With notifyParent set, the click is only reported as NM_ADLABEL_CLICKED and nothing opens.
// Otherwise LabelLinkTarget picks the target, and an empty target does nothing.
void CAdLabel::OnLButtonDown() {
    if (m_bNotifyParent) {
        NMHDR hdr;
        NotifyParent(NM_ADLABEL_CLICKED, &hdr);
        return;
    }
    CString target = LabelLinkTarget(m_nLinkMode, m_strLink, m_text);
    if (target.IsEmpty()) return;
    if (m_nLinkMode == LABEL_LINK_URL)
        ShellOpenLink(target);
    else if (m_nLinkMode == LABEL_LINK_MAIL)
        ShellOpen(target);
}

// The click is handled first and then still passed to the base.
LRESULT CAdLabel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LBUTTONDOWN) {
        OnLButtonDown();
        return CStatic::WindowProc(message, wParam, lParam);
    }
    // The background is not erased because Paint fills the whole client area itself.
    if (message == WM_ERASEBKGND) return TRUE;
    return CStatic::WindowProc(message, wParam, lParam);
}
