// The program's own message box and its "Please Wait..." progress box.
//
//     CDlgMsg dlg(this);
//     if (DlgMsgIsYes(dlg.ShowMsg(L"Overwrite it?", DLGMSG_YESNO, L"Veltrisco", -1, FALSE))) ...
//
// ShowMsg returns the id of the pressed button, IDCANCEL when the box was
// closed otherwise; ask DlgMsgIsYes rather than testing for IDNO.  Tests
// answer the boxes with CDlgMsgRecorder (ui/logic/dlgmsg_logic.h).
#pragma once

#include <chrono>
#include <functional>

#include "platform/wx/controls.h"
#include "platform/wx/dialog.h"
#include "ui/logic/dlgmsg_logic.h"

#define IDD_DLGMSG 356
#define IDC_DLGMSG_CHECK 1062
#define IDC_DLGMSG_FUNC1 1224
#define IDC_DLGMSG_FUNC2 1223
#define IDC_DLGMSG_FUNC3 3
#define IDC_DLGMSG_COUNTDOWN 1225
#define IDC_DLGMSG_TEXT 1222

#define IDD_DLGPROGRESS 215
#define IDC_DLGPROGRESS_BAR 1142

class CDlgMsg : public CDialog {
public:
    explicit CDlgMsg(CWnd* parent = nullptr);
    ~CDlgMsg() override;

    int ShowMsg(LPCWSTR text, int type, LPCWSTR caption, int seconds, BOOL showCheck);
    void Reset();
    // The check box's answer, read after ShowMsg.
    BOOL GetCheck() const { return m_state.checkFlag ? TRUE : FALSE; }
    const DlgMsgState& State() const { return m_state; }

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnCancel() override;

    void LayoutButtons();
    // Puts the text into its box and sizes and places the box inside the
    // monitor's work area (text wrapped, shortened or scrolling; buttons
    // under it).
    void FitToMonitor();
    void OnFunc1();
    void OnFunc2();
    void OnFunc3();
    void OnDontShowAgain();

    CButton m_chkDontShow;
    CButton m_btnFunc1;
    CButton m_btnFunc2;
    CButton m_btnFunc3;
    CStatic m_stcCountdown;
    CEdit m_editText;

private:
    void Press(DlgMsgButton button);
    DlgMsgState m_state;
};

class CDlgProgress : public CDialog {
public:
    explicit CDlgProgress(CWnd* parent = nullptr);
    ~CDlgProgress() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    // Enter and Esc do not close the box.
    void OnOK() override {}
    void OnCancel() override {}
    // Shows the box and lets it paint at once: its users keep the event
    // loop busy while it shows.
    BOOL ShowWindow(int cmdShow);

    CProgressCtrl m_progress;
};

// A progress box over a long job of the window layer's thread:
//
//     CProgressBox box(this, rows);          // made, centred and shown
//     for (...) { ...; box.SetPos(done); }   // closed when box goes
//
// The job keeps the event loop waiting, so the box repaints itself when a
// step changes the bar, at most once every kRepaintMs (each repaint waits
// for the display server); no input is handled meanwhile.
class CProgressBox {
public:
    // The bar runs 0..steps; the box is shown unless show is false.
    CProgressBox(CWnd* parent, int steps, bool show = true);
    ~CProgressBox();
    CProgressBox(const CProgressBox&) = delete;
    CProgressBox& operator=(const CProgressBox&) = delete;

    void SetPos(int pos);
    CDlgProgress& Box() { return *m_box; }

    static constexpr int kRepaintMs = 60;

    // Tests see each box when it is made (made true) and after each SetPos.
    using Observer = std::function<void(CDlgProgress& box, bool made)>;
    static Observer SetObserver(Observer observer);

private:
    void Repaint();
    CDlgProgress* m_box;
    int m_paintedFill = -1;  // the bar's filled width when last painted, in pixels
    std::chrono::steady_clock::time_point m_paintedAt;
};
