// The end of an MP3 file the encoder wrote and could not finish (a full
// disk, say): the file is cut back to its last whole frame, and its
// Xing/Info frame is made to describe the frames that remain.
#pragma once

#include "platform/wintypes.h"

namespace mp3end {

// Cuts the file behind fd, whose frames start at offset 0 or after the
// ID3v2 tag there, after its last whole frame, and when its first frame is a Xing/Info frame, makes it
// give the frames, the bytes and the seek table of what remains, with no
// end padding and the LAME extension's length and checksums to match.
// *pSamples (when given): the samples per channel of the audio frames
// that remain.  False when the file could not be read or written.
bool CutToWholeFrames(int fd, UINT64* pSamples = nullptr);

}  // namespace mp3end
