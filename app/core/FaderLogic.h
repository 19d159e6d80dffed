// The volume slider's arithmetic: slider positions 0..255 against mixer
// values 0..65535 per channel and the endpoint's scalar volume.
#pragma once

#include "platform/wintypes.h"

namespace faderlogic {

// The level of a slider position x 256 (a vertical slider counts from the bottom).
UINT LevelOfPos(int pos, bool vertical);
// The position that shows a level 0..255.
int PosOfLevel(int level, bool vertical);

// Values to level 0..255 (-1 when mode 3 leaves it unchanged); balance is updated.
int LevelFromValues(int mode, int channels, const DWORD* values, float& balance);
// Slider level a (0..65280) to values.
void ValuesFromLevel(int mode, int channels, UINT a, float balance, DWORD* values);

// The endpoint's volume 0..1 as a level 0..255, and back.
int LevelOfVolume(float volume);
float VolumeOfLevel(UINT a);
// The endpoint's volume 0..1 of a slider position: the slider's own range
// (0..255) maps onto the endpoint's whole range, so the top reaches 1.0.
float VolumeOfPos(int pos, bool vertical);
// A notification's volume (0..65535) as a scalar.
inline float VolumeOfNotify(LPARAM l) { return static_cast<float>(l) / 65535.0f; }

}  // namespace faderlogic
