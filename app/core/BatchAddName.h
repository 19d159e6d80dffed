// The batch-add name template and what the Batch Add dialog computes: the
// names of a numbered series of recording targets, the preview, the count
// question and the spin arrows' wrapping.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "platform/wintypes.h"

namespace batchadd {

// The dialog's file types are the format registry's rows in the order of
// their codes.  The extension of a type index ("wma", "mp3", ...); "" past
// the list.
CString ExtensionOf(int typeIndex);

// The name for number n: the characters " / < > | : \ are dropped; a run of
// k '#' becomes n in decimal, zero-padded to k digits (a longer number is
// written whole).
CString ExpandTemplate(const CString& tmpl, int n);

// folder + name + "." + extension, the folder given a trailing '/'; only
// the extension is lower-cased (the folder and the name keep their case).
CString MakePath(const CString& folder, const CString& tmpl, int n, const CString& extension);

struct Series {
    CString folder;         // destination; 2 characters or fewer: no names
    CString tmpl = L"My###";
    int from = 0;
    int to = 5;
    int step = 1;           // below 1 counts as 1
    int typeIndex = 1;
};
// Every path of the series: n = from, from + step, ... while n <= to.
std::vector<CString> SeriesPaths(const Series& s);
// The preview: up to four paths are built (n from From while n <= To, or
// while n <= From + 3 x step when the series is longer than four); the
// first (built - 1) paths, each followed by "\r\n", then "......".
// Empty when the folder has 2 characters or fewer (the preview is left
// as it was then).
CString PreviewText(const Series& s);
// How many names OK would make, in the dialog's unsigned arithmetic.
UINT CountForQuestion(UINT from, UINT to, UINT step);
// Past 999 names the dialog asks before it closes.
bool AsksBeforeAdding(UINT from, UINT to, UINT step);

// The spin arrows (up: delta +1).
UINT SpinFrom(UINT from, int delta);
UINT SpinTo(UINT to, int delta);
UINT SpinStep(UINT step, int delta);

}  // namespace batchadd
