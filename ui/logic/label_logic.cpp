/*
 * Computes the label control's drawing decisions: gradient bands stepped in 1/256 colour units,
 * DrawText flags from a static style, the text colour while flashing, a readable link colour, and
 * what a link opens.
 */
#include "ui/logic/label_logic.h"

#include "platform/wx/logic/skindef.h"

std::vector<GradientBand> GradientBands(const RECT& r, COLORREF from, COLORREF to, int maxBands) {
    std::vector<GradientBand> out;
    const LONG width = r.right - r.left;
    // Bands are capped at the width so each is at least one pixel wide; e.g. width 100 with
    // maxBands 256 gives 100 bands.
    int bands = maxBands < width ? maxBands : static_cast<int>(width);
    // A label of no width has nothing to fill (and no band to divide by).
    if (width <= 0 || bands <= 0) return out;
    const int divisor = bands < 2 ? 1 : bands;
    // Colours in 1/256 steps.
    const int stepR = ((GetRValue(to) - GetRValue(from)) * 256) / divisor;
    const int stepG = ((GetGValue(to) - GetGValue(from)) * 256) / divisor;
    const int stepB = ((GetBValue(to) - GetBValue(from)) * 256) / divisor;
    int cr = GetRValue(from) * 256, cg = GetGValue(from) * 256, cb = GetBValue(from) * 256;
    // The remainder goes to the last band; e.g. width 10 in 3 bands gives widths 3, 3 and 4.
    const LONG bandWidth = width / bands;
    LONG left = r.left;
    for (int i = 0; i < bands; ++i) {
        GradientBand b;
        b.left = left;
        b.right = (i == bands - 1) ? r.right : left + bandWidth;
        b.color = RGB(cr >> 8, cg >> 8, cb >> 8);
        out.push_back(b);
        left = b.right;
        cr += stepR;
        cg += stepG;
        cb += stepB;
    }
    return out;
}

UINT LabelTextFormat(DWORD style, const CString& text) {
    UINT f;
    switch (style & SS_TYPEMASK) {
        case SS_CENTER: f = DT_CENTER | DT_WORDBREAK; break;
        case SS_RIGHT: f = DT_RIGHT | DT_WORDBREAK; break;
        case SS_LEFTNOWORDWRAP: f = DT_LEFT; break;
        default: f = DT_LEFT | DT_WORDBREAK; break;
    }
    if (text.Find(L'\t') >= 0) f |= DT_EXPANDTABS;
    // A centred image replaces the whole format, dropping tab expansion and word breaks.
    // Single-line text is also centred vertically.
    if (style & SS_CENTERIMAGE) {
        if (text.Find(L"\r\n") < 0)
            f = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
        else
            f = DT_CENTER;
    }
    return f;
}

COLORREF LabelTextColor(COLORREF textColor, int flashType, bool flashOn, bool hasCustomBrush, COLORREF customBrush) {
    // During the off half the text takes the background colour, so it vanishes.
    if (flashType == LABEL_FLASH_TEXT && !flashOn) return hasCustomBrush ? customBrush : RGB(0, 0, 0);
    return textColor;
}

COLORREF ReadableLinkColor(COLORREF own, COLORREF background, COLORREF skinLink) {
    constexpr double kReadable = 4.5;
    if (vrwx::ContrastRatio(own, background) >= kReadable) return own;
    if (vrwx::ContrastRatio(skinLink, background) >= kReadable) return skinLink;
    // Towards white on a dark background, towards black on a light one:
    // one of the two ends always reaches 4.5:1.
    const bool dark =
        vrwx::ContrastRatio(RGB(255, 255, 255), background) >= vrwx::ContrastRatio(RGB(0, 0, 0), background);
    const int end = dark ? 255 : 0;
    COLORREF c = own;
    // Each step mixes 5% more of the end colour, and step 20 reaches it exactly. For example, own
    // (100,100,100) moving towards black is (95,95,95) after the first step.
    for (int step = 1; step <= 20 && vrwx::ContrastRatio(c, background) < kReadable; ++step) {
        auto mix = [&](int v) { return v + (end - v) * step / 20; };
        c = RGB(mix(GetRValue(own)), mix(GetGValue(own)), mix(GetBValue(own)));
    }
    return c;
}

CString LabelLinkTarget(int linkMode, const CString& linkUrl, const CString& windowText) {
    // A URL link with no URL set opens the window text itself.
    if (linkMode == LABEL_LINK_URL) return linkUrl.IsEmpty() ? windowText : linkUrl;
    if (linkMode == LABEL_LINK_MAIL) return CString(L"mailto:") + windowText;
    return CString();
}
