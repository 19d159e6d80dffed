// The system's standard message box and its recorder for tests.
#include "platform/msgbox.h"

#include <chrono>
#include <cstdio>

#include "platform/msgslot/msgslot.h"
#include "platform/text.h"

namespace {

struct HandlerSlot {
    std::mutex mutex;
    MessageBoxHandler handler;
};

// One slot for the whole process: the program and every library it loads
// link their own copy of this code, and all of them share the first
// copy's slot.
HandlerSlot& Slot() {
    static HandlerSlot* s = [] {
        auto* mine = new HandlerSlot;
        auto* shared = static_cast<HandlerSlot*>(VrShareMessageBoxSlot(mine));
        if (shared != mine) delete mine;
        return shared;
    }();
    return *s;
}

int DefaultBox(HWND, const std::wstring& text, const std::wstring& caption, UINT type) {
    // To the terminal as UTF-8.
    const std::string line = WideToUtf8(caption) + ": " + WideToUtf8(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return MessageBoxFirstButton(type);
}

}  // namespace

int MessageBoxFirstButton(UINT type) {
    switch (type & 0x0Fu) {
        case MB_ABORTRETRYIGNORE:
            return IDABORT;
        case MB_YESNOCANCEL:
        case MB_YESNO:
            return IDYES;
        case MB_RETRYCANCEL:
            return IDRETRY;
        default:
            return IDOK;
    }
}

int MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    const std::wstring t = text ? text : L"";
    const std::wstring c = caption ? caption : L"Error";
    MessageBoxHandler handler;
    {
        HandlerSlot& s = Slot();
        std::lock_guard<std::mutex> lock(s.mutex);
        handler = s.handler;
    }
    // Called outside the lock: a box may stay open for long, and other
    // threads may show boxes meanwhile.
    return handler ? handler(owner, t, c, type) : DefaultBox(owner, t, c, type);
}

int AfxMessageBox(LPCWSTR text, UINT type) { return MessageBox(nullptr, text, L"Veltrisco Recorder", type); }

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    HandlerSlot& s = Slot();
    std::lock_guard<std::mutex> lock(s.mutex);
    MessageBoxHandler previous = std::move(s.handler);
    s.handler = std::move(handler);
    return previous;
}

// ---------------------------------------------------------------------
// CMessageBoxRecorder

CMessageBoxRecorder::CMessageBoxRecorder(int defaultAnswer) : m_state(std::make_shared<State>()) {
    m_state->defaultAnswer = defaultAnswer;
    // The handler holds the state, not the recorder: a box still being
    // answered on another thread while the recorder goes cannot touch
    // freed memory.
    std::shared_ptr<State> st = m_state;
    m_previous = SetMessageBoxHandler([st](HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) {
        std::lock_guard<std::mutex> lock(st->mutex);
        int answer = st->defaultAnswer;
        if (!st->answers.empty()) {
            answer = st->answers.front();
            st->answers.pop_front();
        }
        if (answer == 0) answer = MessageBoxFirstButton(type);
        st->boxes.push_back(Box{owner, text, caption, type, answer});
        st->cv.notify_all();
        return answer;
    });
}

CMessageBoxRecorder::~CMessageBoxRecorder() { SetMessageBoxHandler(std::move(m_previous)); }

void CMessageBoxRecorder::QueueAnswer(int answer) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->answers.push_back(answer);
}

void CMessageBoxRecorder::SetDefaultAnswer(int answer) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->defaultAnswer = answer;
}

std::vector<CMessageBoxRecorder::Box> CMessageBoxRecorder::Boxes() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->boxes;
}

size_t CMessageBoxRecorder::Count() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->boxes.size();
}

CMessageBoxRecorder::Box CMessageBoxRecorder::Last() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->boxes.empty() ? Box{} : m_state->boxes.back();
}

void CMessageBoxRecorder::Clear() {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->boxes.clear();
}

bool CMessageBoxRecorder::WaitForCount(size_t n, DWORD timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_state->mutex);
    return m_state->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_state->boxes.size() >= n; });
}
