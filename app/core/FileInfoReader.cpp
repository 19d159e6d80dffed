#include "app/core/FileInfoReader.h"

#include "codecs/mp3/Mp3Decode.h"
#include "codecs/mp3/Mp3TagLib.h"
#include "engine/MediaCenter.h"
#include "engine/WaveFile.h"

namespace {

// The duration of a WAV file (or a file of any unknown extension) in ms.
bool WavDurationMs(const CString& path, UINT64* ms) {
    CWaveFile wav;  // a reader of our own, for this read only
    if (!wav.Open(path.c_str(), true, 44100, 16, 2) || !wav.IsOpen()) return false;
    *ms = wav.GetDuration(false, false);
    wav.Close();
    return true;
}

// The duration of an MP3 file in ms, with a decoder of our own.
bool Mp3DurationMs(const CString& path, UINT64* ms) {
    CMp3Decode mp3;
    if (!mp3.Open(path.c_str())) return false;
    const INT64 d = mp3.GetDuration(false, false);
    mp3.Close();
    *ms = d > 0 ? static_cast<UINT64>(d) : 0;
    return true;
}

// ID3v1 and ID3v2 merged, field by field into the tag record; false when
// the file cannot be opened.
bool ReadMp3Tag(const CString& path, TagRecord* pTag) {
    CMp3TagLib id3;
    if (!id3.Open(path.c_str())) return false;
    id3.Read();
    const Id3TagRecord& t = id3.m_tagMerged;
    pTag->strTitle = t.strTitle;
    pTag->strArtist = t.strArtist;
    pTag->strAlbum = t.strAlbum;
    pTag->strYear = t.strYear;
    pTag->strGenre = t.strGenre;
    pTag->strComment = t.strComment;
    pTag->strTrack = t.strTrack;
    pTag->strComposer = t.strComposer;
    pTag->strOrigArtist = t.strOrigArtist;
    pTag->strCopyright = t.strCopyright;
    pTag->strCopyrightURL = t.strCopyrightURL;
    pTag->strEncodedBy = t.strEncodedBy;
    pTag->strLyrics = t.strLyrics;
    id3.Close();
    return true;
}

// The duration in ms of a file by its format; false when it cannot be read.
// The other formats' readers join here as their decoders land.
bool DurationMs(const CString& path, UINT64* ms) {
    switch (g_MediaCenter.GetMediaFormat(path)) {
    case FMT_WAV:
        return WavDurationMs(path, ms);
    case FMT_MP3:
        return Mp3DurationMs(path, ms);
    default:
        return false;
    }
}

}  // namespace

UINT CFileInfoReader::ReadFileInfo(const CString& path, TagRecord* pTag) {
    if (pTag) g_MediaCenter.ClearTagRecord(pTag);
    UINT64 ms = 0;
    if (!DurationMs(path, &ms)) return 0;
    // The tag of a file that opened (MP3: read by its own tag object).
    if (pTag && g_MediaCenter.GetMediaFormat(path) == FMT_MP3) ReadMp3Tag(path, pTag);
    return static_cast<UINT>(ms / 1000);
}

__int64 CFileInfoReader::GetFileDuration(const CString& path, BOOL bSeconds) {
    UINT64 ms = 0;
    if (!DurationMs(path, &ms)) return 0;
    return static_cast<__int64>(bSeconds ? ms / 1000 : ms);
}
