// The recording schedule dialog: once, daily or weekly, the start, a stop
// time or a duration, the file and the power-off switch.  The main window
// fills the fields, runs it modally and takes them back after IDOK.
#pragma once

#include "app/core/ScheduleSettings.h"
#include "platform/wx/controls.h"
#include "platform/wx/datetime.h"
#include "platform/wx/dialog.h"

#define IDD_RECSCHED 333
#define IDC_SCHED_SHUTDOWN 1000
#define IDC_SCHED_STARTLABEL 1001
#define IDC_SCHED_ONCE 1002
#define IDC_SCHED_DAILY 1003
#define IDC_SCHED_WEEKLY 1004
#define IDC_SCHED_DATE 1005
#define IDC_SCHED_WEEKLYLIST 1006
#define IDC_SCHED_STOPAT 1007
#define IDC_SCHED_DATEGROUP 1008
#define IDC_SCHED_TIMEGROUP 1009
#define IDC_SCHED_START 1010
#define IDC_SCHED_STOP 1012
#define IDC_SCHED_FILEGROUP 1013
#define IDC_SCHED_FILERULE 1014
#define IDC_SCHED_SPECIFY 1015
#define IDC_SCHED_FILE 1016
#define IDC_SCHED_BROWSE 1017
#define IDC_SCHED_ENABLE 1018
#define IDC_SCHED_DURATIONMODE 1019
#define IDC_SCHED_DURATION 1020

class CDlgRecSched : public CDialog {
public:
    explicit CDlgRecSched(CWnd* pParent = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;

    // The schedule's fields in and out.
    void SetFields(const ScheduleSettings& s);
    void GetFields(ScheduleSettings& s) const;

    __int64 m_tDateOnce = 0;
    __int64 m_tTimeStart = 0;
    __int64 m_tTimeStop = 0;
    __int64 m_tTimeDuration = 0;
    BOOL m_bEnableSched = 1;
    BOOL m_bAutoShutdown = 0;
    int m_nDateMode = 1;
    int m_nFileRule = 2;
    int m_nDateWeekly = 0;
    BOOL m_nTimeStopMode = 0;
    CString m_strFileSpecifyName;

private:
    void ApplyEnablingRules();
    void OnBrowse();
    void Enable(int id, bool on);
    bool Checked(int id);

    CEdit m_editFile;
    CComboBox m_comboWeekly;
    CButton m_checkShutdown, m_checkEnable;
    CDateTimeCtrl m_pickDate, m_pickStart, m_pickStop, m_pickDuration;
};
