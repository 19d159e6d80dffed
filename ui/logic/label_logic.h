// What the program's label control decides: gradient bands, the text
// format of its style, the colour of a flashing text and the target of a
// link.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "platform/wx/winconst.h"

struct GradientBand {
    LONG left = 0;
    LONG right = 0;  // exclusive
    COLORREF color = 0;
};
// A horizontal gradient over r in at most maxBands bands (one per pixel
// when r is narrower), from `from` to `to`; the last band ends at r.right.
// An empty or inverted rectangle (a label of no width) gets no band.
std::vector<GradientBand> GradientBands(const RECT& r, COLORREF from, COLORREF to, int maxBands);

// DrawText flags for a static control's style and its text.
UINT LabelTextFormat(DWORD style, const CString& text);

enum LabelFlashType { LABEL_FLASH_NONE = 0, LABEL_FLASH_TEXT = 1, LABEL_FLASH_BACKGROUND = 2 };
// The colour the text is drawn in: during the "off" half of a text flash
// it takes the custom background colour (black without a custom
// background), so the text disappears.
COLORREF LabelTextColor(COLORREF textColor, int flashType, bool flashOn, bool hasCustomBrush, COLORREF customBrush);

// The colour a link's text is drawn in on its background: its own where
// that keeps the 4.5:1 contrast text wants; else the skin's link colour
// where that does; else its own lightened (on a dark background) or
// darkened (on a light one) until it does.
COLORREF ReadableLinkColor(COLORREF own, COLORREF background, COLORREF skinLink);

enum LabelLinkMode { LABEL_LINK_NONE = 0, LABEL_LINK_URL = 1, LABEL_LINK_MAIL = 2 };
// What a click opens: the link target, or the window text when there is
// none; "mailto:" and the window text for a mail link; "" for no link.
CString LabelLinkTarget(int linkMode, const CString& linkUrl, const CString& windowText);
