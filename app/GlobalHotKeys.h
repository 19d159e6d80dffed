// System-wide hot keys on X11: each key is grabbed on the root window for
// its modifiers with and without Caps Lock and Num Lock, on a display
// connection of our own; a press reaches the owner as WM_HOTKEY (wParam
// the id).  A key another program holds cannot be grabbed.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "platform/message.h"
#include "platform/wintypes.h"

#ifndef WM_HOTKEY
#define WM_HOTKEY 0x0312
#endif

#define MOD_ALT 0x0001u
#define MOD_CONTROL 0x0002u
#define MOD_SHIFT 0x0004u
#define MOD_WIN 0x0008u

class CGlobalHotKeys {
public:
    explicit CGlobalHotKeys(HWND owner);
    ~CGlobalHotKeys();
    CGlobalHotKeys(const CGlobalHotKeys&) = delete;
    CGlobalHotKeys& operator=(const CGlobalHotKeys&) = delete;

    // RegisterHotKey: false when the key is unknown, no display can be
    // opened, or another program holds the key.
    bool Register(int id, UINT modifiers, UINT vk);
    void Unregister(int id);
    void UnregisterAll();

    // The X key symbol of a virtual-key code (0 when there is none).
    static unsigned long KeySymOfVirtualKey(UINT vk);
    // The X modifier mask of MOD_ flags.
    static unsigned int MaskOfModifiers(UINT modifiers);

private:
    struct Grab {
        int keycode;
        unsigned int mask;
    };
    void Run();
    void Wake();  // the thread looks at the connection (and at m_stop)
    void UngrabLocked(const Grab& g);

    HWND m_owner;
    void* m_display = nullptr;  // Display*
    std::mutex m_mutex;         // every call on m_display
    std::map<int, Grab> m_grabs;
    std::atomic<bool> m_stop{false};
    int m_wake = -1;  // eventfd: stop, or events XSync queued
    std::thread m_thread;
};
