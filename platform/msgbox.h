// The system's standard message box.
//
// The real box is drawn by the window layer, which installs it with
// SetMessageBoxHandler when it starts; until then (and in programs and
// tests without a display) a box is written to stderr and answered with
// its first button.  Boxes may come from any thread (the capture and
// playback threads show device errors); the handler is called on the
// thread that shows the box and must take care of reaching its GUI
// thread itself.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/message.h"
#include "platform/wintypes.h"

// text and caption may be null (empty text; caption "Error", as the system
// does).  Returns the id of the pressed button (IDOK, IDYES, ...).
int MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
inline int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    return MessageBox(owner, text, caption, type);
}
// The class library's message box: the application's title as caption.
int AfxMessageBox(LPCWSTR text, UINT type = MB_OK);

using MessageBoxHandler =
    std::function<int(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type)>;
// Installs the handler that shows every box from now on (an empty one
// restores the stderr default) and returns the one it replaces.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// The first button of a box type: IDOK for MB_OK and MB_OKCANCEL, IDABORT
// for MB_ABORTRETRYIGNORE, IDYES for MB_YESNO and MB_YESNOCANCEL, IDRETRY
// for MB_RETRYCANCEL.
int MessageBoxFirstButton(UINT type);

// For tests: while it lives, every message box is recorded here and
// answered without showing anything.  Each box takes the next queued
// answer, or the default answer when none is queued (0, the default
// default, means the box's first button).  The previous handler comes back
// when the recorder is destroyed; recorders nest.  Thread-safe.
class CMessageBoxRecorder {
public:
    struct Box {
        HWND owner = nullptr;
        std::wstring text;
        std::wstring caption;
        UINT type = 0;
        int answer = 0;
    };

    explicit CMessageBoxRecorder(int defaultAnswer = 0);
    ~CMessageBoxRecorder();
    CMessageBoxRecorder(const CMessageBoxRecorder&) = delete;
    CMessageBoxRecorder& operator=(const CMessageBoxRecorder&) = delete;

    void QueueAnswer(int answer);
    void SetDefaultAnswer(int answer);

    std::vector<Box> Boxes() const;
    size_t Count() const;
    // The last box (an empty Box when there was none).
    Box Last() const;
    void Clear();
    // Waits until at least n boxes were recorded (boxes shown by other
    // threads); false after timeoutMs.
    bool WaitForCount(size_t n, DWORD timeoutMs) const;

private:
    struct State {
        mutable std::mutex mutex;
        mutable std::condition_variable cv;
        std::vector<Box> boxes;
        std::deque<int> answers;
        int defaultAnswer = 0;
    };
    std::shared_ptr<State> m_state;
    MessageBoxHandler m_previous;
};
