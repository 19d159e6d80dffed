// The input rules of the program's edit control: an input mode (any
// character, digits, letters, letters and digits), an upper-case option, a
// file-name filter and a switch that blocks all input.  The same rules
// hold for typed characters and for text that arrives any other way
// (pasting, dropping), so no rule can be passed by pasting.
#pragma once

#include "platform/cstring.h"

enum EditInputMode { EDIT_ANY = 0, EDIT_DIGITS = 1, EDIT_LETTERS = 2, EDIT_ALNUM = 3 };

class EditFilter {
public:
    int inputMode = EDIT_ANY;
    bool upperCase = false;
    bool fileNameFilter = false;
    bool inputEnabled = true;

    // A typed character between prev and next (0 at either end of the
    // text).  TRUE when it may go in, with the character to insert (the
    // capital letter under the upper-case option).  Backspace passes in
    // the modes 1 to 3; a mode outside 0..3 refuses everything.
    bool AcceptTyped(wchar_t ch, wchar_t prev, wchar_t next, wchar_t* out) const;

    // A whole new text (after a paste): what is left of it under the same
    // rules.  With the file-name filter no '.' stays next to another one,
    // so a name can never gain "..".
    CString FilterText(const CString& text) const;

    // The text went from before to after other than by typing: the part
    // that came in passes the rules (what was there stays, so a text set
    // from code keeps its characters).  Returns the text to keep; caret
    // gets the position after the part that came in.
    CString FilterChange(const CString& before, const CString& after, int* caret) const;

    // Characters the file-name filter refuses: " / < > | and backslash.
    static bool IsFileNameBreaker(wchar_t ch);
};
