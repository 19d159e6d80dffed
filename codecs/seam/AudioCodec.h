// The codec seam: one encoder and one decoder shape that every format's
// adapter offers, so that the engine, the converter, the file list and the
// tag windows reach any format the same way (through the format registry,
// codecs/registry/FormatRegistry.h).
//
// The format's own classes (CWaveFile, CMp3Encode, CMp3Decode, ...) keep
// their names and operations; an adapter in the format's folder wraps them
// and keeps the format's quirks (when its tag is written, how its library
// is called) to itself.
//
// Threads: an encoder is opened, written and closed by one owner at a time
// (a take's first encoder is opened on the user-interface thread, then
// written, flushed and closed by the take's writer thread, which also
// opens the next file's encoder of an automatic split).  A
// decoder is read on one thread while another may ask for a seek, the
// length and the position: Seek and SeekMs only record the target, which
// the next ReadPcm applies on the reading thread.
#pragma once

#include <memory>

#include "platform/tagrecord.h"
#include "platform/cstring.h"
#include "platform/errorreport.h"
#include "platform/wintypes.h"

// Bit-rate modes shown with the stream information (0 = none).
#define BITRATE_CBR 1
#define BITRATE_VBR 2
#define BITRATE_ABR 3

// Per-format encoder parameters, copied from the encoder option pages
// before each recording (and by the converter from its job).
struct EncoderSettings {
    int nWavSampleRate = 44100;
    int nWavBits = 16;
    int nWavChannels = 2;

    int nApeSampleRate = 44100;
    int nApeBits = 16;
    int nApeChannels = 2;
    int nApeLevelIndex = 1;  // 0..3 -> 1000..4000, anything else 2000

    int nMp3SampleRate = 44100;
    int nMp3Channels = 2;
    BOOL bMp3JointStereo = 0;
    BOOL bMp3Vbr = 1;
    int nMp3MinKbps = 128;  // the constant bit rate, or the VBR minimum
    int nMp3MaxKbps = 320;
    int nMp3Quality = 0;
    BOOL bMp3Copyright = 1;
    BOOL bMp3Original = 0;
    BOOL bMp3Private = 0;
    BYTE bMp3UnicodeTag = 0;

    int nFlacSampleRate = 44100;
    int nFlacBits = 16;
    int nFlacChannels = 2;
    int nFlacLevel = 5;

    BOOL bWmaVbr = 0;
    int nWmaSampleRate = 44100;
    int nWmaChannels = 2;
    int nWmaKbps = 128;     // without VBR
    int nWmaQuality = 90;   // with VBR
    int nWmaCodecIndex = 0;

    int nOggMethod = 1;  // 1 quality VBR, 2 nominal bit rate, 3 min/nominal/max
    int nOggSampleRate = 44100;
    int nOggChannels = 2;
    int nOggQuality = 4;  // tenths
    int nOggMinKbps = 128;
    int nOggNominalKbps = 128;
    int nOggMaxKbps = 128;

    BYTE bHighSpeed = 1;  // fast resampling in the capture thread
};

// The APE compression level of an nApeLevelIndex.
inline int ApeCompressionLevel(int nApeLevelIndex) {
    if (nApeLevelIndex >= 0 && nApeLevelIndex <= 3) return (nApeLevelIndex + 1) * 1000;
    return 2000;
}

// Interleaved integer PCM, little-endian, as it travels between the
// engine, the sound threads and the codecs.
struct PcmFormat {
    int nSampleRate = 44100;
    int nBitsPerSample = 16;
    int nChannels = 2;

    bool operator==(const PcmFormat&) const = default;
};

// What the main window shows of a stream: its PCM format, its bit rate
// (kbit/s), the bit-rate mode (BITRATE_*, 0 = none) and the format's name.
struct StreamInfo {
    PcmFormat pcm;
    int nKbps = 128;
    int nBitrateMode = BITRATE_CBR;
    CString strFormatName;
};

// One file being written.  Open takes the PCM format the encoder wants
// (Describe), Write takes whole frames of it, Close finishes the file.
class IAudioEncoder {
public:
    virtual ~IAudioEncoder() = default;

    // The stream this encoder writes for these settings: the PCM format
    // Write expects and what the main window shows.  False when the
    // format cannot be written here (no codec library, say).
    virtual bool Describe(const EncoderSettings& settings, StreamInfo* pInfo) const = 0;
    // Opens strPath (creating or replacing it) for the stream Describe
    // gives; the tag goes into the file at open, at close or after close,
    // as the format does it.  An open encoder is finished first.
    virtual bool Open(const CString& strPath, const EncoderSettings& settings, const TagRecord& tag) = 0;
    // What the last Open that failed has to tell the user beyond the
    // failure itself (a codec library that cannot be loaded, say); the
    // caller shows it.  ErrorKind::None by default.
    virtual ErrorReport LastError() const { return {}; }
    virtual bool IsOpen() const = 0;
    // nBytes of PCM; false when the file could not take them.
    virtual bool Write(const BYTE* pData, UINT nBytes) = 0;
    // Brings what is on disk up to date so that a reader finds everything
    // written so far, less what the encoder must hold for its next frame,
    // and syncs it to the disk (a crash of the program or the machine then
    // loses at most what came after).  The record writer calls it every
    // two seconds or so: cheap when nothing was written since the last
    // call.  False when the file could not take it.  The default does
    // nothing.
    virtual bool Flush() { return true; }
    // Finishes the file; false when the end could not be written.  A
    // file whose write failed on the way is cut back to its last whole
    // frame, with every size its headers give made to match.
    virtual bool Close() = 0;
    // The sample frames the file holds as the last Close left it (a file
    // cut back after a failed write: what remains); 0 before.
    virtual UINT64 FramesInFile() const = 0;
    // Another program cut the file short under the encoder (truncated
    // it): what it held is gone.  Starts the file over: it is emptied, the
    // format's head goes in at its start again and what comes next (with
    // what the encoder still holds) follows it, so that the file is again
    // a whole file of the format.  The caller flushes next.  False when
    // the file could not take it (a failed write).
    virtual bool StartOver() = 0;
    // The descriptor through which the open file is written (-1 when none
    // is open).  Every write of the encoder goes to the file behind it, the
    // ones after Close too (an MP3 file's tag), never to whatever the path
    // leads to: the record writer looks through it at the file and may
    // move it onto a new file at the same offset (one deleted under the
    // take, made again) without the encoder noticing.
    virtual int FileDescriptor() const { return -1; }

    // Formats whose tag is written once the file is closed (MP3's ID3
    // tags) do it here; the others answer NotNeeded.
    enum class TagResult { NotNeeded, Written, Failed };
    virtual TagResult WriteTagAfterClose() { return TagResult::NotNeeded; }
};

// How a player holds its output around a seek of this decoder.
enum class SeekHold {
    None,         // the next read applies the seek at once
    Pause,        // pause the output, seek, resume
    PauseSettle,  // as Pause, with 50 ms before and after the seek
};

// One file being read.
class IAudioDecoder {
public:
    virtual ~IAudioDecoder() = default;

    // An open file is closed first.
    virtual bool Open(const CString& strPath) = 0;
    virtual bool IsOpen() const = 0;
    // False when a file that was open did not close cleanly.
    virtual bool Close() = 0;

    // The PCM that ReadPcm delivers and the stream's bit rate (kbit/s).
    virtual PcmFormat GetFormat() const = 0;
    virtual int GetKbps() const = 0;

    // Whole sample frames into pBuf; 0 at the end of the stream or range.
    virtual UINT ReadPcm(BYTE* pBuf, UINT nBytes) = 0;

    // Seeks to llNum / llDen of the file (or of the range).
    virtual void Seek(INT64 llNum, INT64 llDen, bool bInRange) = 0;
    // Seeks to llMs from the start of the file; returns the length in ms.
    virtual INT64 SeekMs(INT64 llMs) = 0;
    // 0 = from the beginning / to the end.
    virtual void SetRange(INT64 llStartMs, INT64 llEndMs) = 0;
    virtual INT64 GetDuration(bool bSeconds, bool bInRange) const = 0;
    virtual INT64 GetPosition(bool bSeconds, bool bInRange) const = 0;

    virtual SeekHold GetSeekHold() const { return SeekHold::Pause; }

    // The tag the decoder read with the file (formats whose decoder reads
    // one: the Vorbis comments of OGG and FLAC, APE's tag, the INFO texts
    // of a WAV file); false when this decoder reads none, and the row's
    // readTag is then the way to a file's tag.
    virtual bool GetTag(TagRecord* pTag) const {
        (void)pTag;
        return false;
    }
};

// Options of a tag write that depend on the caller's settings.
struct TagWriteOptions {
    bool bUnicode = false;  // MP3: ID3v2 text as UTF-16 rather than ISO-8859-1
};
