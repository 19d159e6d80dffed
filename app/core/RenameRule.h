// The rename template: up to six tag fields, in order, with a separator
// between each two, and the rule that turns a template and a tag into a
// file name.  Names built from tags never leave the file's folder: a name
// with a path separator, a control character or another character a file
// name cannot hold, a name that is "." or "..", or one without a stem is
// refused.
#pragma once

#include <vector>

#include "platform/tagrecord.h"
#include "platform/cstring.h"

struct MainWindowOptions;

namespace renamerule {

// The six tokens, in the order of the dialog's boxes.
extern const wchar_t* const kTokens[6];
// The nine characters a separator may not hold.
extern const wchar_t* const kBadSeparatorChars;

struct Template {
    CString slots[6];
    CString separators[5] = {L" - ", L" - ", L" - ", L" - ", L" - "};
    CString preview;
};
Template FromOptions(const MainWindowOptions& o);
void ToOptions(const Template& t, MainWindowOptions& o);

// A token's tag text ("<artist>" in any case gives the Artist); any other
// text gives "".
CString TokenText(const CString& token, const TagRecord& tag);

// How an empty slot counts: the tag settings window skips it, the tag
// editor stops at it.
enum class EmptySlot { Skip, Stop };
// The name without extension: slot 1's text, then for each later slot its
// separator and its text.
CString BuildStem(const Template& t, const TagRecord& tag, EmptySlot rule);

// The extension of a file: from the last '.' of its name, the '.'
// included; "" without one.  (A '.' in a folder is no extension.)
CString ExtensionOf(const CString& path);

// The check of a new file name: 0 good; 1 its length is outside 1..255
// characters or it takes more than 255 bytes at the system; 2 it
// holds a character a name cannot (" / * ? < > | : \ or a control
// character); 3 both, or a name that is ".", "..", or an extension alone.
int CheckName(const CString& name);
// The path of a file renamed to name: its own folder and the name.
CString RenamedPath(const CString& path, const CString& name);

// The template dialog's preview of the chosen tokens.
CString PreviewOf(const std::vector<CString>& rows, const CString (&separators)[5]);
bool IsSeparatorValid(const CString& separator);
// The row a moved row lands on: Up from the top goes to the bottom, Down
// from the bottom to the top.
int RowAfterUp(int row, int count);
int RowAfterDown(int row, int count);

}  // namespace renamerule
