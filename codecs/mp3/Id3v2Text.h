// The text side of ID3v2 tags, read straight from the file.
//
// id3lib parses ID3v2.3 tags but not the frames of an ID3v2.4 tag, and
// gives no text for frames in UTF-8 or in UTF-16 without a byte-order
// mark.  This layer reads the text frames of a 2.3 or 2.4 tag at the start
// of a file with every text encoding.
#pragma once

#include <map>
#include <string>

#include "platform/cstring.h"
#include "platform/wintypes.h"

class CId3v2Text {
public:
    // Parses the ID3v2 tag at the start of the file.  False when there is
    // none of version 2.3 or 2.4.
    bool Load(LPCWSTR lpszPath);
    bool HasTag() const { return m_bTag; }

    // The text of the first frame with this id: the first string of a text
    // frame, the text of COMM and USLT (after language and description),
    // the URL of WXXX.  False when the tag has no such frame.
    bool GetText(const char* id, CString& text) const;

    // Text of an ID3v2 string in the given encoding byte (0 ISO-8859-1,
    // 1 UTF-16 with a byte-order mark, 2 UTF-16BE, 3 UTF-8), up to its
    // terminator.
    static CString DecodeText(int encoding, const BYTE* p, size_t n);

private:
    bool m_bTag = false;
    std::map<std::string, CString> m_frames;
};
