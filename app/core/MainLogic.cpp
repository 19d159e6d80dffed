/*
 * Keeps the main window's logic apart from any window: texts for times, sizes, formats and errors,
 * a cache of display strings that reformats only what changed, and mappings from engine states to
 * display and button actions. It also runs per-tick automation that stops or splits recordings
 * through an IAutomationHost, and copies option pages into engine settings. Further helpers decide
 * whether a file holds data before it is reused, pick the next free row of a file list, and check
 * stored window places against the screens. Apart from the helpers that read files or drive a host
 * or list, the functions only compute from their arguments.
 */
#include "app/core/MainLogic.h"

#include <algorithm>
#include <cstring>

#include "app/core/FileInfoReader.h"
#include "app/core/FileListModel.h"
#include "platform/files.h"
#include "platform/text.h"

namespace mainlogic {

// time is in milliseconds unless bSeconds, in which case the fraction digits are always 0.
// Negatives clamp to 0, and hours do not wrap. Example: 3723456 ms with fraction 2 gives
// "01:02:03.45".
CString FormatTime(__int64 time, bool bSeconds, int fraction) {
    if (time < 0) time = 0;
    const __int64 ms = bSeconds ? 0 : time % 1000;
    const __int64 secs = bSeconds ? time : time / 1000;
    CString s = CString::FormatNew(L"%02lld:%02lld:%02lld", static_cast<long long>(secs / 3600),
                                   static_cast<long long>((secs / 60) % 60), static_cast<long long>(secs % 60));
    if (fraction == 1)
        s.AppendFormat(L".%d", static_cast<int>(ms / 100));
    else if (fraction == 2)
        s.AppendFormat(L".%02d", static_cast<int>(ms / 10));
    else if (fraction >= 3)
        s.AppendFormat(L".%03d", static_cast<int>(ms));
    return s;
}

// Pads below 10 only; values of 100 or more print in full.
static CString TwoDigits(UINT v) { return CString::FormatNew(v < 10 ? L"0%u" : L"%u", v); }

CString FormatSeconds(UINT seconds) {
    // Example: 3725 gives "01:02:05".
    return TwoDigits(seconds / 3600) + L":" + TwoDigits((seconds / 60) % 60) + L":" + TwoDigits(seconds % 60);
}

CString FormatSizeText(DWORD size) { return CFileListModel::FormatSize(size); }

CString FormatFormatText(const CString& formatName, int bitrateMode) {
    // An unknown mode gives "", which leaves a trailing space after the name.
    const wchar_t* mode = bitrateMode == BITRATE_CBR   ? L"CBR"
                          : bitrateMode == BITRATE_VBR ? L"VBR"
                          : bitrateMode == BITRATE_ABR ? L"ABR"
                                                       : L"";
    return CString::FormatNew(L"%s %s", formatName.c_str(), mode);
}

CString FormatRateText(int sampleRate, int channels) {
    // Integer division: 44100 gives "44 KHz". Any channel count other than 1 reads as Stereo.
    CString rate = CString::FormatNew(L"%d KHz", sampleRate / 1000);
    return CString::FormatNew(L"%s %s", rate.c_str(), channels == 1 ? L"Mono" : L"Stereo");
}

CString FormatBitsText(int bits, int kbps) {
    if (kbps != 0) return CString::FormatNew(L"%dBit %dKbps", bits, kbps);
    return CString::FormatNew(L"%dBit", bits);
}

DisplayTexts::DisplayTexts() = default;

void DisplayTexts::Update(const DisplayValues& v) {
    // was refers to m_values itself, so every comparison must come before m_values is overwritten
    // below.
    const DisplayValues& was = m_values;
    const bool all = !m_shown;
    // While idle the size text is fixed at "0 KB", so size changes during idle do not reformat it.
    if (all || v.idle != was.idle || (!v.idle && v.size != was.size))
        m_size = v.idle ? CString(L"0 KB") : FormatSizeText(v.size);
    if (all || v.length != was.length) m_length = FormatSeconds(v.length);
    if (all || v.position != was.position) m_position = FormatSeconds(v.position);
    if (v.idle) {
        // The same whatever the engine holds.
        if (all || !was.idle) m_format = m_rate = m_bits = L"_ _ _";
    } else {
        // Leaving idle reformats all three texts, whatever they held before.
        const bool fresh = all || was.idle;
        if (fresh || v.bitrateMode != was.bitrateMode || v.formatName != was.formatName)
            m_format = FormatFormatText(CString(v.formatName), v.bitrateMode);
        if (fresh || v.sampleRate != was.sampleRate || v.channels != was.channels)
            m_rate = FormatRateText(v.sampleRate, v.channels);
        if (fresh || v.bits != was.bits || v.kbps != was.kbps) m_bits = FormatBitsText(v.bits, v.kbps);
    }
    // The name is copied only when it changed.
    if (all || v.formatName != was.formatName) m_formatName = CString(v.formatName);
    m_values = v;
    m_values.formatName = m_formatName;
    m_shown = true;
}

CString TagSummary(const TagRecord& tag) {
    CString out;
    // Empty and one-character fields are skipped; each kept field is prefixed with two spaces and
    // "--".
    for (const std::wstring* f : {&tag.strTitle, &tag.strArtist, &tag.strAlbum, &tag.strComment, &tag.strLyrics})
        if (f->size() > 1) out.AppendFormat(L"  -- %s", f->c_str());
    return out;
}

DisplayState DisplayStateOf(int engineState) {
    switch (engineState) {
        case MEDIA_STOP: return {0, L"Stop"};
        case MEDIA_MONITOR: return {1, L"Monitor..."};
        case MEDIA_RECORD: return {2, L"Recording..."};
        case MEDIA_PLAY: return {3, L"Playing"};
        // States not listed here, the pause states among them, show "Pause" with index 0.
        default: return {0, L"Pause"};
    }
}

PauseAction PauseContinueAction(int engineState, bool endOfData) {
    // A default PauseAction is the "nothing to do" answer.
    PauseAction a;
    switch (engineState) {
        case MEDIA_PLAY:
            // At the end of the data, playback can be neither paused nor resumed. Recording
            // ignores endOfData.
            if (endOfData) return a;
            return {PauseAction::PAUSE_PLAY, L"Pause", L"E", L"Continue"};
        case MEDIA_RECORD: return {PauseAction::PAUSE_RECORD, L"Pause", L"E", L"Continue"};
        case MEDIA_PLAY_PAUSE:
            if (endOfData) return a;
            return {PauseAction::RESUME_PLAY, L"Playing", L"D", L"Pause"};
        case MEDIA_RECORD_PAUSE: return {PauseAction::RESUME_RECORD, L"Recording", L"D", L"Pause"};
        default: return a;
    }
}

StopAction StopSessionAction(int engineState, bool closing) {
    switch (engineState) {
        case MEDIA_MONITOR:
            // Monitoring is stopped only when closing, or when the state is already MEDIA_CLOSING.
            if (closing) return {StopAction::STOP_MONITOR, 0, false};
            return {StopAction::NONE, 0, false};
        case MEDIA_CLOSING: return {StopAction::STOP_MONITOR, 0, false};
        case MEDIA_RECORD:
        case MEDIA_RECORD_PAUSE: return {StopAction::STOP_RECORD, 0, true};
        case MEDIA_PLAY:
        case MEDIA_PLAY_PAUSE: return {StopAction::STOP_PLAY, 0, true};
        case MEDIA_STOP: return {StopAction::NONE, 1, false};
        default: return {StopAction::NONE, 0, false};
    }
}

void CopyPagesToEngine(const RecordOptionPages& p, EncoderSettings& e, SilenceSettings& s, FilterSettings& f) {
    const auto& wav = p.encoderWav;
    // The WAV page sets WAV, APE and FLAC alike.
    e.nWavSampleRate = e.nApeSampleRate = e.nFlacSampleRate = wav.SPS;
    e.nWavBits = e.nApeBits = e.nFlacBits = wav.BPS;
    e.nWavChannels = e.nApeChannels = e.nFlacChannels = wav.Channels;
    e.nApeLevelIndex = wav.CompressionLevelIndex;
    e.nFlacLevel = wav.CompressionLevelFlac;

    const auto& mp3 = p.encoderMp3;
    e.nMp3SampleRate = mp3.SPS;
    e.nMp3Channels = mp3.Channels;
    e.bMp3JointStereo = mp3.JointStereo;
    e.bMp3Vbr = mp3.VBR;
    e.nMp3MinKbps = mp3.BitRateMin;
    e.nMp3MaxKbps = mp3.BitRateMax;
    e.nMp3Quality = mp3.Quality;
    e.bMp3Copyright = mp3.Copyright;
    e.bMp3Original = mp3.Original;
    e.bMp3Private = mp3.Private;
    e.bMp3UnicodeTag = mp3.UnicodeTag;

    const auto& wma = p.encoderWma;
    e.bWmaVbr = wma.VBR;
    e.nWmaSampleRate = wma.SPS;
    e.nWmaChannels = wma.Channel;
    e.nWmaKbps = wma.BitRate;
    e.nWmaQuality = wma.Quality;
    e.nWmaCodecIndex = wma.CodecIdx;

    const auto& ogg = p.encoderOgg;
    e.nOggMethod = ogg.EncodeMethod;
    e.nOggSampleRate = ogg.SPS;
    e.nOggChannels = ogg.Channels;
    e.nOggQuality = ogg.Quality;
    e.nOggMinKbps = ogg.BitRateMin;
    e.nOggNominalKbps = ogg.BitRateNom;
    e.nOggMaxKbps = ogg.BitRateMax;

    e.bHighSpeed = p.advance.EncodeHighSpeedMode;

    const auto& sd = p.silentDetector;
    s.nSensitivity = sd.Sensitivity;
    s.bSkipSilence = sd.AutoSkipsilent;
    s.bSkipOnlyHeader = sd.AutoSkipOnlyHeader;
    s.bStopAfterSilence = sd.AutoStopRec;
    s.bNewFileAfterSilence = sd.AutoNewRec;
    s.nNewFileSeconds = static_cast<int>(sd.AutoNewRecTime);
    s.nStopSeconds = static_cast<int>(sd.AutoStopRecTime);

    const auto& adv = p.advance;
    f.nHighPassHz = static_cast<int>(adv.FilterHighPassNum);
    f.nLowPassHz = static_cast<int>(adv.FilterLowPassNum);
    f.bHighPass = adv.FilterHighPass;
    f.bLowPass = adv.FilterLowPass;
    f.bAuto = adv.FilterAutoSettings;
}

UINT SilenceTicks(UINT seconds) {
    // The silent time advances by one every 200 ms; 0 s acts on the first
    // silent tick, never while sound is heard.
    const unsigned long long t = static_cast<unsigned long long>(seconds) * 5;
    // Example: 3 s gives 15 ticks, and 0 s gives 1. Large values clamp to the UINT maximum rather
    // than wrap.
    return t == 0 ? 1 : static_cast<UINT>(std::min<unsigned long long>(t, 0xFFFFFFFFull));
}

void ApplyAutomation(IAutomationHost& host, const RecordOptionPages& pages, UINT length, UINT position,
                     DWORD fileSize, UINT& endTicks) {
    int state = host.EngineState();
    // Monitoring and stop need no automation.
    if (state == MEDIA_MONITOR || state == MEDIA_STOP) return;
    if (state == MEDIA_PLAY) {
        // A length of 0 never ends playback here. The stop comes on the 16th counted tick, and the
        // count then starts again.
        if (length != 0 && position >= length) {
            if (++endTicks > 15) {
                host.StopSession();
                endTicks = 0;
            }
        }
        return;
    }
    if (state != MEDIA_RECORD) return;
    // The host's size and duration are updated on every recording tick, before any limit is
    // checked.
    host.SetActiveSize(fileSize);
    host.SetActiveDuration(length);

    const auto& lim = pages.fileLimitation;
    if (lim.EnableLimitation) {
        bool reached = false;
        if (lim.TypeSize)
            reached = static_cast<ULONGLONG>(fileSize) >= static_cast<ULONGLONG>(lim.LimitaionSize) * 1024;
        else if (lim.TypeTime)
            reached = length >= lim.LimitaionTime;
        if (reached) {
            // StopRec 0 continues in a new file; the active row is read before the session stops,
            // and recording resumes at the row after it.
            if (lim.StopRec == 0) {
                const int row = host.ActiveRow();
                host.KeepCaptureForNextFile();
                host.StopSession();
                host.RecordNextFile(row + 1);
            } else if (host.ScheduleRunning()) {
                host.StopScheduledRecording();
            } else {
                host.StopSession();
            }
        }
    }

    // The limit may have ended the recording in this tick.
    if (host.EngineState() != MEDIA_RECORD) return;
    const auto& sd = pages.silentDetector;
    const UINT t = host.SilentTime();
    // AutoNewRec wins over AutoStopRec when both are set, so a silence then only splits.
    if (sd.AutoNewRec) {
        if (t >= SilenceTicks(sd.AutoNewRecTime)) {
            const int row = host.ActiveRow();
            host.KeepCaptureForNextFile();
            host.StopSession();
            host.RecordNextFile(row + 1);
        }
    } else if (sd.AutoStopRec && t >= SilenceTicks(sd.AutoStopRecTime)) {
        if (host.ScheduleRunning())
            host.StopScheduledRecording();
        else
            host.StopSession();
    }
}

bool FileHoldsData(const CString& path) {
    ULONGLONG size = 0;
    // An empty path, a size that cannot be read, or an empty file counts as holding no data.
    if (path.IsEmpty() || !GetFileSize64(path.c_str(), &size) || size == 0) return false;
    UINT64 ms = 0;
    if (!CFileInfoReader::ReadDurationMs(path, &ms)) return true;  // data the program cannot read
    return ms > 0;
}

bool OverwriteNeedsQuestion(const CString& path, bool bAuto, bool noPrompt) {
    // Automatic mode and noPrompt never ask, whatever the file holds.
    return !bAuto && !noPrompt && FileHoldsData(path);
}

CString ErrorText(int err) {
    char buf[256] = {};
    // The GNU strerror_r: the text may be a static one rather than buf.
    const char* text = strerror_r(err, buf, sizeof buf);
    return CString(Utf8ToWide(text ? text : ""));
}

CString RecordingFailedText(const CString& path, int fileError, bool vista) {
    CString msg = L"Recording failed!";
    // A file error wins over the device hint, and vista suppresses that hint.
    if (fileError != 0)
        msg += CString::FormatNew(L"\r\nThe file \"%s\" cannot be written: %s", path.c_str(),
                                  ErrorText(fileError).c_str());
    else if (!vista)
        msg += L"\r\nPlease check your audio device or update your audio driver\r\n";
    return msg;
}

CString WriteFailedText(const CString& path, int fileError, UINT64 llKeptFrames, int nRate) {
    const CString reason = fileError != 0 ? ErrorText(fileError) : CString(L"the write failed");
    // Never more than the file holds: the tenths are cut, not rounded.
    const UINT64 tenths = nRate > 0 ? llKeptFrames * 10 / static_cast<UINT64>(nRate) : 0;
    return CString::FormatNew(L"Recording stopped: the file \"%s\" cannot be written: %s\r\n"
                              L"It keeps what was recorded until then: %llu.%llu s.",
                              path.c_str(), reason.c_str(), tenths / 10, tenths % 10);
}

bool MonitorRestartDue(bool enabled, bool measuring, int engineState, bool startFailed, int& ticks) {
    // Outside stop, or with neither mode on, the count is left as it is.
    if (!(enabled || measuring) || engineState != MEDIA_STOP) return false;
    // The restart comes on the 11th qualifying tick; after a failed start only measuring keeps
    // retrying.
    if (ticks < 10) {
        ++ticks;
        return false;
    }
    ticks = 0;
    return !startFailed || measuring;
}

int FindNextRecordRow(CFileListModel& list, int index, TagRecord* tag) {
    if (index < 0) index = 0;
    for (;;) {
        if (index >= list.GetRowCount()) {
            // Past the end a new entry is added, and its index is returned at once.
            if (!list.AddNewEntry(TRUE, CString(), nullptr)) return -1;
            index = list.GetRowCount() - 1;
            // A path shorter than 3 characters counts as no usable name.
            if (index < 0 || list.GetItemPath(index).GetLength() < 3) return -1;
            if (tag) list.GetItemDuration(index, tag);
            return index;  // a new name holds no recording yet
        }
        const CString path = list.GetItemPath(index);
        if (path.GetLength() < 3) return -1;
        TagRecord scratch;
        TagRecord* t = tag ? tag : &scratch;
        // A row's whole seconds are 0 for a take shorter than one: the file
        // itself is asked too.
        if (list.GetItemDuration(index, t) == 0 && !FileHoldsData(path)) return index;
        ++index;  // the file already holds a recording, or data of another kind
    }
}

bool IsStoredPositionUsable(int x, int y, const std::vector<ScreenRect>& screens) {
    // Right and bottom edges are excluded: x == s.x + s.cx is off that screen.
    for (const ScreenRect& s : screens)
        if (x >= s.x && y >= s.y && x < s.x + s.cx && y < s.y + s.cy) return true;
    return false;
}

bool IsStoredPlaceUsable(int x, int y, int cx, int cy, const std::vector<ScreenRect>& screens) {
    // The stored corner must be on a screen. Then, when the size is positive, at least half the
    // area must be: a 100x100 window with 60x100 on screens gives 2*6000 >= 10000, which is
    // usable.
    if (!IsStoredPositionUsable(x, y, screens)) return false;
    if (cx <= 0 || cy <= 0) return true;
    // Screens do not overlap, so the parts on each add up.
    long long onScreens = 0;
    for (const ScreenRect& s : screens) {
        // Sums in long long so edges and areas cannot overflow int.
        const long long w = std::min<long long>(x + cx, s.x + s.cx) - std::max(x, s.x);
        const long long h = std::min<long long>(y + cy, s.y + s.cy) - std::max(y, s.y);
        if (w > 0 && h > 0) onScreens += w * h;
    }
    return 2 * onScreens >= static_cast<long long>(cx) * cy;
}

CString HotkeyConflictText(const CString failed[4]) {
    CString list;
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        if (failed[i].IsEmpty()) continue;
        // " and " goes only before the fourth slot: {"A","","","D"} gives "A and D", while
        // {"A","B","C",""} gives "A, B, C".
        if (any) list += (i == 3) ? L" and " : L", ";
        list += failed[i];
        any = true;
    }
    if (!any) return CString();
    CString text = CString::FormatNew(L"The system hotkey %s register failed. \r\n", list.c_str());
    text += L"It may be used by other programs.\r\nBut the Recorder could run normally except that the  Hotkey "
            L"couldn't be used.\r\nYou may change the hotkeys in RecordOption Pannel.\r\n";
    return text;
}

}  // namespace mainlogic
