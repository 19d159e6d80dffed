// Start-up of the window layer and the GUI thread.
//
// The window layer runs the toolkit (wxWidgets on GTK3, always on the X11
// backend) on the thread that starts it, the GUI thread.  Every window is
// created, changed and destroyed on that thread; other threads reach
// windows only through PostMessage (message.h), RunOnGui or, for the system
// message box, through the layer itself.
#pragma once

#include <functional>

#include "platform/wintypes.h"

class wxWindow;

namespace vrwx {

// Starts the toolkit on the calling thread: forces the X11 backend
// (GDK_BACKEND=x11, before anything of GTK runs), initialises the toolkit
// once for the process, sends its asserts and log to stderr instead of
// boxes, installs the base style sheet and the system message box.  FALSE
// (with the reason on stderr) when there is no display to open.  Starting
// again while started is a no-op returning TRUE.
bool StartWindowLayer(int& argc, char** argv);
// For callers without a command line (tests).
bool StartWindowLayer();
// Destroys what is left of the toolkit.  After it, StartWindowLayer may not
// be called again in this process.
void StopWindowLayer();
bool IsWindowLayerStarted();

bool IsGuiThread();

// Queues fn to run on the GUI thread (from any thread, never blocks).  It
// runs from the toolkit's event loop: the main loop, a modal dialog's loop
// or PumpUntil.
void RunOnGui(std::function<void()> fn);
// Queues fn to run on the GUI thread once the top-level window w has been
// drawn on the screen for the first time (w is realized for it here).  When
// w cannot tell when it is drawn, fn is queued at once.  Work a window does
// not need in order to show goes here, so that it shows sooner; fn may
// never run if w is never drawn, so the caller keeps a fallback.
void RunAfterFirstPaint(wxWindow* w, std::function<void()> fn);
// Runs fn on the GUI thread and waits for it: directly when called there.
// The GUI thread must be running an event loop, else this waits for ever.
void RunOnGuiAndWait(const std::function<void()>& fn);

// GUI thread: calls fn there whenever fd has something to read (fn reads
// it), from whichever loop runs on the thread: the main loop, a dialog's,
// a box's or a chooser's, a popup menu's, also one that fn itself runs.
// Nothing queued on the thread has to be delivered first, so a pipe that a
// signal handler writes into reaches the user-interface thread whatever
// it is waiting in.  Returns an id for UnwatchFd (0 when fd is negative).
unsigned WatchFd(int fd, std::function<void()> fn);
void UnwatchFd(unsigned id);

// GUI thread: runs the toolkit's events (posted messages, timers, painting)
// until pred() holds or timeoutMs has passed; TRUE when pred() held.  For
// tests and for waits that must keep the windows alive.
BOOL PumpUntil(const std::function<bool()>& pred, DWORD timeoutMs);
// Runs what is pending now, without waiting.
void PumpPending();

}  // namespace vrwx
