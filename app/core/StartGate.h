// One start of a recording at a time.
//
// A start may wait on the user (the overwrite question, the Add File(s)
// chooser, a message), and the window's messages run meanwhile: a start
// asked for then (a hot key, the menu, the Record button, the schedule, a
// command posted by the file list) would open a question of its own and
// run over the start that waits.  Each start takes a pass first; while
// one is held, no other start is begun.
#pragma once

class CStartGate {
public:
    // Held by a start from its beginning to its end.
    class Pass {
    public:
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        ~Pass() {
            if (m_gate) m_gate->m_busy = false;
        }
        // False: another start is under way; this one is not begun.
        explicit operator bool() const { return m_gate != nullptr; }

    private:
        friend class CStartGate;
        explicit Pass(CStartGate* gate) : m_gate(gate) {}
        CStartGate* m_gate;
    };

    // A pass when no start is under way, else an empty one.
    [[nodiscard]] Pass Enter() {
        if (m_busy) return Pass(nullptr);
        m_busy = true;
        return Pass(this);
    }
    // A start is under way.
    bool Busy() const { return m_busy; }

private:
    bool m_busy = false;
};
