#include "app/VisWnd.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/image.h>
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
    const size_t pixels = static_cast<size_t>(W) * H;
    if (m_frame.size() == pixels && now == *m_shown) return;  // the picture on screen is this one
    const bool textsChanged = m_texts.size() != pixels || !SameTexts(now, *m_shown);
    *m_shown = now;

    // The texts change a few times a second at most (the blink, the take's
    // length and size): they are drawn once into a picture of their own,
    // which every heartbeat copies before setting the level picture's
    // pixels on it.
    if (textsChanged) {
        DrawTexts(now);
        m_backdropSent = false;
    }

    vislogic::Picture pic;
    pic.mode = m_nMode;
    pic.channels = m_nChannels;
    pic.levelL = m_fLevelL;
    pic.levelR = m_fLevelR;
    pic.text = m_crText;
    m_prims.clear();
    vislogic::ComposePicture(pic, W, H, m_prims);
    vislogic::ToFills(m_prims, m_fills);
    const RECT picture = vislogic::FillBounds(m_fills);
    const bool clear = std::none_of(std::begin(m_laterInk), std::end(m_laterInk),
                                    [&](const RECT& ink) { return vislogic::Overlap(picture, ink); });
    // The picture as the screen shows it, for a repaint.
    m_frame = clear ? m_texts : m_underPicture;
    vislogic::Rasterize(m_prims, m_frame.data(), W, H);
    if (clear) {
        // The texts stay on the display server; only the lines go.
        m_solids.clear();
        for (const vislogic::Fill& f : m_fills)
            m_solids.push_back({f.r.left, f.r.top, f.r.right - f.r.left, f.r.bottom - f.r.top,
                                vislogic::PixelOf(f.color)});
        if (!m_backdropSent || !m_screen.PaintNow(win, m_solids)) {
            m_screen.SetBackdrop(win, m_texts.data(), W, H);
            m_backdropSent = m_screen.PaintNow(win, m_solids);
        }
        return;
    }
    // The picture reaches a text drawn after it (a window this small, or
    // a long info line): that text goes over the picture.
    wxBitmap image(ToImage(m_frame, W, H));
    {
        wxMemoryDC dc(image);
        DrawLaterTexts(dc, now, nullptr);
    }
    FromImage(image.ConvertToImage(), m_frame);
    vrwx::PaintPixelsNow(win, m_frame.data(), W, H);
}

bool CVisWnd::SameTexts(const Shown& a, const Shown& b) {
    return a.width == b.width && a.height == b.height && a.text == b.text && a.state == b.state &&
           a.info == b.info && a.infoX == b.infoX && a.format == b.format && a.rate == b.rate && a.bits == b.bits &&
           a.size == b.size && a.length == b.length;
}

wxImage CVisWnd::ToImage(const std::vector<uint32_t>& px, int W, int H) {
    wxImage img(W, H, false);
    unsigned char* rgb = img.GetData();
    for (size_t i = 0, n = static_cast<size_t>(W) * H; i < n; ++i) {
        rgb[3 * i] = static_cast<unsigned char>(px[i] >> 16);
        rgb[3 * i + 1] = static_cast<unsigned char>(px[i] >> 8);
        rgb[3 * i + 2] = static_cast<unsigned char>(px[i]);
    }
    return img;
}

void CVisWnd::FromImage(const wxImage& img, std::vector<uint32_t>& px) {
    const size_t n = static_cast<size_t>(img.GetWidth()) * img.GetHeight();
    px.resize(n);
    const unsigned char* rgb = img.GetData();
    for (size_t i = 0; i < n; ++i)
        px[i] = (static_cast<uint32_t>(rgb[3 * i]) << 16) | (static_cast<uint32_t>(rgb[3 * i + 1]) << 8) | rgb[3 * i + 2];
}

int CVisWnd::TextWidth(wxDC& dc, TextSlot slot, const CString& s) {
    if (s.IsEmpty()) return 0;
    // Measuring text costs as much as drawing it: a slot keeps the widths
    // of its last two texts (a blinking line switches between two).
    Measured& m = m_measured[slot];
    for (auto& e : m.entries)
        if (e.width >= 0 && e.text == s) return e.width;
    wxCoord w = 0, h = 0;
    dc.GetTextExtent(Wx(s), &w, &h);
    m.entries[1] = m.entries[0];
    m.entries[0] = {s, static_cast<int>(w)};
    return m.entries[0].width;
}

int CVisWnd::LineHeight(wxDC& dc, int font) {
    if (m_lineHeight[font] < 0) {
        wxCoord w = 0, h = 0;
        dc.GetTextExtent(wxT("0"), &w, &h);
        m_lineHeight[font] = static_cast<int>(h);
    }
    return m_lineHeight[font];
}

void CVisWnd::DrawCentred(wxDC& dc, TextSlot slot, const CString& s, int cx, int y) {
    if (s.IsEmpty()) return;
    dc.DrawText(Wx(s), vislogic::Centered(cx, TextWidth(dc, slot, s)), y);
}

void CVisWnd::StartTexts(wxDC& dc) {
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(ToWxColour(m_crText));
}

// The texts drawn before the picture, then those after it; m_underPicture
// holds the first, m_texts both, m_laterInk where the second are.
void CVisWnd::DrawTexts(const Shown& now) {
    const int W = now.width, H = now.height;
    wxBitmap image(W, H);
    {
        wxMemoryDC dc(image);
        dc.SetBackground(wxBrush(kBackground));
        dc.Clear();
        StartTexts(dc);
        dc.SetFont(*m_fontSmall);
        const int th = LineHeight(dc, 0);
        DrawCentred(dc, SLOT_FORMAT, now.format, W * 11 / 80, H * 10 / 60 - th / 2 - 1);
        DrawCentred(dc, SLOT_RATE, now.rate, W * 11 / 80, H * 24 / 60 - th / 2 - 1);
        DrawCentred(dc, SLOT_BITS, now.bits, W * 11 / 80, H * 38 / 60 - th / 2);
        DrawCentred(dc, SLOT_STATE, now.state, W * 20 / 40, H * 6 / 40 - th / 2 - 1);
    }
    FromImage(image.ConvertToImage(), m_underPicture);
    RECT boxes[kLaterTexts];
    {
        wxMemoryDC dc(image);
        DrawLaterTexts(dc, now, boxes);
    }
    FromImage(image.ConvertToImage(), m_texts);
    // Where each of them left ink, looked for around its own box (a
    // glyph may reach a little beyond it).
    for (int i = 0; i < kLaterTexts; ++i) {
        RECT around = boxes[i];
        around.left -= kInkMargin;
        around.top -= kInkMargin;
        around.right += kInkMargin;
        around.bottom += kInkMargin;
        RECT& ink = m_laterInk[i];
        ink = vislogic::ChangedBounds(m_underPicture.data(), m_texts.data(), W, H, around);
        // A pixel's margin: a glyph's faintest edge may leave the
        // background as it was yet show over a line.
        if (ink.left < ink.right) {
            ink.left -= 1;
            ink.top -= 1;
            ink.right += 1;
            ink.bottom += 1;
        }
    }
}

void CVisWnd::DrawLaterTexts(wxDC& dc, const Shown& now, RECT* boxes) {
    const int W = now.width, H = now.height;
    StartTexts(dc);
    dc.SetFont(*m_fontSmall);
    const int th = LineHeight(dc, 0);
    const int infoY = H * 17 / 20 - th / 2 + 1;
    if (!now.info.IsEmpty()) dc.DrawText(Wx(now.info), now.infoX, infoY);
    if (boxes) boxes[0] = {now.infoX, infoY, now.infoX + now.infoWidth, infoY + th};
    dc.SetFont(*m_fontSize);
    const int sizeY = H * 10 / 60 - LineHeight(dc, 1) / 2;
    DrawCentred(dc, SLOT_SIZE, now.size, W * 69 / 80, sizeY);
    if (boxes) boxes[1] = CentredBox(dc, SLOT_SIZE, now.size, W * 69 / 80, sizeY, LineHeight(dc, 1));
    dc.SetFont(*m_fontDigital);
    const int lengthY = H * 20 / 40 - LineHeight(dc, 2) / 2;
    DrawCentred(dc, SLOT_LENGTH, now.length, W * 69 / 80, lengthY);
    if (boxes) boxes[2] = CentredBox(dc, SLOT_LENGTH, now.length, W * 69 / 80, lengthY, LineHeight(dc, 2));
}

RECT CVisWnd::CentredBox(wxDC& dc, TextSlot slot, const CString& s, int cx, int y, int height) {
    const int w = TextWidth(dc, slot, s);
    const int x = vislogic::Centered(cx, w);
    return {x, y, x + w, y + height};
}

void CVisWnd::OnDraw(wxDC& dc) {
    if (m_shown && m_frame.size() == static_cast<size_t>(m_shown->width) * m_shown->height) {
        vrwx::PaintPixels(dc, m_frame.data(), m_shown->width, m_shown->height);
    } else {
        dc.SetBackground(wxBrush(kBackground));
        dc.Clear();
    }
}
