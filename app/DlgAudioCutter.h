// The audio cutter: pick a file, play it through the main window's engine,
// mark In and Out, pick an output file of any format and cut the range into
// it on the converter's worker.  The decisions live in cutter::CCutterLogic
// (app/core/CutterLogic.h); this window shows them.
#pragma once

#include "app/core/CutterLogic.h"
#include "platform/wx/controls.h"
#include "platform/wx/dialog.h"
#include "ui/controls/EasyCtrls.h"
#include "ui/controls/SelTrackBar.h"

#define IDD_AUDIOCUTTER 373
#define IDC_CUT_SOURCE_GROUP 1227
#define IDC_CUT_SOURCE 1228
#define IDC_CUT_BROWSE_SOURCE 1205
#define IDC_CUT_OUTPUT_GROUP 1229
#define IDC_CUT_OUTPUT 1233
#define IDC_CUT_BROWSE_OUTPUT 1206
#define IDC_CUT_TIME_GROUP 1234
#define IDC_CUT_TRACK 1235
#define IDC_CUT_POSITION 1240
#define IDC_CUT_PLAY 1195
#define IDC_CUT_PAUSE 1192
#define IDC_CUT_STOP_PLAY 1198
#define IDC_CUT_PLAY_SELECTION 1196
#define IDC_CUT_IN 1200
#define IDC_CUT_OUT 1201
#define IDC_CUT_IN_EDIT 1242
#define IDC_CUT_OUT_EDIT 1243
#define IDC_CUT_APPLY_IN 1202
#define IDC_CUT_APPLY_OUT 1203
#define IDC_CUT_IN_UNIT 1241
#define IDC_CUT_OUT_UNIT 1244
#define IDC_CUT_CUT_GROUP 1236
#define IDC_CUT_CUT 1197
#define IDC_CUT_STOP_CUT 1199
#define IDC_CUT_PROGRESS 1237

#define TIMER_CUTTER 6

class CVeltriscoRecorderDlg;

class CDlgAudioCutter : public CDialog {
public:
    // The filter of both file choosers.

    explicit CDlgAudioCutter(CVeltriscoRecorderDlg* pMain);
    ~CDlgAudioCutter() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;
    void OnClose() override;
    void OnTimer(UINT_PTR id) override;

    // Handlers (also driven by tests).
    void OnChooseSource();
    void OnChooseOutput();
    void OnPlay();
    void OnPause();
    void OnStopPlay();
    void OnPlaySelection();
    void OnIn();
    void OnOut();
    void OnApplyIn();
    void OnApplyOut();
    void OnCut();
    void OnStopCut();

    cutter::CCutterLogic& Logic() { return m_logic; }
    CSelTrackBar& TrackBar() { return m_track; }

private:
    void ShowSource();
    void ShowMarks();
    void ShowSelection();
    void ShowPlayState();
    void EnableForCutting();
    void Report(const CString& text);
    void EndCutter(int result);

    CVeltriscoRecorderDlg* m_pMain;
    cutter::CEnginePlayer m_player;
    cutter::CCutterLogic m_logic;
    CString m_strInitialDir;
    CEasyEdit m_editSource;
    CEasyEdit m_editOutput;
    CSelTrackBar m_track;
    CProgressCtrl m_progress;
    bool m_bClosing = false;
};
