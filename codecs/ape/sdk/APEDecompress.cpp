// Decompression runs on FFmpeg, in the library loaded on first use
// (codecs/ffparts/FfParts.h).
#include "codecs/ape/sdk/MACLib.h"
#include "codecs/ffparts/FfParts.h"

// Failures are reported through *pErrorCode when it is given, otherwise into a local, so the steps
// below can always write to err. A null or empty name and an unavailable FFmpeg table both return
// null before any decoder is made.
IAPEDecompress* CreateIAPEDecompress(const wchar_t* pFilename, int* pErrorCode) {
    int dummy = 0;
    int* err = pErrorCode ? pErrorCode : &dummy;
    if (!pFilename || !*pFilename) {
        *err = ERROR_INVALID_INPUT_FILE;
        return nullptr;
    }
    const FfPartsTable* parts = FfParts();
    if (!parts) {
        *err = ERROR_INITIALIZING_UNMAC;
        return nullptr;
    }
    return parts->createApeDecompress(pFilename, err);
}

// Builds a PCM wave format (tag 1) whose other fields follow from rate, bits and channels. For
// example, 44100 Hz, 16 bits and 2 channels give a block align of 4 and 176400 bytes per second.
int FillWaveFormatEx(WAVEFORMATEX* pWaveFormatEx, int nSampleRate, int nBitsPerSample, int nChannels) {
    if (!pWaveFormatEx) return ERROR_BAD_PARAMETER;
    *pWaveFormatEx = WAVEFORMATEX{};
    pWaveFormatEx->wFormatTag = 1;
    pWaveFormatEx->nChannels = static_cast<WORD>(nChannels);
    pWaveFormatEx->nSamplesPerSec = static_cast<DWORD>(nSampleRate);
    pWaveFormatEx->wBitsPerSample = static_cast<WORD>(nBitsPerSample);
    pWaveFormatEx->nBlockAlign = static_cast<WORD>(nBitsPerSample / 8 * nChannels);
    pWaveFormatEx->nAvgBytesPerSec = pWaveFormatEx->nBlockAlign * static_cast<DWORD>(nSampleRate);
    return ERROR_SUCCESS;
}
