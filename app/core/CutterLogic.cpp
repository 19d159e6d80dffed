/*
 * Decides the audio cutter's behaviour apart from its window. CCutterLogic holds the source, the
 * output, the In and Out marks in ms, the playback position and two flags, playing and cutting.
 * Playback goes through an IPlayer, which CEnginePlayer forwards to the engine. A cut is started
 * by Cut on the CMediaConvert job and then followed by OnTimer. It ends in EndCut, reached from
 * OnTimer when the job finishes by itself, or from StopCut and Close when it is stopped.
 * ReportText turns the job's result into the closing message.
 */
#include "app/core/CutterLogic.h"

#include <cwchar>

#include "app/core/MainLogic.h"
#include "app/core/WriteTarget.h"
#include "engine/MediaManager.h"

namespace cutter {

const wchar_t* const kSelectFileFirst = L"Please select a file to cut first!";
const wchar_t* const kBadRange =
    L"The end of the selection must come after its start.\r\nPlease set In and Out again.";
const wchar_t* const kSameFile =
    L"The output file is the file being cut.\r\nPlease choose another output file.";

namespace {

const wchar_t* const kOpenFolderQuestion = L"\r\n Do you want open the output folder?";

// Each failure result becomes the clause placed into "The cut failed: %s!"; any result not listed,
// including non-failures, reads as a job that could not be started.
const wchar_t* FailureText(ConvertResult r) {
    switch (r) {
    case ConvertResult::SourceNotOpened:
        return L"the file to cut could not be opened";
    case ConvertResult::BadSourceFormat:
        return L"the file to cut has no usable sound format";
    case ConvertResult::NoBuffers:
        return L"there was not enough memory";
    case ConvertResult::TargetNotOpened:
        return L"the output file could not be created";
    case ConvertResult::WriteFailed:
        return L"the output file could not be written";
    case ConvertResult::TargetNotFinished:
        return L"the output file could not be finished";
    case ConvertResult::SameFile:
        return L"the output file is the file being cut";
    default:
        return L"the job could not be started";
    }
}

// A paused playback counts as playing, so StopPlaying and EndDrag treat it like a running one.
bool IsPlayState(int state) { return state == MEDIA_PLAY || state == MEDIA_PLAY_PAUSE; }

// The folder of a path: everything up to its last '/'.
CString FolderOf(const CString& path) {
    // Unlike the file list's helper, this folder excludes the slash: "/music/a.mp3" gives
    // "/music", and a path without '/' gives an empty folder.
    const int slash = path.ReverseFind(L'/');
    return slash >= 0 ? path.Left(slash) : CString();
}

// wcstod reads the leading number in seconds and the product is truncated toward zero: "12.5"
// gives 12500, "2.0009" gives 2000, and text without a number gives 0.
__int64 SecondsTextToMs(const CString& text) { return static_cast<__int64>(std::wcstod(text.c_str(), nullptr) * 1000.0); }

}  // namespace

// A failure wins over bCanceled; any other result reads Finished or Canceled by the flag alone.
// The open-folder question is appended in every case.
CString ReportText(ConvertResult result, bool bCanceled) {
    CString text;
    if (CMediaConvert::IsFailure(result))
        text = CString::FormatNew(L"The cut failed: %s!", FailureText(result));
    else
        text = CString::FormatNew(L"Cutted %s!", bCanceled ? L"Canceled" : L"Finished");
    return text + kOpenFolderQuestion;
}

// ---------------------------------------------------------------------------

int CEnginePlayer::State() { return m_engine.GetState(); }
// The engine's BOOL is turned into a strict bool.
bool CEnginePlayer::EndOfData() { return m_engine.IsEndOfData() != FALSE; }
// The engine clears the flag itself when a playback stops or ends.
void CEnginePlayer::ClearEndOfData() {}
void CEnginePlayer::SetFilePath(const CString& path) { m_strPath = path; }
// Each Play sends the path most recently given to SetFilePath together with the range in ms.
BOOL CEnginePlayer::Play(__int64 llStartMs, __int64 llEndMs) { return m_engine.Play(m_strPath, llStartMs, llEndMs); }
BOOL CEnginePlayer::StopPlay() { return m_engine.StopPlay(); }
BOOL CEnginePlayer::PausePlay() { return m_engine.PausePlay(); }
BOOL CEnginePlayer::ResumePlay() { return m_engine.ResumePlay(); }
void CEnginePlayer::SeekPlay(UINT nPos, UINT nRange) { m_engine.SeekPlay(nPos, nRange); }
UINT CEnginePlayer::GetPosition() { return m_engine.GetPosition(); }

// ---------------------------------------------------------------------------

CCutterLogic::CCutterLogic(IPlayer& player, DurationFn duration, int nWmaCodecIndex)
    : m_player(player), m_duration(std::move(duration)) {
    // The codec index is handed to the job once, at construction.
    m_job.SetWmaCodecIndex(nWmaCodecIndex);
}

CCutterLogic::~CCutterLogic() {
    // The worker ends before the job it works for.
    if (m_bCutting) m_job.Stop();
}

void CCutterLogic::SetSource(const CString& path) {
    m_strSource = path;
    // A missing duration function or a negative duration gives a length of 0. In is reset to 0 and
    // Out to the whole length, so a new source selects everything.
    m_llLength = m_duration ? m_duration(path) : 0;
    if (m_llLength < 0) m_llLength = 0;
    m_strLengthText = mainlogic::FormatTime(m_llLength, false, 1);
    // The label starts at 00:00, followed by the length text formatted just above.
    m_strLabel = CString::FormatNew(L"00:00/%s", m_strLengthText.c_str());
    m_llIn = 0;
    m_llOut = m_llLength;
}

void CCutterLogic::SetOutput(const CString& path, int nFilterIndex) {
    m_strOutput = path;
    m_nFilterIndex = nFilterIndex;
    // The folder is kept for the open-folder question after a cut.
    m_strOutputFolder = FolderOf(path);
}

int CCutterLogic::TrackPage() const {
    // A page is a twentieth of the length in seconds, at least 1: 100 s gives 5, and 30 s gives 1.
    const int page = TrackMax() / 20;
    return page > 1 ? page : 1;
}

// Seconds with one decimal: 12345 ms gives "12.3".
CString CCutterLogic::InText() const { return CString::FormatNew(L"%.1f", static_cast<double>(m_llIn) / 1000.0); }
CString CCutterLogic::OutText() const { return CString::FormatNew(L"%.1f", static_cast<double>(m_llOut) / 1000.0); }

// ---- playback

void CCutterLogic::StopPlaying() {
    // StopPlay is called only while the player is playing or paused. RefreshDisplay then reads the
    // player's position back. The end-of-data flag and the Pause label are reset in every case.
    if (IsPlayState(m_player.State())) {
        m_player.StopPlay();
        m_llPosition = 0;
        RefreshDisplay();
        m_bPlaying = false;
    }
    m_player.ClearEndOfData();
    m_strPause = L"Pause";
}

void CCutterLogic::StartPlay(__int64 llStart, __int64 llEnd) {
    StopPlaying();
    const int state = m_player.State();
    // Playback stops first, then starts only when the engine is idle (monitoring or stopped) and a
    // source longer than 2 characters is set. A Play that fails is followed by StopPlay.
    if ((state == MEDIA_MONITOR || state == MEDIA_STOP) && m_strSource.GetLength() > 2) {
        m_player.SetFilePath(m_strSource);
        if (!m_player.Play(llStart, llEnd)) {
            m_player.StopPlay();
        } else {
            m_bPlaying = true;
            RefreshDisplay();
        }
    }
}

// Play passes 0 for both ends; PlaySelection passes the marked In and Out in ms.
void CCutterLogic::Play() { StartPlay(0, 0); }
void CCutterLogic::PlaySelection() { StartPlay(m_llIn, m_llOut); }

void CCutterLogic::PauseContinue() {
    const int state = m_player.State();
    // At end of data neither pause nor resume is tried. The label changes only when the engine
    // call succeeds.
    if (m_player.EndOfData()) return;
    if (state == MEDIA_PLAY) {
        if (m_player.PausePlay()) m_strPause = L"Continue";
    } else if (state == MEDIA_PLAY_PAUSE) {
        if (m_player.ResumePlay()) m_strPause = L"Pause";
    }
}

void CCutterLogic::RefreshDisplay() {
    // The thumb takes the position held before this refresh, in whole seconds. The new position
    // comes from the player in whole seconds, so it is always a multiple of 1000 ms.
    if (m_llLength > 0) m_nThumb = static_cast<int>(m_llPosition / 1000);
    m_llPosition = static_cast<__int64>(m_player.GetPosition()) * 1000;
    m_strLabel = mainlogic::FormatTime(m_llPosition, false, 0) + L"/" + m_strLengthText;
}

// While playing or paused, the player seeks to nThumb seconds out of the whole length in seconds,
// with a negative thumb read as 0. A length under 1 s skips the seek. Refreshing resumes because
// BeginDrag had cleared m_bPlaying. Otherwise the thumb goes back to 0.
void CCutterLogic::EndDrag(int nThumb) {
    m_nThumb = nThumb;
    if (IsPlayState(m_player.State())) {
        const UINT seconds = static_cast<UINT>(m_llLength / 1000);
        if (seconds > 0) m_player.SeekPlay(static_cast<UINT>(nThumb < 0 ? 0 : nThumb), seconds);
        m_bPlaying = true;
    } else {
        m_nThumb = 0;
    }
}

// ---- marking

void CCutterLogic::MarkIn() { m_llIn = m_llPosition; }
// Both marks take the last refreshed position, which is always whole seconds in ms.
void CCutterLogic::MarkOut() { m_llOut = m_llPosition; }

void CCutterLogic::ApplyIn(const CString& text) {
    m_llIn = SecondsTextToMs(text);
    // An In below 0 or beyond the length falls back to 0; for example "-3" gives 0.
    if (m_llIn < 0 || m_llIn > m_llLength) m_llIn = 0;
}

void CCutterLogic::ApplyOut(const CString& text) {
    m_llOut = SecondsTextToMs(text);
    // An Out of 0 or less, or beyond the length, falls back to the whole length, so empty or
    // unreadable text selects to the end.
    if (m_llOut <= 0 || m_llOut > m_llLength) m_llOut = m_llLength;
}

// ---- cutting

CCutterLogic::CutStart CCutterLogic::Cut(CString* pMessage) {
    // Nothing is done without both paths, and while a cut is already running.
    if (m_strSource.IsEmpty() || m_strOutput.IsEmpty() || m_bCutting) return CutStart::Nothing;
    // A range that ends at or before its start would convert nothing (or
    // read without bound): it is refused, never run.
    if (m_llOut <= m_llIn) {
        if (pMessage) *pMessage = kBadRange;
        return CutStart::Refused;
    }
    // A pipe, a device, a socket or a folder is never written into (and a
    // failed cut would remove its output).
    const CString refused = WriteTargetRefusedText(m_strOutput);
    if (!refused.IsEmpty()) {
        if (pMessage) *pMessage = refused + L"\r\nPlease choose another output file.";
        return CutStart::Refused;
    }
    // Playback stops before the job is configured. The range is given as start, end and its span:
    // In 2000 and Out 5000 give 3000.
    StopPlaying();
    m_job.SetRange(m_llIn, m_llOut, m_llOut - m_llIn);
    m_job.SetCopyTags(TRUE);
    m_job.SetFiles(m_strSource.c_str(), m_strOutput.c_str());
    // When the job refuses to start, SameFile gets its own text; every other result gets the
    // ordinary report with the open-folder question.
    if (!m_job.Start()) {
        if (pMessage)
            *pMessage = m_job.GetResult() == ConvertResult::SameFile ? CString(kSameFile)
                                                                    : ReportText(m_job.GetResult(), false);
        return CutStart::Refused;
    }
    // Progress starts from 0, and the flag lets OnTimer follow the job.
    m_nProgress = 0;
    m_bCutting = true;
    return CutStart::Started;
}

bool CCutterLogic::EndCut(bool bStopped, CString* pReport) {
    // The flag is cleared first. A stopped cut stops the job and zeroes its progress, while a
    // finished cut waits for the worker. The report is built from the job's result afterwards, and
    // the method always returns true.
    m_bCutting = false;
    if (bStopped) {
        m_job.Stop();
        m_nProgress = 0;
    } else {
        m_job.Wait();
    }
    if (pReport) *pReport = ReportText(m_job.GetResult(), bStopped);
    return true;
}

bool CCutterLogic::StopCut(CString* pReport) {
    // With no cut running nothing is stopped, and no report is made.
    if (!m_bCutting) return false;
    return EndCut(true, pReport);
}

bool CCutterLogic::OnTimer(CString* pReport) {
    if (m_bPlaying) RefreshDisplay();
    if (!m_bCutting) return false;
    // While the job runs only its progress is copied. The first tick after it stops copies the
    // final progress and ends the cut as finished.
    if (m_job.IsRunning()) {
        m_nProgress = m_job.GetProgress();
        return false;
    }
    m_nProgress = m_job.GetProgress();
    return EndCut(false, pReport);
}

bool CCutterLogic::Close(CString* pReport) {
    // Playback is stopped before any running cut is stopped.
    StopPlaying();
    return StopCut(pReport);
}

}  // namespace cutter
