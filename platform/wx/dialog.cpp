#include "platform/wx/dialog.h"

#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "platform/msgbox.h"
#include "platform/wx/logic/ctrlid.h"
#include "platform/wx/skinkit.h"
#include "platform/wx/wxlayer.h"

namespace {

CDialog::ModalHook& ModalHookSlot() {
    static CDialog::ModalHook hook;
    return hook;
}

// The program's dialogs in their modal loops, outermost first.
std::vector<CDialog*>& ModalStack() {
    static std::vector<CDialog*> stack;
    return stack;
}

// A popup menu runs a loop of its own while it shows (the Tools button's,
// a list's context menu): closing it ends that loop.  True when one was
// open.
bool CancelPopupMenus() {
    bool any = false;
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l; l = l->next) {
        GtkWidget* w = GTK_WIDGET(l->data);
        if (!gtk_widget_get_visible(w) || !GTK_IS_BIN(w)) continue;
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(w));
        if (!child || !GTK_IS_MENU(child)) continue;
        gtk_menu_shell_cancel(GTK_MENU_SHELL(child));
        any = true;
    }
    g_list_free(tops);
    return any;
}

// The toolkit's own modal dialogs (the system message box, the file and
// folder choosers, a chooser's own question) are native dialogs that run
// their own loops and that the toolkit keeps no list of: they are found
// among the display's windows.  The innermost is the one no other open one
// stands above; it is answered as its Cancel or close box does, once.
bool CancelInnermostNativeDialog() {
    static const char* const kCancelled = "vr-cancelled";
    std::vector<GtkWindow*> open;
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l; l = l->next) {
        GtkWidget* w = GTK_WIDGET(l->data);
        if (GTK_IS_DIALOG(w) && gtk_widget_get_visible(w) && gtk_window_get_modal(GTK_WINDOW(w)) &&
            !g_object_get_data(G_OBJECT(w), kCancelled))
            open.push_back(GTK_WINDOW(w));
    }
    g_list_free(tops);
    for (GtkWindow* w : open) {
        const bool below = std::any_of(open.begin(), open.end(),
                                       [w](GtkWindow* o) { return o != w && gtk_window_get_transient_for(o) == w; });
        if (below) continue;
        g_object_set_data(G_OBJECT(w), kCancelled, GINT_TO_POINTER(1));
        gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
        return true;
    }
    return false;
}

}  // namespace

CDialog::CDialog(const vrwx::DlgTemplate& tmpl, CWnd* parent) : m_tmpl(tmpl), m_pParentWnd(parent) {
    SetContainer(true);
    SetDlgCtrlID(0);
}

CDialog::~CDialog() {
    DetachHandle();
    if (m_loop && m_inLoop) m_loop->ScheduleExit(IDCANCEL);
    wxWindow* w = GetWxWindow();
    if (w) {
        Detach();
        w->Hide();
        w->Destroy();
    }
    m_defaults.clear();
}

CDialog::ModalHook CDialog::SetModalHook(ModalHook hook) {
    ModalHook prev = std::move(ModalHookSlot());
    ModalHookSlot() = std::move(hook);
    return prev;
}

bool CDialog::MakeWindow(CWnd* parent) {
    if (GetWxWindow()) return true;
    if (!vrwx::IsWindowLayerStarted()) {
        std::fprintf(stderr, "window layer: dialog %u made before the window layer started\n", m_tmpl.id);
        return false;
    }
    if (parent) m_pParentWnd = parent;
    wxWindow* owner = nullptr;
    if (m_pParentWnd && m_pParentWnd->GetWxWindow()) owner = wxGetTopLevelParent(m_pParentWnd->GetWxWindow());
    wxString caption(m_tmpl.caption ? m_tmpl.caption : L"");
    if (m_tmpl.child) return MakeChildWindow();
    wxTopLevelWindow* tlw = nullptr;
    if (m_tmpl.frame) {
        long style = wxDEFAULT_FRAME_STYLE & ~wxMAXIMIZE_BOX;
        if (!m_tmpl.resizable) style &= ~wxRESIZE_BORDER;
        tlw = new wxFrame(owner, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, style);
    } else {
        long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX;
        if (m_tmpl.resizable) style |= wxRESIZE_BORDER;
        tlw = new wxDialog(owner, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, style);
    }
    // A dialog that does not paint itself gets the theme's background
    // straight from the toolkit: erasing it ourselves would build a drawing
    // context, and look up the theme's colours, whenever a control in it is
    // redrawn.
    if (!HandlesPaint()) tlw->SetBackgroundStyle(wxBG_STYLE_SYSTEM);
    SetTemplateFont(tlw);
    tlw->SetClientSize(vrwx::DluToPixelsX(m_tmpl.cx, m_units), vrwx::DluToPixelsY(m_tmpl.cy, m_units));
    CreateTemplateControls(tlw);
    SetStyleBits(m_tmpl.visible ? WS_VISIBLE : 0, 0);
    Attach(tlw, true);
    if (owner)
        CenterWindow(m_pParentWnd);
    else
        tlw->CentreOnScreen();
    vrwx::SkinKitDialogCreated(this);
    return true;
}

// The template's font, in the system's face: dialog units follow it.  The
// system's face stays for the run, so each size is measured once.
void CDialog::SetTemplateFont(wxWindow* w) {
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetPointSize(m_tmpl.pointSize + 1);
    w->SetFont(font);
    static std::map<int, vrwx::DialogBaseUnits> measured;  // the window layer's thread only
    if (const auto it = measured.find(font.GetPointSize()); it != measured.end()) {
        m_units = it->second;
        return;
    }
    wxClientDC dc(w);
    dc.SetFont(font);
    wxCoord cx = 0, cy = 0;
    dc.GetTextExtent(wxS("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"), &cx, &cy);
    m_units = vrwx::BaseUnitsFromFont(cx, cy);
    measured[font.GetPointSize()] = m_units;
}

// The template's controls, placed in dialog units.
// Then the controls whose text does not fit in the template's font grow
// into the free space beside them.
void CDialog::CreateTemplateControls(wxWindow* w) {
    m_defaults.clear();
    std::vector<vrwx::LayoutBox> boxes;
    for (const vrwx::DlgControl& c : m_tmpl.controls) {
        RECT r{c.x, c.y, c.x + c.cx, c.y + c.cy};
        vrwx::MapDialogRect(&r, m_units);
        m_defaults.push_back(vrwx::CreateTemplateControl(c, w, r.left, r.top, r.right - r.left, r.bottom - r.top));
        if (c.kind == vrwx::DlgKind::DefPushButton) m_defId = c.id;
        wxWindow* made = m_defaults.back()->GetWxWindow();
        const wxRect now = made->GetRect();
        boxes.push_back({RECT{now.x, now.y, now.x + now.width, now.y + now.height}, vrwx::TemplateTextWidth(c, made)});
    }
    std::vector<RECT> grown = vrwx::GrowToNeeds(boxes, w->GetClientSize().x, 2);
    // Where the template left no free space, the controls beside it move
    // over and the window widens.
    if (const int added = vrwx::MakeRoom(boxes, &grown); added > 0)
        w->SetClientSize(w->GetClientSize() + wxSize(added, 0));
    for (size_t i = 0; i < grown.size(); ++i)
        if (grown[i].left != boxes[i].r.left || grown[i].right != boxes[i].r.right)
            m_defaults[i]->GetWxWindow()->SetSize(grown[i].left, grown[i].top, grown[i].right - grown[i].left,
                                                  grown[i].bottom - grown[i].top);
}

void CDialog::WidenAt(int x, int width) {
    wxWindow* w = GetWxWindow();
    if (!w || width <= 0) return;
    std::vector<wxWindow*> children;
    std::vector<RECT> rects;
    for (wxWindow* c : w->GetChildren()) {
        if (c->IsTopLevel()) continue;
        const wxRect r = c->GetRect();
        children.push_back(c);
        rects.push_back(RECT{r.x, r.y, r.x + r.width, r.y + r.height});
    }
    vrwx::InsertColumn(&rects, x, width);
    for (size_t i = 0; i < children.size(); ++i)
        children[i]->SetSize(rects[i].left, rects[i].top, rects[i].right - rects[i].left, rects[i].bottom - rects[i].top);
    w->SetClientSize(w->GetClientSize() + wxSize(width, 0));
}

bool CDialog::MakeChildWindow() {
    wxWindow* parent = m_pParentWnd ? m_pParentWnd->GetWxWindow() : nullptr;
    if (!parent) {
        std::fprintf(stderr, "window layer: child dialog %u made without a parent window\n", m_tmpl.id);
        return false;
    }
    auto* panel = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    panel->Hide();
    SetTemplateFont(panel);
    panel->SetSize(vrwx::DluToPixelsX(m_tmpl.cx, m_units), vrwx::DluToPixelsY(m_tmpl.cy, m_units));
    CreateTemplateControls(panel);
    SetStyleBits(WS_CHILD | (m_tmpl.visible ? WS_VISIBLE : 0), 0);
    Attach(panel, true);
    return true;
}

void CDialog::OnAttached() {
    CWnd::OnAttached();
    // Combo boxes know their natural height once the window shows.
    EventHook()->Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
        e.Skip();
        if (!e.IsShown() || !GetWxWindow()) return;
        for (wxWindow* c : GetWxWindow()->GetChildren())
            if (dynamic_cast<wxChoice*>(c) || dynamic_cast<wxComboBox*>(c)) vrwx::FitComboHeight(c);
    });
    // F1, Esc and Enter as a dialog takes them.
    EventHook()->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        int k = e.GetKeyCode();
        // F1 asks the dialog for help; one that does not answer lets the key go on.
        if (k == WXK_F1 && !e.HasAnyModifiers() && SendMessage(WM_HELP, 0, 0)) return;
        if (k == WXK_ESCAPE && !e.HasAnyModifiers()) {
            SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return;
        }
        if ((k == WXK_RETURN || k == WXK_NUMPAD_ENTER) && !e.HasAnyModifiers()) {
            wxWindow* focus = wxWindow::FindFocus();
            auto* text = dynamic_cast<wxTextCtrl*>(focus);
            if (dynamic_cast<wxButton*>(focus) || (text && text->IsMultiLine())) {
                e.Skip();
                return;
            }
            SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(m_defId ? m_defId : IDOK), BN_CLICKED), 0);
            return;
        }
        e.Skip();
    });
}

void CDialog::OnDestroy() {
    CWnd::OnDestroy();
    if (m_loop && m_inLoop) m_loop->ScheduleExit(m_result);
}

bool CDialog::EndInnermostModalAbove(const CDialog* base) {
    std::vector<CDialog*>& stack = ModalStack();
    const auto at = std::find(stack.begin(), stack.end(), base);
    if (at == stack.end()) return false;
    // A popup menu, then a toolkit dialog (a chooser, a system box), is
    // innermost when open: the program's own dialogs never open above one.
    if (CancelPopupMenus() || CancelInnermostNativeDialog()) return true;
    for (wxWindow* w : wxTopLevelWindows) {
        auto* dlg = dynamic_cast<wxDialog*>(w);
        if (!dlg || !dlg->IsModal()) continue;
        const bool ours = std::any_of(stack.begin(), stack.end(), [dlg](CDialog* d) { return d->GetWxWindow() == dlg; });
        if (ours) continue;
        dlg->EndModal(wxID_CANCEL);
        return true;
    }
    if (stack.back() == base) return false;
    stack.back()->EndDialog(IDCANCEL);
    return true;
}

INT_PTR CDialog::DoModal() {
    m_ended = false;
    m_result = IDCANCEL;
    if (!MakeWindow(nullptr)) return -1;
    m_modal = true;
    ModalStack().push_back(this);
    if (!OnInitDialog()) {
        // The dialog chose where the focus goes.
    }
    wxTopLevelWindow* tlw = dynamic_cast<wxTopLevelWindow*>(GetWxWindow());
    if (ModalHookSlot()) {
        if (!m_ended && tlw) tlw->Show();
        ModalHook hook = ModalHookSlot();
        if (!m_ended) hook(*this);
        if (!m_ended) EndDialog(IDCANCEL);
    } else if (!m_ended && tlw) {
        if (auto* dlg = dynamic_cast<wxDialog*>(tlw)) {
            m_inLoop = true;
            dlg->ShowModal();
            m_inLoop = false;
        } else {
            wxWindowDisabler disable(tlw);
            tlw->Show();
            wxGUIEventLoop loop;
            m_loop = &loop;
            m_inLoop = true;
            loop.Run();
            m_inLoop = false;
            m_loop = nullptr;
        }
    }
    m_modal = false;
    std::vector<CDialog*>& stack = ModalStack();
    stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
    DestroyModalWindow();
    return m_result;
}

void CDialog::DestroyModalWindow() {
    wxWindow* w = GetWxWindow();
    if (!w) return;
    w->Hide();
    // Children and their wrappers learn it from the toolkit.
    delete w;  // sends the destroy events, which detach every wrapper
    m_defaults.clear();
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    if (templateId != m_tmpl.id) {
        std::fprintf(stderr, "window layer: dialog made from template %u but created as %u\n", m_tmpl.id, templateId);
    }
    return Create(parent);
}

BOOL CDialog::Create(CWnd* parent) {
    m_ended = false;
    if (!MakeWindow(parent)) return FALSE;
    m_modal = false;
    OnInitDialog();
    if (m_tmpl.visible && GetWxWindow()) GetWxWindow()->Show();
    return TRUE;
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::UpdateData(BOOL save) {
    CDataExchange dx(this, save);
    DoDataExchange(&dx);
    return dx.m_bFailed ? FALSE : TRUE;
}

void CDialog::EndDialog(int result) {
    m_result = result;
    m_ended = true;
    wxWindow* w = GetWxWindow();
    if (!w) return;
    if (m_modal) {
        if (auto* dlg = dynamic_cast<wxDialog*>(w)) {
            if (m_inLoop && dlg->IsModal()) dlg->EndModal(result);
        } else if (m_loop && m_inLoop) {
            // Also when a loop nested in this one runs (a box, a chooser):
            // this loop ends once that one has returned; an exit asked for
            // only while this loop is the running one would be lost, and
            // the window would stay with its heartbeat stopped.
            m_loop->ScheduleExit(result);
        }
    } else {
        // A modeless dialog ends by hiding, as EndDialog does there.
        w->Hide();
    }
}

void CDialog::GotoDlgCtrl(CWnd* ctrl) {
    if (ctrl) ctrl->SetFocus();
}

BOOL CDialog::SubclassDlgItem(UINT id, CWnd& ctrl) {
    wxWindow* dlg = GetWxWindow();
    if (!dlg) return FALSE;
    if (ctrl.GetWxWindow()) return TRUE;
    CWnd* cur = GetDlgItem(static_cast<int>(id));
    wxWindow* w = cur ? cur->GetWxWindow() : nullptr;
    if (!w) {
        std::fprintf(stderr, "window layer: dialog %u has no control %u\n", m_tmpl.id, id);
        return FALSE;
    }
    DWORD style = cur->GetStyle(), ex = cur->GetExStyle();
    cur->Detach();
    ctrl.SetStyleBits(style, ex);
    ctrl.SetDlgCtrlID(static_cast<int>(id));
    wxWindow* nw = ctrl.SubclassNative(w);
    ctrl.Attach(nw, false);
    return TRUE;
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (CWnd::OnCommand(wParam, lParam)) return TRUE;
    UINT id = LOWORD(wParam);
    UINT code = HIWORD(wParam);
    if (code != BN_CLICKED) return FALSE;
    if (id == IDOK) {
        OnOK();
        return TRUE;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

void CDialog::OnClose() { SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }

// ---------------------------------------------------------------------
// Data exchange

void DDX_Control(CDataExchange* pDX, int id, CWnd& ctrl) {
    if (!pDX || !pDX->m_pDlgWnd) return;
    if (!ctrl.GetWxWindow()) pDX->m_pDlgWnd->SubclassDlgItem(static_cast<UINT>(id), ctrl);
}

void DDX_Text(CDataExchange* pDX, int id, CString& value) {
    CWnd* w = pDX && pDX->m_pDlgWnd ? pDX->m_pDlgWnd->GetDlgItem(id) : nullptr;
    if (!w) return;
    if (pDX->m_bSaveAndValidate)
        value = w->GetWindowText();
    else
        w->SetWindowText(value.c_str());
}

void DDX_Text(CDataExchange* pDX, int id, int& value) {
    CWnd* w = pDX && pDX->m_pDlgWnd ? pDX->m_pDlgWnd->GetDlgItem(id) : nullptr;
    if (!w) return;
    if (pDX->m_bSaveAndValidate) {
        BOOL ok = FALSE;
        UINT v = pDX->m_pDlgWnd->GetDlgItemInt(id, &ok, TRUE);
        if (!ok) {
            AfxMessageBox(L"Please enter an integer.", MB_OK | MB_ICONEXCLAMATION);
            w->SetFocus();
            pDX->Fail();
            return;
        }
        value = static_cast<int>(v);
    } else {
        pDX->m_pDlgWnd->SetDlgItemInt(id, static_cast<UINT>(value), TRUE);
    }
}

void DDX_Text(CDataExchange* pDX, int id, UINT& value) {
    CWnd* w = pDX && pDX->m_pDlgWnd ? pDX->m_pDlgWnd->GetDlgItem(id) : nullptr;
    if (!w) return;
    if (pDX->m_bSaveAndValidate) {
        BOOL ok = FALSE;
        UINT v = pDX->m_pDlgWnd->GetDlgItemInt(id, &ok, FALSE);
        if (!ok) {
            AfxMessageBox(L"Please enter a positive integer.", MB_OK | MB_ICONEXCLAMATION);
            w->SetFocus();
            pDX->Fail();
            return;
        }
        value = v;
    } else {
        pDX->m_pDlgWnd->SetDlgItemInt(id, value, FALSE);
    }
}

void DDX_Check(CDataExchange* pDX, int id, int& value) {
    CWnd* w = pDX && pDX->m_pDlgWnd ? pDX->m_pDlgWnd->GetDlgItem(id) : nullptr;
    if (!w) return;
    if (pDX->m_bSaveAndValidate)
        value = static_cast<int>(w->SendMessage(BM_GETCHECK));
    else
        w->SendMessage(BM_SETCHECK, static_cast<WPARAM>(value));
}

void DDX_Radio(CDataExchange* pDX, int id, int& value) {
    if (!pDX || !pDX->m_pDlgWnd) return;
    const auto& controls = pDX->m_pDlgWnd->GetTemplate().controls;
    size_t start = controls.size();
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i].id == static_cast<UINT>(id)) start = i;
    if (start == controls.size()) return;
    std::vector<UINT> group;
    for (size_t i = start; i < controls.size(); ++i) {
        if (controls[i].kind != vrwx::DlgKind::RadioButton) break;
        if (i > start && (controls[i].style & WS_GROUP)) break;
        group.push_back(controls[i].id);
    }
    if (pDX->m_bSaveAndValidate) {
        value = -1;
        for (size_t i = 0; i < group.size(); ++i)
            if (pDX->m_pDlgWnd->IsDlgButtonChecked(static_cast<int>(group[i])) == BST_CHECKED) value = static_cast<int>(i);
    } else {
        for (size_t i = 0; i < group.size(); ++i)
            pDX->m_pDlgWnd->CheckDlgButton(static_cast<int>(group[i]),
                                           static_cast<int>(i) == value ? BST_CHECKED : BST_UNCHECKED);
    }
}

void DDX_CBIndex(CDataExchange* pDX, int id, int& value) {
    auto* c = pDX && pDX->m_pDlgWnd ? dynamic_cast<CComboBox*>(pDX->m_pDlgWnd->GetDlgItem(id)) : nullptr;
    if (!c) return;
    if (pDX->m_bSaveAndValidate)
        value = c->GetCurSel();
    else
        c->SetCurSel(value);
}

void DDX_CBString(CDataExchange* pDX, int id, CString& value) {
    auto* c = pDX && pDX->m_pDlgWnd ? dynamic_cast<CComboBox*>(pDX->m_pDlgWnd->GetDlgItem(id)) : nullptr;
    if (!c) return;
    if (pDX->m_bSaveAndValidate) {
        value = c->GetWindowText();
    } else if (c->IsDropDownList()) {
        int i = c->FindStringExact(-1, value.c_str());
        c->SetCurSel(i);
    } else {
        c->SetWindowText(value.c_str());
    }
}

void DDX_Slider(CDataExchange* pDX, int id, int& value) {
    auto* s = pDX && pDX->m_pDlgWnd ? dynamic_cast<CSliderCtrl*>(pDX->m_pDlgWnd->GetDlgItem(id)) : nullptr;
    if (!s) return;
    if (pDX->m_bSaveAndValidate)
        value = s->GetPos();
    else
        s->SetPos(value);
}
