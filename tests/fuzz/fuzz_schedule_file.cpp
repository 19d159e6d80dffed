// Fuzzes the schedule file reader: whatever the file holds, a schedule that
// records into a specified file names one the file check accepts (a refused
// one falls back to the File Append rule with its reason), a stored running
// status is read as idle, and what is read writes and reads back unchanged.
// The reader is given a check of its own here (the dialog's check has
// tests of its own and needs the format registry).
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/core/ScheduleFile.h"

namespace {

// Accepts an absolute ".wav" path without "..".
ScheduleEditCheck CheckFile(const CString& path) {
    if (!path.IsEmpty() && path[0] == L'/' && path.Find(L"..") < 0 && path.Right(4) == L".wav") return {};
    return {ScheduleEditError::NameRefused, L"refused"};
}

bool Store(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = fwrite(data, 1, size, f) == size;
    return fclose(f) == 0 && ok;
}

bool Same(const ScheduleSettings& a, const ScheduleSettings& b) {
    return a.m_bEnableSched == b.m_bEnableSched && a.m_nFileRule == b.m_nFileRule &&
           a.m_strFileSpecifyName == b.m_strFileSpecifyName && a.m_nDateMode == b.m_nDateMode &&
           a.m_nDateWeekly == b.m_nDateWeekly && a.m_nRecSchedStatus == b.m_nRecSchedStatus &&
           a.m_bAutoShutdown == b.m_bAutoShutdown && (a.m_nTimeStopMode != 0) == (b.m_nTimeStopMode != 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = [] {
        // tmpfs: the writer syncs every file it replaces.
        char tmpl[] = "/dev/shm/fuzz_schedule.XXXXXX";
        const char* d = mkdtemp(tmpl);
        return std::string(d ? d : "/tmp");
    }();
    const std::string path = dir + "/schedule.ini";
    if (!Store(path, data, size)) return 0;
    const CString file(std::wstring(path.begin(), path.end()));

    // Defaults the check accepts: a file without the section keeps them.
    const CString folder(std::wstring(dir.begin(), dir.end()) + L"/");
    ScheduleSettings s;
    s.Reset(0, folder);
    s.m_strFileSpecifyName = folder + L"default.wav";
    CScheduleFile::Load(file, s, CheckFile);
    if (s.m_nRecSchedStatus == SCHEDULE_RUNNING) __builtin_trap();
    if (s.m_nFileRule == SCHEDULE_FILE_SPECIFIED && !CheckFile(s.m_strFileSpecifyName).ok()) __builtin_trap();
    if (!s.m_strRefusedFileMessage.IsEmpty() && s.m_nFileRule != SCHEDULE_FILE_APPEND_RULE) __builtin_trap();

    if (!CScheduleFile::Save(file, s)) return 0;
    ScheduleSettings again;
    again.Reset(0, folder);
    again.m_strFileSpecifyName = folder + L"default.wav";
    CScheduleFile::Load(file, again, CheckFile);
    // Saved values are normalised (flags as 0 or 1): compare through a second round.
    ScheduleSettings third = again;
    if (!CScheduleFile::Save(file, again)) return 0;
    CScheduleFile::Load(file, third, CheckFile);
    if (!Same(again, third)) __builtin_trap();
    return 0;
}
