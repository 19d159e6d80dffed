// The parts of the codecs that run on FFmpeg (APE decoding, the resampler
// of an OGG link or MP3 frames at another rate) live in libvrffparts.so in the program
// folder, loaded the first time a file needs one: a program that never
// meets such a file never maps FFmpeg.
//
// FfParts() loads the library once and keeps it for the rest of the run;
// safe from any thread.
#pragma once

class IAPEDecompress;

// Planar float from one rate to another, the channel count kept.
class IPlanarResampler {
public:
    virtual ~IPlanarResampler() = default;
    // nFrames of planes (null: what the filter still holds); the output
    // frames, whose planes Planes() gives until the next call.
    virtual long Convert(const float* const* planes, long nFrames) = 0;
    virtual const float* const* Planes() const = 0;
};

struct FfPartsTable {
    // As CreateIAPEDecompress (codecs/ape/sdk/MACLib.h).
    IAPEDecompress* (*createApeDecompress)(const wchar_t* pFilename, int* pErrorCode);
    // Null when the rates cannot be converted.
    IPlanarResampler* (*createResampler)(int nChannels, int nInRate, int nOutRate);
};

// The library's table; null when it cannot be loaded (the reason is
// written to stderr once).
const FfPartsTable* FfParts();

// The name of the library's one exported function, which returns its table.
#define VR_FFPARTS_ENTRY "VrFfPartsTable"
