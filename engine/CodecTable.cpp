#include "engine/CodecTable.h"

#include "engine/MediaCenter.h"

namespace {

// One row per format that can be written, read or tagged here.
const CodecEntry* Rows(size_t* pCount) {
    static const CodecEntry rows[] = {
        {FMT_WAV, L"WAV", nullptr, nullptr, nullptr, nullptr},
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
    for (const CodecEntry& row : CodecTable())
        if (row.nFormat == nFormat) return &row;
    return nullptr;
}

const CodecEntry* FindCodecForPath(const CString& strPath) { return FindCodec(g_MediaCenter.GetMediaFormat(strPath)); }
