// What a mixer's source line stands for on the sound server, beyond the
// Windows calls.  A line's name (MIXERLINEW's szName) is its source's
// description, which two sources may share (two microphones of one model)
// and which is cut at MIXER_LONG_NAME_CHARS; the server's own name of the
// source is unique among its sources and stays the same while it exists.
#pragma once

#include <string>

#include "platform/audio/mmsystem.h"

namespace vraudio {

// The server's name of the source that the source line dwLineID of a
// mixer (named as for mixerGetLineInfo: the object and its
// MIXER_OBJECTF_* flag) stands for, as the system's file names carry bytes
// (PathFromUtf8).  MIXERR_INVALLINE for a line that stands for none: a
// destination, a line of a mixer a backend carries itself, a line no
// longer there.
MMRESULT GetMixerLineSourceName(HMIXEROBJ mixer, DWORD dwLineID, DWORD flags, std::wstring* name);

}  // namespace vraudio
