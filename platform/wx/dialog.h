// Dialogs: the class library's dialog class over the toolkit's dialogs.
//
// A dialog is described by a template in dialog units, as the resource
// lists give it:
//
//     static const vrwx::DlgTemplate kMsgTemplate = {
//         356, L"Veltrisco", 291, 87,
//         {{vrwx::DlgKind::PushButton, 1224, L"Func1", 137, 65, 45, 15},
//          {vrwx::DlgKind::CheckBox, 1062, L"Don't show ...", 7, 66, 119, 11},
//          {vrwx::DlgKind::Edit, 1222, L"", 7, 12, 277, 27, ES_MULTILINE | ES_READONLY | ES_CENTER}}};
//
//     class CDlgMsg : public CDialog {
//         CDlgMsg(CWnd* parent) : CDialog(kMsgTemplate, parent) {
//             MapClicked(1224, [this] { OnFunc1(); });
//         }
//         void DoDataExchange(CDataExchange* pDX) override {
//             CDialog::DoDataExchange(pDX);
//             DDX_Control(pDX, 1224, m_btnLeft);
//         }
//     };
//
// Every control carries its template id as window id (IDOK and IDCANCEL
// are mapped onto the toolkit's OK and Cancel ids).  Esc sends
// WM_COMMAND IDCANCEL, Enter the default button's id (IDOK without one),
// closing the window WM_CLOSE and then IDCANCEL, as on Windows; unmapped
// IDOK and IDCANCEL call OnOK and OnCancel.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/wx/controls.h"
#include "platform/wx/logic/dlgunits.h"
#include "platform/wx/wnd.h"

namespace vrwx {

enum class DlgKind {
    PushButton,
    DefPushButton,
    CheckBox,
    RadioButton,
    GroupBox,
    Static,
    Edit,
    ComboBox,  // style CBS_DROPDOWNLIST (default) or CBS_DROPDOWN
    ListBox,
    Progress,
    Slider,  // TBS_VERT for a vertical one
    Spin,
    ListView,  // report view
    TreeView,
    Custom,  // a plain window that its wrapper draws
    DateTime,  // a date or (DTS_TIMEFORMAT) time picker, platform/wx/datetime.h
};

struct DlgControl {
    DlgKind kind = DlgKind::Static;
    UINT id = 0;
    const wchar_t* text = L"";
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    DWORD style = 0;                   // WS_ and kind styles (ES_, SS_, CBS_, TBS_, LVS_ ...)
    DWORD exStyle = 0;
    bool hidden = false;  // not WS_VISIBLE in the resource
};

struct DlgTemplate {
    UINT id = 0;
    const wchar_t* caption = L"";
    int cx = 0, cy = 0;  // dialog units
    std::vector<DlgControl> controls;
    int pointSize = 8;      // of the template's font
    bool visible = false;   // WS_VISIBLE: a modeless dialog shows on Create
    bool frame = false;     // a main window with a menu bar rather than a dialog
    bool resizable = false;
    // WS_CHILD: a borderless page inside its parent window (made with
    // Create(parent)); it never runs modally.
    bool child = false;
};

}  // namespace vrwx

class CDialog;

class CDataExchange {
public:
    CDataExchange(CDialog* dlg, BOOL save) : m_pDlgWnd(dlg), m_bSaveAndValidate(save) {}
    CDialog* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
    bool m_bFailed = false;
    void Fail() { m_bFailed = true; }
};

class CDialog : public CWnd {
public:
    explicit CDialog(const vrwx::DlgTemplate& tmpl, CWnd* parent = nullptr);
    ~CDialog() override;

    // Runs the dialog modally; returns the EndDialog result (-1 when the
    // window cannot be made).
    virtual INT_PTR DoModal();
    // Modeless: makes the window; it shows when the template says visible.
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    BOOL Create(CWnd* parent = nullptr);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* pDX);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    void EndDialog(int result);
    BOOL IsModal() const { return m_modal; }
    int GetResult() const { return m_result; }

    const vrwx::DlgTemplate& GetTemplate() const { return m_tmpl; }
    vrwx::DialogBaseUnits GetBaseUnits() const { return m_units; }
    void MapDialogRect(RECT* r) const { vrwx::MapDialogRect(r, m_units); }
    // Widens the made window by `width` pixels at x (client coordinates):
    // the controls at or right of x move over, those across x grow.
    void WidenAt(int x, int width);
    void SetDefID(UINT id) { m_defId = id; }
    DWORD GetDefID() const { return m_defId; }
    void GotoDlgCtrl(CWnd* ctrl);
    CWnd* GetParentWindow() const { return m_pParentWnd; }

    // The template control of an id is taken over by ctrl (DDX_Control).
    BOOL SubclassDlgItem(UINT id, CWnd& ctrl);

    // For tests: while a hook is set, DoModal makes and shows the dialog
    // without a modal loop and calls the hook, which drives it (sends
    // commands, EndDialog); a dialog the hook leaves open ends with
    // IDCANCEL.  Returns the previous hook.
    using ModalHook = std::function<void(CDialog&)>;
    static ModalHook SetModalHook(ModalHook hook);

    // Ends the innermost modal dialog opened above `base` (which runs its
    // own modal loop), as its Cancel does: one of the program's dialogs, or
    // a chooser or box of the toolkit's own.  False when none is open above
    // it.  A caller that must reach `base` calls it again once the ended
    // dialog's DoModal has returned, until it answers false.
    static bool EndInnermostModalAbove(const CDialog* base);

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnClose() override;
    void OnAttached() override;
    void OnDestroy() override;

private:
    bool MakeWindow(CWnd* parent);
    bool MakeChildWindow();
    void SetTemplateFont(wxWindow* w);
    void CreateTemplateControls(wxWindow* w);
    void DestroyModalWindow();

    vrwx::DlgTemplate m_tmpl;
    CWnd* m_pParentWnd;
    vrwx::DialogBaseUnits m_units;
    std::vector<std::unique_ptr<CWnd>> m_defaults;
    UINT m_defId = IDOK;
    int m_result = IDCANCEL;
    bool m_modal = false;
    bool m_ended = false;
    bool m_inLoop = false;
    class wxGUIEventLoop* m_loop = nullptr;
};

void DDX_Control(CDataExchange* pDX, int id, CWnd& ctrl);
void DDX_Text(CDataExchange* pDX, int id, CString& value);
void DDX_Text(CDataExchange* pDX, int id, int& value);
void DDX_Text(CDataExchange* pDX, int id, UINT& value);
void DDX_Check(CDataExchange* pDX, int id, int& value);
// value: index of the checked radio button in the group that starts at id
// (up to the next control with WS_GROUP or of another kind); -1 for none.
void DDX_Radio(CDataExchange* pDX, int id, int& value);
void DDX_CBIndex(CDataExchange* pDX, int id, int& value);
void DDX_CBString(CDataExchange* pDX, int id, CString& value);
void DDX_Slider(CDataExchange* pDX, int id, int& value);
