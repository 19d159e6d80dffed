// How promptly a capture of a sink's monitor (a loopback) hands its sound
// over.
//
// A sink renders ahead of what is heard by about the latency its monitor's
// captures ask for, and the start of a stream that begins to play on the
// sink is rendered again by a rewind that never reaches the monitor.  So a
// capture of a monitor opens prompt: short hand-overs, the sink rendering
// little ahead, no sound's start lost.  A caller may make it relaxed (a
// level display, or a recording that keeps the pace its monitor had):
// hand-overs of kRelaxedHandOverMs, so that the sound server and the
// caller wake about ten times a second rather than fifty to
// a hundred, while the start of a sound that begins to play may be missing
// (up to about one hand-over) and the sound arrives up to a hand-over later.
// Switching keeps the stream running: nothing is lost or repeated at the
// switch; what had been rendered before it comes as it was, so right after
// a switch back to prompt the sound may still be a hand-over behind.
//
// Captures of other sources hand their sound over a whole buffer at a time
// (audio client) or every tenth of a second (wave API) whatever is asked;
// for them the calls change nothing.
//
// Thread-safe; call them outside any lock the capture's own callbacks take.
#pragma once

#include "platform/audio/coreaudio.h"
#include "platform/audio/mmsystem.h"

namespace vraudio {

inline constexpr unsigned kRelaxedHandOverMs = 100;

// An audio client initialised as a loopback capture: S_OK once the pace is
// as asked, S_FALSE when the client captures no monitor (nothing to do),
// AUDCLNT_E_NOT_INITIALIZED, or the failure of a stream that went away.
HRESULT SetLoopbackRelaxed(IAudioClient* client, bool relaxed);
// An open wave input device: MMSYSERR_NOERROR once the pace is as asked
// (*applies: the device is a monitor, else nothing was done), or the error.
MMRESULT SetWaveInRelaxed(HWAVEIN hwi, bool relaxed, bool* applies);

}  // namespace vraudio
