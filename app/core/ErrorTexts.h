// The messages the windows show for what the engine, the sound layer and
// the codecs report (platform/errorreport.h).
#pragma once

#include "platform/cstring.h"
#include "platform/errorreport.h"

namespace errortexts {

// The message of a report; empty for ErrorKind::None.
CString Text(const ErrorReport& report);

}  // namespace errortexts
