// The callback between the sound threads and the engine.
#pragma once

#include "platform/wintypes.h"

// Capture: called with each captured buffer, *pdwBytes = the bytes
// captured (the callee leaves it alone).  Playback: called to fill a
// buffer, *pdwBytes = room on entry and the bytes delivered on return
// (0 = no more data).  pUser is the object the thread was given with the
// callback (the engine).
using SOUNDDATAPROC = void (*)(BYTE* pData, DWORD* pdwBytes, void* pUser);
