#include "app/core/FileInfoReader.h"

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

// The duration in ms of a file by its format; false when it cannot be read.
// The other formats' readers join here as their decoders land.
bool DurationMs(const CString& path, UINT64* ms) {
    switch (g_MediaCenter.GetMediaFormat(path)) {
    case FMT_WAV:
        return WavDurationMs(path, ms);
    default:
        return false;
    }
}

}  // namespace

UINT CFileInfoReader::ReadFileInfo(const CString& path, TagRecord* pTag) {
    if (pTag) g_MediaCenter.ClearTagRecord(pTag);
    UINT64 ms = 0;
    if (!DurationMs(path, &ms)) return 0;
    return static_cast<UINT>(ms / 1000);
}

__int64 CFileInfoReader::GetFileDuration(const CString& path, BOOL bSeconds) {
    UINT64 ms = 0;
    if (!DurationMs(path, &ms)) return 0;
    return static_cast<__int64>(bSeconds ? ms / 1000 : ms);
}
