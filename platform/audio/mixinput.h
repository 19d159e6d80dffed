// Inside the sound layer: the recording destination that records several
// sources at once ("All inputs (mix)", mixer 1, wave-in device n after the
// n sources).
//
// Its source lines are the server's sources; a line is recorded while it
// is not muted on that destination.  The mute marks belong to this process
// (the server's own mute of a source is left alone); a source never marked
// is recorded when it is the one WAVE_MAPPER records.  A capture of the
// destination opens one stream per recorded line, all in the caller's
// format, and hands on their sum (linemix.h); with no line recorded it
// hands on silence at the pace of the source WAVE_MAPPER records.  A
// change of the marks reaches every open capture at once: lines start and
// stop without a pause of the others.
#pragma once

#include <memory>
#include <string>

#include "platform/audio/backend.h"

namespace vraudio {

inline constexpr const wchar_t* kMixDestinationName = L"All inputs (mix)";
inline constexpr const wchar_t* kMixMixerName = L"Sound Server Mix";
// The mixer id of the destination.
inline constexpr UINT kMixMixerId = 1;
// How long a line that delivers nothing may hold the others up.
inline constexpr uint32_t kMixStallMs = 300;

// Whether this layer builds its mixers (and with them the destination)
// from the server's devices, rather than a backend carrying mixers of its
// own.
bool MixOffered();
// The wave-in device of the destination, by id or handle.
bool IsMixWaveIn(UINT deviceId);
bool IsMixWaveInHandle(HWAVEIN hwi);
// The source WAVE_MAPPER records, of the sources in devices ("" if none).
std::string MapperRecordedSource(const std::vector<DeviceInfo>& devices, const std::string& defaultSource);

// A line's mark: recorded (not muted) or not.
bool MixLineRecorded(const std::string& sourceId, const std::string& mapperSource);
// Marks a line; every open capture of the destination follows.
void SetMixLineRecorded(const std::string& sourceId, bool recorded);

// A capture of the destination in format f, handing its sum to sink.
// Monitors among the lines hand their sound over in fragments of
// monitorFragment bytes (SetFragment changes it), every other line in
// fragments of otherFragment.
Err OpenMixCapture(const PcmFormat& f, uint32_t monitorFragment, uint32_t otherFragment, CaptureSink* sink,
                   std::unique_ptr<Stream>* out);

}  // namespace vraudio
