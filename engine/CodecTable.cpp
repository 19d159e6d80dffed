/*
 * Maps each format id to its name, encoder and decoder factories and tag reader and writer through
 * one static table. CodecTable exposes the table as a span, FindCodec picks a row by format, and
 * FindCodecForPath first asks the media center for a path's format. WAV has no tag writer, so
 * callers must check for a null writer.
 */
#include "engine/CodecTable.h"

#include "codecs/ape/ApeAdapter.h"
#include "codecs/flac/FlacAdapter.h"
#include "codecs/mp3/Mp3Adapter.h"
#include "codecs/ogg/OggAdapter.h"
#include "codecs/wma/WmaAdapter.h"
#include "engine/MediaCenter.h"
#include "engine/WaveAdapter.h"

namespace {

// One row per format that can be written, read or tagged here.
const CodecEntry* Rows(size_t* pCount) {
    // A function-local static lives for the whole program, so the span and row pointers handed out
    // never dangle.
    static const CodecEntry rows[] = {
        {FMT_APE, L"APE", CreateApeEncoder, CreateApeDecoder, ReadApeFileTag, WriteApeFileTag},
        {FMT_WMA, L"WMA", CreateWmaEncoder, CreateWmaDecoder, ReadWmaFileTag, WriteWmaFileTag},
        {FMT_MP3, L"MP3", CreateMp3Encoder, CreateMp3Decoder, ReadMp3FileTag, WriteMp3FileTag},
        {FMT_OGG, L"OGG", CreateOggEncoder, CreateOggDecoder, ReadOggFileTag, WriteOggFileTag},
        {FMT_WAV, L"WAV", CreateWaveEncoder, CreateWaveDecoder, ReadWaveFileTag, nullptr},
        {FMT_FLAC, L"FLAC", CreateFlacEncoder, CreateFlacDecoder, ReadFlacFileTag, WriteFlacFileTag},
    };
    *pCount = sizeof(rows) / sizeof(rows[0]);
    return rows;
}

}  // namespace

std::span<const CodecEntry> CodecTable() {
    size_t n = 0;
    const CodecEntry* rows = Rows(&n);
    return {rows, n};
}

const CodecEntry* FindCodec(int nFormat) {
    // Linear search; the first matching row wins, and a format without a row gives nullptr.
    for (const CodecEntry& row : CodecTable())
        if (row.nFormat == nFormat) return &row;
    return nullptr;
}

const CodecEntry* FindCodecForPath(const CString& strPath) { return FindCodec(g_MediaCenter.GetMediaFormat(strPath)); }
