/*
 * Turns two level arrays of 100 values into a picture. ComposePicture appends line and pixel
 * primitives, ToFills turns them into rectangles, and Rasterize paints those into a W-by-H buffer
 * of 32-bit pixels. FillBounds, ChangedBounds and the rectangle helpers find the region where two
 * buffers differ. StateLine and InfoLineX compute the status text and the info line's x position;
 * their blink and scroll state lives in variables the caller keeps between calls.
 */
#include "app/core/VisLogic.h"

#include <algorithm>
#include <cstdlib>

#include "engine/MediaManager.h"

namespace vislogic {

// Maps a level to 0..H/2. m is clamped to 1..32768 first, so levels of 1.0 and above give mid.
// Example with H=100: v=0.5 gives m=16384 and a height of 25; v=0 gives m=1, which truncates to 0.
int LevelHeight(float v, int H) {
    const int mid = H / 2;
    const double scale = mid / 32768.0;
    int m = static_cast<int>(v * 32768.0);
    if (m < 1) m = 1;
    if (m > 32768) m = 32768;
    return static_cast<int>(m * scale);
}

DWORD LineColor(int mode, DWORD text) {
    // In mode 1 each byte of the colour is halved, so 0x00FF8040 becomes 0x007F4020. Every other
    // mode uses text unchanged.
    if (mode != 1) return text;
    const DWORD r = (text & 0xFF) >> 1, g = ((text >> 8) & 0xFF) >> 1, b = ((text >> 16) & 0xFF) >> 1;
    return r | (g << 8) | (b << 16);
}

static void Waveform(const float* lv, int x0, int n, int H, int mode, DWORD c, DWORD text,
                     std::vector<Prim>& out) {
    const int mid = H / 2;
    // n columns sample the 100 levels evenly: n=50 reads every second level, and n above 100
    // repeats levels. The clamp guards against rounding past the end.
    const double step = 100.0 / n;
    for (int i = 0; i < n; ++i) {
        int idx = static_cast<int>(i * step);
        if (idx > 99) idx = 99;
        // A column spans mid±half, so at full level it is H/2 tall. A zero-height column is one
        // pixel at mid, in c for mode 1 and in text otherwise.
        const int half = LevelHeight(lv[idx], H) / 2;
        const int x = x0 + i;
        if (half != 0)
            out.push_back({Prim::LINE, x, mid + half, x, mid - half, c});
        else
            out.push_back({Prim::PIXEL, x, mid, x, mid, mode == 1 ? c : text});
    }
}

static void CentreLine(int W, int H, int yEnd, DWORD text, std::vector<Prim>& out) {
    // A dotted vertical line at the centre, one pixel in three, from a quarter of H down to yEnd.
    for (int y = H * 5 / 20; y <= yEnd; y += 3) out.push_back({Prim::PIXEL, W / 2, y, W / 2, y, text});
}

static void Bars(const float* lv, int x, int spacing, int H, DWORD c, std::vector<Prim>& out) {
    // Each of the 10 bars averages 10 consecutive levels. It rises from three quarters of H as
    // h/2+1 strokes, each 4 pixels wide, two rows apart. For h=10 that is 6 strokes, from base up
    // to base-10.
    const int base = H * 15 / 20;
    for (int k = 0; k < 10; ++k) {
        float sum = 0;
        for (int j = 0; j < 10; ++j) sum += lv[10 * k + j];
        const int h = LevelHeight(static_cast<float>(sum / 10.0), H);
        if (h >= 0)
            for (int s = 0, y = base; s < h / 2 + 1; ++s, y -= 2) out.push_back({Prim::LINE, x - 4, y, x, y, c});
        x += spacing;
    }
}

void ComposePicture(const Picture& p, int W, int H, std::vector<Prim>& out) {
    // Nothing is drawn without both arrays or with an empty area. out is appended to, not cleared.
    if (!p.levelL || !p.levelR || W <= 0 || H <= 0) return;
    const DWORD c = LineColor(p.mode, p.text);
    if (p.mode == 1 || p.mode == 2) {
        if (p.channels >= 2) {
            // This guard keeps n at least 1. For W=400, n=86, the left block starts at 113, the
            // right block at 203, and the centre dots sit at 200.
            if (W * 9 / 40 < 5) return;
            const int n = W * 9 / 40 - 4;
            Waveform(p.levelL, W * 11 / 40 + 3, n, H, p.mode, c, p.text, out);
            CentreLine(W, H, H * 15 / 20, p.text, out);
            Waveform(p.levelR, W / 2 + 3, n, H, p.mode, c, p.text, out);
        } else {
            // Mono uses one block: for W=400, 90 columns starting at 155.
            const int n = W * 9 / 40;
            if (n == 0) return;
            Waveform(p.levelL, W * 31 / 80, n, H, p.mode, c, p.text, out);
        }
    } else if (p.mode == 3) {
        if (p.channels >= 2) {
            const int n = W * 9 / 40 - 4;
            // For W=400 the bars are 8 pixels apart in stereo and 9 in mono.
            const int spacing = n / 10;
            Bars(p.levelL, W * 11 / 40 + spacing + 3, spacing, H, c, out);
            CentreLine(W, H, H * 15 / 20, p.text, out);
            Bars(p.levelR, W / 2 + spacing + 2, spacing, H, c, out);
        } else {
            const int spacing = W * 9 / 400;
            Bars(p.levelL, W * 31 / 80 + spacing + 2, spacing, H, c, out);
        }
    } else if (p.mode == 4 && p.channels == 1) {
        // Mode 4 draws only for mono. Each column rises from base by the full LevelHeight.
        const int n = W * 9 / 40;
        const int x0 = W * 31 / 80, base = H * 15 / 20;
        for (int i = 0; i < n; ++i) {
            int idx = static_cast<int>(i * 100.0 / n);
            if (idx > 99) idx = 99;
            out.push_back({Prim::LINE, x0 + i, base, x0 + i, base - LevelHeight(p.levelL[idx], H), c});
        }
    }
}

uint32_t PixelOf(DWORD c) {
    // Swaps the lowest and third bytes and drops the top byte, so 0x00112233 becomes 0x00332211.
    return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

void ToFills(const std::vector<Prim>& prims, std::vector<Fill>& out) {
    // Cleared first, unlike ComposePicture.
    out.clear();
    for (const Prim& p : prims) {
        if (p.kind == Prim::PIXEL) {
            out.push_back({{p.x0, p.y0, p.x0 + 1, p.y0 + 1}, p.color});
        } else if (p.x0 == p.x1 && p.y0 != p.y1) {
            // Upright: from y0 towards y1, y1 left out.
            const int top = p.y0 < p.y1 ? p.y0 : p.y1 + 1;
            out.push_back({{p.x0, top, p.x0 + 1, top + std::abs(p.y1 - p.y0)}, p.color});
        } else if (p.y0 == p.y1 && p.x0 != p.x1) {
            const int left = p.x0 < p.x1 ? p.x0 : p.x1 + 1;
            out.push_back({{left, p.y0, left + std::abs(p.x1 - p.x0), p.y0 + 1}, p.color});
        } else if (p.x0 != p.x1) {
            // A slanted line (the picture has none): its pixels one by one.
            const int dx = p.x1 - p.x0, dy = p.y1 - p.y0;
            const int n = std::max(std::abs(dx), std::abs(dy));
            for (int i = 0; i < n; ++i) {
                // long long keeps dx*i from overflowing int.
                const int x = p.x0 + static_cast<int>(static_cast<long long>(dx) * i / n);
                const int y = p.y0 + static_cast<int>(static_cast<long long>(dy) * i / n);
                out.push_back({{x, y, x + 1, y + 1}, p.color});
            }
        }
    }
}

void Rasterize(const std::vector<Fill>& fills, uint32_t* px, int W, int H) {
    for (const Fill& f : fills) {
        const uint32_t v = PixelOf(f.color);
        // Clipped to the buffer. A later fill overwrites an earlier one where they meet.
        for (int y = std::max<int>(f.r.top, 0); y < std::min<int>(f.r.bottom, H); ++y)
            for (int x = std::max<int>(f.r.left, 0); x < std::min<int>(f.r.right, W); ++x)
                px[static_cast<size_t>(y) * W + x] = v;
    }
}

RECT FillBounds(const std::vector<Fill>& fills) {
    RECT r{0, 0, 0, 0};
    bool any = false;
    for (const Fill& f : fills) {
        // Empty rectangles are skipped. The result stays {0,0,0,0} when every rectangle is empty.
        if (f.r.left >= f.r.right || f.r.top >= f.r.bottom) continue;
        if (!any) {
            r = f.r;
            any = true;
            continue;
        }
        r.left = std::min(r.left, f.r.left);
        r.top = std::min(r.top, f.r.top);
        r.right = std::max(r.right, f.r.right);
        r.bottom = std::max(r.bottom, f.r.bottom);
    }
    return r;
}

RECT ChangedBounds(const uint32_t* a, const uint32_t* b, int W, int H, const RECT& within) {
    RECT r{0, 0, 0, 0};
    bool any = false;
    const int left = std::max<int>(within.left, 0), right = std::min<int>(within.right, W);
    if (left >= right) return r;
    for (int y = std::max<int>(within.top, 0); y < std::min<int>(within.bottom, H); ++y) {
        const uint32_t* ra = a + static_cast<size_t>(y) * W;
        const uint32_t* rb = b + static_cast<size_t>(y) * W;
        // Equal rows are skipped. The two scans need no bound because the row is known to differ
        // inside [left, right). Rows are visited downward, so only bottom grows after the first
        // hit.
        if (std::equal(ra + left, ra + right, rb + left)) continue;
        int first = left, last = right - 1;
        while (ra[first] == rb[first]) ++first;
        while (ra[last] == rb[last]) --last;
        if (!any) {
            r = {first, y, last + 1, y + 1};
            any = true;
        } else {
            r.left = std::min<LONG>(r.left, first);
            r.right = std::max<LONG>(r.right, last + 1);
            r.bottom = y + 1;
        }
    }
    return r;
}

bool Overlap(const RECT& a, const RECT& b) {
    // An empty rectangle never overlaps anything, and rectangles that only touch at an edge do not
    // overlap.
    return a.left < a.right && a.top < a.bottom && b.left < b.right && b.top < b.bottom && a.left < b.right &&
           b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

RECT Intersection(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    // With no overlap the result is all zeros.
    if (r.left >= r.right || r.top >= r.bottom) r = {0, 0, 0, 0};
    return r;
}

RECT Union(const RECT& a, const RECT& b) {
    const bool emptyA = a.left >= a.right || a.top >= a.bottom, emptyB = b.left >= b.right || b.top >= b.bottom;
    // An empty input is ignored.
    if (emptyA) return emptyB ? RECT{0, 0, 0, 0} : b;
    if (emptyB) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

CString StateLine(const CString& state, int engineState, const CString& position, int& blink) {
    CString line = state;
    // In playback, "..." and the position are appended. In monitor and record, blink counts calls:
    // the text shows while blink is 1..5 and is blank at 6..10, then blink resets. Other states
    // leave the text and blink unchanged.
    if (engineState == MEDIA_PLAY || engineState == MEDIA_PLAY_PAUSE) {
        line += L"...";
        line += position;
    } else if (engineState == MEDIA_MONITOR || engineState == MEDIA_RECORD) {
        ++blink;
        if (blink >= 6) line.Empty();
        if (blink >= 10) blink = 0;
    }
    return line;
}

int InfoLineX(int textWidth, int W, bool& scrolling, int& scrollX) {
    // For W=400, text up to 360 pixels wide is centred. Longer text starts at 380 and moves left 2
    // per call, jumping back to 380 when it drops below 20. This function never clears scrolling,
    // so a later long text continues from the current scrollX.
    if (textWidth <= W * 36 / 40) return W / 2 - textWidth / 2;
    if (!scrolling) {
        scrolling = true;
        scrollX = W * 38 / 40;
    } else {
        scrollX -= 2;
        if (scrollX < W / 20) scrollX = W * 38 / 40;
    }
    return scrollX;
}

}  // namespace vislogic
