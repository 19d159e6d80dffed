// The status and level display at the top of the main window.  The
// heartbeat writes its fields and calls Draw, which composes the picture
// off screen; painting shows the last picture.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/core/VisLogic.h"
#include "platform/cstring.h"
#include "platform/wx/gdi.h"
#include "platform/wx/wnd.h"

class wxDC;

class CVisWnd : public CWnd {
public:
    CVisWnd();
    ~CVisWnd() override;

    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* pParent, UINT nID);
    void Init();
    void Reset();
    void SetSkin(int skinIndex);
    void Draw();

    bool HandlesPaint() const override { return true; }
    // The picture last put on the screen: rows of 0x00RRGGBB, as wide as
    // the client area (empty before the first).
    const std::vector<uint32_t>& ShownPixels() const { return m_frame; }
    void OnDraw(wxDC& dc) override;

    int m_nChannels = 2;
    int m_nState = 1;
    CString m_strState;
    CString m_strFormat;
    CString m_strLength = L"00:00:00";
    CString m_strPosition = L"00:00:00";
    CString m_strSize = L"0 KB";
    CString m_strBits;
    CString m_strRate;
    CString m_strFileName = L"No Files";
    CString m_strInfo = L"No Files";
    int m_nMode = 1;
    float m_fLevelL[100] = {};
    float m_fLevelR[100] = {};
    float m_fPeakL = 0, m_fPeakR = 0;
    int m_nScrollX = 0;
    BOOL m_bScrolling = FALSE;
    int m_nBlink = 0;
    UINT m_nBitmapId = 255;
    DWORD m_crText = 0xFAFAFA;

private:
    // Everything the picture is made of, to tell a heartbeat that changes
    // nothing on screen (then nothing is drawn).
    struct Shown {
        int width = 0, height = 0;
        DWORD text = 0;
        int mode = 0, channels = 0;
        CString state, info, format, rate, bits, size, length;
        int infoWidth = -1, infoX = 0;
        float levelL[100] = {}, levelR[100] = {};
        bool operator==(const Shown&) const = default;
    };
    std::unique_ptr<Shown> m_shown;
    static bool SameTexts(const Shown& a, const Shown& b);
    // Text measures kept from the last pictures: a slot's last two texts
    // and their widths, a font's line height.
    enum FontSlot { FONT_SMALL, FONT_SIZE, FONT_DIGITAL, FONT_COUNT };
    enum TextSlot { SLOT_FORMAT, SLOT_RATE, SLOT_BITS, SLOT_STATE, SLOT_SIZE, SLOT_LENGTH, SLOT_COUNT };
    struct Measured {
        struct Entry {
            CString text;
            int width = -1;
        } entries[2];
    };
    int TextWidth(FontSlot font, TextSlot slot, const CString& s);
    int LineHeight(FontSlot font);
    // Draws s centred on cx at y into px; its text box.
    RECT DrawCentred(uint32_t* px, const Shown& now, FontSlot font, TextSlot slot, const CString& s, int cx, int y);
    void DrawTexts(const Shown& now);
    // The info line, the size and the length; boxes (when given) gets
    // each one's text box.
    static constexpr int kLaterTexts = 3;
    static constexpr int kInkMargin = 4;
    static constexpr uint32_t kBackgroundPixel = 0x182028;  // the dark panel in place of the bitmap (24, 32, 40)
    void DrawLaterTexts(uint32_t* px, const Shown& now, RECT* boxes);

    Measured m_measured[SLOT_COUNT];
    int m_lineHeight[FONT_COUNT] = {-1, -1, -1};
    // Pixels (0x00RRGGBB rows): the background with the texts drawn before
    // the picture; with all texts; the picture on screen.
    std::vector<uint32_t> m_underPicture, m_texts, m_frame;
    RECT m_laterInk[kLaterTexts] = {};  // where the texts drawn after the picture show
    std::vector<vislogic::Prim> m_prims;
    std::vector<vislogic::Fill> m_fills;
    std::vector<vrwx::ScreenPicture::Solid> m_solids;
    vrwx::ScreenPicture m_screen;  // m_texts, kept on the display server
    bool m_backdropSent = false;   // m_screen holds the present m_texts
    std::unique_ptr<vrwx::PixelTextPen> m_pens[FONT_COUNT];
};
