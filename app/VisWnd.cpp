#include "app/VisWnd.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/graphics.h>
#include <wx/pen.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <algorithm>
#include <iterator>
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
    wxWindow* win = GetWxWindow();
    // Nobody sees it: nothing to compose.  The next heartbeat after the
    // window shows again brings the picture up to date.
    if (!win->IsShownOnScreen()) return;
    if (auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(win)); top && top->IsIconized()) return;
    RECT rc;
    GetClientRect(&rc);
    const int W = rc.right - rc.left, H = rc.bottom - rc.top;
    if (W <= 0 || H <= 0) return;

    if (!m_fontSmall) {
        m_fontSmall = std::make_unique<wxFont>(MakeFont(L"MS Sans Serif", 15));
        m_fontSize = std::make_unique<wxFont>(MakeFont(L"Arial Narrow", 20));
        m_fontDigital = std::make_unique<wxFont>(MakeFont(L"VeltriscoDigital", 25));
    }
    if (!m_shown) m_shown = std::make_unique<Shown>();

    // What this heartbeat shows; the blink and the scrolling step on here.
    Shown now;
    now.width = W;
    now.height = H;
    now.text = m_crText;
    now.mode = m_nMode;
    now.channels = m_nChannels;
    int blink = m_nBlink;
    now.state = vislogic::StateLine(m_strState, m_nState, m_strPosition, blink);
    m_nBlink = blink;
    if (m_strInfo != m_shown->info || m_shown->infoWidth < 0) {
        wxCoord w = 0, h = 0;
        win->GetTextExtent(Wx(m_strInfo), &w, &h, nullptr, nullptr, m_fontSmall.get());
        now.infoWidth = static_cast<int>(w);
    } else {
        now.infoWidth = m_shown->infoWidth;
    }
    bool scrolling = m_bScrolling != FALSE;
    now.infoX = vislogic::InfoLineX(now.infoWidth, W, scrolling, m_nScrollX);
    m_bScrolling = scrolling;
    now.info = m_strInfo;
    now.format = m_strFormat;
    now.rate = m_strRate;
    now.bits = m_strBits;
    now.size = m_strSize;
    now.length = m_strLength;
    std::copy(std::begin(m_fLevelL), std::end(m_fLevelL), now.levelL);
    std::copy(std::begin(m_fLevelR), std::end(m_fLevelR), now.levelR);
    if (m_image && now == *m_shown) return;  // the picture on screen is this one
    *m_shown = now;

    if (!m_image || m_image->GetWidth() != W || m_image->GetHeight() != H) m_image = std::make_unique<wxBitmap>(W, H);
    wxMemoryDC dc(*m_image);
    dc.SetBackground(wxBrush(kBackground));
    dc.Clear();
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(ToWxColour(m_crText));

    // Measuring text costs as much as drawing it: a text is measured again
    // only when it changed.
    auto centred = [&](TextSlot slot, const CString& s, int cx, int y) {
        Measured& m = m_measured[slot];
        if (m.width < 0 || m.text != s) {
            wxCoord w = 0, h = 0;
            dc.GetTextExtent(Wx(s), &w, &h);
            m.text = s;
            m.width = static_cast<int>(w);
        }
        dc.DrawText(Wx(s), vislogic::Centered(cx, m.width), y);
    };
    auto height = [&](int font) {
        if (m_lineHeight[font] < 0) {
            wxCoord w = 0, h = 0;
            dc.GetTextExtent(wxT("0"), &w, &h);
            m_lineHeight[font] = static_cast<int>(h);
        }
        return m_lineHeight[font];
    };

    dc.SetFont(*m_fontSmall);
    const int th = height(0);
    centred(SLOT_FORMAT, now.format, W * 11 / 80, H * 10 / 60 - th / 2 - 1);
    centred(SLOT_RATE, now.rate, W * 11 / 80, H * 24 / 60 - th / 2 - 1);
    centred(SLOT_BITS, now.bits, W * 11 / 80, H * 38 / 60 - th / 2);
    centred(SLOT_STATE, now.state, W * 20 / 40, H * 6 / 40 - th / 2 - 1);

    vislogic::Picture pic;
    pic.mode = m_nMode;
    pic.channels = m_nChannels;
    pic.levelL = m_fLevelL;
    pic.levelR = m_fLevelR;
    pic.text = m_crText;
    std::vector<vislogic::Prim> prims;
    vislogic::ComposePicture(pic, W, H, prims);
    // One pen per colour run, not one per stroke, and the lines of a run
    // stroked as one path: the strokes are level or upright and never share
    // a pixel, so the pixels are those of stroking them one by one, for a
    // fraction of the cost.
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    DWORD penColor = 0;
    bool havePen = false;
    for (size_t i = 0; i < prims.size();) {
        const vislogic::Prim& p = prims[i];
        if (!havePen || p.color != penColor) {
            dc.SetPen(wxPen(ToWxColour(p.color), 1));
            penColor = p.color;
            havePen = true;
        }
        if (p.kind == vislogic::Prim::PIXEL) {
            dc.DrawPoint(p.x0, p.y0);
            ++i;
        } else if (!gc) {
            dc.DrawLine(p.x0, p.y0, p.x1, p.y1);
            ++i;
        } else {
            wxGraphicsPath path = gc->CreatePath();
            for (; i < prims.size() && prims[i].kind == vislogic::Prim::LINE && prims[i].color == penColor; ++i) {
                path.MoveToPoint(prims[i].x0, prims[i].y0);
                path.AddLineToPoint(prims[i].x1, prims[i].y1);
            }
            gc->StrokePath(path);
        }
    }

    dc.DrawText(Wx(now.info), now.infoX, H * 17 / 20 - th / 2 + 1);

    dc.SetFont(*m_fontSize);
    centred(SLOT_SIZE, now.size, W * 69 / 80, H * 10 / 60 - height(1) / 2);
    dc.SetFont(*m_fontDigital);
    centred(SLOT_LENGTH, now.length, W * 69 / 80, H * 20 / 40 - height(2) / 2);
    dc.SelectObject(wxNullBitmap);

    win->Refresh(false);
}

void CVisWnd::OnDraw(wxDC& dc) {
    if (m_image && m_image->IsOk()) {
        dc.DrawBitmap(*m_image, 0, 0);
    } else {
        dc.SetBackground(wxBrush(kBackground));
        dc.Clear();
    }
}
