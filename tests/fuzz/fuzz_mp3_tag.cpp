// Fuzzes the ID3 tags of CMp3TagLib: the reading (the ID3v2 check,
// id3lib's parse of the checked copy, the text frames read straight from
// the file and the ID3v1 tag), then a write over whatever tag the file
// holds (its frames kept as they are stored) and the reading of that.
#include <cstddef>
#include <cstdint>

#include "codecs/mp3/Mp3TagLib.h"
#include "tests/fuzz/FuzzMemFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzMemFile file("fuzz_mp3_tag");
    if (!file.Store(data, size)) return 0;

    CMp3TagLib lib;
    if (!lib.Open(file.path.c_str())) return 0;
    lib.Read();
    // Touch every field: their text must be whole strings.
    const Id3TagRecord& t = lib.m_tagMerged;
    size_t n = t.strTitle.GetLength() + t.strArtist.GetLength() + t.strAlbum.GetLength() + t.strYear.GetLength() +
               t.strComment.GetLength() + t.strGenre.GetLength() + t.strTrack.GetLength() + t.strComposer.GetLength() +
               t.strOrigArtist.GetLength() + t.strCopyright.GetLength() + t.strCopyrightURL.GetLength() +
               t.strEncodedBy.GetLength() + t.strLyrics.GetLength();
    (void)n;
    lib.m_tagMerged.strTitle = L"Fuzzed \x263A";
    if (size % 2) lib.m_tagMerged.strLyrics.Empty();
    lib.Write(true, size % 3 == 0);
    lib.Read();
    lib.Close();
    return 0;
}
