// The Monkey's Audio library surface the program calls: decompression
// (over FFmpeg's APE decoder), compression (our own encoder writing file
// version 3.99) and the APE tag class (APETag.h).
//
// Errors are the library's numbers (ERROR_*); 0 is success.
#pragma once

#include <cstdint>

#include "platform/files.h"  // ERROR_SUCCESS
#include "platform/wintypes.h"

#define ERROR_IO_READ 1000
#define ERROR_IO_WRITE 1001
#define ERROR_INVALID_INPUT_FILE 1002
#define ERROR_INVALID_OUTPUT_FILE 1003
#define ERROR_INPUT_FILE_TOO_LARGE 1004
#define ERROR_INPUT_FILE_UNSUPPORTED_BIT_DEPTH 1005
#define ERROR_INPUT_FILE_UNSUPPORTED_SAMPLE_RATE 1006
#define ERROR_INPUT_FILE_UNSUPPORTED_CHANNEL_COUNT 1007
#define ERROR_INPUT_FILE_TOO_SMALL 1008
#define ERROR_INVALID_CHECKSUM 1009
#define ERROR_DECOMPRESSING_FRAME 1010
#define ERROR_INITIALIZING_UNMAC 1011
#define ERROR_INVALID_FUNCTION_PARAMETER 1012
#define ERROR_UNSUPPORTED_FILE_TYPE 1013
#define ERROR_UPSUPPORTED_FILE_VERSION 1014
#define ERROR_INSUFFICIENT_MEMORY 2000
#define ERROR_BAD_PARAMETER 5000
#define ERROR_APE_COMPRESS_TOO_MUCH_DATA 5001
#define ERROR_UNDEFINED (-1)

#define COMPRESSION_LEVEL_FAST 1000
#define COMPRESSION_LEVEL_NORMAL 2000
#define COMPRESSION_LEVEL_HIGH 3000
#define COMPRESSION_LEVEL_EXTRA_HIGH 4000
#define COMPRESSION_LEVEL_INSANE 5000

// The file version our encoder writes.
#define MAC_FILE_VERSION_NUMBER 3990

// Header flags.
#define MAC_FORMAT_FLAG_8_BIT 1
#define MAC_FORMAT_FLAG_CRC 2
#define MAC_FORMAT_FLAG_HAS_PEAK_LEVEL 4
#define MAC_FORMAT_FLAG_24_BIT 8
#define MAC_FORMAT_FLAG_HAS_SEEK_ELEMENTS 16
#define MAC_FORMAT_FLAG_CREATE_WAV_HEADER 32

// Start: the audio size is not known in advance.
#define MAX_AUDIO_BYTES_UNKNOWN (-1)
// Start: no WAV header is stored; decoders make one.
#define CREATE_WAV_HEADER_ON_DECOMPRESSION (-1)

enum APE_DECOMPRESS_FIELDS {
    APE_INFO_FILE_VERSION = 1000,
    APE_INFO_COMPRESSION_LEVEL = 1001,
    APE_INFO_FORMAT_FLAGS = 1002,
    APE_INFO_SAMPLE_RATE = 1003,
    APE_INFO_BITS_PER_SAMPLE = 1004,
    APE_INFO_BYTES_PER_SAMPLE = 1005,
    APE_INFO_CHANNELS = 1006,
    APE_INFO_BLOCK_ALIGN = 1007,
    APE_INFO_BLOCKS_PER_FRAME = 1008,
    APE_INFO_FINAL_FRAME_BLOCKS = 1009,
    APE_INFO_TOTAL_FRAMES = 1010,
    APE_INFO_WAV_HEADER_BYTES = 1011,
    APE_INFO_WAV_TERMINATING_BYTES = 1012,
    APE_INFO_WAV_DATA_BYTES = 1013,
    APE_INFO_WAV_TOTAL_BYTES = 1014,
    APE_INFO_APE_TOTAL_BYTES = 1015,
    APE_INFO_TOTAL_BLOCKS = 1016,
    APE_INFO_LENGTH_MS = 1017,
    APE_INFO_AVERAGE_BITRATE = 1018,
    APE_INFO_DECOMPRESSED_BITRATE = 1020,
    APE_INFO_PEAK_LEVEL = 1021,
    APE_INFO_SEEK_BIT = 1022,
    APE_INFO_SEEK_BYTE = 1023,
    APE_INFO_TAG = 1030,

    APE_DECOMPRESS_CURRENT_BLOCK = 2000,
    APE_DECOMPRESS_CURRENT_MS = 2001,
    APE_DECOMPRESS_TOTAL_BLOCKS = 2002,
    APE_DECOMPRESS_LENGTH_MS = 2003,
    APE_DECOMPRESS_CURRENT_BITRATE = 2004,
    APE_DECOMPRESS_AVERAGE_BITRATE = 2005,
    APE_DECOMPRESS_DAMAGED_FRAMES = 2100,  // frames delivered as silence since the open
};

class CAPETag;

// One open APE file being decoded.  Blocks are sample frames (one sample of
// every channel); GetData delivers them interleaved, little-endian, at the
// file's bits (8-bit unsigned).
class IAPEDecompress {
public:
    virtual ~IAPEDecompress() = default;

    // Up to nBlocks blocks into pBuffer; *pBlocksRetrieved is 0 at the end.
    // A frame that does not decode (its checksum fails) is delivered as
    // silence of its length, and the data goes on after it.
    virtual int GetData(char* pBuffer, int nBlocks, int* pBlocksRetrieved) = 0;
    // The next GetData starts at nBlockOffset (past the end: at the end).
    virtual int Seek(int64_t nBlockOffset) = 0;
    // A value of the file or of the decode; APE_INFO_TAG gives the
    // CAPETag* (owned by the decompressor) as an integer.
    virtual int64_t GetInfo(APE_DECOMPRESS_FIELDS field, int64_t nParam1 = 0, int64_t nParam2 = 0) = 0;
};

// Compresses PCM into a new APE file.
class IAPECompress {
public:
    virtual ~IAPECompress() = default;

    // Creates pOutputFilename for PCM of *pwfeInput.  nMaxAudioBytes may be
    // MAX_AUDIO_BYTES_UNKNOWN; nHeaderBytes CREATE_WAV_HEADER_ON_DECOMPRESSION
    // (pHeaderData then unused).
    virtual int Start(const wchar_t* pOutputFilename, const WAVEFORMATEX* pwfeInput, int64_t nMaxAudioBytes,
                      int nCompressionLevel = COMPRESSION_LEVEL_NORMAL, const void* pHeaderData = nullptr,
                      int64_t nHeaderBytes = CREATE_WAV_HEADER_ON_DECOMPRESSION) = 0;
    // Whole blocks of PCM.  Past the largest file the format describes
    // (4 GB of PCM) nothing more is taken: ERROR_APE_COMPRESS_TOO_MUCH_DATA.
    virtual int AddData(const unsigned char* pData, int nBytes) = 0;
    // Makes the file on disk a whole APE file of everything added so far
    // (what waits for a full frame goes in as a last frame of its own,
    // replaced once the frame is complete), then syncs it, so that a file
    // the program never finishes still plays.  Past the seek-table room
    // only the frames it holds are described until Finish.
    virtual int Flush() = 0;
    // Writes the last frame, the seek table, the header and the checksum.
    // A file a write failed on (now or before) is cut back to its last
    // frame that is whole on the disk, and the header, the seek table and
    // the checksum describe those frames.
    virtual int Finish(const unsigned char* pTerminatingData = nullptr, int64_t nTerminatingBytes = 0,
                       int64_t nWAVTerminatingBytes = 0) = 0;
    // When the file lost what it held (another program cut it short): the
    // file is emptied and gets its head again (the state of
    // a file of no frames), and the frames to come follow it.
    virtual int StartOver() = 0;
    // The blocks the file holds as Finish left it.
    virtual int64_t BlocksInFile() const = 0;
    // The descriptor of the file being written, -1 when none.
    virtual int FileDescriptor() const = 0;
};

// Opens a file for decoding; null with *pErrorCode set when it is not a
// readable APE file.
IAPEDecompress* CreateIAPEDecompress(const wchar_t* pFilename, int* pErrorCode);
IAPECompress* CreateIAPECompress(int* pErrorCode = nullptr);
int FillWaveFormatEx(WAVEFORMATEX* pWaveFormatEx, int nSampleRate = 44100, int nBitsPerSample = 16,
                     int nChannels = 2);
