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
    // The texts' picture as kept (composed again only where a text
    // changed), and the same texts composed whole, to check one against
    // the other (both empty before the first picture).
    const std::vector<uint32_t>& TextsPixels() const { return m_texts; }
    std::vector<uint32_t> TextsComposedWhole() const;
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
    enum FontSlot { FONT_SMALL, FONT_SIZE, FONT_DIGITAL, FONT_COUNT };
    // Each text where it goes: the four drawn before the picture, then
    // the info line, the size and the length, drawn after it.
    enum Place { PLACE_FORMAT, PLACE_RATE, PLACE_BITS, PLACE_STATE, PLACE_INFO, PLACE_SIZE, PLACE_LENGTH, PLACE_COUNT };
    // Text measures kept from the last pictures: a place's last two texts
    // and their widths, a font's line height.
    struct Measured {
        struct Entry {
            CString text;
            int width = -1;
        } entries[2];
    };
    int TextWidth(FontSlot font, Place place, const CString& s);
    int LineHeight(FontSlot font);
    static constexpr int kFirstLater = PLACE_INFO;
    static constexpr int kLaterTexts = PLACE_COUNT - kFirstLater;
    struct Placed {
        CString text;
        FontSlot font = FONT_SMALL;
        int x = 0, y = 0;
        RECT reach = {};  // where drawing it may change pixels
    };
    void PlaceTexts(const Shown& now, Placed (&out)[PLACE_COUNT]);
    // Brings m_underPicture and m_texts to the texts of now, composing
    // again only where a text changed; where pixels changed (empty when
    // none did).
    RECT DrawTexts(const Shown& now);
    // Composes the texts anew within area of both pictures.
    void ComposeTexts(const Shown& now, const RECT& area);
    // The texts drawn after the picture, over px.
    void DrawLaterTexts(uint32_t* px, const Shown& now);
    static constexpr uint32_t kBackgroundPixel = 0x182028;  // the dark panel in place of the bitmap (24, 32, 40)

    Measured m_measured[PLACE_COUNT];
    int m_lineHeight[FONT_COUNT] = {-1, -1, -1};
    // Pixels (0x00RRGGBB rows): the background with the texts drawn before
    // the picture; with all texts; the picture on screen.
    std::vector<uint32_t> m_underPicture, m_texts, m_frame;
    Placed m_placed[PLACE_COUNT];       // the texts as m_texts holds them (when it holds any)
    RECT m_laterInk[kLaterTexts] = {};  // where the texts drawn after the picture show
    std::vector<vislogic::Prim> m_prims;
    std::vector<vislogic::Fill> m_fills;
    std::vector<vrwx::ScreenPicture::Solid> m_solids;
    vrwx::ScreenPicture m_screen;  // m_texts, kept on the display server
    bool m_backdropSent = false;   // m_screen holds m_texts but for m_backdropStale
    RECT m_backdropStale = {};     // where m_texts changed since m_screen got it
    std::unique_ptr<vrwx::PixelTextPen> m_pens[FONT_COUNT];
};
