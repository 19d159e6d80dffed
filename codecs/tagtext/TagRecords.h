// The codec classes' own tag records.  Callers set and read the fields by
// name; each record starts empty.
#pragma once

#include <vector>

#include "platform/tagrecord.h"
#include "platform/cstring.h"

// The 13 fields of TagRecord, then one text whose meaning the format
// decides (APE: the items no field takes).
struct TagRecordEx : TagFields<CString> {
    CString strOther;
};

// The 13 fields of TagRecord, then the ISRC text and the comments no field
// takes (what each holds is the format's business: see the OGG and FLAC
// classes).
struct VorbisTagRecord : TagFields<CString> {
    CString strISRC;
    std::vector<CString> vecOther;
};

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

// The 13 shared fields from one record into another, by meaning.
template <class D, class S>
void CopyTagFields(TagFields<D>& dst, const TagFields<S>& src) {
    for (int i = 0; i < TagFields<D>::kFieldCount; ++i) *dst.Field(i) = *src.Field(i);
}

// The 13 shared fields of two records whose order differs, by name.
template <class D, class S>
void CopyTagFieldsByName(D& dst, const S& src) {
    dst.strTitle = src.strTitle;
    dst.strArtist = src.strArtist;
    dst.strAlbum = src.strAlbum;
    dst.strYear = src.strYear;
    dst.strComment = src.strComment;
    dst.strGenre = src.strGenre;
    dst.strTrack = src.strTrack;
    dst.strComposer = src.strComposer;
    dst.strOrigArtist = src.strOrigArtist;
    dst.strCopyright = src.strCopyright;
    dst.strCopyrightURL = src.strCopyrightURL;
    dst.strEncodedBy = src.strEncodedBy;
    dst.strLyrics = src.strLyrics;
}

template <class S>
void CopyTagFields(Id3TagRecord& dst, const TagFields<S>& src) {
    CopyTagFieldsByName(dst, src);
}

template <class D>
void CopyTagFields(TagFields<D>& dst, const Id3TagRecord& src) {
    CopyTagFieldsByName(dst, src);
}
