/*
 * Detects an attached tracer through /proc/self/status, and sends wide debug text to standard
 * error as UTF-8 only while one is attached.
 */
#include "platform/debugout.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/text.h"

BOOL IsDebuggerPresent() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // "TracerPid:" is ten characters, so atoi reads the tracer's process id after it; 0 means
        // no tracer.
        if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0 ? TRUE : FALSE;
    }
    // An unreadable status file or one without the line counts as not traced.
    return FALSE;
}

void OutputDebugStringW(const wchar_t* text) {
    if (!text || !IsDebuggerPresent()) return;
    std::fputs(WideToUtf8(text).c_str(), stderr);
}
