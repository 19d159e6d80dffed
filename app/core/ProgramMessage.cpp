/*
 * Keeps one replaceable message-box function behind a mutex; SetProgramMessageBox swaps it in, and
 * ShowProgramMessage calls it, or the system box with a single OK button when none is installed.
 */
#include "app/core/ProgramMessage.h"

#include <mutex>

#include "platform/msgbox.h"

namespace {

ProgramMessageBoxFn& ProgramMessageBoxSlot() {
    static ProgramMessageBoxFn fn;
    return fn;
}
std::mutex g_programMessageBoxLock;

}  // namespace

ProgramMessageBoxFn SetProgramMessageBox(ProgramMessageBoxFn fn) {
    std::lock_guard<std::mutex> lk(g_programMessageBoxLock);
    ProgramMessageBoxFn old = std::move(ProgramMessageBoxSlot());
    ProgramMessageBoxSlot() = std::move(fn);
    return old;
}

int ShowProgramMessage(const CString& text, int type, const CString& caption) {
    ProgramMessageBoxFn fn;
    {
        std::lock_guard<std::mutex> lk(g_programMessageBoxLock);
        // Copied under the lock and called after the lock is released, so the box may itself
        // install or show another box.
        fn = ProgramMessageBoxSlot();
    }
    if (fn) return fn(text, type, caption);
    return MessageBox(nullptr, text.c_str(), caption.c_str(), MB_OK);
}
