// The class library's file filter strings ("MP3 File(*.mp3)|*.mp3|...||")
// turned into what a native file chooser takes, and the choice of chooser
// mode from the common dialog's flags.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

namespace vrwx {

struct FileFilterEntry {
    std::wstring description;
    std::vector<std::wstring> patterns;  // "*.mp3", ...
};

// Pairs of description and ';'-separated patterns, separated by '|' and
// ended by "||" (an end without it is accepted).  A trailing description
// without patterns is dropped; blanks around patterns are removed.
std::vector<FileFilterEntry> ParseFileFilter(std::wstring_view filter);

// File systems here are case-sensitive, file filters are not: each ASCII
// letter outside a bracket expression becomes a class of both cases
// ("*.mp3" -> "*.[mM][pP]3").
std::wstring CaseInsensitivePattern(std::wstring_view pattern);

// The toolkit's wildcard: "desc|pat;pat|desc|pat" with case-insensitive
// patterns; "All files|*" when there is no entry.
std::wstring ToWxWildcard(const std::vector<FileFilterEntry>& entries);

// The common dialog counts filters from 1 (0: the first one too); the
// toolkit from 0.  Out-of-range indices pick the first filter.
int WxFilterIndexFromOfn(DWORD ofnIndex, size_t filterCount);
DWORD OfnFilterIndexFromWx(int wxIndex);

enum class FileChooserMode { Open, OpenMultiple, Save };
// Save dialogs save.  An open dialog whose file must exist opens.  An open
// dialog whose file need not exist yet (no OFN_FILEMUSTEXIST) chooses in
// save mode, where a new name can be typed, unless it allows several files:
// a chooser cannot do both, and picking many existing files wins.
FileChooserMode ChooseFileMode(bool openDialog, DWORD flags);

}  // namespace vrwx
