/*
 * Runs one conversion job on a worker thread. Start checks the job and spawns Run, which opens the
 * source's decoder, sizes the buffers, asks the target's encoder which PCM it takes and then opens
 * the output. Run then loops ReadBlock and WriteBlock, sending each block through the resampler
 * when the formats differ, until the range is read or Stop sets the flag. CleanUp closes
 * everything, and Fail keeps only the first failure, which decides whether the output is removed.
 * The owner reads progress and the result through atomics, and the job setters are ignored while a
 * run is in progress.
 */
#include "engine/MediaConvert.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "codecs/registry/FormatRegistry.h"
#include "engine/MediaCenter.h"
#include "platform/text.h"

namespace {

// True whenever stat succeeds, so anything at the path counts; Run uses this to decide whether a
// failed run may delete the target.
bool PathExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The output PCM of every format goes into the one settings block the
// encoders read, so that the target's encoder finds it whatever it is.
void PutOutputFormat(const PcmFormat& f, EncoderSettings* e) {
    // Only WAV, APE and FLAC take a width from here; the other encoders choose their own, and
    // Describe then reports it.
    e->nWavSampleRate = e->nApeSampleRate = e->nMp3SampleRate = e->nFlacSampleRate = e->nWmaSampleRate =
        e->nOggSampleRate = f.nSampleRate;
    e->nWavBits = e->nApeBits = e->nFlacBits = f.nBitsPerSample;
    e->nWavChannels = e->nApeChannels = e->nMp3Channels = e->nFlacChannels = e->nWmaChannels = e->nOggChannels =
        f.nChannels;
}

}  // namespace

CMediaConvert::CMediaConvert() {
    ResetJob();
    ResetOutputSettings();
}

CMediaConvert::~CMediaConvert() {
    // The worker uses every member: it ends before any of them goes.
    m_bStop = true;
    Join();
}

void CMediaConvert::ResetJob() {
    // The worker reads the job members without a lock, so they change only between runs.
    if (m_bRunning) return;
    m_strSource.clear();
    m_strTarget.clear();
    m_nSourceFormat = -1;
    m_nTargetFormat = -1;
    m_llRangeStart = m_llRangeEnd = m_llRangeLength = 0;
    m_bCopyTags = TRUE;
    m_nWmaCodecIndex = 0;
}

void CMediaConvert::ResetOutputSettings() {
    if (m_bRunning) return;
    // Every target derives rate, width and channels from the source.
    m_outPcm.fill(OutputPcm{});
    EncoderSettings e;
    // Index 1 maps to level 2000 in ApeLevelFromIndex.
    e.nApeLevelIndex = 1;
    e.nFlacLevel = 6;
    // MP3: constant bit rate at the encoder's default for the rate and the
    // channels, joint stereo off, copyright on, original and private off,
    // single-byte ID3 text.
    e.bMp3JointStereo = FALSE;
    e.bMp3Vbr = FALSE;
    e.nMp3MinKbps = 0;
    e.nMp3MaxKbps = 0;
    e.nMp3Quality = 0;
    e.bMp3Copyright = TRUE;
    e.bMp3Original = FALSE;
    e.bMp3Private = FALSE;
    e.bMp3UnicodeTag = 0;
    // OGG Vorbis: quality 0.4, no bit-rate bounds.
    e.nOggMethod = 1;
    e.nOggQuality = 4;
    e.nOggMinKbps = e.nOggNominalKbps = e.nOggMaxKbps = 0;
    // WMA: constant bit rate, the nearest format the codec offers.
    e.bWmaVbr = FALSE;
    e.nWmaKbps = 0;
    e.nWmaQuality = 0;
    e.bHighSpeed = 1;
    m_encSettings = e;
}

const CMediaConvert::OutputPcm& CMediaConvert::GetOutputPcm(int nFormat) const {
    static const OutputPcm none;
    // An out-of-range code, such as -1 from an unknown extension, gets a static all-zero entry, so
    // everything is derived from the source.
    return (nFormat >= 0 && nFormat < kFormatCount) ? m_outPcm[static_cast<size_t>(nFormat)] : none;
}

void CMediaConvert::SetFiles(LPCWSTR lpszSource, LPCWSTR lpszTarget) {
    if (m_bRunning) return;
    // A null path becomes empty, which Start then refuses as BadJob.
    const CString source(lpszSource ? lpszSource : L"");
    const CString target(lpszTarget ? lpszTarget : L"");
    // The format code is looked up again only when the path changes.
    if (source != m_strSource) {
        m_strSource = source;
        m_nSourceFormat = g_MediaCenter.GetMediaFormat(m_strSource);
    }
    if (target != m_strTarget) {
        m_strTarget = target;
        m_nTargetFormat = g_MediaCenter.GetMediaFormat(m_strTarget);
    }
}

void CMediaConvert::SetRange(INT64 llStartMs, INT64 llEndMs, INT64 llLengthMs) {
    if (m_bRunning) return;
    // The values are stored as given: Start rejects only a negative length, and the start and end
    // reach the decoder only when one of them is non-zero.
    m_llRangeStart = llStartMs;
    m_llRangeEnd = llEndMs;
    m_llRangeLength = llLengthMs;
}

int CMediaConvert::ApeLevelFromIndex(int nIndex) {
    switch (nIndex) {
    case 0:
        return 1000;
    case 1:
        return 2000;
    case 2:
        return 3000;
    case 3:
        return 4000;
    // An out-of-range index gives the same level as index 1.
    default:
        return 2000;
    }
}

int CMediaConvert::BlockSize(int nBytesPerSec) {
    // Example: 44100 Hz 16-bit stereo is 176400 bytes/s, and 384000 / 176400 = 2 whole seconds, so
    // the block is 352800 bytes. A rate above kMaxBlockBytes still gets one full second.
    if (nBytesPerSec <= 0) return 0;
    const int seconds = kMaxBlockBytes / nBytesPerSec;
    return nBytesPerSec * (seconds > 1 ? seconds : 1);
}

int CMediaConvert::OutputRate(int nSourceRate) {
    // The rate is compared in whole kHz and rounded up to a standard rate. 44100 gives 44 and so
    // 44100, and 47000 gives 47 and so 48000. Anything below 9000 gives 8000.
    const int k = nSourceRate / 1000;
    if (k <= 8) return 8000;
    if (k <= 11) return 11025;
    if (k <= 12) return 12000;
    if (k <= 16) return 16000;
    if (k <= 22) return 22050;
    if (k <= 24) return 24000;
    if (k <= 32) return 32000;
    if (k <= 44) return 44100;
    return 48000;
}

PcmFormat CMediaConvert::OutputFormat(const PcmFormat& s, const OutputPcm& o) {
    PcmFormat f;
    // Example: a 96000 Hz, 24-bit, 6-channel source with no settings becomes 48000 Hz, 16-bit
    // stereo, while an 8-bit source stays 8-bit.
    f.nSampleRate = o.nSampleRate ? o.nSampleRate : OutputRate(s.nSampleRate);
    f.nBitsPerSample = o.nBits ? o.nBits : (s.nBitsPerSample <= 8 ? 8 : 16);
    f.nChannels = o.nChannels ? o.nChannels : (s.nChannels > 1 ? 2 : 1);
    return f;
}

bool CMediaConvert::IsSameFile(const CString& strA, const CString& strB) {
    namespace fs = std::filesystem;
    const std::string a = PathToUtf8(strA);
    const std::string b = PathToUtf8(strB);
    if (a.empty() || b.empty()) return false;
    struct stat sa {}, sb {};
    // Matching device and inode catches hard links and other spellings of a file that exists.
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // One of them does not exist (yet): compare the spellings, with every
    // link that exists resolved.
    std::error_code ea, eb;
    const fs::path pa = fs::weakly_canonical(fs::absolute(fs::path(a), ea), ea);
    const fs::path pb = fs::weakly_canonical(fs::absolute(fs::path(b), eb), eb);
    // If either path cannot be resolved, the UTF-8 strings are compared as given.
    if (ea || eb) return a == b;
    return pa == pb;
}

bool CMediaConvert::Start() {
    if (m_bRunning) return false;
    Join();  // a worker that has ended is still to be joined
    // These are reset before validation, so a refused job shows 0 progress.
    m_bStop = false;
    m_nProgress = 0;
    m_llBytesDone = 0;
    if (m_strSource.empty() || m_strTarget.empty() || m_llRangeLength < 0 || !FindCodec(m_nSourceFormat) ||
        !FindCodec(m_nTargetFormat)) {
        m_result = ConvertResult::BadJob;
        return false;
    }
    // Writing the target would destroy the source before it was read.
    if (IsSameFile(m_strSource, m_strTarget)) {
        m_result = ConvertResult::SameFile;
        return false;
    }
    m_encoderError = ErrorReport{};
    m_result = ConvertResult::Running;
    // The flag is set before the thread exists, so IsRunning is true as soon as Start returns, and
    // only the worker's final store clears it.
    m_bRunning = true;
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        m_bRunning = false;
        m_result = ConvertResult::NoBuffers;
        return false;
    }
    return true;
}

void CMediaConvert::Stop() {
    // The worker checks the flag only after each block, so Stop waits for at most one more read
    // and write plus CleanUp.
    m_bStop = true;
    Join();
}

void CMediaConvert::Wait() { Join(); }

void CMediaConvert::Join() {
    // std::thread::join throws when called from its own thread, so a call made on the worker skips
    // the join.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

void CMediaConvert::Fail(ConvertResult r) {
    // Only the first failure is kept: WriteFailed followed by TargetNotFinished from CleanUp still
    // reports WriteFailed. None and Running are not failures and are overwritten.
    if (!IsFailure(m_result.load())) m_result = r;
}

void CMediaConvert::Run() {
    m_bEndOfSource = false;
    m_bTargetExisted = PathExists(PathToUtf8(m_strTarget));
    m_bEncoderOpened = false;
    // Short-circuit order matters: the buffers need the source format, and OpenOutput needs the
    // encoder and settings made in PrepareBuffers.
    bool ok = OpenSource() && PrepareBuffers() && OpenOutput();
    if (ok) {
        // The range again, now that everything is open.
        if (m_llRangeStart || m_llRangeEnd) m_pDecoder->SetRange(m_llRangeStart, m_llRangeEnd);
        do {
            bool bLast = false;
            const UINT nRead = ReadBlock(&bLast);
            // A zero-byte last block still goes to WriteBlock, so the resampler can flush what it
            // holds.
            if (!WriteBlock(m_readBuf.data(), nRead, bLast)) {
                Fail(ConvertResult::WriteFailed);
                ok = false;
                break;
            }
            const UINT64 done = m_llBytesDone.load();
            // Example: 264600 of 529200 bytes done shows 50; a total of 0 shows 0.
            m_nProgress = m_llTotalBytes ? static_cast<int>(static_cast<double>(done) * 100.0 /
                                                            static_cast<double>(m_llTotalBytes))
                                         : 0;
            std::this_thread::yield();
        } while (!m_bEndOfSource && !m_bStop);
    }
    // Runs on every path, failed opens included, and may itself record TargetNotFinished.
    CleanUp();
    // With no failure, a loop that ended before the source did was ended by the stop flag, so the
    // result is Canceled.
    if (!IsFailure(m_result.load())) m_result = m_bEndOfSource ? ConvertResult::Finished : ConvertResult::Canceled;
    // A failed output is not left behind looking complete.  A file that was
    // there before and that the encoder never opened is left alone.
    const ConvertResult r = m_result.load();
    // SourceNotOpened never reaches the encoder and so keeps an existing target, while
    // TargetNotOpened deletes the target only if this run created it.
    if (IsFailure(r) && (m_bEncoderOpened || (r == ConvertResult::TargetNotOpened && !m_bTargetExisted))) {
        std::error_code ec;
        std::filesystem::remove(std::filesystem::path(PathToUtf8(m_strTarget)), ec);
    }
    // Cleared last, so an owner that sees IsRunning false also sees the final result and any
    // removal already done.
    m_bRunning = false;
}

bool CMediaConvert::OpenSource() {
    const CodecEntry* row = FindCodec(m_nSourceFormat);
    // A row without a decoder factory counts as a source that cannot be opened.
    m_pDecoder = row && row->createDecoder ? row->createDecoder() : nullptr;
    if (!m_pDecoder || !m_pDecoder->Open(m_strSource) || !m_pDecoder->IsOpen()) {
        m_pDecoder.reset();
        Fail(ConvertResult::SourceNotOpened);
        return false;
    }
    if (m_llRangeStart || m_llRangeEnd) m_pDecoder->SetRange(m_llRangeStart, m_llRangeEnd);
    m_srcFormat = m_pDecoder->GetFormat();
    ReadSourceTags();
    return true;
}

void CMediaConvert::ReadSourceTags() {
    // Cleared first, so fields the decoder leaves unset hold nothing from the last run.
    g_MediaCenter.ClearTagRecord(&m_srcTag);
    if (m_pDecoder->GetTag(&m_srcTag)) {
        // The tag the decoder read with the file.
        if (m_srcTag.strEncodedBy.empty()) m_srcTag.strEncodedBy = kDefaultEncodedBy;
        return;
    }
    const CodecEntry* row = FindCodec(m_nSourceFormat);
    // The table's tag reader is the fallback, and a failed read clears what it may have half
    // written.
    if (row && row->readTag && !row->readTag(m_strSource, &m_srcTag)) g_MediaCenter.ClearTagRecord(&m_srcTag);
}

bool CMediaConvert::PrepareBuffers() {
    const PcmFormat& s = m_srcFormat;
    if (s.nSampleRate <= 0 || s.nBitsPerSample <= 0 || s.nChannels <= 0) {
        Fail(ConvertResult::BadSourceFormat);
        return false;
    }
    // Example: 2 channels × 16 bits × 44100 / 8 = 176400 bytes/s. Each sample is rounded up to
    // whole bytes, so a 24-bit stereo frame is 6 bytes.
    const long long bps = static_cast<long long>(s.nChannels) * s.nBitsPerSample * s.nSampleRate / 8;
    m_nFrameBytes = s.nChannels * ((s.nBitsPerSample + 7) / 8);
    // The cap keeps bps within an int for BlockSize.
    if (bps <= 0 || bps > 0x7FFFFFFF || m_nFrameBytes <= 0) {
        Fail(ConvertResult::BadSourceFormat);
        return false;
    }
    m_nBlockBytes = BlockSize(static_cast<int>(bps));
    m_llBytesDone = 0;
    // Whole frames only: a part of a frame would shift every sample after it.
    const auto total = static_cast<UINT64>(static_cast<double>(m_llRangeLength) * static_cast<double>(bps) / 1000.0);
    m_llTotalBytes = total - total % static_cast<UINT64>(m_nFrameBytes);

    // The output: derived from the source, then as the target's encoder
    // takes it.
    const CodecEntry* row = FindCodec(m_nTargetFormat);
    // A missing encoder factory and a refusal from Describe both end as TargetNotOpened before any
    // file is touched.
    m_pEncoder = row && row->createEncoder ? row->createEncoder() : nullptr;
    EncoderSettings e = m_encSettings;
    // The target's non-zero settings override the derived values. Describe may still change them,
    // and info.pcm is what the run writes.
    PutOutputFormat(OutputFormat(s, GetOutputPcm(m_nTargetFormat)), &e);
    e.nWmaCodecIndex = m_nWmaCodecIndex;
    StreamInfo info;
    if (!m_pEncoder || !m_pEncoder->Describe(e, &info)) {
        Fail(ConvertResult::TargetNotOpened);
        return false;
    }
    m_outFormat = info.pcm;
    m_runSettings = e;

    // Any difference in rate, width or channels sends every block through the resampler.
    m_bResampling = !(m_outFormat == s);
    try {
        m_readBuf.assign(static_cast<size_t>(m_nBlockBytes), 0);
        if (m_bResampling) {
            int nOutBytes = 0;
            // The resampler is opened for one full read block and reports how many output bytes
            // such a block can produce, which sizes m_outBuf.
            if (!m_resampler.Open(s.nSampleRate, s.nBitsPerSample, s.nChannels, m_outFormat.nSampleRate,
                                  m_outFormat.nBitsPerSample, m_outFormat.nChannels, m_nBlockBytes, &nOutBytes, true) ||
                nOutBytes <= 0) {
                Fail(ConvertResult::NoBuffers);
                return false;
            }
            m_outBuf.assign(static_cast<size_t>(nOutBytes), 0);
        }
    } catch (const std::bad_alloc&) {
        Fail(ConvertResult::NoBuffers);
        return false;
    }
    return true;
}

bool CMediaConvert::OpenOutput() {
    // Without tag copying the encoder gets an empty record.
    const TagRecord tag = m_bCopyTags ? m_srcTag : TagRecord{};
    if (!m_pEncoder->Open(m_strTarget, m_runSettings, tag) || !m_pEncoder->IsOpen()) {
        m_encoderError = m_pEncoder->LastError();
        Fail(ConvertResult::TargetNotOpened);
        return false;
    }
    // Set only after a successful open: this flag decides whether CloseOutput finishes the file
    // and whether a failed run deletes it.
    m_bEncoderOpened = true;
    return true;
}

UINT CMediaConvert::ReadBlock(bool* pbLast) {
    const UINT64 done = m_llBytesDone.load();
    const UINT64 left = m_llTotalBytes > done ? m_llTotalBytes - done : 0;
    UINT request = static_cast<UINT>(m_nBlockBytes);
    // Example: with 100000 bytes left and a 352800-byte block, only 100000 are read and the block
    // is the last. With nothing left, nothing is read.
    if (left <= request) {
        request = static_cast<UINT>(left);
        *pbLast = true;
    }
    const UINT n = request ? m_pDecoder->ReadPcm(m_readBuf.data(), request) : 0;
    // A decoder that delivers nothing also ends the loop. It counts as the end of the source, so
    // the result is Finished.
    if (n == 0) {
        *pbLast = true;
    }
    if (*pbLast) m_bEndOfSource = true;
    // Updated after the read, so progress never counts bytes that have not yet been delivered.
    m_llBytesDone = done + n;
    return n;
}

bool CMediaConvert::WriteBlock(const BYTE* pData, UINT nBytes, bool bLast) {
    if (m_bResampling) {
        // The last block also flushes what the resampler holds back.
        const int n = m_resampler.Process(pData, m_outBuf.data(), static_cast<int>(nBytes), bLast);
        // A negative count is a resampler error; zero means it held everything back, which is not
        // a failure.
        if (n < 0) return false;
        return n == 0 || m_pEncoder->Write(m_outBuf.data(), static_cast<UINT>(n));
    }
    return nBytes == 0 || m_pEncoder->Write(pData, nBytes);
}

bool CMediaConvert::CloseOutput() {
    if (!m_bEncoderOpened || !m_pEncoder) return true;
    // The output is written without syncs on the way: one here makes all
    // of it durable.
    bool ok = m_pEncoder->Flush();
    // Close runs even when Flush failed, and the result combines both.
    ok = m_pEncoder->Close() && ok;
    // With tags, a format that tags its closed file (MP3) does it now.
    if (m_bCopyTags && m_pEncoder->WriteTagAfterClose() == IAudioEncoder::TagResult::Failed) ok = false;
    return ok;
}

void CMediaConvert::CleanUp() {
    m_readBuf.clear();
    // shrink_to_fit releases the memory, so an idle converter holds no block buffers.
    m_readBuf.shrink_to_fit();
    m_outBuf.clear();
    m_outBuf.shrink_to_fit();
    m_resampler.Close();
    // The decoder is closed before the output is finished; the encoder object is released only
    // after CloseOutput has run.
    if (m_pDecoder) m_pDecoder->Close();
    m_pDecoder.reset();
    if (!CloseOutput()) Fail(ConvertResult::TargetNotFinished);
    m_pEncoder.reset();
}
