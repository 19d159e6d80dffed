/*
 * Maps a one-character button caption to the transport shape drawn in its place. Two letters
 * select each shape except continue; empty or longer captions get none.
 */
#include "ui/logic/glyph_logic.h"

ButtonGlyph GlyphOf(const CString& text) {
    if (text.GetLength() != 1) return GLYPH_NONE;
    switch (text[0]) {
        case L'A': case L'R': return GLYPH_RECORD;
        case L'B': case L'P': return GLYPH_PLAY;
        case L'C': case L'S': return GLYPH_STOP;
        case L'D': case L'U': return GLYPH_PAUSE;
        case L'E': return GLYPH_CONTINUE;
        default: return GLYPH_NONE;
    }
}
