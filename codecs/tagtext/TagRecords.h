// The codec classes' own tag records.  Callers set and read the fields by
// name; each record starts empty.
#pragma once

#include "platform/cstring.h"

// The ID3 view of a tag: the 13 fields of TagRecord, but with the comment
// before the genre.
struct Id3TagRecord {
    CString strTitle;
    CString strArtist;
    CString strAlbum;
    CString strYear;
    CString strComment;
    CString strGenre;
    CString strTrack;
    CString strComposer;
    CString strOrigArtist;
    CString strCopyright;
    CString strCopyrightURL;
    CString strEncodedBy;
    CString strLyrics;
};
