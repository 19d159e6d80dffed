// The boxes for what the engine, the sound layer and the codecs report:
// the system's standard message box with one OK button, as the user has
// always seen these messages.
#pragma once

#include "engine/MediaManager.h"
#include "platform/errorreport.h"

// Shows the report's message; nothing for ErrorKind::None.
void ShowErrorBox(const ErrorReport& report);
// Shows, oldest first, every error the engine has queued for the user.
void ShowEngineErrors(CMediaManager& engine);
