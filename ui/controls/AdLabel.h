// The program's label: colours, a solid or gradient background, font,
// border, 3D text and rotation set from code; flashing text; a hyperlink
// or mail link (opened by the desktop with the target as one argument,
// never through a command shell), or a click told to the parent.  Every
// setter returns the label, so calls chain.
#pragma once

#include "platform/wx/controls.h"
#include "platform/wx/gdi.h"
#include "ui/logic/label_logic.h"

#define NM_ADLABEL_CLICKED 0x8200u
#define ADLABEL_FLASH_TIMER 1

class CAdLabel : public CStatic {
public:
    CAdLabel();
    ~CAdLabel() override;

    // A label made in code (rather than from a dialog template).
    BOOL Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id);

    virtual CAdLabel& SetBkColor(COLORREF back, COLORREF gradientEnd = 0, BOOL gradient = FALSE);
    virtual CAdLabel& SetTextColor(COLORREF color);
    virtual CAdLabel& SetText(LPCWSTR text);
    virtual CAdLabel& SetFontBold(BOOL bold);
    virtual CAdLabel& SetFontName(LPCWSTR face, BYTE charSet = ANSI_CHARSET);
    virtual CAdLabel& SetFontUnderline(BOOL on);
    virtual CAdLabel& SetFontItalic(BOOL on);
    virtual CAdLabel& SetFontSize(int points);
    virtual CAdLabel& SetSunken(BOOL on);
    virtual CAdLabel& SetBorder(BOOL on);
    virtual CAdLabel& SetTransparent(BOOL on);
    virtual CAdLabel& FlashText(BOOL on);
    virtual CAdLabel& FlashBackground(BOOL on);
    virtual CAdLabel& SetLink(BOOL link, BOOL notifyParent);
    virtual CAdLabel& SetLinkCursor(HCURSOR cursor);
    virtual CAdLabel& SetText3D(BOOL on, BOOL down = FALSE);
    virtual CAdLabel& SetRotationAngle(int degrees, BOOL rotate);
    virtual CAdLabel& SetText3DColor(COLORREF color);
    virtual CAdLabel& SetFont(const LOGFONTW& lf);
    virtual CAdLabel& SetMailLink(BOOL mail, BOOL notifyParent);
    virtual CAdLabel& SetLinkUrl(LPCWSTR url);

    void SetWindowText(LPCWSTR text) override;
    CString GetWindowText() const override;
    using CWnd::GetWindowText;

    // Paints the label into dc as it shows on the screen.
    void Paint(wxDC& dc);
    bool HandlesPaint() const override { return true; }
    void OnDraw(wxDC& dc) override { Paint(dc); }
    void OnTimer(UINT_PTR id) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    wxWindow* SubclassNative(wxWindow* existing) override;
    void RedrawWithParent();

    // State, for the window's users and for checks.
    const LOGFONTW& GetLogFont() const { return m_lf; }
    COLORREF GetTextColor() const { return m_crText; }
    int GetFlashType() const { return m_nFlashType; }
    BOOL IsFlashOn() const { return m_bFlashState; }
    BOOL IsFlashTimerRunning() const { return m_bTimer; }
    int GetLinkMode() const { return m_nLinkMode; }

protected:
    void OnAttached() override;
    void OnSkinChanged() override;
    void OnStyleChanged(DWORD oldStyle, DWORD oldExStyle) override;

private:
    void RebuildFont();
    void OnLButtonDown();
    void StopFlashTimer();

    CString m_text;
    COLORREF m_crText;
    COLORREF m_cr3DText = RGB(255, 255, 255);
    bool m_hasCustomBrush = false;
    COLORREF m_crCustomBrush = 0;
    COLORREF m_crBack = 0;
    COLORREF m_crGradientEnd = 0;
    BOOL m_bGradient = FALSE;
    LOGFONTW m_lf;
    BOOL m_bFlashState = FALSE;
    BOOL m_bTimer = FALSE;
    int m_nFlashType = LABEL_FLASH_NONE;
    BOOL m_bTransparent = FALSE;
    int m_nLinkMode = LABEL_LINK_NONE;
    BOOL m_bNotifyParent = FALSE;
    HCURSOR m_hCursor = nullptr;
    CString m_strLink;
    BOOL m_b3D = FALSE;
    BOOL m_b3DDown = FALSE;
    BOOL m_bRotated = FALSE;
};
