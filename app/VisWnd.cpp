#include "app/VisWnd.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/pen.h>
#include <wx/window.h>

#include <vector>

#include "app/core/VisLogic.h"
#include "platform/text.h"
#include "platform/wx/gdi.h"

namespace {

wxString Wx(const CString& s) { return wxString(s.c_str()); }

wxFont MakeFont(LPCWSTR face, int height) {
    CString resolved = ResolveFontFace(face);
    wxFont f(wxFontInfo(wxSize(0, height)).Family(wxFONTFAMILY_ROMAN).Weight(wxFONTWEIGHT_MEDIUM));
    if (!resolved.IsEmpty()) f.SetFaceName(Wx(resolved));
    return f;
}

// The background in place of the bitmap resource: a dark panel.
const wxColour kBackground(24, 32, 40);

}  // namespace

CVisWnd::CVisWnd() = default;
CVisWnd::~CVisWnd() = default;

BOOL CVisWnd::Create(DWORD style, const RECT& rect, CWnd* pParent, UINT nID) {
    Init();
    return CreateCustom(style, rect, pParent, nID);
}

void CVisWnd::Init() {
    m_nChannels = 2;
    m_nBitmapId = 255;
    m_crText = 0xFAFAFA;
    Reset();
}

void CVisWnd::Reset() {
    m_nChannels = 2;
    m_nState = 1;
    m_strState.Empty();
    m_strFormat.Empty();
    m_strLength = L"00:00:00";
    m_strPosition = L"00:00:00";
    m_strSize = L"0 KB";
    m_strBits.Empty();
    m_strRate.Empty();
    m_strFileName = L"No Files";
    m_strInfo = L"No Files";
    m_nMode = 1;
    for (int i = 0; i < 100; ++i) m_fLevelL[i] = m_fLevelR[i] = 0;
    m_fPeakL = m_fPeakR = 0;
    m_nScrollX = 0;
    m_bScrolling = FALSE;
    m_nBlink = 0;
}

void CVisWnd::SetSkin(int) {
    m_nBitmapId = 255;
    m_crText = 0xFAFAFA;
}

void CVisWnd::Draw() {
    if (!HasWindow()) return;
    RECT rc;
    GetClientRect(&rc);
    const int W = rc.right - rc.left, H = rc.bottom - rc.top;
    if (W <= 0 || H <= 0) return;
    if (!m_image || m_image->GetWidth() != W || m_image->GetHeight() != H) m_image = std::make_unique<wxBitmap>(W, H);

    wxMemoryDC dc(*m_image);
    dc.SetBackground(wxBrush(kBackground));
    dc.Clear();
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const wxColour text = ToWxColour(m_crText);
    dc.SetTextForeground(text);

    auto centred = [&](const CString& s, int cx, int y) {
        wxCoord w = 0, h = 0;
        dc.GetTextExtent(Wx(s), &w, &h);
        dc.DrawText(Wx(s), vislogic::Centered(cx, w), y);
    };
    auto height = [&]() {
        wxCoord w = 0, h = 0;
        dc.GetTextExtent(wxT("0"), &w, &h);
        return static_cast<int>(h);
    };

    if (!m_fontSmall) {
        m_fontSmall = std::make_unique<wxFont>(MakeFont(L"MS Sans Serif", 15));
        m_fontSize = std::make_unique<wxFont>(MakeFont(L"Arial Narrow", 20));
        m_fontDigital = std::make_unique<wxFont>(MakeFont(L"VeltriscoDigital", 25));
    }
    const wxFont& small = *m_fontSmall;
    const wxFont& sizeFont = *m_fontSize;
    const wxFont& digital = *m_fontDigital;

    dc.SetFont(small);
    const int th = height();
    centred(m_strFormat, W * 11 / 80, H * 10 / 60 - th / 2 - 1);
    centred(m_strRate, W * 11 / 80, H * 24 / 60 - th / 2 - 1);
    centred(m_strBits, W * 11 / 80, H * 38 / 60 - th / 2);
    int blink = m_nBlink;
    const CString state = vislogic::StateLine(m_strState, m_nState, m_strPosition, blink);
    m_nBlink = blink;
    centred(state, W * 20 / 40, H * 6 / 40 - th / 2 - 1);

    vislogic::Picture pic;
    pic.mode = m_nMode;
    pic.channels = m_nChannels;
    pic.levelL = m_fLevelL;
    pic.levelR = m_fLevelR;
    pic.text = m_crText;
    std::vector<vislogic::Prim> prims;
    vislogic::ComposePicture(pic, W, H, prims);
    for (const auto& p : prims) {
        if (p.kind == vislogic::Prim::PIXEL) {
            dc.SetPen(wxPen(ToWxColour(p.color), 1));
            dc.DrawPoint(p.x0, p.y0);
        } else {
            dc.SetPen(wxPen(ToWxColour(p.color), 1));
            dc.DrawLine(p.x0, p.y0, p.x1, p.y1);
        }
    }

    wxCoord iw = 0, ih = 0;
    dc.GetTextExtent(Wx(m_strInfo), &iw, &ih);
    bool scrolling = m_bScrolling != FALSE;
    const int ix = vislogic::InfoLineX(iw, W, scrolling, m_nScrollX);
    m_bScrolling = scrolling;
    dc.DrawText(Wx(m_strInfo), ix, H * 17 / 20 - th / 2 + 1);

    dc.SetFont(sizeFont);
    centred(m_strSize, W * 69 / 80, H * 10 / 60 - height() / 2);
    dc.SetFont(digital);
    centred(m_strLength, W * 69 / 80, H * 20 / 40 - height() / 2);
    dc.SelectObject(wxNullBitmap);

    GetWxWindow()->Refresh(false);
}

void CVisWnd::OnDraw(wxDC& dc) {
    if (m_image && m_image->IsOk()) {
        dc.DrawBitmap(*m_image, 0, 0);
    } else {
        dc.SetBackground(wxBrush(kBackground));
        dc.Clear();
    }
}
