// IAPECompress: writes a Monkey's Audio file of version 3.99.
//
// Layout: descriptor (52 bytes), header (24), seek table (4 bytes per
// frame, room kept for more), the WAV header when the caller gives one,
// the frames, the terminating data.  Frames are coded as one byte stream
// that the file stores in 32-bit little-endian words; the seek table holds
// each frame's byte position.  The descriptor, header and seek table are
// written with the real sizes at Finish; the MD5 covers the WAV header,
// the frames, the terminating data, then the header and the seek table.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/ape/sdk/APECompressCore.h"
#include "codecs/ape/sdk/MACLib.h"
#include "codecs/ape/sdk/Md5.h"
#include "platform/files.h"

namespace {

constexpr int64_t kDescriptorBytes = 52;
constexpr int64_t kHeaderBytes = 24;
// The largest PCM a file may describe: decoders rebuild a WAV file whose
// sizes are 32-bit.
constexpr int64_t kMaxWavDataBytes = 0xFFFFFFFFLL - 44;
// Seek-table room kept at Start when the size is unknown: ten minutes.
// Longer files move their frames along at Finish to make room.
constexpr int64_t kDefaultSeconds = 600;

void PutLe16(std::string* s, uint32_t v) {
    s->push_back(static_cast<char>(v & 0xff));
    s->push_back(static_cast<char>((v >> 8) & 0xff));
}
void PutLe32(std::string* s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s->push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

class CAPECompress final : public IAPECompress {
public:
    ~CAPECompress() override {
        if (m_file) std::fclose(m_file);
    }

    int Start(const wchar_t* pOutputFilename, const WAVEFORMATEX* pwfeInput, int64_t nMaxAudioBytes,
              int nCompressionLevel, const void* pHeaderData, int64_t nHeaderBytes) override {
        if (m_file || !pOutputFilename || !*pOutputFilename || !pwfeInput) return ERROR_BAD_PARAMETER;
        const WAVEFORMATEX& w = *pwfeInput;
        if (w.wFormatTag != 1) return ERROR_INVALID_INPUT_FILE;
        if (w.wBitsPerSample != 8 && w.wBitsPerSample != 16 && w.wBitsPerSample != 24)
            return ERROR_INPUT_FILE_UNSUPPORTED_BIT_DEPTH;
        if (w.nChannels < 1 || w.nChannels > 2) return ERROR_INPUT_FILE_UNSUPPORTED_CHANNEL_COUNT;
        if (w.nSamplesPerSec == 0 || w.nSamplesPerSec > 0x7fffffff) return ERROR_INPUT_FILE_UNSUPPORTED_SAMPLE_RATE;
        if (nCompressionLevel % 1000 != 0 || nCompressionLevel < 1000 || nCompressionLevel > 5000)
            return ERROR_BAD_PARAMETER;
        if (nHeaderBytes != CREATE_WAV_HEADER_ON_DECOMPRESSION && (nHeaderBytes < 0 || nHeaderBytes > (1 << 20) ||
                                                                   (nHeaderBytes > 0 && !pHeaderData)))
            return ERROR_BAD_PARAMETER;
        if (nMaxAudioBytes > kMaxWavDataBytes) return ERROR_INPUT_FILE_TOO_LARGE;

        m_nLevel = nCompressionLevel;
        m_nBits = w.wBitsPerSample;
        m_nChannels = w.nChannels;
        m_nSampleRate = static_cast<int>(w.nSamplesPerSec);
        m_nBlockAlign = m_nBits / 8 * m_nChannels;
        m_nBlocksPerFrame = ApeBlocksPerFrame(m_nLevel);
        if (nHeaderBytes > 0) m_header.assign(static_cast<const char*>(pHeaderData), static_cast<size_t>(nHeaderBytes));
        m_bCreateWavHeader = nHeaderBytes == CREATE_WAV_HEADER_ON_DECOMPRESSION;

        const int64_t frameBytes = int64_t{m_nBlocksPerFrame} * m_nBlockAlign;
        const int64_t expected =
            nMaxAudioBytes >= 0 ? nMaxAudioBytes : kDefaultSeconds * m_nSampleRate * m_nBlockAlign;
        m_nSeekEntries = std::max<int64_t>(1, (std::min(expected, kMaxWavDataBytes) + frameBytes - 1) / frameBytes);

        m_md5.Reset();

        m_file = _wfopen(pOutputFilename, L"w+b");
        if (!m_file) return ERROR_INVALID_OUTPUT_FILE;
        // Room for the descriptor, header and seek table; the WAV header.
        const std::string room(static_cast<size_t>(kDescriptorBytes + kHeaderBytes + m_nSeekEntries * 4), '\0');
        if (!Write(room) || !Write(m_header)) return Fail(ERROR_IO_WRITE);
        Hash(m_header);
        m_nDataStart = kDescriptorBytes + kHeaderBytes + m_nSeekEntries * 4 + static_cast<int64_t>(m_header.size());
        m_encoder = std::make_unique<CApeFrameEncoder>(m_nLevel, m_nBits, m_nChannels);
        return ERROR_SUCCESS;
    }

    int AddData(const unsigned char* pData, int nBytes) override {
        if (!m_file || m_nError) return m_nError ? m_nError : ERROR_UNDEFINED;
        if (nBytes < 0 || (nBytes > 0 && !pData)) return ERROR_BAD_PARAMETER;
        if (m_nTotalBytes + nBytes > kMaxWavDataBytes - (kMaxWavDataBytes % m_nBlockAlign))
            return ERROR_APE_COMPRESS_TOO_MUCH_DATA;
        m_pcm.insert(m_pcm.end(), pData, pData + nBytes);
        m_nTotalBytes += nBytes;
        const size_t frameBytes = static_cast<size_t>(m_nBlocksPerFrame) * m_nBlockAlign;
        size_t at = 0;
        while (m_pcm.size() - at >= frameBytes) {
            EncodeFrame(m_pcm.data() + at, m_nBlocksPerFrame);
            at += frameBytes;
        }
        if (at) m_pcm.erase(m_pcm.begin(), m_pcm.begin() + static_cast<long>(at));
        return m_nError;
    }

    int Finish(const unsigned char* pTerminatingData, int64_t nTerminatingBytes, int64_t) override {
        if (!m_file) return ERROR_UNDEFINED;
        const int blocks = static_cast<int>(m_pcm.size() / static_cast<size_t>(m_nBlockAlign));
        if (blocks > 0) EncodeFrame(m_pcm.data(), blocks);
        m_pcm.clear();
        // The stream's last word, padded.
        if (!m_stream.empty()) {
            m_stream.resize((m_stream.size() + 3) & ~size_t{3}, 0);
            FlushWords(true);
        }
        std::string terminating;
        if (pTerminatingData && nTerminatingBytes > 0)
            terminating.assign(reinterpret_cast<const char*>(pTerminatingData), static_cast<size_t>(nTerminatingBytes));
        if (!m_nError && !Write(terminating)) m_nError = ERROR_IO_WRITE;
        Hash(terminating);

        const int64_t frames = static_cast<int64_t>(m_framePositions.size());
        if (!m_nError && frames > m_nSeekEntries) GrowSeekTable(frames);

        // Header, seek table, then the descriptor with the checksum.
        std::string header;
        PutLe16(&header, static_cast<uint32_t>(m_nLevel));
        PutLe16(&header, (m_nBits == 8 ? MAC_FORMAT_FLAG_8_BIT : 0) | (m_nBits == 24 ? MAC_FORMAT_FLAG_24_BIT : 0) |
                             (m_bCreateWavHeader ? MAC_FORMAT_FLAG_CREATE_WAV_HEADER : 0));
        PutLe32(&header, static_cast<uint32_t>(m_nBlocksPerFrame));
        PutLe32(&header, static_cast<uint32_t>(m_nLastFrameBlocks));
        PutLe32(&header, static_cast<uint32_t>(frames));
        PutLe16(&header, static_cast<uint32_t>(m_nBits));
        PutLe16(&header, static_cast<uint32_t>(m_nChannels));
        PutLe32(&header, static_cast<uint32_t>(m_nSampleRate));
        std::string seekTable;
        for (int64_t i = 0; i < m_nSeekEntries; ++i)
            PutLe32(&seekTable, i < frames ? static_cast<uint32_t>(m_framePositions[static_cast<size_t>(i)]) : 0);
        Hash(header);
        Hash(seekTable);
        uint8_t digest[16];
        m_md5.Final(digest);

        std::string descriptor("MAC ");
        PutLe16(&descriptor, MAC_FILE_VERSION_NUMBER);
        PutLe16(&descriptor, 0);
        PutLe32(&descriptor, static_cast<uint32_t>(kDescriptorBytes));
        PutLe32(&descriptor, static_cast<uint32_t>(kHeaderBytes));
        PutLe32(&descriptor, static_cast<uint32_t>(seekTable.size()));
        PutLe32(&descriptor, static_cast<uint32_t>(m_header.size()));
        PutLe32(&descriptor, static_cast<uint32_t>(m_nFrameBytes & 0xffffffff));
        PutLe32(&descriptor, static_cast<uint32_t>(m_nFrameBytes >> 32));
        PutLe32(&descriptor, static_cast<uint32_t>(terminating.size()));
        descriptor.append(reinterpret_cast<const char*>(digest), 16);

        if (!m_nError && (fseeko(m_file, 0, SEEK_SET) != 0 || !Write(descriptor + header + seekTable)))
            m_nError = ERROR_IO_WRITE;
        if (std::fclose(m_file) != 0 && !m_nError) m_nError = ERROR_IO_WRITE;
        m_file = nullptr;
        return m_nError;
    }

private:
    int Fail(int error) {
        std::fclose(m_file);
        m_file = nullptr;
        return error;
    }

    bool Write(const std::string& bytes) {
        return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), m_file) == bytes.size();
    }
    void Hash(const std::string& bytes) {
        if (!bytes.empty()) m_md5.Update(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }

    void EncodeFrame(const uint8_t* pcm, int blocks) {
        if (m_nError) return;
        m_framePositions.push_back(m_nDataStart + m_nFrameBytes + static_cast<int64_t>(m_stream.size()));
        m_nLastFrameBlocks = blocks;
        m_encoder->EncodeFrame(pcm, blocks, &m_stream);
        FlushWords(false);
    }

    // Whole words of the stream to the file, each stored little-endian.
    void FlushWords(bool bAll) {
        const size_t n = bAll ? m_stream.size() : m_stream.size() & ~size_t{3};
        if (n == 0) return;
        m_words.resize(n);
        for (size_t i = 0; i < n; i += 4) {
            m_words[i] = m_stream[i + 3];
            m_words[i + 1] = m_stream[i + 2];
            m_words[i + 2] = m_stream[i + 1];
            m_words[i + 3] = m_stream[i];
        }
        if (!m_nError && std::fwrite(m_words.data(), 1, n, m_file) != n) m_nError = ERROR_IO_WRITE;
        m_md5.Update(m_words.data(), n);
        m_stream.erase(m_stream.begin(), m_stream.begin() + static_cast<long>(n));
        m_nFrameBytes += static_cast<int64_t>(n);
    }

    // More frames than the seek table has room for: everything after the
    // table moves along.
    void GrowSeekTable(int64_t frames) {
        const int64_t shift = (frames - m_nSeekEntries) * 4;
        const int64_t from = kDescriptorBytes + kHeaderBytes + m_nSeekEntries * 4;
        if (std::fflush(m_file) != 0) {
            m_nError = ERROR_IO_WRITE;
            return;
        }
        const int fd = fileno(m_file);
        // Everything written so far: the frames and the terminating data.
        if (fseeko(m_file, 0, SEEK_END) != 0) {
            m_nError = ERROR_IO_WRITE;
            return;
        }
        const int64_t size = ftello(m_file);
        std::vector<char> chunk(1 << 20);
        for (int64_t stop = size; stop > from;) {
            const int64_t start = std::max(from, stop - static_cast<int64_t>(chunk.size()));
            const size_t n = static_cast<size_t>(stop - start);
            if (pread(fd, chunk.data(), n, start) != static_cast<ssize_t>(n) ||
                pwrite(fd, chunk.data(), n, start + shift) != static_cast<ssize_t>(n)) {
                m_nError = ERROR_IO_WRITE;
                return;
            }
            stop = start;
        }
        for (int64_t& pos : m_framePositions) pos += shift;
        m_nDataStart += shift;
        m_nSeekEntries = frames;
    }

    FILE* m_file = nullptr;
    int m_nError = ERROR_SUCCESS;
    int m_nLevel = 2000, m_nBits = 16, m_nChannels = 2, m_nSampleRate = 44100, m_nBlockAlign = 4;
    int m_nBlocksPerFrame = 73728;
    bool m_bCreateWavHeader = true;
    std::string m_header;
    int64_t m_nSeekEntries = 0;
    int64_t m_nDataStart = 0;
    int64_t m_nFrameBytes = 0;   // frame bytes in the file so far
    int64_t m_nTotalBytes = 0;   // PCM taken
    int m_nLastFrameBlocks = 0;
    std::vector<int64_t> m_framePositions;
    std::vector<uint8_t> m_pcm;     // PCM not yet in a frame
    std::vector<uint8_t> m_stream;  // coded bytes not yet in the file
    std::vector<uint8_t> m_words;
    std::unique_ptr<CApeFrameEncoder> m_encoder;
    CMd5 m_md5;
};

}  // namespace

IAPECompress* CreateIAPECompress(int* pErrorCode) {
    if (pErrorCode) *pErrorCode = ERROR_SUCCESS;
    return new CAPECompress();
}
