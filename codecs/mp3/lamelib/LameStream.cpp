// The MP3 encoder library: the stream interface of LameStream.h over
// libmp3lame.
//
// Streams live in a table keyed by a counter, never by an address, so a
// handle that was closed stays invalid even when another stream is opened
// later, and every call checks its handle first.  Each stream keeps its own
// encoder, so two encoders at once (a recording and a conversion) never
// share state.
#include "codecs/mp3/LameStream.h"

#include <lame/lame.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#define VR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Stream {
    lame_t gfp = nullptr;
    int channels = 2;
    DWORD samplesPerChunk = 0;  // 16-bit samples of all channels per chunk
    DWORD bufferSize = 0;       // bytes of the caller's output buffer
    bool flushed = false;
    bool vbrTag = false;

    ~Stream() {
        if (gfp) lame_close(gfp);
    }
};

std::mutex g_lock;
std::unordered_map<HBE_STREAM, std::shared_ptr<Stream>> g_streams;
HBE_STREAM g_nextHandle = 1;

// The header of the stream most recently closed on this thread, for the
// handle-less beWriteVBRHeader.
thread_local std::vector<unsigned char> t_lastClosedHeader;

std::shared_ptr<Stream> Find(HBE_STREAM h) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_streams.find(h);
    return it == g_streams.end() ? nullptr : it->second;
}

// The final VBR/info frame of a flushed stream (empty when it has none).
std::vector<unsigned char> HeaderFrame(const Stream& s) {
    std::vector<unsigned char> frame;
    if (!s.flushed || !s.vbrTag) return frame;
    size_t need = lame_get_lametag_frame(s.gfp, nullptr, 0);
    if (need == 0) return frame;
    frame.resize(need);
    size_t got = lame_get_lametag_frame(s.gfp, frame.data(), frame.size());
    if (got == 0 || got > frame.size()) frame.clear();
    else frame.resize(got);
    return frame;
}

// Overwrites the placeholder frame at the start of the audio with the
// header.  The audio starts after an ID3v2 tag when the file has one; the
// bytes found there must begin a frame, or nothing is written.
BE_ERR WriteHeaderFrame(const std::vector<unsigned char>& frame, LPCSTR path) {
    if (!path || !*path) return BE_ERR_INVALID_FORMAT_PARAMETERS;
    if (frame.empty()) return BE_ERR_SUCCESSFUL;  // stream without a header
    FILE* f = std::fopen(path, "r+b");
    if (!f) return BE_ERR_INVALID_FORMAT_PARAMETERS;
    BE_ERR err = BE_ERR_INVALID_FORMAT_PARAMETERS;
    unsigned char head[10];
    long offset = 0;
    if (std::fread(head, 1, sizeof head, f) == sizeof head) {
        if (head[0] == 'I' && head[1] == 'D' && head[2] == '3' && !((head[6] | head[7] | head[8] | head[9]) & 0x80)) {
            offset = 10 + ((long)head[6] << 21 | (long)head[7] << 14 | (long)head[8] << 7 | (long)head[9]);
            if (head[5] & 0x10) offset += 10;  // footer
        }
        unsigned char sync[2];
        if (std::fseek(f, offset, SEEK_SET) == 0 && std::fread(sync, 1, 2, f) == 2 && sync[0] == 0xFF &&
            (sync[1] & 0xE0) == 0xE0 && std::fseek(f, offset, SEEK_SET) == 0 &&
            std::fwrite(frame.data(), 1, frame.size(), f) == frame.size())
            err = BE_ERR_SUCCESSFUL;
    }
    if (std::fclose(f) != 0) err = BE_ERR_INVALID_FORMAT_PARAMETERS;
    return err;
}

bool Configure(lame_t gfp, const BE_CONFIG& cfg, int channels) {
    const auto& c = cfg.format.LHV1;
    lame_set_in_samplerate(gfp, static_cast<int>(c.dwSampleRate));
    lame_set_num_channels(gfp, channels);
    if (c.dwReSampleRate) lame_set_out_samplerate(gfp, static_cast<int>(c.dwReSampleRate));
    switch (c.nMode) {
    case BE_MP3_MODE_MONO:
        lame_set_mode(gfp, MONO);
        break;
    case BE_MP3_MODE_JSTEREO:
        lame_set_mode(gfp, JOINT_STEREO);
        break;
    default:  // stereo; libmp3lame has no dual-channel mode
        lame_set_mode(gfp, STEREO);
        break;
    }
    lame_set_copyright(gfp, c.bCopyright ? 1 : 0);
    lame_set_original(gfp, c.bOriginal ? 1 : 0);
    lame_set_extension(gfp, c.bPrivate ? 1 : 0);
    lame_set_error_protection(gfp, c.bCRC ? 1 : 0);
    lame_set_strict_ISO(gfp, c.bStrictIso ? 1 : 0);
    lame_set_disable_reservoir(gfp, c.bNoRes ? 1 : 0);
    // Every stream gets its header frame, "Xing" for VBR and "Info" for a
    // constant bit rate: readers take the exact length from it.
    lame_set_bWriteVbrTag(gfp, 1);

    if (c.bEnableVBR && c.nVbrMethod != VBR_METHOD_NONE) {
        if (c.nVbrMethod == VBR_METHOD_ABR) {
            lame_set_VBR(gfp, vbr_abr);
            lame_set_VBR_mean_bitrate_kbps(gfp, static_cast<int>(c.dwVbrAbr_bps / 1000));
        } else {
            lame_set_VBR(gfp, c.nVbrMethod == VBR_METHOD_OLD ? vbr_rh : vbr_mtrh);
            int q = c.nVBRQuality;
            lame_set_VBR_q(gfp, q < 0 ? 0 : (q > 9 ? 9 : q));
        }
        if (c.dwBitrate) lame_set_VBR_min_bitrate_kbps(gfp, static_cast<int>(c.dwBitrate));
        if (c.dwMaxBitrate) lame_set_VBR_max_bitrate_kbps(gfp, static_cast<int>(c.dwMaxBitrate));
    } else {
        lame_set_VBR(gfp, vbr_off);
        if (c.dwBitrate) lame_set_brate(gfp, static_cast<int>(c.dwBitrate));
    }
    return lame_init_params(gfp) >= 0;
}

}  // namespace

VR_EXPORT BE_ERR beInitStream(PBE_CONFIG pbeConfig, LPDWORD dwSamples, LPDWORD dwBufferSize,
                              PHBE_STREAM phbeStream) {
    if (!pbeConfig || !dwSamples || !dwBufferSize || !phbeStream) return BE_ERR_INVALID_FORMAT_PARAMETERS;
    if (pbeConfig->dwConfig != BE_CONFIG_LAME) return BE_ERR_INVALID_FORMAT;
    const auto& c = pbeConfig->format.LHV1;
    if (c.dwSampleRate == 0) return BE_ERR_INVALID_FORMAT_PARAMETERS;

    auto s = std::make_shared<Stream>();
    s->gfp = lame_init();
    if (!s->gfp) return BE_ERR_NO_MORE_HANDLES;
    s->channels = c.nMode == BE_MP3_MODE_MONO ? 1 : 2;
    if (!Configure(s->gfp, *pbeConfig, s->channels)) return BE_ERR_INVALID_FORMAT_PARAMETERS;
    s->vbrTag = lame_get_bWriteVbrTag(s->gfp) != 0;

    // One frame of input per chunk.  The output bound of libmp3lame is
    // 1.25 x the samples per channel + 7200 bytes, counted at the output
    // rate when the encoder resamples upwards.
    const DWORD frame = static_cast<DWORD>(lame_get_framesize(s->gfp));
    const DWORD inRate = c.dwSampleRate;
    const DWORD outRate = static_cast<DWORD>(lame_get_out_samplerate(s->gfp));
    const DWORD up = outRate > inRate ? (outRate + inRate - 1) / inRate : 1;
    s->samplesPerChunk = frame * static_cast<DWORD>(s->channels);
    s->bufferSize = frame * up * 5 / 4 + 7200;

    HBE_STREAM h;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        h = g_nextHandle++;
        g_streams.emplace(h, s);
    }
    *dwSamples = s->samplesPerChunk;
    *dwBufferSize = s->bufferSize;
    *phbeStream = h;
    return BE_ERR_SUCCESSFUL;
}

VR_EXPORT BE_ERR beEncodeChunk(HBE_STREAM hbeStream, DWORD nSamples, SHORT* pSamples, BYTE* pOutput,
                               LPDWORD pdwOutput) {
    auto s = Find(hbeStream);
    if (!s || s->flushed) return BE_ERR_INVALID_HANDLE;
    if (!pOutput || !pdwOutput || (nSamples && !pSamples)) return BE_ERR_INVALID_FORMAT_PARAMETERS;
    *pdwOutput = 0;
    const int perChannel = static_cast<int>(nSamples / static_cast<DWORD>(s->channels));
    if (perChannel == 0) return BE_ERR_SUCCESSFUL;
    const int size = static_cast<int>(s->bufferSize);
    int n;
    if (s->channels == 2)
        n = lame_encode_buffer_interleaved(s->gfp, pSamples, perChannel, pOutput, size);
    else
        n = lame_encode_buffer(s->gfp, pSamples, pSamples, perChannel, pOutput, size);
    if (n < 0) return n == -1 ? BE_ERR_BUFFER_TOO_SMALL : BE_ERR_INVALID_FORMAT_PARAMETERS;
    *pdwOutput = static_cast<DWORD>(n);
    return BE_ERR_SUCCESSFUL;
}

VR_EXPORT BE_ERR beDeinitStream(HBE_STREAM hbeStream, BYTE* pOutput, LPDWORD pdwOutput) {
    auto s = Find(hbeStream);
    if (!s || s->flushed) return BE_ERR_INVALID_HANDLE;
    if (!pOutput || !pdwOutput) return BE_ERR_INVALID_FORMAT_PARAMETERS;
    *pdwOutput = 0;
    int n = lame_encode_flush(s->gfp, pOutput, static_cast<int>(s->bufferSize));
    s->flushed = true;
    if (n < 0) return n == -1 ? BE_ERR_BUFFER_TOO_SMALL : BE_ERR_INVALID_FORMAT_PARAMETERS;
    *pdwOutput = static_cast<DWORD>(n);
    return BE_ERR_SUCCESSFUL;
}

VR_EXPORT BE_ERR beCloseStream(HBE_STREAM hbeStream) {
    std::shared_ptr<Stream> s;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto it = g_streams.find(hbeStream);
        if (it == g_streams.end()) return BE_ERR_INVALID_HANDLE;
        s = std::move(it->second);
        g_streams.erase(it);
    }
    t_lastClosedHeader = HeaderFrame(*s);
    return BE_ERR_SUCCESSFUL;
}

VR_EXPORT void beVersion(PBE_VERSION pbeVersion) {
    if (!pbeVersion) return;
    std::memset(pbeVersion, 0, sizeof *pbeVersion);
    lame_version_t v;
    get_lame_version_numerical(&v);
    pbeVersion->byDLLMajorVersion = 1;
    pbeVersion->byDLLMinorVersion = 0;
    pbeVersion->byMajorVersion = static_cast<BYTE>(v.major);
    pbeVersion->byMinorVersion = static_cast<BYTE>(v.minor);
    pbeVersion->byAlphaLevel = static_cast<BYTE>(v.alpha);
    pbeVersion->byBetaLevel = static_cast<BYTE>(v.beta);
    if (const char* url = get_lame_url()) std::strncpy(pbeVersion->zHomepage, url, BE_MAX_HOMEPAGE);
}

VR_EXPORT BE_ERR beWriteVBRHeader(LPCSTR lpszFileName) {
    if (t_lastClosedHeader.empty()) return BE_ERR_INVALID_HANDLE;
    std::vector<unsigned char> frame;
    frame.swap(t_lastClosedHeader);
    return WriteHeaderFrame(frame, lpszFileName);
}

VR_EXPORT BE_ERR beWriteInfoTag(HBE_STREAM hbeStream, LPCSTR lpszFileName) {
    auto s = Find(hbeStream);
    if (!s) return BE_ERR_INVALID_HANDLE;
    if (!s->flushed) return BE_ERR_INVALID_FORMAT_PARAMETERS;
    return WriteHeaderFrame(HeaderFrame(*s), lpszFileName);
}
