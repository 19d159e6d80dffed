// The mixer API's model of one mixer: its destinations, their source
// lines and the lines' controls.  The layer builds one from the sound
// server's devices; a backend may also carry mixers of its own.
#pragma once

#include <string>
#include <vector>

#include "platform/audio/mmsystem.h"

// One line of a mixer.
struct MixerModelLine {
    std::wstring name;
    DWORD componentType = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
    DWORD channels = 2;
    bool hasVolume = true;
    bool volumeReadable = true;     // false: reading its VOLUME fails (MMSYSERR_ERROR)
    std::vector<DWORD> volume;      // per channel (empty: 0xFFFF each)
    bool hasMute = false;
    bool muted = false;
};

struct MixerModelDestination {
    MixerModelLine line;            // componentType DST_WAVEIN, DST_SPEAKERS, ...
    std::vector<MixerModelLine> sources;
    bool hasMux = false;
    int muxItems = -1;              // -1: one item per source line
    int muxSelected = 0;            // index of the selected MUX item
};

struct MixerModelDevice {
    std::wstring name;
    std::vector<MixerModelDestination> destinations;
};
