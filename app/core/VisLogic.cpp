#include "app/core/VisLogic.h"

#include "engine/MediaManager.h"

namespace vislogic {

int LevelHeight(float v, int H) {
    const int mid = H / 2;
    const double scale = mid / 32768.0;
    int m = static_cast<int>(v * 32768.0);
    if (m < 1) m = 1;
    if (m > 32768) m = 32768;
    return static_cast<int>(m * scale);
}

DWORD LineColor(int mode, DWORD text) {
    if (mode != 1) return text;
    const DWORD r = (text & 0xFF) >> 1, g = ((text >> 8) & 0xFF) >> 1, b = ((text >> 16) & 0xFF) >> 1;
    return r | (g << 8) | (b << 16);
}

static void Waveform(const float* lv, int x0, int n, int H, int mode, DWORD c, DWORD text,
                     std::vector<Prim>& out) {
    const int mid = H / 2;
    const double step = 100.0 / n;
    for (int i = 0; i < n; ++i) {
        int idx = static_cast<int>(i * step);
        if (idx > 99) idx = 99;
        const int half = LevelHeight(lv[idx], H) / 2;
        const int x = x0 + i;
        if (half != 0)
            out.push_back({Prim::LINE, x, mid + half, x, mid - half, c});
        else
            out.push_back({Prim::PIXEL, x, mid, x, mid, mode == 1 ? c : text});
    }
}

static void CentreLine(int W, int H, int yEnd, DWORD text, std::vector<Prim>& out) {
    for (int y = H * 5 / 20; y <= yEnd; y += 3) out.push_back({Prim::PIXEL, W / 2, y, W / 2, y, text});
}

static void Bars(const float* lv, int x, int spacing, int H, DWORD c, std::vector<Prim>& out) {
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
    if (!p.levelL || !p.levelR || W <= 0 || H <= 0) return;
    const DWORD c = LineColor(p.mode, p.text);
    if (p.mode == 1 || p.mode == 2) {
        if (p.channels >= 2) {
            if (W * 9 / 40 < 5) return;
            const int n = W * 9 / 40 - 4;
            Waveform(p.levelL, W * 11 / 40 + 3, n, H, p.mode, c, p.text, out);
            CentreLine(W, H, H * 15 / 20, p.text, out);
            Waveform(p.levelR, W / 2 + 3, n, H, p.mode, c, p.text, out);
        } else {
            const int n = W * 9 / 40;
            if (n == 0) return;
            Waveform(p.levelL, W * 31 / 80, n, H, p.mode, c, p.text, out);
        }
    } else if (p.mode == 3) {
        if (p.channels >= 2) {
            const int n = W * 9 / 40 - 4;
            const int spacing = n / 10;
            Bars(p.levelL, W * 11 / 40 + spacing + 3, spacing, H, c, out);
            CentreLine(W, H, H * 15 / 20, p.text, out);
            Bars(p.levelR, W / 2 + spacing + 2, spacing, H, c, out);
        } else {
            const int spacing = W * 9 / 400;
            Bars(p.levelL, W * 31 / 80 + spacing + 2, spacing, H, c, out);
        }
    } else if (p.mode == 4 && p.channels == 1) {
        const int n = W * 9 / 40;
        const int x0 = W * 31 / 80, base = H * 15 / 20;
        for (int i = 0; i < n; ++i) {
            int idx = static_cast<int>(i * 100.0 / n);
            if (idx > 99) idx = 99;
            out.push_back({Prim::LINE, x0 + i, base, x0 + i, base - LevelHeight(p.levelL[idx], H), c});
        }
    }
}

CString StateLine(const CString& state, int engineState, const CString& position, int& blink) {
    CString line = state;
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
