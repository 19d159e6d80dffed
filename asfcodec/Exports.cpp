// The 30 exports of the WMA codec library and its four process-wide
// objects.
#include <cstring>
#include <cwchar>

#include "asfcodec/AudioPlayer.h"
#include "asfcodec/WMIDTag.h"
#include "asfcodec/WmaDecode.h"
#include "asfcodec/WmaEncode.h"
#include "platform/cstring.h"
#include "platform/msgbox.h"

// Exported with C names and default visibility, so callers find the functions by plain name.
#define ASF_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// InitWMDLL creates these objects and UnInitWMDLL deletes them; each export checks its object and
// returns a fallback value when it does not exist.
CAudioPlayer* g_pAudioPlayer = nullptr;
CWMIDTag* g_pWMIDTag = nullptr;
CWmaEncode* g_pWmaEncode = nullptr;
CWmaDecode* g_pWmaDecode = nullptr;

void ClearFileInfo(WmaFileInfo* p) {
    if (!p) return;
    p->nSampleRate = p->nBitsPerSample = p->nChannels = p->nBitrate = 0;
    p->llDuration = 0;
    // The type text of an earlier file must not stay behind either.
    p->szType[0] = 0;
}

// Sets the slot pointers to null without freeing them; strings handed out earlier must go through
// ReleaseWmaTagStruct first.
void ClearTagStruct(WmaTagStruct* p) {
    if (!p) return;
    for (int i = 0; i < kTagSlots; ++i) TagSlot(p, i) = nullptr;
}

void CopyType(WmaFileInfo* p, const std::wstring& type) {
    // Copies at most 255 characters and writes the terminator at index n, so a longer type text is
    // cut short.
    size_t n = std::min<size_t>(type.size(), 255);
    std::wmemcpy(p->szType, type.c_str(), n);
    p->szType[n] = 0;
}

// Only the low byte counts: 1 and 0xFF are true, 0x100 is false.
bool Flag(std::int32_t v) { return (v & 0xFF) != 0; }

}  // namespace

// Objects already made are kept, so a second call only adds what is missing; it returns 0 when the
// codec catalog cannot be built, before the decoder is made.
ASF_EXPORT std::int32_t InitWMDLL() {
    if (!g_pAudioPlayer) g_pAudioPlayer = new CAudioPlayer();
    if (!g_pWMIDTag) g_pWMIDTag = new CWMIDTag();
    if (!g_pWmaEncode) {
        g_pWmaEncode = new CWmaEncode();
        if (!g_pWmaEncode->BuildCodecCatalog()) return 0;
    }
    if (!g_pWmaDecode) g_pWmaDecode = new CWmaDecode();
    return 1;
}

// Each pointer is reset to null so InitWMDLL can make the objects again.
ASF_EXPORT void UnInitWMDLL() {
    delete g_pAudioPlayer;
    g_pAudioPlayer = nullptr;
    delete g_pWMIDTag;
    g_pWMIDTag = nullptr;
    delete g_pWmaEncode;
    g_pWmaEncode = nullptr;
    delete g_pWmaDecode;
    g_pWmaDecode = nullptr;
}

ASF_EXPORT void ReleaseWmaTagStruct(WmaTagStruct* p) {
    if (!p) return;
    for (int i = 0; i < kTagSlots; ++i) {
        // delete[] matches the new[] of DupTagString; setting the slot to null afterwards makes a
        // second release free nothing.
        delete[] TagSlot(p, i);
        TagSlot(p, i) = nullptr;
    }
}

ASF_EXPORT std::int32_t GetFileInfo(const wchar_t* path, WmaFileInfo* info, WmaTagStruct* tags) {
    ClearFileInfo(info);
    ClearTagStruct(tags);
    // The outputs are cleared before the checks, so every early return leaves them empty.
    if (!g_pAudioPlayer || !path || !info) return 0;
    HRESULT hr = g_pAudioPlayer->Open(path);
    const TagRecord empty;
    // Any result other than S_OK, including other success codes, takes the failure branch.
    if (hr == S_OK) {
        info->nSampleRate = g_pAudioPlayer->GetSampleRate();
        info->nBitsPerSample = g_pAudioPlayer->GetBitsPerSample();
        info->nChannels = g_pAudioPlayer->GetChannels();
        info->nBitrate = g_pAudioPlayer->GetBitrate(TRUE);
        info->llDuration = g_pAudioPlayer->GetDuration(FALSE);
        CopyType(info, g_pAudioPlayer->GetOpenFileTypeName());
        FillTagStruct(tags, g_pAudioPlayer->m_tags);
    } else {
        // A protected file gets a type text such as "DRM protected WMA" for song.wma; other
        // failures leave the type empty.
        if (hr == NS_E_DRM_PROTECTED) {
            CString t;
            t.Format(L"DRM protected %s", FileTypeName(path).c_str());
            CopyType(info, t);
        }
        // On failure the tag slots are still filled with empty strings, so tags needs
        // ReleaseWmaTagStruct either way.
        FillTagStruct(tags, empty);
    }
    g_pAudioPlayer->Close();
    // Returns 1 whenever it gets this far; a file that would not open shows only as zero fields.
    return 1;
}

ASF_EXPORT std::int32_t TagRead(const wchar_t* path, WmaTagStruct* tags) {
    ClearTagStruct(tags);
    if (!g_pWMIDTag || !path || !g_pWMIDTag->Open(path)) return 0;
    g_pWMIDTag->ReadTags();
    FillTagStruct(tags, g_pWMIDTag->m_tags);
    g_pWMIDTag->Close();
    return 1;
}

ASF_EXPORT std::int32_t TagWrite(const wchar_t* path, const WmaTagStruct* tags) {
    if (!g_pWMIDTag || !path || !tags || !g_pWMIDTag->Open(path)) return 0;
    g_pWMIDTag->ClearTags();
    // ClearTags runs first and then only non-null slots are copied, so a null slot ends up empty
    // in m_tags rather than keeping the file's text.
    for (int i = 0; i < kTagSlots; ++i)
        if (TagSlot(tags, i)) *g_pWMIDTag->m_tags.Field(i) = TagSlot(tags, i);
    BOOL ok = g_pWMIDTag->WriteTags();
    // The file is only changed when the save succeeds.
    ok = g_pWMIDTag->Close() && ok;
    return ok ? 1 : 0;
}

ASF_EXPORT std::int32_t EncodeGetFormatIndex(std::int32_t rate, std::int32_t bits, std::int32_t channels,
                                             std::int32_t bitrate, std::int32_t vbr, std::int32_t codec) {
    if (!g_pWmaEncode) return -1;
    return g_pWmaEncode->FindFormatIndex(rate, bits, channels, bitrate, vbr, codec);
}

ASF_EXPORT std::int32_t EncodeGetCodecType(std::int32_t codec) {
    if (!g_pWmaEncode) return 1;
    return g_pWmaEncode->GetCodecType(codec);
}

ASF_EXPORT std::int32_t EncodeSetTag(const WmaTagStruct* tags) {
    if (!g_pWmaEncode || !tags) return 0;
    g_pWmaEncode->SetTags(tags);
    return g_pWmaEncode->WriteTags();
}

ASF_EXPORT std::int32_t EncodeOpenFile(const wchar_t* path, std::int32_t rate, std::int32_t bits, std::int32_t channels,
                                       std::int32_t codec, std::int32_t format, std::int32_t vbr,
                                       const WmaTagStruct* tags) {
    if (!g_pWmaEncode || !path) return 0;
    // The runtime-8 build knows no VBR, so vbr is passed as FALSE there. The tags go in after Open
    // and before BeginWriting, and a failed tag write does not stop the file.
    if (!g_pWmaEncode->Open(path, rate, bits, channels, codec, format, kRuntime8Build ? FALSE : vbr)) return 0;
    if (tags) EncodeSetTag(tags);
    return g_pWmaEncode->BeginWriting();
}

ASF_EXPORT std::int32_t EncodeWrite(const void* pcm, std::int32_t bytes) {
    if (!g_pWmaEncode) return 0;
    return g_pWmaEncode->Write(static_cast<const BYTE*>(pcm), bytes);
}

// Puts what was written so far into the file so that it plays should it
// never be closed; 0 on a failed write.
ASF_EXPORT std::int32_t EncodeFlush() {
    if (!g_pWmaEncode) return 0;
    return g_pWmaEncode->Flush();
}

// The descriptor through which the open output file is written, -1 when
// none is open.
ASF_EXPORT std::int32_t EncodeGetFile() {
    if (!g_pWmaEncode) return -1;
    return g_pWmaEncode->OutputFile();
}

// When the output file lost what it held (another program cut it short):
// the file starts over with a new header, and what follows
// goes in after it; 0 when the file could not take it.
ASF_EXPORT std::int32_t EncodeStartOver() {
    if (!g_pWmaEncode) return 0;
    return g_pWmaEncode->StartOver();
}

ASF_EXPORT std::int32_t EncodeCloseFile() {
    if (!g_pWmaEncode) return 0;
    return g_pWmaEncode->Close();
}

ASF_EXPORT std::int32_t GetCodecData(WMACODECINFO* info, std::int32_t first) {
    if (!g_pWmaEncode) return 0;
    return g_pWmaEncode->GetCodecInfo(info, first);
}

ASF_EXPORT std::int32_t GetCodecIdxData(WMCodecIdxInfo* info, std::int32_t first) {
    if (!g_pWmaEncode) return 0;
    return g_pWmaEncode->GetCodecIdxInfo(info, first);
}

// A two-call pattern: the return is the text length plus the terminator, such as 4 for "abc". The
// text is copied only when ppBuffer and *ppBuffer are both set, into a buffer that must hold that
// many characters.
ASF_EXPORT std::int32_t GetCodecsString(wchar_t** ppBuffer) {
    if (!g_pWmaEncode) return 0;
    const std::wstring& t = g_pWmaEncode->CodecsText();
    if (ppBuffer && *ppBuffer) std::wmemcpy(*ppBuffer, t.c_str(), t.size() + 1);
    return static_cast<std::int32_t>(t.size() + 1);
}

ASF_EXPORT std::int32_t DecodeOpenFile(const wchar_t* path, WmaFileInfo* info, WmaTagStruct* tags) {
    ClearFileInfo(info);
    ClearTagStruct(tags);
    // Unlike GetFileInfo, this leaves the decoder open for the other Decode calls until
    // DecodeCloseFile; info may be null here.
    if (!g_pWmaDecode || !path || !g_pWmaDecode->Open(path)) return 0;
    if (info) {
        info->nSampleRate = g_pWmaDecode->GetSampleRate();
        info->nBitsPerSample = g_pWmaDecode->GetBitsPerSample();
        info->nChannels = g_pWmaDecode->GetChannels();
        info->nBitrate = g_pWmaDecode->GetBitrate(TRUE);
        info->llDuration = g_pWmaDecode->GetDuration(FALSE, FALSE);
        CopyType(info, g_pWmaDecode->GetOpenFileTypeName());
    }
    FillTagStruct(tags, g_pWmaDecode->m_tags);
    return 1;
}

ASF_EXPORT std::int32_t DecodeSetOutProps(std::int32_t rate, std::int32_t bits, std::int32_t channels) {
    if (!g_pWmaDecode) return 0;
    return g_pWmaDecode->SetOutputFormat(rate, bits, channels);
}

ASF_EXPORT std::int64_t DecodeGetDuration(std::int32_t inSeconds, std::int32_t inRange) {
    if (!g_pWmaDecode) return 0;
    return g_pWmaDecode->GetDuration(Flag(inSeconds), Flag(inRange));
}

ASF_EXPORT std::int64_t DecodeGetPos(std::int32_t mode, std::int32_t inRange) {
    if (!g_pWmaDecode) return 0;
    // An unknown mode gives 0, the same result as having no decoder.
    switch (mode) {
    case DECODE_POS_PERCENT: return g_pWmaDecode->GetPercent(Flag(inRange));
    case DECODE_POS_SECONDS: return g_pWmaDecode->GetPosition(TRUE, Flag(inRange));
    case DECODE_POS_MS: return g_pWmaDecode->GetPosition(FALSE, Flag(inRange));
    default: return 0;
    }
}

ASF_EXPORT void DecodeSetSeek(std::int64_t num, std::int64_t den, std::int32_t inRange) {
    if (g_pWmaDecode) g_pWmaDecode->SeekFraction(num, den, Flag(inRange));
}

ASF_EXPORT void DecodeSetSeekTms(std::int64_t ms) {
    if (g_pWmaDecode) g_pWmaDecode->SeekMs(ms);
}

ASF_EXPORT void DecodeSetDecodeRange(std::int64_t startMs, std::int64_t endMs) {
    if (g_pWmaDecode) g_pWmaDecode->SetRange(startMs, endMs);
}

ASF_EXPORT void DecodeReSet() {
    if (g_pWmaDecode) g_pWmaDecode->Rewind();
}

ASF_EXPORT std::int32_t DecodeGetData(void* buffer, std::int32_t bytes) {
    if (!g_pWmaDecode) return 0;
    return g_pWmaDecode->Read(static_cast<BYTE*>(buffer), bytes);
}

ASF_EXPORT std::int32_t DecodeCloseFile() {
    if (!g_pWmaDecode) return 0;
    return g_pWmaDecode->Close();
}

ASF_EXPORT std::int32_t DecodeIsOpen() {
    if (!g_pWmaDecode) return 0;
    return g_pWmaDecode->IsOpen();
}

ASF_EXPORT void ShowWMACInfo() {
    CString text;
    // Shows the compiled ASFCODEC_VERSION beside the version text the runtime reports.
    text.Format(L"Windows Media Audio codec library %d (runtime %s)", ASFCODEC_VERSION, WMGetProductVersion());
    MessageBox(nullptr, text.c_str(), L"WMAC", MB_OK);
}
