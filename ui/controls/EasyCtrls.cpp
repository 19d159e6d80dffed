/*
 * Implements the tooltip the three thin controls share, the button that shows a transport glyph
 * either as symbol-font text or, where that font is missing, as an image drawn from shapes, and
 * the edit whose EditFilter vets both typed characters and every other change to its text. Typed
 * characters reach OnChar through WindowProc, while other changes reach OnTextChanged, which
 * compares them with m_lastText (the last text the filter let through) and rewrites the control
 * when the filter kept less. The button records what it last drew in m_shown, so UpdateGlyphBitmap
 * redraws only when the window, shape, size or colour differ.
 */
#include "ui/controls/EasyCtrls.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/textctrl.h>

// ---------------------------------------------------------------------
// Tooltips

BOOL CEasyToolTip::Ensure(CWnd* owner) {
    // The tooltip control is created once and then reused; Ensure returns TRUE either way.
    if (!m_tip.IsCreated()) {
        m_tip.Create(owner, 0);
        m_tip.Activate(TRUE);
        m_tip.SetMaxTipWidth(400);
    }
    return TRUE;
}

BOOL CEasyToolTip::SetText(CWnd* owner, LPCWSTR text, BOOL activate) {
    Ensure(owner);
    // A single tool with id 1 covers the whole owner; it is added on the first call only, and
    // later calls just replace its text.
    if (m_tip.GetToolCount() == 0) m_tip.AddTool(owner, text, nullptr, 1);
    m_tip.UpdateTipText(text, owner, 1);
    m_tip.Activate(activate);
    return TRUE;
}

// ---------------------------------------------------------------------
// CEasyButton

CEasyButton::CEasyButton() = default;

CEasyButton::~CEasyButton() { DetachHandle(); }

void CEasyButton::SetSymbolText(LPCWSTR glyph) {
    wxWindow* w = GetWxWindow();
    // The symbol font keeps the window's current font attributes, with only the charset and face
    // changed.
    m_font = LogFontFromFont(w ? w->GetFont() : wxFont());
    m_font.lfCharSet = SYMBOL_CHARSET;
    SetLogFontFace(&m_font, L"VeltriscoSymbol");
    m_hasFont = true;
    m_symbol = glyph ? glyph : L"";
    // With the font present the glyph is plain label text, so any image is cleared and m_shown
    // reset, and a later shape is drawn anew.
    if (IsFontInstalled(L"VeltriscoSymbol")) {
        m_shape = GLYPH_NONE;
        m_shown = {};
        if (w) {
            w->SetFont(FontFromLogFont(m_font));
            vrwx::SetButtonImage(w, wxImage());
            w->SetLabel(wxString(m_symbol.c_str()));
        }
        return;
    }
    // Without the font the glyph is drawn as a shape.
    m_shape = GlyphOf(m_symbol);
    // A text that GlyphOf maps to no shape is shown as an ordinary label.
    if (m_shape == GLYPH_NONE) {
        m_shown = {};
        if (w) w->SetLabel(wxString(m_symbol.c_str()));
        return;
    }
    UpdateGlyphBitmap();
}

void CEasyButton::UpdateGlyphBitmap() {
    wxWindow* b = GetWxWindow();
    if (!b || m_shape == GLYPH_NONE) return;
    wxSize s = b->GetClientSize();
    // The glyph fills three fifths of the shorter client side and is never under 8 pixels: a 40x25
    // button gives 25*3/5 = 15.
    int side = std::max(8, std::min(s.x, s.y) * 3 / 5);
    const COLORREF color = GetWindowSysColor(this, COLOR_BTNTEXT);
    const ShownGlyph wanted{b, m_shape, side, color};
    if (wanted == m_shown) return;
    // The shape in the caption's colour over white, made transparent by
    // its whiteness (so its edges blend into any button face).
    wxBitmap bmp(side, side, 24);
    {
        wxMemoryDC dc(bmp);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        DrawGlyph(dc, m_shape, RECT{0, 0, side, side}, RGB(0, 0, 0));
    }
    wxImage mask = bmp.ConvertToImage();
    wxImage img(side, side);
    img.InitAlpha();
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            img.SetRGB(x, y, GetRValue(color), GetGValue(color), GetBValue(color));
            // Every pixel takes the caption colour; alpha is the inverse of the black-on-white
            // drawing's red channel, so black becomes opaque, white transparent and grey edges
            // partly see-through.
            img.SetAlpha(x, y, static_cast<unsigned char>(255 - mask.GetRed(x, y)));
        }
    // The label is emptied so only the image shows.
    b->SetLabel(wxString());
    vrwx::SetButtonImage(b, img);
    m_shown = wanted;
}

void CEasyButton::DrawGlyph(wxDC& dc, ButtonGlyph glyph, const RECT& r, COLORREF color) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int side = std::min(w, h);
    // The shape sits in a centred square of side min(w, h): a 30x20 rect gives side 20 and x0 =
    // left + 5.
    const int x0 = r.left + (w - side) / 2, y0 = r.top + (h - side) / 2;
    wxColour c = ToWxColour(color);
    dc.SetPen(wxPen(c, 1));
    dc.SetBrush(wxBrush(c));
    // A right-pointing triangle spanning width pixels from left, its tip at half height.
    auto triangle = [&](int left, int width) {
        wxPoint pts[3] = {wxPoint(left, y0), wxPoint(left, y0 + side - 1), wxPoint(left + width - 1, y0 + side / 2)};
        dc.DrawPolygon(3, pts);
    };
    switch (glyph) {
        case GLYPH_RECORD: dc.DrawEllipse(x0, y0, side, side); break;
        case GLYPH_PLAY: triangle(x0 + side / 8, side - side / 8); break;
        // The stop square is inset by a tenth of the side on each edge.
        case GLYPH_STOP: dc.DrawRectangle(x0 + side / 10, y0 + side / 10, side - side / 5, side - side / 5); break;
        case GLYPH_PAUSE: {
            int bar = side / 3;
            dc.DrawRectangle(x0 + side / 10, y0, bar, side);
            dc.DrawRectangle(x0 + side - side / 10 - bar, y0, bar, side);
            break;
        }
        case GLYPH_CONTINUE: {
            int bar = side / 5;
            dc.DrawRectangle(x0, y0, bar, side);
            // The bar, a gap of side/8, then the triangle in the space that is left.
            triangle(x0 + bar + side / 8, side - bar - side / 8);
            break;
        }
        case GLYPH_NONE: break;
    }
}

CString CEasyButton::GetWindowText() const {
    // A glyph drawn as a shape leaves the caption empty, so the stored symbol stands for it.
    if (m_shape != GLYPH_NONE) return m_symbol;
    return CButton::GetWindowText();
}

void CEasyButton::SetWindowText(LPCWSTR text) {
    // Once a symbol font is set, any new text goes through SetSymbolText and shows as a glyph or
    // shape as well.
    if (m_hasFont) {
        SetSymbolText(text);
        return;
    }
    CButton::SetWindowText(text);
}

void CEasyButton::OnSkinChanged() {
    // The caption colour can change with the skin; when nothing differs, the m_shown comparison
    // skips the redraw.
    UpdateGlyphBitmap();
    CButton::OnSkinChanged();
}

// ---------------------------------------------------------------------

CEasyComboBox::~CEasyComboBox() { DetachHandle(); }

// ---------------------------------------------------------------------
// CEasyEdit

CEasyEdit::~CEasyEdit() { DetachHandle(); }

void CEasyEdit::SetInputMode(int mode, BOOL upperCase) {
    m_filter.inputMode = mode;
    m_filter.upperCase = upperCase != FALSE;
}

void CEasyEdit::SetFileNameFilter(BOOL on) { m_filter.fileNameFilter = on != FALSE; }

BOOL CEasyEdit::EnableInput(BOOL on) {
    m_filter.inputEnabled = on != FALSE;
    // Editable only while input is enabled and the style is not ES_READONLY.
    if (wxTextCtrl* t = Text()) t->SetEditable(m_filter.inputEnabled && !(GetStyle() & ES_READONLY));
    return TRUE;
}

void CEasyEdit::OnAttached() {
    CEdit::OnAttached();
    if (wxTextCtrl* t = Text()) {
        // The starting text becomes the baseline for the first change that is not typed.
        m_lastText = t->GetValue().ToStdWstring();
        if (!m_filter.inputEnabled) t->SetEditable(false);
    }
    // Pasting is routed as WM_PASTE so WindowProc's disabled-input check applies; the native paste
    // goes on only when RouteEvent reports true.
    EventHook()->Bind(wxEVT_TEXT_PASTE, [this](wxClipboardTextEvent& e) {
        if (RouteEvent(e, WM_PASTE, 0, 0)) e.Skip();
    });
    EventHook()->Bind(wxEVT_MIDDLE_DOWN, [this](wxMouseEvent& e) {
        // The X selection pastes with the middle button.
        if (m_filter.inputEnabled) e.Skip();
    });
}

LRESULT CEasyEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // With input disabled, keys, characters, the right button (the context menu) and pasting are
    // swallowed.
    if (!m_filter.inputEnabled &&
        (message == WM_KEYDOWN || message == WM_CHAR || message == WM_RBUTTONDOWN || message == WM_PASTE))
        return 0;
    // Every typed character is vetted by the filter instead of going straight to the control.
    if (message == WM_CHAR) {
        OnChar(static_cast<wchar_t>(wParam));
        return 0;
    }
    return CEdit::WindowProc(message, wParam, lParam);
}

void CEasyEdit::OnChar(wchar_t ch) {
    wxTextCtrl* t = Text();
    if (!t) return;
    long from = 0, to = 0;
    t->GetSelection(&from, &to);
    std::wstring text = t->GetValue().ToStdWstring();
    // The characters on either side of the selection, 0 at an end: in "abc" with the caret after
    // 'b', prev is 'b' and next is 'c'.
    wchar_t prev = from > 0 && static_cast<size_t>(from) <= text.size() ? text[static_cast<size_t>(from - 1)] : 0;
    wchar_t next = static_cast<size_t>(to) < text.size() ? text[static_cast<size_t>(to)] : 0;
    wchar_t put = 0;
    if (!m_filter.AcceptTyped(ch, prev, next, &put)) return;  // consumed
    if (put == ch) {
        Default();  // typed as usual
        return;
    }
    // The upper-case option types the capital instead.
    t->WriteText(wxString(1, put));
}

void CEasyEdit::OnTextChanged(bool fromCode) {
    wxTextCtrl* t = Text();
    if (!t) return;
    std::wstring now = t->GetValue().ToStdWstring();
    // Text set from code is not filtered, but it becomes the new baseline.
    if (fromCode) {
        m_lastText = now;
        CEdit::OnTextChanged(true);
        return;
    }
    // Whatever came in other than by typing passes the same filter.
    int caret = 0;
    // The filter compares the old and new text and returns what it keeps, with the caret position
    // to restore.
    CString kept = m_filter.FilterChange(CString(m_lastText), CString(now), &caret);
    if (kept != now) {
        m_settingFromCode = true;
        t->ChangeValue(wxString(kept.c_str()));
        t->SetInsertionPoint(caret);
        m_settingFromCode = false;
    }
    // A change the filter fully undid raises no change notification.
    if (kept == m_lastText) return;
    m_lastText = kept;
    CEdit::OnTextChanged(false);
}
