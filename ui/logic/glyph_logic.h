// The transport glyphs of the symbol font the buttons use, for drawing
// them as shapes where that font is not installed.
#pragma once

#include "platform/cstring.h"

enum ButtonGlyph { GLYPH_NONE, GLYPH_RECORD, GLYPH_PLAY, GLYPH_STOP, GLYPH_PAUSE, GLYPH_CONTINUE };

// "A" or "R" record, "B" or "P" play, "C" or "S" stop, "D" or "U" pause,
// "E" continue; anything else is no glyph.
ButtonGlyph GlyphOf(const CString& text);
