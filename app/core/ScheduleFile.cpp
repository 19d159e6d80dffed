#include "app/core/ScheduleFile.h"

#include "app/core/IniFile.h"
#include "platform/text.h"

namespace {

const wchar_t kSection[] = L"Schedule";

// Reads a number into *field when the key is not empty.
void ReadInt(CIniFile& ini, const wchar_t* key, int* field) {
    const CString text = ini.ReadString(key, kSection);
    if (!text.IsEmpty()) *field = _wtoi(text);
}

// The three keys of a group, each -1 when empty.
void ReadGroup(CIniFile& ini, const wchar_t* const keys[3], int parts[3]) {
    for (int i = 0; i < 3; ++i) {
        parts[i] = -1;
        ReadInt(ini, keys[i], &parts[i]);
    }
}

// A time group (hour, minute, second) becomes that time on 1 January 2000.
void ReadTimeGroup(CIniFile& ini, const wchar_t* const keys[3], __int64* field) {
    int p[3];
    ReadGroup(ini, keys, p);
    if (p[0] == -1) return;
    // A group the program did not write (a part missing or out of bounds) is ignored.
    if (p[0] < 0 || p[0] > 23 || p[1] < 0 || p[1] > 59 || p[2] < 0 || p[2] > 59) return;
    const __int64 t = MakeLocalTime(2000, 1, 1, p[0], p[1], p[2]);
    if (t >= 0) *field = t;
}

void WriteInt(CIniFile& ini, const wchar_t* key, int value) {
    ini.WriteString(CString::FormatNew(L"%d", value), key, kSection);
}

void WriteParts(CIniFile& ini, const wchar_t* const keys[3], const int values[3]) {
    for (int i = 0; i < 3; ++i) WriteInt(ini, keys[i], values[i] < 0 ? 0 : values[i]);
}

const wchar_t* const kDateKeys[3] = {L"DateOnceYear", L"DateOnceMonth", L"DateOnceDay"};
const wchar_t* const kStartKeys[3] = {L"TimeStartHour", L"TimeStartMinute", L"TimeStartSecond"};
const wchar_t* const kStopKeys[3] = {L"TimeStopHour", L"TimeStopMinute", L"TimeStopSecond"};
const wchar_t* const kDurationKeys[3] = {L"TimeDurationHour", L"TimeDurationMinute", L"TimeDurationSecond"};

void WriteTime(CIniFile& ini, const wchar_t* const keys[3], __int64 t) {
    LocalTimeParts p;
    SplitLocalTime(t, &p);
    const int v[3] = {p.hour, p.minute, p.second};
    WriteParts(ini, keys, v);
}

}  // namespace

void CScheduleFile::Load(const CString& path, ScheduleSettings& s, FileCheck checkFile) {
    CIniFile ini;
    ini.SetFileName(path);
    ini.BeginBatch();  // one read of the file
    if (!ini.SectionExists(kSection)) return;
    const CString defaultName = s.m_strFileSpecifyName;

    ReadInt(ini, L"EnableSched", &s.m_bEnableSched);
    ReadInt(ini, L"RecSchedStatus", &s.m_nRecSchedStatus);
    ReadInt(ini, L"FileRule", &s.m_nFileRule);
    const CString name = ini.ReadString(L"FileSpecifyName", kSection);
    if (!name.IsEmpty()) s.m_strFileSpecifyName = name;
    ReadInt(ini, L"DateMode", &s.m_nDateMode);
    ReadInt(ini, L"DateWeekly", &s.m_nDateWeekly);

    int d[3];
    ReadGroup(ini, kDateKeys, d);
    if (d[0] != -1 && d[0] >= 1900 && d[1] >= 1 && d[1] <= 12 && d[2] >= 1 && d[2] <= 31) {
        const __int64 t = MakeLocalTime(d[0], d[1], d[2], 0, 0, 0);
        if (t >= 0) s.m_tDateOnce = t;
    }
    ReadTimeGroup(ini, kStartKeys, &s.m_tTimeStart);
    ReadInt(ini, L"TimeStopMode", &s.m_nTimeStopMode);
    ReadTimeGroup(ini, kStopKeys, &s.m_tTimeStop);
    ReadTimeGroup(ini, kDurationKeys, &s.m_tTimeDuration);
    ReadInt(ini, L"AutoShutdown", &s.m_bAutoShutdown);

    // The recording an earlier run started under the schedule is not running
    // now; taking the status as running would stop this run's recordings and
    // mark the power-off.  Preparing is kept: the start is still to come.
    if (s.m_nRecSchedStatus == SCHEDULE_RUNNING) s.m_nRecSchedStatus = SCHEDULE_IDLE;

    // The file a schedule records into gets the schedule dialog's checks: a
    // file edited by hand or damaged must not name a pipe, a device, a
    // folder, a relative path or a name outside the recorder's formats.  A
    // refused file is taken as unset: the schedule uses the File Append rule
    // instead and says so when it starts.
    if (s.m_nFileRule != SCHEDULE_FILE_SPECIFIED) return;
    const ScheduleEditCheck check = checkFile(s.m_strFileSpecifyName);
    if (check.ok()) return;
    s.m_nFileRule = SCHEDULE_FILE_APPEND_RULE;
    s.m_strRefusedFileMessage = CString::FormatNew(
        L"The schedule file names \"%s\" to record into, which cannot be used:\r\n%s\r\n"
        L"The scheduled recording goes to a new file named by the File Append rule.",
        s.m_strFileSpecifyName.c_str(), check.message.c_str());
    s.m_strFileSpecifyName = defaultName;
}

bool CScheduleFile::Save(const CString& path, const ScheduleSettings& s) {
    CIniFile ini;
    ini.SetFileName(path);
    ini.BeginBatch();
    WriteInt(ini, L"EnableSched", s.m_bEnableSched != 0);
    WriteInt(ini, L"RecSchedStatus", s.m_nRecSchedStatus);
    WriteInt(ini, L"FileRule", s.m_nFileRule);
    ini.WriteString(s.m_strFileSpecifyName, L"FileSpecifyName", kSection);
    WriteInt(ini, L"DateMode", s.m_nDateMode);
    WriteInt(ini, L"DateWeekly", s.m_nDateWeekly);
    LocalTimeParts p;
    SplitLocalTime(s.m_tDateOnce, &p);
    const int date[3] = {p.year, p.month, p.day};
    WriteParts(ini, kDateKeys, date);
    WriteTime(ini, kStartKeys, s.m_tTimeStart);
    WriteInt(ini, L"TimeStopMode", s.m_nTimeStopMode != 0);
    WriteTime(ini, kStopKeys, s.m_tTimeStop);
    WriteTime(ini, kDurationKeys, s.m_tTimeDuration);
    WriteInt(ini, L"AutoShutdown", s.m_bAutoShutdown != 0);
    return ini.EndBatch() != FALSE;  // one write of the file
}
