// Whether another X client could take a hot key now.
#pragma once

#include <X11/Xlib.h>

namespace e2e {

// Whether another client can grab the key with Ctrl+Alt (false: someone holds it).
inline bool KeyFree(Display* d, KeySym key) {
    static bool refused;
    refused = false;
    XSync(d, False);
    XErrorHandler old = XSetErrorHandler([](Display*, XErrorEvent* e) {
        if (e->error_code == BadAccess) refused = true;
        return 0;
    });
    const KeyCode k = XKeysymToKeycode(d, key);
    XGrabKey(d, k, ControlMask | Mod1Mask, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
    XSync(d, False);
    XUngrabKey(d, k, ControlMask | Mod1Mask, DefaultRootWindow(d));
    XSync(d, False);
    XSetErrorHandler(old);
    return !refused;
}

}  // namespace e2e
