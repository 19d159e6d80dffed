// SIGTERM and SIGINT (a logout, a shutdown, Ctrl+C in a terminal) ask the
// program to close: the handlers only note the request and wake the main
// window through a pipe (WakeFd), which the window layer watches in every
// loop of the user-interface thread, a dialog's, a box's or a chooser's
// included; the main window then cancels what is open above it and runs
// the exit sequence without its questions, so that a recording is stopped
// and its file finished and the settings are saved.
// SIGXFSZ is ignored: a file-size limit makes a write fail rather than end
// the program.
#pragma once

namespace closesignals {

// Installs the handlers (once; later calls do nothing).
void Install();
// A close was asked for by a signal since Install.
bool Requested();
// The read end of the pipe each signal writes a byte into (non-blocking,
// closed on exec); -1 before Install or when no pipe could be made (the
// heartbeat still sees Requested then).
int WakeFd();
// Reads what the signals wrote, so that the pipe reads empty again.
void Drain();

}  // namespace closesignals
