#include "app/VisWnd.h"

#include <wx/brush.h>
#include <wx/dc.h>
#include <wx/font.h>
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
    RECT rc;
    GetClientRect(&rc);
    const int W = rc.right - rc.left, H = rc.bottom - rc.top;
    if (W <= 0 || H <= 0) return;

    if (!m_pens[FONT_SMALL]) {
        m_pens[FONT_SMALL] = std::make_unique<vrwx::PixelTextPen>(MakeFont(L"MS Sans Serif", 15));
        m_pens[FONT_SIZE] = std::make_unique<vrwx::PixelTextPen>(MakeFont(L"Arial Narrow", 20));
        m_pens[FONT_DIGITAL] = std::make_unique<vrwx::PixelTextPen>(MakeFont(L"VeltriscoDigital", 25));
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
    now.infoWidth = TextWidth(FONT_SMALL, PLACE_INFO, m_strInfo);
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
    // Nobody sees it: nothing to compose.  The next heartbeat after the
    // window shows again brings the picture up to date.  (Asked only now:
    // asking the toolkit costs more than finding the picture unchanged.)
    if (!win->IsShownOnScreen()) return;
    if (auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(win)); top && top->IsIconized()) return;
    // The texts change a few times a second at most (the blink, the take's
    // length and size): they are drawn once into a picture of their own,
    // which every heartbeat copies before setting the level picture's
    // pixels on it.
    if (m_texts.size() != pixels || !SameTexts(now, *m_shown))
        m_backdropStale = vislogic::Union(m_backdropStale, DrawTexts(now));
    *m_shown = now;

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
    vislogic::Rasterize(m_fills, m_frame.data(), W, H);
    if (clear) {
        // The texts stay on the display server; only the lines go.
        m_solids.clear();
        for (const vislogic::Fill& f : m_fills)
            m_solids.push_back({f.r.left, f.r.top, f.r.right - f.r.left, f.r.bottom - f.r.top,
                                vislogic::PixelOf(f.color)});
        // The server's copy of the texts gets what changed of them.
        if (m_backdropSent && m_backdropStale.left < m_backdropStale.right)
            m_screen.SetBackdrop(win, m_texts.data(), W, H, &m_backdropStale);
        m_backdropStale = {0, 0, 0, 0};
        if (!m_backdropSent || !m_screen.PaintNow(win, m_solids)) {
            m_screen.SetBackdrop(win, m_texts.data(), W, H);
            m_backdropSent = m_screen.PaintNow(win, m_solids);
        }
        return;
    }
    // The picture reaches a text drawn after it (a window this small, or
    // a long info line): that text goes over the picture.
    DrawLaterTexts(m_frame.data(), now);
    vrwx::PaintPixelsNow(win, m_frame.data(), W, H);
}

bool CVisWnd::SameTexts(const Shown& a, const Shown& b) {
    return a.width == b.width && a.height == b.height && a.text == b.text && a.state == b.state &&
           a.info == b.info && a.infoX == b.infoX && a.format == b.format && a.rate == b.rate && a.bits == b.bits &&
           a.size == b.size && a.length == b.length;
}

int CVisWnd::TextWidth(FontSlot font, Place place, const CString& s) {
    if (s.IsEmpty()) return 0;
    // A place keeps the widths of its last two texts (a blinking line
    // switches between two).
    Measured& m = m_measured[place];
    for (auto& e : m.entries)
        if (e.width >= 0 && e.text == s) return e.width;
    m.entries[1] = m.entries[0];
    m.entries[0] = {s, m_pens[font]->Width(s.c_str())};
    return m.entries[0].width;
}

int CVisWnd::LineHeight(FontSlot font) {
    if (m_lineHeight[font] < 0) m_lineHeight[font] = m_pens[font]->LineHeight();
    return m_lineHeight[font];
}

void CVisWnd::PlaceTexts(const Shown& now, Placed (&out)[PLACE_COUNT]) {
    const int W = now.width, H = now.height;
    const int th = LineHeight(FONT_SMALL);
    auto centred = [&](Place p, FontSlot font, const CString& s, int cx, int y) {
        out[p].text = s;
        out[p].font = font;
        out[p].x = vislogic::Centered(cx, TextWidth(font, p, s));
        out[p].y = y;
    };
    centred(PLACE_FORMAT, FONT_SMALL, now.format, W * 11 / 80, H * 10 / 60 - th / 2 - 1);
    centred(PLACE_RATE, FONT_SMALL, now.rate, W * 11 / 80, H * 24 / 60 - th / 2 - 1);
    centred(PLACE_BITS, FONT_SMALL, now.bits, W * 11 / 80, H * 38 / 60 - th / 2);
    centred(PLACE_STATE, FONT_SMALL, now.state, W * 20 / 40, H * 6 / 40 - th / 2 - 1);
    out[PLACE_INFO].text = now.info;
    out[PLACE_INFO].font = FONT_SMALL;
    out[PLACE_INFO].x = now.infoX;
    out[PLACE_INFO].y = H * 17 / 20 - th / 2 + 1;
    centred(PLACE_SIZE, FONT_SIZE, now.size, W * 69 / 80, H * 10 / 60 - LineHeight(FONT_SIZE) / 2);
    centred(PLACE_LENGTH, FONT_DIGITAL, now.length, W * 69 / 80,
            H * 20 / 40 - LineHeight(FONT_DIGITAL) / 2);
}

// The texts change one or two at a time (the take's size every heartbeat,
// its length every second, the blinking state): only where the changed
// ones were and are now is composed again.
RECT CVisWnd::DrawTexts(const Shown& now) {
    const int W = now.width, H = now.height;
    const RECT whole{0, 0, W, H};
    Placed placed[PLACE_COUNT];
    PlaceTexts(now, placed);
    const bool anew = m_texts.size() != static_cast<size_t>(W) * H || now.width != m_shown->width ||
                      now.height != m_shown->height || now.text != m_shown->text;
    std::vector<RECT> areas;
    for (int i = 0; i < PLACE_COUNT; ++i) {
        Placed& p = placed[i];
        const Placed& was = m_placed[i];
        if (!anew && p.text == was.text && p.x == was.x && p.y == was.y) {
            p.reach = was.reach;
            continue;
        }
        p.reach = m_pens[p.font]->Reach(p.text.c_str(), p.x, p.y);
        if (!anew) {
            areas.push_back(was.reach);
            areas.push_back(p.reach);
        }
    }
    std::copy(std::begin(placed), std::end(placed), std::begin(m_placed));
    if (anew) {
        m_underPicture.assign(static_cast<size_t>(W) * H, kBackgroundPixel);
        m_texts.assign(static_cast<size_t>(W) * H, kBackgroundPixel);
        areas.assign(1, whole);
    }
    RECT changed{0, 0, 0, 0};
    for (RECT& a : areas) {
        a = vislogic::Intersection(a, whole);
        if (a.left >= a.right || a.top >= a.bottom) continue;
        ComposeTexts(now, a);
        changed = vislogic::Union(changed, a);
    }
    // Where each text drawn after the picture left ink (a glyph's faintest
    // edge may leave the background as it was yet show over a line: a
    // pixel's margin).
    for (int i = 0; i < kLaterTexts; ++i) {
        const RECT& reach = m_placed[kFirstLater + i].reach;
        if (!anew && !vislogic::Overlap(reach, changed)) continue;
        RECT& ink = m_laterInk[i];
        ink = vislogic::ChangedBounds(m_underPicture.data(), m_texts.data(), W, H, reach);
        if (ink.left < ink.right) {
            ink.left -= 1;
            ink.top -= 1;
            ink.right += 1;
            ink.bottom += 1;
        }
    }
    return changed;
}

void CVisWnd::ComposeTexts(const Shown& now, const RECT& area) {
    const int W = now.width, H = now.height;
    const uint32_t ink = vislogic::PixelOf(now.text);
    const size_t cols = static_cast<size_t>(area.right - area.left);
    for (int row = area.top; row < area.bottom; ++row) {
        uint32_t* p = m_underPicture.data() + static_cast<size_t>(row) * W + area.left;
        std::fill(p, p + cols, kBackgroundPixel);
    }
    for (int i = 0; i < kFirstLater; ++i) {
        const Placed& p = m_placed[i];
        if (vislogic::Overlap(p.reach, area))
            m_pens[p.font]->Draw(m_underPicture.data(), W, H, p.text.c_str(), p.x, p.y, ink, &area);
    }
    for (int row = area.top; row < area.bottom; ++row) {
        const size_t at = static_cast<size_t>(row) * W + area.left;
        std::copy(m_underPicture.begin() + at, m_underPicture.begin() + at + cols, m_texts.begin() + at);
    }
    for (int i = kFirstLater; i < PLACE_COUNT; ++i) {
        const Placed& p = m_placed[i];
        if (vislogic::Overlap(p.reach, area))
            m_pens[p.font]->Draw(m_texts.data(), W, H, p.text.c_str(), p.x, p.y, ink, &area);
    }
}

std::vector<uint32_t> CVisWnd::TextsComposedWhole() const {
    if (!m_shown || m_texts.empty()) return {};
    const int W = m_shown->width, H = m_shown->height;
    const uint32_t ink = vislogic::PixelOf(m_shown->text);
    std::vector<uint32_t> px(static_cast<size_t>(W) * H, kBackgroundPixel);
    for (const Placed& p : m_placed) m_pens[p.font]->Draw(px.data(), W, H, p.text.c_str(), p.x, p.y, ink);
    return px;
}

void CVisWnd::DrawLaterTexts(uint32_t* px, const Shown& now) {
    const uint32_t ink = vislogic::PixelOf(now.text);
    for (int i = kFirstLater; i < PLACE_COUNT; ++i) {
        const Placed& p = m_placed[i];
        m_pens[p.font]->Draw(px, now.width, now.height, p.text.c_str(), p.x, p.y, ink);
    }
}

void CVisWnd::OnDraw(wxDC& dc) {
    if (m_shown && m_frame.size() == static_cast<size_t>(m_shown->width) * m_shown->height) {
        vrwx::PaintPixels(dc, m_frame.data(), m_shown->width, m_shown->height);
    } else {
        dc.SetBackground(wxBrush(kBackground));
        dc.Clear();
    }
}
