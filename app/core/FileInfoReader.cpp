#include "app/core/FileInfoReader.h"

#include "codecs/registry/FormatRegistry.h"

namespace {

// The duration in ms of a file, with a decoder of our own from the codec
// table; false when its format has no decoder or the file does not open.
bool DurationMs(const CodecEntry* row, const CString& path, UINT64* ms) {
    if (!row || !row->createDecoder) return false;
    std::unique_ptr<IAudioDecoder> decoder = row->createDecoder();
    if (!decoder || !decoder->Open(path)) return false;
    const INT64 d = decoder->GetDuration(false, false);
    decoder->Close();
    *ms = d > 0 ? static_cast<UINT64>(d) : 0;
    return true;
}

}  // namespace

UINT CFileInfoReader::ReadFileInfo(const CString& path, TagRecord* pTag) {
    if (pTag) *pTag = TagRecord();
    const CodecEntry* row = FindCodecForPath(path);
    UINT64 ms = 0;
    if (!DurationMs(row, path, &ms)) return 0;
    // The tag of a file that opened, read by a tag object of its own.
    if (pTag && row->readTag && !row->readTag(path, pTag)) *pTag = TagRecord();
    return static_cast<UINT>(ms / 1000);
}

bool CFileInfoReader::ReadDurationMs(const CString& path, UINT64* ms) {
    *ms = 0;
    return DurationMs(FindCodecForPath(path), path, ms);
}

__int64 CFileInfoReader::GetFileDuration(const CString& path, BOOL bSeconds) {
    UINT64 ms = 0;
    if (!DurationMs(FindCodecForPath(path), path, &ms)) return 0;
    return static_cast<__int64>(bSeconds ? ms / 1000 : ms);
}
