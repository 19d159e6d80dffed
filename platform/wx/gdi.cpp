/*
 * Bridges Windows-style colour, font, text, cursor and pixel drawing calls onto wxWidgets, GTK,
 * Pango and cairo. A system colour is looked up in the skin kit first, then (for COLOR_BTNFACE) in
 * the top-level window's GTK theme background, then in wx system settings. DrawTextRect imitates
 * DrawText: it strips '&' prefixes, expands tabs, splits and wraps lines, then places and clips
 * each line. Cursor handles carry the id value itself: stock ids map to wx stock cursors and
 * smaller numbers name PNG resources read by LoadProgramImage. PixelSurface and ScreenDraw are the
 * shared pieces under PaintPixelsNow, PixelTextPen, ScreenPicture and RepaintNow, which paint
 * straight on the screen without waiting for the event loop's frame.
 */
#include "platform/wx/gdi.h"

#include "platform/text.h"

#include <wx/colour.h>
#include <wx/cursor.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/mstream.h>
#include <wx/fontenum.h>
#include <wx/font.h>
#include <wx/settings.h>

#include "platform/wx/programres.h"
#include "platform/wx/skinkit.h"
#include "platform/wx/wnd.h"
#include "platform/wx/xdraw.h"

wxColour ToWxColour(COLORREF c) { return wxColour(GetRValue(c), GetGValue(c), GetBValue(c)); }

// An invalid colour becomes 0, the same value as black.
COLORREF FromWxColour(const wxColour& c) { return c.IsOk() ? RGB(c.Red(), c.Green(), c.Blue()) : 0; }

COLORREF GetDesktopSysColor(int index) {
    // Out-of-range indices give 0; in range, the index is passed unchanged as a wxSystemColour, so
    // the two numberings must agree.
    if (index < 0 || index >= VR_SYSCOLOR_COUNT) return 0;
    return FromWxColour(wxSystemSettings::GetColour(static_cast<wxSystemColour>(index)));
}

COLORREF GetSysColor(int index) {
    COLORREF c;
    // The skin's colour wins whenever SkinKitDialogColor reports one.
    if (vrwx::SkinKitDialogColor(index, &c)) return c;
    return GetDesktopSysColor(index);
}

namespace {

// The face a top-level window really shows (its theme's background).
bool WindowFace(const CWnd* wnd, COLORREF* out);

}  // namespace

COLORREF GetWindowSysColor(const CWnd* wnd, int index) {
    COLORREF c;
    if (vrwx::SkinKitWindowColor(wnd, index, &c)) return c;
    // Only COLOR_BTNFACE consults the window's theme; every other index goes from the skin
    // straight to the desktop colour.
    if ((index == COLOR_BTNFACE) && WindowFace(wnd, &c)) return c;
    return GetDesktopSysColor(index);
}

bool IsFontInstalled(LPCWSTR face) {
    if (!face || !*face) return false;
    return wxFontEnumerator::IsValidFacename(wxString(face));
}

CString ResolveFontFace(LPCWSTR face) {
    if (IsFontInstalled(face)) return CString(face);
    if (face && CString(face).CompareNoCase(L"VeltriscoDigital") == 0 && IsFontInstalled(L"DSEG7 Classic"))
        return CString(L"DSEG7 Classic");
    return CString();
}

// ---------------------------------------------------------------------

#include <gtk/gtk.h>
#include <pango/pangocairo.h>
#include <wx/fontutil.h>
#include <wx/control.h>
#include <wx/dc.h>
#include <wx/graphics.h>
#include <wx/dcclient.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <algorithm>
#include <vector>

namespace {

// Reads the background of the top-level widget's style context in its current state. A colour with
// alpha 0.5 or less is refused, so the caller falls back to the desktop colour; channels are
// rounded to the nearest step, e.g. 0.5 gives 128.
bool WindowFace(const CWnd* wnd, COLORREF* out) {
    wxWindow* w = wnd ? wnd->GetWxWindow() : nullptr;
    wxWindow* tlw = w ? wxGetTopLevelParent(w) : nullptr;
    if (!tlw || !tlw->GetHandle() || !GTK_IS_WIDGET(tlw->GetHandle())) return false;
    GtkStyleContext* ctx = gtk_widget_get_style_context(static_cast<GtkWidget*>(tlw->GetHandle()));
    GdkRGBA* c = nullptr;
    // The style context returns a newly allocated GdkRGBA, which is freed further down whether or
    // not it was accepted.
    gtk_style_context_get(ctx, gtk_style_context_get_state(ctx), GTK_STYLE_PROPERTY_BACKGROUND_COLOR, &c, nullptr);
    if (!c) return false;
    bool ok = c->alpha > 0.5;
    if (ok)
        *out = RGB(static_cast<int>(c->red * 255 + 0.5), static_cast<int>(c->green * 255 + 0.5),
                   static_cast<int>(c->blue * 255 + 0.5));
    gdk_rgba_free(c);
    return ok;
}

}  // namespace

// The +36 rounds the division to the nearest pixel: 10 pt at 96 dpi gives (960 + 36) / 72 = 13. A
// display reporting no vertical resolution counts as 96 dpi.
int PointsToPixels(int points) {
    wxSize ppi = wxGetDisplayPPI();
    int dpi = ppi.y > 0 ? ppi.y : 96;
    return (points * dpi + 36) / 72;
}

void SetLogFontFace(LOGFONTW* lf, LPCWSTR face) {
    if (!lf) return;
    size_t i = 0;
    // At most LF_FACESIZE - 1 characters are copied and the rest is zeroed, so the name stays
    // terminated; a null face leaves an empty name.
    for (; face && face[i] && i < LF_FACESIZE - 1; ++i) lf->lfFaceName[i] = face[i];
    for (; i < LF_FACESIZE; ++i) lf->lfFaceName[i] = 0;
}

// Starts from the default GUI font, so a zero height or an empty face keeps that font's values.
// The sign of lfHeight is dropped, so cell and character heights both become the pixel height. A
// weight of 0 means FW_NORMAL, and width, escapement, orientation and charset are not used.
wxFont FontFromLogFont(const LOGFONTW& lf) {
    wxFont f = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    if (lf.lfHeight != 0) f.SetPixelSize(wxSize(0, lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight));
    if (lf.lfFaceName[0]) f.SetFaceName(wxString(lf.lfFaceName));
    f.SetNumericWeight(lf.lfWeight > 0 ? static_cast<int>(lf.lfWeight) : FW_NORMAL);
    f.SetStyle(lf.lfItalic ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL);
    f.SetUnderlined(lf.lfUnderline != 0);
    f.SetStrikethrough(lf.lfStrikeOut != 0);
    return f;
}

LOGFONTW LogFontFromFont(const wxFont& f) {
    LOGFONTW lf;
    // An invalid font gives the struct's defaults: height 0, FW_NORMAL, empty face.
    if (!f.IsOk()) return lf;
    wxSize px = f.GetPixelSize();
    // The pixel size is preferred, and the point size converted otherwise; either way the height
    // is negative, i.e. a character height.
    lf.lfHeight = px.y > 0 ? -px.y : -PointsToPixels(f.GetPointSize());
    lf.lfWeight = f.GetNumericWeight();
    lf.lfItalic = f.GetStyle() == wxFONTSTYLE_ITALIC ? 1 : 0;
    lf.lfUnderline = f.GetUnderlined() ? 1 : 0;
    lf.lfStrikeOut = f.GetStrikethrough() ? 1 : 0;
    SetLogFontFace(&lf, f.GetFaceName().ToStdWstring().c_str());
    return lf;
}

namespace {

// "&&" becomes one '&' and a lone '&' is dropped, even a trailing one: "Save && E&xit" gives "Save
// & Exit".
std::wstring StripPrefix(const std::wstring& s) {
    std::wstring out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == L'&') {
            if (i + 1 < s.size() && s[i + 1] == L'&') {
                out += L'&';
                ++i;
            }
            continue;
        }
        out += s[i];
    }
    return out;
}

// CRLF, a lone CR and a lone LF each end a line, and the text after the last break is always
// pushed: "a\r\nb\n" gives "a", "b", "". An empty string gives one empty line.
std::vector<std::wstring> SplitLines(const std::wstring& s) {
    std::vector<std::wstring> lines;
    std::wstring cur;
    for (size_t i = 0; i < s.size(); ++i) {
        // The CR of a CRLF pair is skipped so that the LF alone ends the line and the pair doesn't
        // count as two breaks.
        if (s[i] == L'\r' && i + 1 < s.size() && s[i + 1] == L'\n') continue;
        if (s[i] == L'\n' || s[i] == L'\r') {
            lines.push_back(cur);
            cur.clear();
            continue;
        }
        cur += s[i];
    }
    lines.push_back(cur);
    return lines;
}

// Greedy word wrap on single spaces. The line is returned as it is when it fits or when width is
// not positive.
std::vector<std::wstring> Wrap(wxDC& dc, const std::wstring& line, int width) {
    std::vector<std::wstring> out;
    if (width <= 0 || dc.GetTextExtent(wxString(line)).x <= width) {
        out.push_back(line);
        return out;
    }
    std::wstring cur;
    size_t i = 0;
    while (i < line.size()) {
        size_t j = i;
        while (j < line.size() && line[j] != L' ') ++j;
        std::wstring word = line.substr(i, j - i);
        std::wstring trial = cur.empty() ? word : cur + L" " + word;
        // The !cur.empty() test lets a word wider than width start a line by itself, unbroken,
        // instead of pushing an empty line.
        if (!cur.empty() && dc.GetTextExtent(wxString(trial)).x > width) {
            out.push_back(cur);
            cur = word;
        } else {
            cur = trial;
        }
        // Steps past the space that ended the word; at the end of the line j is already past the
        // last character.
        i = j < line.size() ? j + 1 : j;
    }
    out.push_back(cur);
    return out;
}

}  // namespace

void DrawTextRect(wxDC& dc, const CString& text, const RECT& r, UINT format) {
    std::wstring s = text;
    // Prefixes are stripped before tabs are expanded; each tab becomes exactly eight spaces, not
    // the run to the next tab stop.
    if (!(format & DT_NOPREFIX)) s = StripPrefix(s);
    if (format & DT_EXPANDTABS) {
        std::wstring t;
        for (wchar_t c : s) t += c == L'\t' ? std::wstring(8, L' ') : std::wstring(1, c);
        s = t;
    }
    const int width = static_cast<int>(r.right - r.left);
    const int height = static_cast<int>(r.bottom - r.top);
    // An empty or inverted rectangle draws nothing.
    if (width <= 0 || height <= 0) return;
    std::vector<std::wstring> lines;
    // In single-line mode CR and LF are removed, not replaced by spaces.
    if (format & DT_SINGLELINE) {
        std::wstring one;
        for (wchar_t c : s)
            if (c != L'\r' && c != L'\n') one += c;
        lines.push_back(one);
    } else {
        for (const std::wstring& l : SplitLines(s)) {
            if (format & DT_WORDBREAK)
                for (const std::wstring& w : Wrap(dc, l, width)) lines.push_back(w);
            else
                lines.push_back(l);
        }
    }
    // Every line advances by the DC's character height. Vertical centring applies only in
    // single-line mode: a height of 20 and a line height of 14 put y at top + 3. In multi-line
    // mode DT_BOTTOM puts the block's last line on the bottom edge, and a block taller than r then
    // starts above it.
    const int lineHeight = dc.GetCharHeight();
    const int total = lineHeight * static_cast<int>(lines.size());
    int y = static_cast<int>(r.top);
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER) y = static_cast<int>(r.top) + (height - lineHeight) / 2;
        else if (format & DT_BOTTOM) y = static_cast<int>(r.bottom) - lineHeight;
    } else if (format & DT_BOTTOM) {
        y = static_cast<int>(r.bottom) - total;
    }
    // Lines that reach past r, such as centred text wider than r or a block taller than r, are cut
    // at its edges.
    wxDCClipper clip(dc, wxRect(static_cast<int>(r.left), static_cast<int>(r.top), width, height));
    for (const std::wstring& l : lines) {
        wxString line(l);
        // The ellipsis is applied to each line separately, against the full width of r.
        if (format & DT_END_ELLIPSIS) line = wxControl::Ellipsize(line, dc, wxELLIPSIZE_END, width);
        int w = dc.GetTextExtent(line).x;
        int x = static_cast<int>(r.left);
        if (format & DT_CENTER)
            x += (width - w) / 2;
        else if (format & DT_RIGHT)
            x = static_cast<int>(r.right) - w;
        dc.DrawText(line, x, y);
        y += lineHeight;
    }
}

// No cursor object is made: the handle is the id value itself. The four stock ids pass through.
// Any other id below 0x10000 is accepted only when a CURSOR resource of that number decodes, and
// CursorOf decodes it again later. The instance is not used.
HCURSOR LoadCursorW(HINSTANCE, LPCWSTR id) {
    auto v = reinterpret_cast<ULONG_PTR>(id);
    if (v == 32512 || v == 32513 || v == 32514 || v == 32649) return reinterpret_cast<HCURSOR>(v);
    if (v > 0 && v < 0x10000 && vrwx::LoadProgramImage(L"CURSOR", static_cast<unsigned>(v)).IsOk())
        return reinterpret_cast<HCURSOR>(v);
    return nullptr;
}

wxCursor CursorOf(HCURSOR cursor) {
    const auto v = reinterpret_cast<ULONG_PTR>(cursor);
    // Values below the first stock id (IDC_ARROW) are read as resource numbers.
    if (v > 0 && v < 32512) {
        wxImage image = vrwx::LoadProgramImage(L"CURSOR", static_cast<unsigned>(v));
        if (image.IsOk()) {
            // The hot spot sits at three eighths of the width, two pixels down: a 32-pixel-wide
            // cursor gets x = 12.
            image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, image.GetWidth() * 3 / 8);
            image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, 2);
            return wxCursor(image);
        }
    }
    // A handle that is not a resource, or whose picture fails to load, falls back to the stock
    // mapping.
    return wxCursor(static_cast<wxStockCursor>(StockCursorOf(cursor)));
}

namespace vrwx {

wxImage LoadProgramImage(const wchar_t* type, unsigned id) {
    // The resource is looked up by its number written in decimal, e.g. 105 as "105".
    const std::wstring name = std::to_wstring(id);
    const ProgramResource* r = FindRegisteredResource(type, name.c_str());
    if (!r) return wxImage();
    // The PNG handler is registered on first use; only PNG data decodes here.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream in(r->data, r->size);
    wxImage image;
    if (!image.LoadFile(in, wxBITMAP_TYPE_PNG)) return wxImage();
    return image;
}

}  // namespace vrwx

// Any other value, IDC_ARROW and null included, gives the arrow.
int StockCursorOf(HCURSOR cursor) {
    switch (reinterpret_cast<ULONG_PTR>(cursor)) {
        case 32513: return wxCURSOR_IBEAM;
        case 32514: return wxCURSOR_WAIT;
        case 32649: return wxCURSOR_HAND;
        default: return wxCURSOR_ARROW;
    }
}

namespace vrwx {

// Reads the root window's pixels at w's screen rectangle, so whatever overlaps w on the screen
// appears in the image too. Update and then the display sync make w's pending drawing reach the
// server before the read.
wxImage CaptureWindow(wxWindow* w) {
    if (!w || !w->IsShownOnScreen()) return wxImage();
    w->Update();
    GdkWindow* root = gdk_get_default_root_window();
    if (!root) return wxImage();
    gdk_display_sync(gdk_window_get_display(root));
    wxRect rc = w->GetScreenRect();
    if (rc.width <= 0 || rc.height <= 0) return wxImage();
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(root, rc.x, rc.y, rc.width, rc.height);
    if (!pb) return wxImage();
    const int width = gdk_pixbuf_get_width(pb), height = gdk_pixbuf_get_height(pb);
    const int stride = gdk_pixbuf_get_rowstride(pb), channels = gdk_pixbuf_get_n_channels(pb);
    const guchar* px = gdk_pixbuf_get_pixels(pb);
    wxImage img(width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The row stride is used because pixbuf rows may be padded; only the first three
            // channels are read, so any alpha is dropped.
            const guchar* p = px + y * stride + x * channels;
            img.SetRGB(x, y, p[0], p[1], p[2]);
        }
    g_object_unref(pb);
    return img;
}

void ShowNow(wxWindow* w) {
    if (!w) return;
    // gtk_widget_show_now blocks until the top-level window is mapped, and the Update after it
    // then paints into the mapped window.
    w->Show();
    wxWindow* tlw = wxGetTopLevelParent(w);
    if (tlw && tlw->GetHandle()) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_widget_show_now(static_cast<GtkWidget*>(tlw->GetHandle()));
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    w->Update();
}

namespace {
// A cairo surface over the caller's pixels (no copy), to paint them or draw
// into them once.
struct PixelSurface {
    // A cairo RGB24 surface over the caller's words, stride width * 4, matching rows of 0x00RRGGBB
    // values. The buffer must outlive the surface, which the destructor releases.
    cairo_surface_t* s;
    PixelSurface(const std::uint32_t* px, int width, int height)
        : s(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(px)),
                                                CAIRO_FORMAT_RGB24, width, height, width * 4)) {}
    ~PixelSurface() { cairo_surface_destroy(s); }
    // The SOURCE operator replaces what is under the rectangle instead of blending; save/restore
    // leave cr's operator and source as they were.
    void PaintOn(cairo_t* cr, int width, int height) const {
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_rectangle(cr, 0, 0, width, height);
        cairo_fill(cr);
        cairo_restore(cr);
    }
};

// A pixel's colour (0x00RRGGBB) as the source of what cr draws next.
void SetSourcePixel(cairo_t* cr, std::uint32_t rgb) {
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}
}  // namespace

// Draws only through the DC's graphics context; a DC without one draws nothing.
void PaintPixels(wxDC& dc, const std::uint32_t* px, int width, int height) {
    if (!px || width <= 0 || height <= 0) return;
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    auto* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
    if (!cr) return;
    PixelSurface(px, width, height).PaintOn(cr, width, height);
}

namespace {
// A drawing onto w's client area straight on the screen: into the
// top-level window (the one the window system knows) where w sits.
class ScreenDraw {
public:
    // On any failed check the members stay null, so Cairo() returns null and the destructor does
    // nothing. m_window is cleared again on the late failure so the destructor doesn't flush for
    // it.
    ScreenDraw(wxWindow* w, int width, int height) {
        wxWindow* tlw = w ? wxGetTopLevelParent(w) : nullptr;
        if (width <= 0 || height <= 0 || !tlw || !w->IsShownOnScreen() || !tlw->GetHandle() || !w->GetHandle())
            return;
        auto* top = static_cast<GtkWidget*>(tlw->GetHandle());
        auto* widget = static_cast<GtkWidget*>(w->GetHandle());
        m_window = gtk_widget_get_window(top);
        int x = 0, y = 0;
        if (!m_window || !gtk_widget_get_mapped(widget) ||
            (widget != top && !gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y))) {
            m_window = nullptr;
            return;
        }
        // The frame is limited to w's area, and the cairo origin is moved to w's top left, so
        // callers draw from (0, 0) of w.
        const cairo_rectangle_int_t area{x, y, width, height};
        m_region = cairo_region_create_rectangle(&area);
        m_context = gdk_window_begin_draw_frame(m_window, m_region);
        m_cr = m_context ? gdk_drawing_context_get_cairo_context(m_context) : nullptr;
        if (m_cr) cairo_translate(m_cr, x, y);
    }
    // Each begun frame must be ended, and copying is deleted so one can't be ended twice; the
    // flush sends the drawing to the server without waiting for the event loop.
    ~ScreenDraw() {
        if (m_context) gdk_window_end_draw_frame(m_window, m_context);
        if (m_region) cairo_region_destroy(m_region);
        if (m_window) gdk_display_flush(gdk_window_get_display(m_window));
    }
    ScreenDraw(const ScreenDraw&) = delete;
    ScreenDraw& operator=(const ScreenDraw&) = delete;
    cairo_t* Cairo() const { return m_cr; }

private:
    GdkWindow* m_window = nullptr;
    cairo_region_t* m_region = nullptr;
    GdkDrawingContext* m_context = nullptr;
    cairo_t* m_cr = nullptr;
};
}  // namespace

void PaintPixelsNow(wxWindow* w, const std::uint32_t* px, int width, int height) {
    if (!px) return;
    // Width, height and w are checked inside ScreenDraw, which yields no cairo context when any
    // check fails.
    ScreenDraw draw(w, width, height);
    if (cairo_t* cr = draw.Cairo()) PixelSurface(px, width, height).PaintOn(cr, width, height);
}

PixelTextPen::PixelTextPen(const wxFont& font) {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    m_context = pango_font_map_create_context(map);
    // The screen's text settings (smoothing, hinting) and resolution, as
    // the toolkit's own drawing uses them.
    if (GdkScreen* screen = gdk_screen_get_default()) {
        if (const cairo_font_options_t* options = gdk_screen_get_font_options(screen))
            pango_cairo_context_set_font_options(m_context, options);
        // Only a positive resolution replaces Pango's default.
        const double dpi = gdk_screen_get_resolution(screen);
        if (dpi > 0) pango_cairo_context_set_resolution(m_context, dpi);
    }
    m_layout = pango_layout_new(m_context);
    // Without a valid font, the layout keeps Pango's default font description.
    if (font.IsOk() && font.GetNativeFontInfo())
        pango_layout_set_font_description(m_layout, font.GetNativeFontInfo()->description);
}

PixelTextPen::~PixelTextPen() {
    if (m_layout) g_object_unref(m_layout);
    if (m_context) g_object_unref(m_context);
}

PangoLayout* PixelTextPen::Layout(const std::wstring& s) {
    // Text is set only when it differs from what the layout holds; the flag tells "nothing set
    // yet" apart from an empty m_laidOut. Draw relies on this: the Reach call inside it leaves
    // m_layout holding s.
    if (!m_anyLaidOut || m_laidOut != s) {
        const std::string utf8 = WideToUtf8(s);
        pango_layout_set_text(m_layout, utf8.data(), static_cast<int>(utf8.size()));
        m_laidOut = s;
        m_anyLaidOut = true;
    }
    return m_layout;
}

int PixelTextPen::Width(const std::wstring& s) {
    int w = 0, h = 0;
    pango_layout_get_pixel_size(Layout(s), &w, &h);
    return w;
}

int PixelTextPen::LineHeight() {
    int w = 0, h = 0;
    // Measures the string "0", which also replaces the layout's cached text.
    pango_layout_get_pixel_size(Layout(L"0"), &w, &h);
    return h;
}

RECT PixelTextPen::Reach(const std::wstring& s, int x, int y) {
    // An empty rectangle at (x, y) for an empty s, which makes Draw return.
    if (s.empty()) return {x, y, x, y};
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(Layout(s), &ink, &logical);
    // The union of the ink and logical rectangles, grown by one pixel: ink x -1 width 10 with
    // logical x 0 width 8 gives left x - 2 and right x + 10.
    return {x + std::min(ink.x, logical.x) - 1, y + std::min(ink.y, logical.y) - 1,
            x + std::max(ink.x + ink.width, logical.x + logical.width) + 1,
            y + std::max(ink.y + ink.height, logical.y + logical.height) + 1};
}

void PixelTextPen::Draw(std::uint32_t* px, int width, int height, const std::wstring& s, int x, int y,
                        std::uint32_t rgb, const RECT* clip) {
    if (!px || width <= 0 || height <= 0 || s.empty()) return;
    // The reach is cut to the buffer and then to clip; an empty result draws nothing.
    RECT area = Reach(s, x, y);
    area.left = std::max<LONG>(area.left, 0);
    area.top = std::max<LONG>(area.top, 0);
    area.right = std::min<LONG>(area.right, width);
    area.bottom = std::min<LONG>(area.bottom, height);
    if (clip) {
        area.left = std::max(area.left, clip->left);
        area.top = std::max(area.top, clip->top);
        area.right = std::min(area.right, clip->right);
        area.bottom = std::min(area.bottom, clip->bottom);
    }
    if (area.left >= area.right || area.top >= area.bottom) return;
    {
        const PixelSurface surface(px, width, height);
        cairo_t* cr = cairo_create(surface.s);
        cairo_rectangle(cr, area.left, area.top, area.right - area.left, area.bottom - area.top);
        // Clipping to the cut area keeps cairo from touching pixels outside it, so the
        // byte-clearing loop below need only visit that area.
        cairo_clip(cr);
        SetSourcePixel(cr, rgb);
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, m_layout);
        cairo_destroy(cr);
        // The flush makes cairo finish writing into px before the loop reads and masks those
        // pixels.
        cairo_surface_flush(surface.s);
    }
    // The drawing fills the unused top byte; the pixels keep it clear.
    for (int row = area.top; row < area.bottom; ++row)
        for (std::uint32_t *p = px + static_cast<size_t>(row) * width + area.left,
                           *end = px + static_cast<size_t>(row) * width + area.right;
             p < end; ++p)
            *p &= 0xFFFFFF;
}

ScreenPicture::~ScreenPicture() {
    if (m_backdrop) cairo_surface_destroy(m_backdrop);
}

// Changing only part needs a held backdrop of the same size and pixels. The part is clamped to the
// picture, and an empty result changes nothing. When PutOnServer reports success nothing more is
// done; otherwise the part is painted below through cairo.
void ScreenPicture::SetBackdrop(wxWindow* w, const std::uint32_t* px, int width, int height, const RECT* part) {
    int left = 0, top = 0, right = width, bottom = height;
    if (part && m_backdrop && px && width == m_width && height == m_height) {
        left = std::max<int>(part->left, 0);
        top = std::max<int>(part->top, 0);
        right = std::min<int>(part->right, width);
        bottom = std::min<int>(part->bottom, height);
        if (left >= right || top >= bottom) return;
        if (PutOnServer(m_backdrop, px, width, left, top, right - left, bottom - top)) return;
    } else {
        // The old backdrop is released first, so on any later failure none is held and PaintNow
        // returns false.
        if (m_backdrop) cairo_surface_destroy(m_backdrop);
        m_backdrop = nullptr;
        wxWindow* tlw = w ? wxGetTopLevelParent(w) : nullptr;
        GtkWidget* widget = tlw ? static_cast<GtkWidget*>(tlw->GetHandle()) : nullptr;
        GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
        if (!px || width <= 0 || height <= 0 || !window) return;
        // A surface of the display server's own, like the window's.
        m_backdrop = gdk_window_create_similar_surface(window, CAIRO_CONTENT_COLOR, width, height);
        if (!m_backdrop) return;
        // The size is stored only once the surface exists; the partial path compares against it.
        m_width = width;
        m_height = height;
    }
    cairo_t* cr = cairo_create(m_backdrop);
    // Clipping confines the repaint to the changed part; on the full path it covers the whole
    // picture.
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_clip(cr);
    PixelSurface(px, width, height).PaintOn(cr, width, height);
    cairo_destroy(cr);
}

bool ScreenPicture::PaintNow(wxWindow* w, const std::vector<Solid>& solids) {
    if (!m_backdrop) return false;
    // The drawing area is the backdrop's size, measured from w's top left.
    ScreenDraw draw(w, m_width, m_height);
    cairo_t* cr = draw.Cairo();
    if (!cr) return false;
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, m_backdrop, 0, 0);
    cairo_rectangle(cr, 0, 0, m_width, m_height);
    cairo_fill(cr);
    cairo_rectangle(cr, 0, 0, m_width, m_height);
    cairo_clip(cr);
    // Whole pixels, no blending: each colour's rectangles in one fill.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // Consecutive solids of the same colour share one fill, so order matters: red, red, blue, red
    // makes three fills. Later fills cover earlier ones.
    for (size_t i = 0; i < solids.size();) {
        const std::uint32_t rgb = solids[i].rgb;
        SetSourcePixel(cr, rgb);
        for (; i < solids.size() && solids[i].rgb == rgb; ++i)
            cairo_rectangle(cr, solids[i].x, solids[i].y, solids[i].width, solids[i].height);
        cairo_fill(cr);
    }
    cairo_restore(cr);
    return true;
}

void RepaintNow(wxWindow* w) {
    wxWindow* tlw = w ? wxGetTopLevelParent(w) : nullptr;
    // The same checks as ScreenDraw, made before the layout pass so an unshown widget is not laid
    // out.
    if (!tlw || !w->IsShownOnScreen() || !tlw->GetHandle() || !w->GetHandle()) return;
    GtkWidget* top = static_cast<GtkWidget*>(tlw->GetHandle());
    GtkWidget* widget = static_cast<GtkWidget*>(w->GetHandle());
    if (!gtk_widget_get_window(top) || !gtk_widget_get_mapped(widget)) return;
    // A progress bar's fill is laid out, not drawn: its new width takes a
    // layout pass, which otherwise waits for the event loop's next frame.
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    // Giving the widget its own allocation again runs its layout now.
    gtk_widget_size_allocate(widget, &a);
    // The painting, too, waits for that frame: the widget is drawn here
    // instead, over its window's background, straight onto the screen.
    ScreenDraw draw(w, a.width, a.height);
    cairo_t* cr = draw.Cairo();
    if (!cr) return;
    // The top-level window's background is painted under the widget first, so its transparent
    // parts don't show stale pixels.
    gtk_render_background(gtk_widget_get_style_context(top), cr, 0, 0, a.width, a.height);
    gtk_widget_draw(widget, cr);
}

}  // namespace vrwx

namespace vrwx {

void SetButtonImage(wxWindow* button, const wxImage& image) {
    if (!button || !button->GetHandle() || !GTK_IS_BUTTON(button->GetHandle())) return;
    GtkButton* b = GTK_BUTTON(button->GetHandle());
    // An invalid image removes the button's image.
    if (!image.IsOk()) {
        gtk_button_set_image(b, nullptr);
        return;
    }
    const int w = image.GetWidth(), h = image.GetHeight();
    // An 8-bit RGBA pixbuf; images without alpha get 255 everywhere, and the stride is read back
    // because rows may be longer than w * 4.
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h);
    guchar* px = gdk_pixbuf_get_pixels(pb);
    const int stride = gdk_pixbuf_get_rowstride(pb);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            guchar* p = px + y * stride + x * 4;
            p[0] = image.GetRed(x, y);
            p[1] = image.GetGreen(x, y);
            p[2] = image.GetBlue(x, y);
            p[3] = image.HasAlpha() ? image.GetAlpha(x, y) : 255;
        }
    GtkWidget* img = gtk_image_new_from_pixbuf(pb);
    // The image widget keeps its own reference, so this one can be dropped.
    g_object_unref(pb);
    gtk_button_set_image(b, img);
    // The image is forced on even where the theme would hide button images; the new image widget
    // is shown since it starts hidden.
    gtk_button_set_always_show_image(b, TRUE);
    gtk_widget_show(img);
}

}  // namespace vrwx
