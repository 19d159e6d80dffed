// Colours and fonts of the window layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cstring.h"
#include "platform/wx/winconst.h"

class CWnd;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;
class wxColour;

// The system colour of an index (COLOR_...): the active skin's colour while
// dialogs are skinned (as the skin kit makes every dialog look), else the
// desktop's own.
COLORREF GetSysColor(int index);
// The colour a window shows for an index: the skin's when the window's
// top-level window is skinned, else the desktop's.  Owner-drawn controls
// read their colours through this when they paint.
COLORREF GetWindowSysColor(const CWnd* wnd, int index);
// The desktop's own colour, whatever the skin.
COLORREF GetDesktopSysColor(int index);

wxColour ToWxColour(COLORREF c);
COLORREF FromWxColour(const wxColour& c);

// Whether a font family is installed.
bool IsFontInstalled(LPCWSTR face);
// The face to use for one the program names: itself when installed; for
// "VeltriscoDigital" the seven-segment face of fonts-dseg ("DSEG7
// Classic") when that is installed; else an empty string (the caller falls
// back, e.g. to shapes or the default font).
CString ResolveFontFace(LPCWSTR face);

// ---------------------------------------------------------------------
// Fonts as the Windows font description, and drawing text as DrawText.
#define FW_NORMAL 400
#define FW_BOLD 700
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define LF_FACESIZE 32

struct LOGFONTW {
    LONG lfHeight = 0;  // < 0: character height in pixels; > 0: cell height
    LONG lfWidth = 0;
    LONG lfEscapement = 0;  // tenths of a degree
    LONG lfOrientation = 0;
    LONG lfWeight = FW_NORMAL;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = DEFAULT_CHARSET;
    WCHAR lfFaceName[LF_FACESIZE] = {};
};
using LOGFONT = LOGFONTW;

class wxFont;
class wxDC;
class wxWindow;
class wxImage;

wxFont FontFromLogFont(const LOGFONTW& lf);
LOGFONTW LogFontFromFont(const wxFont& f);
// Copies at most LF_FACESIZE - 1 characters of face.
void SetLogFontFace(LOGFONTW* lf, LPCWSTR face);
// The pixel height of a point size on this display (lfHeight is its negative).
int PointsToPixels(int points);

// Draws text in r as DrawText does with these flags (DT_LEFT, DT_CENTER,
// DT_RIGHT, DT_VCENTER, DT_BOTTOM, DT_SINGLELINE, DT_WORDBREAK,
// DT_EXPANDTABS, DT_END_ELLIPSIS; '&' is shown as it is with
// DT_NOPREFIX, else "&&" becomes '&' and single '&' disappears).
void DrawTextRect(wxDC& dc, const CString& text, const RECT& r, UINT format);

// ---------------------------------------------------------------------
// Cursors
struct HCURSOR__;
using HCURSOR = HCURSOR__*;
#define IDC_ARROW (reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(32512)))
#define IDC_IBEAM (reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(32513)))
#define IDC_WAIT (reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(32514)))
#define IDC_HAND (reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(32649)))
// A system cursor by its id (null for an id it does not know).
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR id);
inline HCURSOR LoadCursor(HINSTANCE instance, LPCWSTR id) { return LoadCursorW(instance, id); }
// The toolkit's cursor id (wxStockCursor) of a cursor handle.
int StockCursorOf(HCURSOR cursor);
// The cursor a handle stands for: a system one, or a picture of the
// program's resources (type CURSOR, named by its number, hot spot in its
// top-left part) that LoadCursorW(nullptr, MAKEINTRESOURCE(id)) found.
class wxCursor;
wxCursor CursorOf(HCURSOR cursor);

namespace vrwx {
// A picture (PNG) of the program's resources, by type and number; an
// invalid image when there is none.
wxImage LoadProgramImage(const wchar_t* type, unsigned id);
}  // namespace vrwx

namespace vrwx {
// What a window shows on the screen now (it must be mapped); an invalid
// image when it cannot be read.
wxImage CaptureWindow(wxWindow* w);
// Shows a top-level window and waits until the window system has mapped
// it, so that it can be painted at once.
void ShowNow(wxWindow* w);
// Shows pixels (rows of width values 0x00RRGGBB) at the top left of a
// paint handler's DC.
void PaintPixels(wxDC& dc, const std::uint32_t* px, int width, int height);
// The same straight onto w's client area on the screen, now, rather than
// at the event loop's next frame; nothing when w is not on the screen.
void PaintPixelsNow(wxWindow* w, const std::uint32_t* px, int width, int height);
// Texts of one font drawn straight into pixels of our own (rows of width
// values 0x00RRGGBB), as the screen's text settings draw them.  The text
// last measured is kept laid out, so measuring a text and then drawing it
// lays it out once.
class PixelTextPen {
public:
    explicit PixelTextPen(const wxFont& font);
    ~PixelTextPen();
    PixelTextPen(const PixelTextPen&) = delete;
    PixelTextPen& operator=(const PixelTextPen&) = delete;
    // The width of s and the height of a line, in pixels.
    int Width(const std::wstring& s);
    int LineHeight();
    // Where drawing s with the top left of its line at (x, y) may change
    // pixels: its ink and its line, with a pixel around them; empty for an
    // empty s.
    RECT Reach(const std::wstring& s, int x, int y);
    // Draws s with the top left of its line at (x, y), in rgb (0x00RRGGBB),
    // blended over px (width x height); what falls outside, or outside
    // clip when one is given, is left as it was.
    void Draw(std::uint32_t* px, int width, int height, const std::wstring& s, int x, int y, std::uint32_t rgb,
              const RECT* clip = nullptr);

private:
    PangoLayout* Layout(const std::wstring& s);
    PangoContext* m_context = nullptr;
    PangoLayout* m_layout = nullptr;
    std::wstring m_laidOut;  // the text m_layout holds
    bool m_anyLaidOut = false;
};
// A picture shown straight on a window's client area, made of a still
// backdrop kept on the display server (sent again only when it changes)
// and solid rectangles painted over it: a frame that changes only the
// rectangles sends no pixels and waits for no answer.
class ScreenPicture {
public:
    struct Solid {
        int x, y, width, height;
        std::uint32_t rgb;  // 0x00RRGGBB
    };
    ScreenPicture() = default;
    ScreenPicture(const ScreenPicture&) = delete;
    ScreenPicture& operator=(const ScreenPicture&) = delete;
    ~ScreenPicture();
    // The backdrop's pixels (rows of width values 0x00RRGGBB), for w.
    // With part, only that rectangle of them changed: when the backdrop
    // held is as large, only that part is sent.
    void SetBackdrop(wxWindow* w, const std::uint32_t* px, int width, int height, const RECT* part = nullptr);
    // Paints the backdrop and then the rectangles onto w now, in order;
    // false (nothing painted) without a backdrop or when w is not shown.
    bool PaintNow(wxWindow* w, const std::vector<Solid>& solids);

private:
    cairo_surface_t* m_backdrop = nullptr;
    int m_width = 0, m_height = 0;
};
// Paints what changed in w's top-level window now, its pending layout
// first, without running the event loop: for a box that shows a job's
// progress while the job keeps the loop waiting.
void RepaintNow(wxWindow* w);
// The outline of hwnd's top-level window with the window manager's frame,
// in screen coordinates, from the frame extents the manager sets on it;
// FALSE (out cleared) when it sets none.
BOOL GetExtendedFrameBounds(HWND hwnd, RECT* out);
// Lets a top-level window show only its rows [top, top + height) (a band
// of its full width; height 0: nothing); height < 0 shows all of it again.
// What lies outside the band is neither drawn nor clicked.
void SetVisibleRows(wxWindow* w, int top, int height);
}  // namespace vrwx

namespace vrwx {
// Shows an image (with its alpha) on a push button in place of a caption;
// an invalid image takes it away.
void SetButtonImage(wxWindow* button, const wxImage& image);
}  // namespace vrwx
