// SIGTERM and SIGINT (a logout, a shutdown, Ctrl+C in a terminal) ask the
// program to close: the handlers only note the request, and the main
// window's heartbeat runs the exit sequence without its questions, so that
// a recording is stopped and its file finished and the settings are saved.
// SIGXFSZ is ignored: a file-size limit makes a write fail rather than end
// the program.
#pragma once

namespace closesignals {

// Installs the handlers (once; later calls do nothing).
void Install();
// A close was asked for by a signal since Install.
bool Requested();

}  // namespace closesignals
