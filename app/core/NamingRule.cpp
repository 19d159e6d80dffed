/*
 * Builds the paths of new recordings. It takes the extension from the codec table and a stamp from
 * the local time, and rejects unsafe folders and main names. MakeNewRecordingPath then joins
 * folder, main name, "_", the stamp or sequence number, and the extension, asking isTaken about
 * each candidate until one is free.
 */
#include "app/core/NamingRule.h"

#include <climits>

#include "app/core/ScheduleSettings.h"
#include "codecs/registry/FormatRegistry.h"
#include "platform/text.h"

const wchar_t* ExtensionOfFileType(int fileType) {
    const CodecEntry* row = FindCodec(fileType);
    // A fileType with no codec entry falls back to the first row of CodecTable.
    return (row ? *row : CodecTable().front()).pszExtension;
}

CString MakeDateTimeName(__int64 t) {
    LocalTimeParts p;
    SplitLocalTime(t, &p);
    return CString::FormatNew(L"%02d-%02d-%02d_%02d-%02d-%02d", p.month, p.day, p.year, p.hour, p.minute, p.second);
}

bool IsSafeMainName(const CString& name) { return name.FindOneOf(L"\"/<>\\|") < 0; }

bool IsSafeFolder(const CString& folder) {
    // Look at every part between separators.
    size_t start = 0;
    // Only '/' separates parts. The '<=' also visits the empty part after a trailing '/'. For
    // "a/../b" the parts are "a", "..", "b", so the result is false.
    while (start <= folder.size()) {
        size_t end = folder.find(L'/', start);
        if (end == std::wstring::npos) end = folder.size();
        if (folder.compare(start, end - start, L"..") == 0) return false;
        start = end + 1;
    }
    return true;
}

CString MakeNewRecordingPath(const NamingRuleInput& in, int* seqNumber,
                             const std::function<bool(const CString&)>& isTaken) {
    CString folder = in.folder;
    // A folder shorter than 2 characters gives "", as do unsafe folders and main names.
    if (folder.GetLength() < 2) return CString();
    if (!IsSafeFolder(folder) || !IsSafeMainName(in.mainName)) return CString();
    if (folder.Right(1) != L"/") folder += L"/";
    const CString ext = ExtensionOfFileType(in.fileType);

    // The system takes at most 255 bytes in a name: a long main name is
    // shortened (between characters) so that the stamp and extension fit.
    auto compose = [&](const CString& part) {
        const CString tail = CString::FormatNew(L"_%s.%s", part.c_str(), ext.c_str());
        const size_t tailBytes = PathToUtf8(tail.c_str()).size();
        // The main name gets whatever bytes the tail leaves of 255, and none when the tail alone
        // takes 255 or more. For example, main name "Talk", part "3" and ext "mp3" give folder +
        // "Talk_3.mp3".
        const CString mainName(FitPathBytes(in.mainName.c_str(), tailBytes < 255 ? 255 - tailBytes : 0));
        if (!mainName.IsEmpty()) return folder + mainName + tail;
        // With the main name empty or cut to nothing, the name is the part alone, with no leading
        // "_": "3.mp3".
        return CString::FormatNew(L"%s%s.%s", folder.c_str(), part.c_str(), ext.c_str());
    };

    // Numbering starts just past *seqNumber, and the new number is written back only when a free
    // path is found. If *seqNumber is 4 and number 5 is taken, the result ends in "_6" and
    // *seqNumber becomes 6. Without isTaken, the first candidate is used.
    if (in.appendMode == 1) {
        int seq = seqNumber ? *seqNumber : 0;
        while (seq < INT_MAX) {
            ++seq;
            const CString path = compose(CString::FormatNew(L"%ld", static_cast<long>(seq)));
            if (!isTaken || !isTaken(path)) {
                if (seqNumber) *seqNumber = seq;
                return path;
            }
        }
        return CString();
    }

    const CString stamp = MakeDateTimeName(in.now);
    CString path = compose(stamp);
    // Suffixes start at 2, so the second recording of one second becomes stamp_2. The loop gives
    // up with "" at INT_MAX rather than overflow n.
    for (int n = 2; isTaken && isTaken(path); ++n) {
        if (n == INT_MAX) return CString();
        path = compose(CString::FormatNew(L"%s_%d", stamp.c_str(), n));
    }
    return path;
}
