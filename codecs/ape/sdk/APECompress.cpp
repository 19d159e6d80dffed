// IAPECompress: writes a Monkey's Audio file of version 3.99.
//
// Layout: descriptor (52 bytes), header (24), seek table (4 bytes per
// frame, room kept for more), the WAV header when the caller gives one,
// the frames, the terminating data.  Frames are coded as one byte stream
// that the file stores in 32-bit little-endian words; the seek table holds
// each frame's byte position.  The descriptor, header and seek table are
// written with the real sizes at Finish; the MD5 covers the WAV header,
// the frames, the terminating data, then the header and the seek table.
//
// From Start on the file is a whole APE file (one of no frames until the
// first comes), and it is kept one at every Flush: the stream's last bytes
// go out padded to a word (the tail), the audio that waits for a full
// frame goes in as a short last frame of its own, and the descriptor,
// header and seek table describe that.  The short frame's bytes are where
// the full frame will go, so the room for the full frame is had first,
// and before anything overwrites them the header drops the short frame
// (the file then ends one frame earlier), and describes the full frame
// once it is written.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/ape/sdk/APECompressCore.h"
#include "codecs/ape/sdk/MACLib.h"
#include "codecs/ape/sdk/Md5.h"
#include "codecs/seam/FileSync.h"
#include "platform/files.h"

namespace {

constexpr int64_t kDescriptorBytes = 52;
constexpr int64_t kHeaderBytes = 24;
// The largest PCM a file may describe: decoders rebuild a WAV file whose
// sizes are 32-bit.
constexpr int64_t kMaxWavDataBytes = 0xFFFFFFFFLL - 44;
// Seek-table room kept at Start when the size is unknown: six hours (52
// KB at 44.1 kHz).  A file that is flushed while it is written is whole
// up to the room; longer files move their frames along at Finish.
constexpr int64_t kDefaultSeconds = 6 * 3600;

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
        // Each write goes in at once: after a failed one the file holds
        // exactly what the writes that succeeded gave it.
        std::setvbuf(m_file, nullptr, _IONBF, 0);
        // Room for the descriptor, header and seek table; the WAV header.
        m_nDataStart = kDescriptorBytes + kHeaderBytes + m_nSeekEntries * 4 + static_cast<int64_t>(m_header.size());
        if (!WriteHead()) return Fail(ERROR_IO_WRITE);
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
        if (nBytes > 0) m_bUnflushed = true;
        // The full frames took the place of a short one: the header
        // describes them at once, so the file does not shrink until the
        // next Flush.
        if (m_bRestoreState && !m_nError) {
            m_bRestoreState = false;
            if (!WriteTail(m_stream, m_stream.size()) || !WriteState(DescribedFrames(), m_nBlocksPerFrame, -1))
                m_nError = ERROR_IO_WRITE;
        }
        return m_nError;
    }

    int Flush() override {
        if (!m_file) return ERROR_UNDEFINED;
        if (m_nError || !m_bUnflushed) return m_nError;
        DropShortFrame();
        std::vector<uint8_t> stream = m_stream;
        const size_t whole = stream.size();
        int64_t frames = DescribedFrames();
        int lastBlocks = m_nBlocksPerFrame;
        int64_t shortPos = -1;
        const int blocks = static_cast<int>(m_pcm.size() / static_cast<size_t>(m_nBlockAlign));
        if (blocks > 0 && frames == static_cast<int64_t>(m_framePositions.size()) && frames < m_nSeekEntries) {
            shortPos = m_nDataStart + m_nFrameBytes + static_cast<int64_t>(stream.size());
            m_encoder->EncodeFrame(m_pcm.data(), blocks, &stream);
            ++frames;
            lastBlocks = blocks;
        }
        if (frames > 0 && (!WriteTail(stream, whole) || !WriteState(frames, lastBlocks, shortPos) ||
                           !SyncFileData(m_file)))
            m_nError = ERROR_IO_WRITE;
        m_bShortFrame = shortPos >= 0 && !m_nError;
        m_nShortBlocks = m_bShortFrame ? blocks : 0;
        m_bUnflushed = false;
        return m_nError;
    }

    int StartOver() override {
        if (!m_file) return ERROR_UNDEFINED;
        if (m_nError) return m_nError;
        // The frames of the file that was are gone, the end of the last one
        // that waits for its word too: the first frame to come begins the
        // data again.
        m_framePositions.clear();
        m_stream.clear();
        m_tail.clear();
        m_nFrameBytes = m_nWrittenBytes = 0;
        m_nLastFrameBlocks = 0;
        m_nTotalBytes = static_cast<int64_t>(m_pcm.size());
        m_bShortFrame = m_bRestoreState = false;
        m_nShortBlocks = 0;
        m_bUnflushed = true;
        if (std::fflush(m_file) != 0 || ftruncate(fileno(m_file), 0) != 0 || fseeko(m_file, 0, SEEK_SET) != 0 ||
            !WriteHead())
            m_nError = ERROR_IO_WRITE;
        return m_nError;
    }

    int64_t BlocksInFile() const override { return m_nBlocksInFile; }

    int FileDescriptor() const override { return m_file ? fileno(m_file) : -1; }

    int Finish(const unsigned char* pTerminatingData, int64_t nTerminatingBytes, int64_t) override {
        if (!m_file) return ERROR_UNDEFINED;
        if (m_nError) return CutBack();
        DropShortFrame();
        m_bRestoreState = false;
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
        // A tail written by a Flush may reach past the end.
        if (!m_nError && (std::fflush(m_file) != 0 || ftruncate(fileno(m_file), ftello(m_file)) != 0))
            m_nError = ERROR_IO_WRITE;

        if (m_nError) return CutBack();
        const int64_t frames = static_cast<int64_t>(m_framePositions.size());
        if (frames > m_nSeekEntries) GrowSeekTable(frames);
        if (m_nError) return CutBack();

        // Header, seek table, then the descriptor with the checksum.
        const std::string header = HeaderBytes(frames, m_nLastFrameBlocks);
        const std::string seekTable = SeekTableBytes(frames, -1);
        Hash(header);
        Hash(seekTable);
        uint8_t digest[16];
        m_md5.Final(digest);
        const std::string descriptor =
            DescriptorBytes(seekTable.size(), m_nFrameBytes, static_cast<int64_t>(terminating.size()), digest);

        if (!m_nError && (fseeko(m_file, 0, SEEK_SET) != 0 || !Write(descriptor + header + seekTable)))
            m_nError = ERROR_IO_WRITE;
        if (std::fclose(m_file) != 0 && !m_nError) m_nError = ERROR_IO_WRITE;
        m_file = nullptr;
        m_nBlocksInFile = m_nTotalBytes / m_nBlockAlign;
        return m_nError;
    }

private:
    // The room for the descriptor, header and seek table, the WAV header,
    // and the state of a file of no frames: from here on the file is a
    // whole APE file.
    bool WriteHead() {
        const std::string room(static_cast<size_t>(kDescriptorBytes + kHeaderBytes + m_nSeekEntries * 4), '\0');
        m_md5.Reset();
        Hash(m_header);
        return Write(room) && Write(m_header) && WriteState(0, 0, -1);
    }

    int Fail(int error) {
        std::fclose(m_file);
        m_file = nullptr;
        return error;
    }

    bool Write(const std::string& bytes) {
        return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), m_file) == bytes.size();
    }
    void Hash(const std::string& bytes) { Hash(bytes, &m_md5); }
    static void Hash(const std::string& bytes, CMd5* md5) {
        if (!bytes.empty()) md5->Update(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }

    void EncodeFrame(const uint8_t* pcm, int blocks) {
        if (m_nError) return;
        const int64_t pos = m_nDataStart + m_nFrameBytes + static_cast<int64_t>(m_stream.size());
        const size_t before = m_stream.size();
        m_encoder->EncodeFrame(pcm, blocks, &m_stream);
        // The frame goes where a Flush wrote the short one: the room it
        // takes is had first, so that a disk that cannot give it leaves the
        // file as that Flush made it.
        if (m_bShortFrame && !ReserveRoom((m_stream.size() + 3) & ~size_t{3})) {
            m_stream.resize(before);
            m_nError = ERROR_IO_WRITE;
            return;
        }
        if (DropShortFrame()) m_bRestoreState = true;
        m_framePositions.push_back(pos);
        m_nLastFrameBlocks = blocks;
        FlushWords(false);
    }

    // Room for n bytes of words after the whole ones; false only when the
    // disk (or a limit) has none: a file system that cannot say gives
    // whatever the writes find.
    bool ReserveRoom(size_t n) {
        if (fallocate(fileno(m_file), 0, m_nDataStart + m_nFrameBytes, static_cast<off_t>(n)) == 0) return true;
        return errno != ENOSPC && errno != EDQUOT && errno != EFBIG;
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
        if (!m_nError) {
            const size_t written = std::fwrite(m_words.data(), 1, n, m_file);
            // Whole words only: a word's bytes are in the file last first.
            m_nWrittenBytes = std::max(m_nWrittenBytes, m_nFrameBytes + static_cast<int64_t>(written & ~size_t{3}));
            if (written != n) m_nError = ERROR_IO_WRITE;
        }
        m_md5.Update(m_words.data(), n);
        m_stream.erase(m_stream.begin(), m_stream.begin() + static_cast<long>(n));
        m_nFrameBytes += static_cast<int64_t>(n);
    }

    std::string HeaderBytes(int64_t frames, int lastBlocks) const {
        std::string header;
        PutLe16(&header, static_cast<uint32_t>(m_nLevel));
        PutLe16(&header, (m_nBits == 8 ? MAC_FORMAT_FLAG_8_BIT : 0) | (m_nBits == 24 ? MAC_FORMAT_FLAG_24_BIT : 0) |
                             (m_bCreateWavHeader ? MAC_FORMAT_FLAG_CREATE_WAV_HEADER : 0));
        PutLe32(&header, static_cast<uint32_t>(m_nBlocksPerFrame));
        PutLe32(&header, static_cast<uint32_t>(lastBlocks));
        PutLe32(&header, static_cast<uint32_t>(frames));
        PutLe16(&header, static_cast<uint32_t>(m_nBits));
        PutLe16(&header, static_cast<uint32_t>(m_nChannels));
        PutLe32(&header, static_cast<uint32_t>(m_nSampleRate));
        return header;
    }

    // The whole room: the positions of the first `frames` frames (the one
    // past the full frames at shortPos), zeros after them.
    std::string SeekTableBytes(int64_t frames, int64_t shortPos) const {
        std::string table;
        table.reserve(static_cast<size_t>(m_nSeekEntries) * 4);
        const int64_t full = static_cast<int64_t>(m_framePositions.size());
        for (int64_t i = 0; i < m_nSeekEntries; ++i) {
            const int64_t pos = i >= frames ? 0 : i < full ? m_framePositions[static_cast<size_t>(i)] : shortPos;
            PutLe32(&table, static_cast<uint32_t>(pos));
        }
        return table;
    }

    std::string DescriptorBytes(size_t seekTableBytes, int64_t frameBytes, int64_t terminatingBytes,
                                const uint8_t digest[16]) const {
        std::string descriptor("MAC ");
        PutLe16(&descriptor, MAC_FILE_VERSION_NUMBER);
        PutLe16(&descriptor, 0);
        PutLe32(&descriptor, static_cast<uint32_t>(kDescriptorBytes));
        PutLe32(&descriptor, static_cast<uint32_t>(kHeaderBytes));
        PutLe32(&descriptor, static_cast<uint32_t>(seekTableBytes));
        PutLe32(&descriptor, static_cast<uint32_t>(m_header.size()));
        PutLe32(&descriptor, static_cast<uint32_t>(frameBytes & 0xffffffff));
        PutLe32(&descriptor, static_cast<uint32_t>(frameBytes >> 32));
        PutLe32(&descriptor, static_cast<uint32_t>(terminatingBytes));
        descriptor.append(reinterpret_cast<const char*>(digest), 16);
        return descriptor;
    }

    // The full frames a header written now can describe.
    int64_t DescribedFrames() const {
        return std::min(static_cast<int64_t>(m_framePositions.size()), m_nSeekEntries);
    }

    // Writes the stream's bytes past the whole words (stream order),
    // padded to a word, after the words in the file, and cuts the file
    // there.  The first `final` of them are the stream's own, which no
    // later write changes (what follows them may be a short frame).
    bool WriteTail(const std::vector<uint8_t>& stream, size_t final) {
        if (std::fflush(m_file) != 0) return false;
        m_tail.assign((stream.size() + 3) & ~size_t{3}, 0);
        for (size_t i = 0; i < stream.size(); ++i) m_tail[(i & ~size_t{3}) + 3 - (i & 3)] = stream[i];
        const int fd = fileno(m_file);
        const int64_t at = m_nDataStart + m_nFrameBytes;
        // All of it or a failure with its reason (a short write gives none).
        if (!WriteAllAt(fd, m_tail.data(), m_tail.size(), at) ||
            ftruncate(fd, at + static_cast<int64_t>(m_tail.size())) != 0)
            return false;
        m_nWrittenBytes = std::max(m_nWrittenBytes, m_nFrameBytes + static_cast<int64_t>(final));
        return true;
    }

    // The descriptor, header and seek table of a file that ends after the
    // tail: `frames` frames, the last of lastBlocks blocks (at shortPos
    // when it is the short one), with the checksum of what they describe.
    bool WriteState(int64_t frames, int lastBlocks, int64_t shortPos) {
        const std::string header = HeaderBytes(frames, lastBlocks);
        const std::string table = SeekTableBytes(frames, shortPos);
        // The checksum so far, carried on over what this state adds.
        CMd5 md5 = m_md5;
        if (!m_tail.empty()) md5.Update(m_tail.data(), m_tail.size());
        md5.Update(reinterpret_cast<const uint8_t*>(header.data()), header.size());
        md5.Update(reinterpret_cast<const uint8_t*>(table.data()), table.size());
        uint8_t digest[16];
        md5.Final(digest);
        const std::string all =
            DescriptorBytes(table.size(), m_nFrameBytes + static_cast<int64_t>(m_tail.size()), 0, digest) + header +
            table;
        return std::fflush(m_file) == 0 && WriteAllAt(fileno(m_file), all.data(), all.size(), 0);
    }

    // Before the bytes of the short frame a Flush wrote are overwritten,
    // the header stops describing it; true when it did.
    bool DropShortFrame() {
        if (!m_bShortFrame) return false;
        m_bShortFrame = false;
        const int64_t frames = DescribedFrames();
        if (!WriteState(frames, frames > 0 ? m_nBlocksPerFrame : 0, -1)) m_nError = ERROR_IO_WRITE;
        return true;
    }

    // After a failed write: the file ends after the last frame whose
    // bytes all went in (the seek table holds no more frames than it has
    // room for), and the descriptor, header and seek table describe those
    // frames, with the checksum of what is in the file.
    int CutBack() {
        const int fd = fileno(m_file);
        if (m_bShortFrame) {
            // Nothing went in since the Flush that wrote the short frame
            // (the room for the next frame was not there): its file stands.
            m_nBlocksInFile = DescribedFrames() * m_nBlocksPerFrame + m_nShortBlocks;
            const bool cut = ftruncate(fd, m_nDataStart + m_nFrameBytes + static_cast<int64_t>(m_tail.size())) == 0;
            std::fclose(m_file);
            m_file = nullptr;
            return m_nError ? m_nError : cut ? ERROR_SUCCESS : ERROR_IO_WRITE;
        }
        const int64_t count = static_cast<int64_t>(m_framePositions.size());
        const int64_t streamEnd = m_nFrameBytes + static_cast<int64_t>(m_stream.size());
        int64_t frames = 0, bytes = 0;
        for (int64_t i = 0; i < count && i < m_nSeekEntries; ++i) {
            const int64_t end =
                i + 1 < count ? m_framePositions[static_cast<size_t>(i + 1)] - m_nDataStart : streamEnd;
            if (end > m_nWrittenBytes) break;
            frames = i + 1;
            bytes = (end + 3) & ~int64_t{3};
        }
        const int lastBlocks = frames == count ? m_nLastFrameBlocks : m_nBlocksPerFrame;
        m_nBlocksInFile = frames > 0 ? (frames - 1) * m_nBlocksPerFrame + lastBlocks : 0;
        m_framePositions.resize(static_cast<size_t>(frames));
        const std::string header = HeaderBytes(frames, lastBlocks);
        const std::string table = SeekTableBytes(frames, -1);
        CMd5 md5;
        Hash(m_header, &md5);
        bool ok = ftruncate(fd, m_nDataStart + bytes) == 0;
        std::vector<uint8_t> chunk(1 << 20);
        for (int64_t at = 0; ok && at < bytes;) {
            const size_t n = static_cast<size_t>(std::min<int64_t>(bytes - at, static_cast<int64_t>(chunk.size())));
            ok = pread(fd, chunk.data(), n, m_nDataStart + at) == static_cast<ssize_t>(n);
            md5.Update(chunk.data(), n);
            at += static_cast<int64_t>(n);
        }
        Hash(header, &md5);
        Hash(table, &md5);
        uint8_t digest[16];
        md5.Final(digest);
        const std::string all = DescriptorBytes(table.size(), bytes, 0, digest) + header + table;
        ok = ok && WriteAllAt(fd, all.data(), all.size(), 0);
        std::fclose(m_file);
        m_file = nullptr;
        return m_nError ? m_nError : ok ? ERROR_SUCCESS : ERROR_IO_WRITE;
    }

    // More frames than the seek table has room for: everything after the
    // table moves along, the room taken first (a file that cannot grow is
    // left as it was, for the cut back to describe).
    void GrowSeekTable(int64_t frames) {
        const int64_t shift = (frames - m_nSeekEntries) * 4;
        const int64_t from = kDescriptorBytes + kHeaderBytes + m_nSeekEntries * 4;
        if (shift <= 0 || from <= 0) return;
        if (std::fflush(m_file) != 0) {
            m_nError = ERROR_IO_WRITE;
            return;
        }
        const int fd = fileno(m_file);
        // The head as it is, with the table's new room (Finish writes it).
        std::vector<char> head(static_cast<size_t>(from + shift), 0);
        if (pread(fd, head.data(), static_cast<size_t>(from), 0) != static_cast<ssize_t>(from) ||
            !ReplaceFileHead(fd, static_cast<UINT64>(from), head.data(), head.size())) {
            m_nError = ERROR_IO_WRITE;
            return;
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
    int64_t m_nWrittenBytes = 0; // the stream's bytes that are in the file as they stay
    int64_t m_nBlocksInFile = 0; // what Finish left
    int64_t m_nTotalBytes = 0;   // PCM taken
    int m_nLastFrameBlocks = 0;
    std::vector<int64_t> m_framePositions;
    std::vector<uint8_t> m_pcm;     // PCM not yet in a frame
    std::vector<uint8_t> m_stream;  // coded bytes not yet in the file
    std::vector<uint8_t> m_words;
    std::vector<uint8_t> m_tail;   // the words a Flush wrote past m_nFrameBytes, as in the file
    bool m_bUnflushed = false;     // data added since the last Flush
    bool m_bShortFrame = false;    // the header describes a short last frame in the tail
    int m_nShortBlocks = 0;        // its blocks
    bool m_bRestoreState = false;  // full frames replaced it: describe them
    std::unique_ptr<CApeFrameEncoder> m_encoder;
    CMd5 m_md5;
};

}  // namespace

IAPECompress* CreateIAPECompress(int* pErrorCode) {
    if (pErrorCode) *pErrorCode = ERROR_SUCCESS;
    return new CAPECompress();
}
