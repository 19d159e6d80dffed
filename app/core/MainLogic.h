// Decisions of the main window that need no display: texts of the
// display, the state tables of Pause/Continue and Stop, the settings handed
// to the engine before a recording, the automation rules of the heartbeat,
// the stored window position and the hot-key conflict text.
#pragma once

#include <string_view>
#include <vector>

#include "app/core/OptionPages.h"
#include "engine/MediaManager.h"
#include "platform/tagrecord.h"
#include "platform/cstring.h"
#include "platform/wintypes.h"

class CFileListModel;

namespace mainlogic {

// "%02d:%02d:%02d" of a time in milliseconds (seconds when bSeconds), hours
// not wrapped; fraction 1, 2, 3+ appends tenths, hundredths, milliseconds.
CString FormatTime(__int64 time, bool bSeconds, int fraction);
// Hours, minutes and seconds, each with a leading 0 below 10.
CString FormatSeconds(UINT seconds);
// "0 KB", "N bytes" below 1024, else "N KB" with thousands separators.
CString FormatSizeText(DWORD size);
CString FormatFormatText(const CString& formatName, int bitrateMode);
CString FormatRateText(int sampleRate, int channels);
CString FormatBitsText(int bits, int kbps);
CString TagSummary(const TagRecord& tag);

// The engine's values one heartbeat shows as the display's value texts.
struct DisplayValues {
    DWORD size = 0;
    UINT length = 0, position = 0;
    std::wstring_view formatName;
    int bitrateMode = 0, sampleRate = 0, channels = 0, bits = 0, kbps = 0;
    bool idle = true;  // MEDIA_MONITOR or MEDIA_STOP
};

// The display's size, length, position, format, rate and bits texts, as
// the formatters above give them ("00:00:00" for a length or position of
// 0; "_ _ _" and "0 KB" while the engine is idle).  Update formats a text
// again only when the values it shows changed: a heartbeat whose values
// stand still, as an idle one's do, formats nothing.
class DisplayTexts {
public:
    DisplayTexts();
    void Update(const DisplayValues& v);

    const CString& Size() const { return m_size; }
    const CString& Length() const { return m_length; }
    const CString& Position() const { return m_position; }
    const CString& Format() const { return m_format; }
    const CString& Rate() const { return m_rate; }
    const CString& Bits() const { return m_bits; }

private:
    CString m_size, m_length, m_position, m_format, m_rate, m_bits;
    // The values the texts show; nothing shown before the first Update.
    bool m_shown = false;
    DisplayValues m_values;  // its formatName views m_formatName
    CString m_formatName;
};

// The display's mode and state text for an engine state.
struct DisplayState {
    int mode;
    const wchar_t* text;
};
DisplayState DisplayStateOf(int engineState);

// Pause/Continue by engine state.
struct PauseAction {
    enum Op { NONE, PAUSE_PLAY, PAUSE_RECORD, RESUME_PLAY, RESUME_RECORD } op = NONE;
    const wchar_t* status = nullptr;  // row status, or null
    const wchar_t* glyph = nullptr;   // Pause button glyph
    const wchar_t* menuText = nullptr;
};
PauseAction PauseContinueAction(int engineState, bool endOfData);

// Stop by engine state.
struct StopAction {
    enum Op { NONE, STOP_MONITOR, STOP_RECORD, STOP_PLAY } op = NONE;
    int result = 0;        // when op is not STOP_MONITOR
    bool rowStop = false;  // the active row's status becomes "Stop"
};
StopAction StopSessionAction(int engineState, bool closing);

// The option pages' values copied into the engine before a recording.
void CopyPagesToEngine(const RecordOptionPages& pages, EncoderSettings& enc, SilenceSettings& sil,
                       FilterSettings& filt);

// The silence rule's threshold in 200 ms units for a length in seconds.
UINT SilenceTicks(UINT seconds);

// What the automation rules need from the main window.
class IAutomationHost {
public:
    virtual ~IAutomationHost() = default;
    virtual int EngineState() = 0;
    virtual UINT SilentTime() = 0;  // 200 ms units
    virtual int ActiveRow() = 0;
    virtual void SetActiveSize(DWORD bytes) = 0;
    virtual void SetActiveDuration(UINT seconds) = 0;
    virtual void StopSession() = 0;
    virtual void RecordNextFile(int row) = 0;
    virtual bool ScheduleRunning() = 0;
    virtual void StopScheduledRecording() = 0;
    // Called before the StopSession of a split into the next file: the
    // capture keeps running into it.
    virtual void KeepCaptureForNextFile() {}
};

// One tick of the automation rules (length, position and size as refreshed
// by the display update).  endTicks counts ticks at the end of a playback.
void ApplyAutomation(IAutomationHost& host, const RecordOptionPages& pages, UINT length, UINT position,
                     DWORD fileSize, UINT& endTicks);

// Whether the file at path holds data a recording into it would replace:
// any file that is not empty, but for one the program reads as holding no
// sound (a WAV header alone).  A file of the program's formats holds data
// when its reader finds a length above 0 ms (a take shorter than a second
// too); one it cannot read (an encoding or a format it does not read, a
// 32-bit float WAV, an .m4a) holds data whatever its format.
bool FileHoldsData(const CString& path);
// Whether a manual Record asks before recording over path: a manual
// start with the question not switched off (NoPrompt), into a file that
// holds data (FileHoldsData).
bool OverwriteNeedsQuestion(const CString& path, bool bAuto, bool noPrompt);

// The system's text of an error number.
CString ErrorText(int err);
// The message of a recording that could not start: "Recording failed!",
// then, when the file was the cause (fileError not 0), the path and the
// reason; otherwise, off the audio-client path, the driver hint.
CString RecordingFailedText(const CString& path, int fileError, bool vista);
// The message of a recording stopped because its file could not be
// written any further (fileError 0: no reason was given), with the length
// the file keeps (llKeptFrames at nRate, in tenths of a second).
CString WriteFailedText(const CString& path, int fileError, UINT64 llKeptFrames, int nRate);


// The free-space rule: below 2048 KB a recording stops.
inline bool FreeSpaceTooLow(ULONGLONG freeKB) { return freeKB < 2048; }

// Monitor keep-alive of the heartbeat: true when the monitor is to be
// started now.  ticks counts qualifying ticks 0..10.
bool MonitorRestartDue(bool enabled, bool measuring, int engineState, bool startFailed, int& ticks);

// The row RecordNextFile records into, from index on: rows whose file
// already holds data (FileHoldsData) are skipped, and a new row is added
// by the File Append rule past the end.  -1 when none could be had.
int FindNextRecordRow(CFileListModel& list, int index, TagRecord* tag);

// The stored position is used only when its top-left corner lies on a screen.
struct ScreenRect {
    int x, y, cx, cy;
};
bool IsStoredPositionUsable(int x, int y, const std::vector<ScreenRect>& screens);
// The stored place of a window of cx x cy pixels is used when its top-left
// corner lies on a screen and at least half of the window would lie on the
// screens: a place stored at another desktop scale can put the corner on a
// screen and most of the window beyond it.  Otherwise the window is placed
// as on a first start.
bool IsStoredPlaceUsable(int x, int y, int cx, int cy, const std::vector<ScreenRect>& screens);

// The hot-key conflict text for the keys whose registration failed
// (texts in the order Record, Pause/Continue, Play, Stop; empty when the
// key registered).  Empty when none failed.
CString HotkeyConflictText(const CString failed[4]);

}  // namespace mainlogic
