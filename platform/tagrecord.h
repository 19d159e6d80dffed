// The tag of a file as the tag windows, the file list, the engine, every
// format's tag adapter and the WMA libraries hold it: 13 texts in a fixed
// order (the order of the WMA libraries' tag slots as well, so slot i is
// field i).
#pragma once

#include <string>

template <class S>
struct TagFields {
    static constexpr int kFieldCount = 13;

    S strTitle;
    S strArtist;
    S strAlbum;
    S strYear;
    S strGenre;
    S strComment;
    S strTrack;
    S strComposer;
    S strOrigArtist;
    S strCopyright;
    S strCopyrightURL;
    S strEncodedBy;
    S strLyrics;

    // Field i in the order above (0..12); null outside.
    S* Field(int i) {
        S* const fields[kFieldCount] = {&strTitle,    &strArtist,    &strAlbum,     &strYear,      &strGenre,
                                        &strComment,  &strTrack,     &strComposer,  &strOrigArtist, &strCopyright,
                                        &strCopyrightURL, &strEncodedBy, &strLyrics};
        return (i >= 0 && i < kFieldCount) ? fields[i] : nullptr;
    }
    const S* Field(int i) const { return const_cast<TagFields*>(this)->Field(i); }

    bool operator==(const TagFields&) const = default;
};

// The one tag record the tag windows, the file list, the engine and every
// format's tag adapter exchange; constructed empty, copied and assigned
// field by field.
struct TagRecord : TagFields<std::wstring> {};
