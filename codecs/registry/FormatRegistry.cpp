/*
 * Holds the constant format table and answers lookups on it by format code, extension, chooser
 * index or path. A path's text after its last dot is folded to lower case by AsciiLower and
 * matched against the rows, and anything unmatched counts as FMT_WAV. The chooser filter is built
 * once from the same rows, ordered through RowsBy by chooser index and all-files rank.
 */
#include "codecs/registry/FormatRegistry.h"

#include <algorithm>
#include <vector>

#include "codecs/ape/ApeAdapter.h"
#include "codecs/flac/FlacAdapter.h"
#include "codecs/mp3/Mp3Adapter.h"
#include "codecs/ogg/OggAdapter.h"
#include "codecs/wav/WaveAdapter.h"
#include "codecs/wma/WmaAdapter.h"

namespace {

// One row per format, in the order of the format codes.
constexpr CodecEntry kRows[] = {
    {FMT_WMA, L"WMA", L"wma", L"WMA File", 2, 2, EncoderPage::Wma, true,  //
     CreateWmaEncoder, CreateWmaDecoder, ReadWmaFileTag, WriteWmaFileTag},
    {FMT_MP3, L"MP3", L"mp3", L"MP3 File", 1, 1, EncoderPage::Mp3, true,  //
     CreateMp3Encoder, CreateMp3Decoder, ReadMp3FileTag, WriteMp3FileTag},
    {FMT_OGG, L"OGG", L"ogg", L"OGG File", 4, 3, EncoderPage::Ogg, true,  //
     CreateOggEncoder, CreateOggDecoder, ReadOggFileTag, WriteOggFileTag},
    {FMT_APE, L"APE", L"ape", L"Monkey's Audio File", 5, 5, EncoderPage::WavApeFlac, true,  //
     CreateApeEncoder, CreateApeDecoder, ReadApeFileTag, WriteApeFileTag},
    {FMT_WAV, L"WAV", L"wav", L"WAV File", 6, 6, EncoderPage::WavApeFlac, false,  //
     CreateWaveEncoder, CreateWaveDecoder, ReadWaveFileTag, nullptr},
    {FMT_FLAC, L"FLAC", L"flac", L"FLAC Lossless File", 3, 4, EncoderPage::WavApeFlac, true,  //
     CreateFlacEncoder, CreateFlacDecoder, ReadFlacFileTag, WriteFlacFileTag},
};

// Extensions are ASCII: only A..Z are folded.
std::wstring AsciiLower(std::wstring s) {
    // Only the 26 ASCII capitals change, so "MP3" becomes "mp3", while an accented letter stays as
    // it is and then matches no row.
    for (wchar_t& c : s)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return s;
}

// The rows sorted by a rank (1 = first).
std::vector<const CodecEntry*> RowsBy(int CodecEntry::*rank) {
    std::vector<const CodecEntry*> rows;
    // The pointers lead into the static table, so they stay valid for the program's life.
    for (const CodecEntry& row : kRows) rows.push_back(&row);
    // Each rank is distinct in the table, so this unstable sort still gives one fixed order: by
    // chooser index it is MP3, WMA, FLAC, OGG, APE, WAV.
    std::sort(rows.begin(), rows.end(), [rank](const CodecEntry* a, const CodecEntry* b) { return a->*rank < b->*rank; });
    return rows;
}

CString BuildFilter() {
    CString filter;
    for (const CodecEntry* row : RowsBy(&CodecEntry::nChooserIndex)) {
        const CString pattern = CString(L"*.") + row->pszExtension;
        filter += CString(row->pszChooserLabel) + L"(" + pattern + L")|" + pattern + L"|";
    }
    CString all;
    for (const CodecEntry* row : RowsBy(&CodecEntry::nAllFilesRank)) {
        if (!all.IsEmpty()) all += L";";
        all += CString(L"*.") + row->pszExtension;
    }
    // With the table's ranks this adds "All Support File(*.mp3;*.wma;*.ogg;*.flac;*.ape;*.wav)|",
    // then the same list and "||".
    filter += L"All Support File(" + all + L")|" + all + L"||";
    return filter;
}

}  // namespace

std::span<const CodecEntry> CodecTable() { return kRows; }

const CodecEntry* FindCodec(int nFormat) {
    for (const CodecEntry& row : kRows)
        if (row.nFormat == nFormat) return &row;
    return nullptr;
}

const CodecEntry* FindCodecByExtension(const std::wstring& strExtension) {
    const std::wstring ext = AsciiLower(strExtension);
    for (const CodecEntry& row : kRows)
        if (ext == row.pszExtension) return &row;
    return nullptr;
}

const CodecEntry* FindCodecByChooserIndex(int nIndex) {
    for (const CodecEntry& row : kRows)
        if (row.nChooserIndex == nIndex) return &row;
    return nullptr;
}

int FormatOfPath(const std::wstring& strPath) {
    if (strPath.size() < 2) return FMT_WAV;
    const size_t dot = strPath.rfind(L'.');
    if (dot == std::wstring::npos) return FMT_WAV;
    // "a.MP3" gives "MP3", which is lowered to "mp3" and gives FMT_MP3. "song." gives an empty
    // extension that no row owns, so it gives FMT_WAV.
    const CodecEntry* row = FindCodecByExtension(strPath.substr(dot + 1));
    return row ? row->nFormat : FMT_WAV;
}

// Never null: FormatOfPath answers either a row's code or FMT_WAV, and FMT_WAV has a row.
const CodecEntry* FindCodecForPath(const CString& strPath) { return FindCodec(FormatOfPath(strPath)); }

const CString& AudioFileFilter() {
    // Built on the first call only. A function-local static is initialised once even when threads
    // race, and every caller gets a reference to that one string.
    static const CString filter = BuildFilter();
    return filter;
}
