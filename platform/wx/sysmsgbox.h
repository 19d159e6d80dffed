// The system's standard message box as the window layer draws it (the
// toolkit's message dialog, kept inside the monitor's work area).  The
// layer installs it when it starts; tests that record boxes put it back
// for a box they want to see.
#pragma once

#include "platform/msgbox.h"

namespace vrwx {

// The handler that shows a box on the GUI thread and waits for its answer.
MessageBoxHandler SystemMessageBoxHandler();

}  // namespace vrwx
