// Fitting a message's text to a width: every line wraps at its spaces; a
// word wider than a line (a path) is broken over a few lines, after its
// folder separators where it can be, and one too long even for those is
// shortened in its middle with an ellipsis.  The message boxes use it so that no text widens a box beyond
// the monitor.
#pragma once

#include <functional>
#include <vector>

#include "platform/cstring.h"

namespace vrwx {

// The pixel width of a text in the font it is shown in.
using TextMeasure = std::function<int(const CString&)>;

// word shortened in its middle ("/home/me/Mu\u2026/take.wav") to the longest
// form no wider than width; word itself when it fits.
CString ShortenInMiddle(const CString& word, int width, const TextMeasure& measure);
// The lines of text (its own line ends kept) wrapped at spaces to width,
// a word wider than width over up to four lines.
std::vector<CString> WrapToWidth(const CString& text, int width, const TextMeasure& measure);

}  // namespace vrwx
