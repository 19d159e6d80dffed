// What the audio cutter decides, without a window: the source's length and
// texts, playback through the engine, In and Out, the selection, the cut on
// the converter's worker, its progress and its report, and which buttons
// are enabled.  The dialog (app/DlgAudioCutter) shows this state and runs
// the message boxes and file choosers.
#pragma once

#include <functional>

#include "engine/MediaConvert.h"
#include "platform/cstring.h"
#include "platform/wintypes.h"

class CMediaManager;

namespace cutter {

// The engine operations the cutter plays through (the main window's engine
// in the program).
class IPlayer {
public:
    virtual ~IPlayer() = default;
    virtual int State() = 0;  // MEDIA_STATE
    virtual bool EndOfData() = 0;
    virtual void ClearEndOfData() = 0;
    virtual void SetFilePath(const CString& path) = 0;
    virtual BOOL Play(__int64 llStartMs, __int64 llEndMs) = 0;
    virtual BOOL StopPlay() = 0;
    virtual BOOL PausePlay() = 0;
    virtual BOOL ResumePlay() = 0;
    virtual void SeekPlay(UINT nPos, UINT nRange) = 0;
    virtual UINT GetPosition() = 0;  // seconds
};

// The engine itself behind IPlayer.
class CEnginePlayer : public IPlayer {
public:
    explicit CEnginePlayer(CMediaManager& engine) : m_engine(engine) {}
    int State() override;
    bool EndOfData() override;
    void ClearEndOfData() override;
    void SetFilePath(const CString& path) override;
    BOOL Play(__int64 llStartMs, __int64 llEndMs) override;
    BOOL StopPlay() override;
    BOOL PausePlay() override;
    BOOL ResumePlay() override;
    void SeekPlay(UINT nPos, UINT nRange) override;
    UINT GetPosition() override;

private:
    CMediaManager& m_engine;
};

// The cutter's texts.
extern const wchar_t* const kSelectFileFirst;  // "Please select a file to cut first!"
extern const wchar_t* const kBadRange;         // the end of the selection is not after its start
extern const wchar_t* const kSameFile;         // the output names the source

// The report of a cut that ended ("Cutted Finished!" ...) with the
// question whether to open the output folder.
CString ReportText(ConvertResult result, bool bCanceled);

class CCutterLogic {
public:
    using DurationFn = std::function<__int64(const CString& path)>;  // ms, 0 when unknown

    CCutterLogic(IPlayer& player, DurationFn duration, int nWmaCodecIndex);
    ~CCutterLogic();

    // ---- files
    void SetSource(const CString& path);
    // False when there is no source yet (the caller shows kSelectFileFirst).
    bool CanChooseOutput() const { return !m_strSource.IsEmpty(); }
    void SetOutput(const CString& path, int nFilterIndex);

    // ---- playback
    void StopPlaying();
    void Play();
    void PlaySelection();
    void PauseContinue();
    // The trackbar: the user drags the thumb, then lets it go at nThumb seconds.
    void BeginDrag() { m_bPlaying = false; }
    void EndDrag(int nThumb);

    // ---- marking
    void MarkIn();
    void MarkOut();
    void ApplyIn(const CString& text);
    void ApplyOut(const CString& text);

    // ---- cutting
    enum class CutStart { Nothing, Started, Refused };
    // Nothing without both paths; Refused with *pMessage for a selection
    // whose end is not after its start or an output naming the source.
    CutStart Cut(CString* pMessage);
    // Stops a running cut (waiting for the block in hand) and gives its
    // report; false when no cut ran.
    bool StopCut(CString* pReport);
    // The 100 ms timer: refreshes the position while playing and follows a
    // cut; true with *pReport once a cut has ended by itself.
    bool OnTimer(CString* pReport);
    // The window goes: playing stops and a running cut is stopped (true
    // with its report).
    bool Close(CString* pReport);

    // ---- what the window shows
    const CString& Source() const { return m_strSource; }
    const CString& Output() const { return m_strOutput; }
    const CString& OutputFolder() const { return m_strOutputFolder; }
    int FilterIndex() const { return m_nFilterIndex; }
    __int64 Length() const { return m_llLength; }
    __int64 In() const { return m_llIn; }
    __int64 Out() const { return m_llOut; }
    __int64 Position() const { return m_llPosition; }
    const CString& PositionLabel() const { return m_strLabel; }
    CString InText() const;
    CString OutText() const;
    const CString& PauseText() const { return m_strPause; }
    bool IsPlaying() const { return m_bPlaying; }
    bool IsCutting() const { return m_bCutting; }
    int Progress() const { return m_nProgress; }
    // Trackbar, in seconds.
    int TrackMax() const { return static_cast<int>(m_llLength / 1000); }
    int TrackPage() const;
    int ThumbPos() const { return m_nThumb; }
    bool HasSelection() const { return m_llOut > 0 && m_llIn >= 0; }
    int SelStart() const { return static_cast<int>(m_llIn / 1000); }
    int SelEnd() const { return static_cast<int>(m_llOut / 1000); }
    // Enabling: the controls of the idle dialog, or the cut's Stop alone.
    bool IdleControlsEnabled() const { return !m_bCutting; }
    bool StopCutEnabled() const { return m_bCutting; }

    CMediaConvert& Job() { return m_job; }

private:
    void StartPlay(__int64 llStart, __int64 llEnd);
    void RefreshDisplay();
    bool EndCut(bool bStopped, CString* pReport);

    IPlayer& m_player;
    DurationFn m_duration;
    CString m_strSource;
    CString m_strOutput;
    CString m_strOutputFolder;
    int m_nFilterIndex = 1;
    __int64 m_llLength = 0;
    __int64 m_llPosition = 0;
    __int64 m_llIn = 0;
    __int64 m_llOut = 0;
    CString m_strLengthText;
    CString m_strLabel = L"00:00/00:00:00";
    CString m_strPause = L"Pause";
    int m_nThumb = 0;
    int m_nProgress = 0;
    bool m_bPlaying = false;
    bool m_bCutting = false;
    CMediaConvert m_job;
};

}  // namespace cutter
