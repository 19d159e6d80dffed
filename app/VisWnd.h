// The status and level display at the top of the main window.  The
// heartbeat writes its fields and calls Draw, which composes the picture
// off screen; painting shows the last picture.
#pragma once

#include <memory>

#include "platform/cstring.h"
#include "platform/wx/wnd.h"

class wxBitmap;
class wxFont;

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
    // Text measures kept from the last picture: a text's width in its slot
    // (measured again only when the text changes), a font's line height.
    enum TextSlot { SLOT_FORMAT, SLOT_RATE, SLOT_BITS, SLOT_STATE, SLOT_SIZE, SLOT_LENGTH, SLOT_COUNT };
    struct Measured {
        CString text;
        int width = -1;
    };
    Measured m_measured[SLOT_COUNT];
    int m_lineHeight[3] = {-1, -1, -1};  // small, size, digital
    std::unique_ptr<wxBitmap> m_image;
    std::unique_ptr<wxFont> m_fontSmall, m_fontSize, m_fontDigital;
};
