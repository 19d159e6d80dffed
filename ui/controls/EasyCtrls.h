// Thin controls with a tooltip: the button (which can show a transport
// glyph of the symbol font "VeltriscoSymbol", drawn as a shape where that
// font is missing), the combo box, and the edit with input filters that
// hold for typed and pasted text alike.
#pragma once

#include "platform/wx/controls.h"
#include "platform/wx/gdi.h"
#include "ui/logic/edit_filter.h"
#include "ui/logic/glyph_logic.h"

class wxDC;

// The tooltip the three controls share.
class CEasyToolTip {
public:
    BOOL Ensure(CWnd* owner);
    BOOL SetText(CWnd* owner, LPCWSTR text, BOOL activate);
    CToolTipCtrl& Control() { return m_tip; }
    const CToolTipCtrl& Control() const { return m_tip; }

private:
    CToolTipCtrl m_tip;
};

class CEasyButton : public CButton {
public:
    CEasyButton();
    ~CEasyButton() override;

    BOOL EnsureToolTip() { return m_tip.Ensure(this); }
    BOOL SetToolTipText(LPCWSTR text, BOOL activate = TRUE) { return m_tip.SetText(this, text, activate); }
    const CToolTipCtrl& GetToolTip() const { return m_tip.Control(); }

    // Shows a glyph of the symbol font as the caption.
    void SetSymbolText(LPCWSTR glyph);
    const LOGFONTW& GetSymbolFont() const { return m_font; }
    bool HasSymbolFont() const { return m_hasFont; }
    // Whether the glyph is drawn as a shape (the symbol font is missing).
    bool DrawsGlyphAsShape() const { return m_shape != GLYPH_NONE; }
    CString GetWindowText() const override;
    using CWnd::GetWindowText;
    void SetWindowText(LPCWSTR text) override;

    // Draws a transport glyph as a shape centred in r.
    static void DrawGlyph(wxDC& dc, ButtonGlyph glyph, const RECT& r, COLORREF color);

protected:
    void OnSkinChanged() override;

private:
    void UpdateGlyphBitmap();
    CEasyToolTip m_tip;
    LOGFONTW m_font;
    bool m_hasFont = false;
    CString m_symbol;
    ButtonGlyph m_shape = GLYPH_NONE;
    // The glyph the button shows now: the same one is not drawn again.
    struct ShownGlyph {
        const void* window = nullptr;
        ButtonGlyph shape = GLYPH_NONE;
        int side = 0;
        COLORREF color = 0;
        bool operator==(const ShownGlyph&) const = default;
    } m_shown;
};

class CEasyComboBox : public CComboBox {
public:
    ~CEasyComboBox() override;
    BOOL EnsureToolTip() { return m_tip.Ensure(this); }
    BOOL SetToolTipText(LPCWSTR text, BOOL activate = TRUE) { return m_tip.SetText(this, text, activate); }
    const CToolTipCtrl& GetToolTip() const { return m_tip.Control(); }

private:
    CEasyToolTip m_tip;
};

class CEasyEdit : public CEdit {
public:
    ~CEasyEdit() override;
    BOOL EnsureToolTip() { return m_tip.Ensure(this); }
    BOOL SetToolTipText(LPCWSTR text, BOOL activate = TRUE) { return m_tip.SetText(this, text, activate); }
    const CToolTipCtrl& GetToolTip() const { return m_tip.Control(); }

    // mode: 0 any character, 1 digits, 2 letters, 3 letters and digits.
    void SetInputMode(int mode, BOOL upperCase = FALSE);
    void SetFileNameFilter(BOOL on);
    // FALSE: typing, the context menu and pasting change nothing; the text
    // can still be set from code.
    BOOL EnableInput(BOOL on);
    const EditFilter& Filter() const { return m_filter; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnAttached() override;
    void OnTextChanged(bool fromCode) override;

private:
    void OnChar(wchar_t ch);
    CEasyToolTip m_tip;
    EditFilter m_filter;
    std::wstring m_lastText;
};
