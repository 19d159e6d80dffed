/*
 * Keeps one process-wide skin state and applies it through a single application-priority GTK style
 * provider plus style classes on top-level windows and their menus. Loading a skin parses a
 * registered resource, builds a sheet scoped to the object classes and the menu class, installs it
 * and refreshes every top-level tree. A window counts as skinned when it was skinned by name,
 * which always wins, or when it took the dialog skin while a dialog object is set. Refreshing
 * pushes colours into lists and trees and calls OnSkinChanged on each wrapper. Initialize must
 * succeed before most calls do anything; Exit strips the classes, removes the provider and resets
 * the state.
 */
#include "platform/wx/skinkit.h"

#include <gtk/gtk.h>
#include <wx/listctrl.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/toplevel.h>
#include <wx/treectrl.h>

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "platform/text.h"
#include "platform/wx/dialog.h"
#include "platform/wx/gdi.h"
#include "platform/wx/programres.h"
#include "platform/wx/wnd.h"
#include "platform/wx/wxlayer.h"

namespace {

// The object names the built sheet is scoped to, and the classes SetClass strips from a window
// before adding its new one.
const wchar_t* const kObjects[] = {L"MainDialog", L"Dialog"};
const char* const kMenuClass = "vrskin-Menu";

// The single state behind every call: started gates most entry points, skin stays empty until a
// resource parses, and both window records are keyed by the top-level window's handle, never a
// child's.
struct KitState {
    bool started = false;
    std::wstring appName;
    std::optional<vrwx::SkinDef> skin;
    std::wstring skinName;
    GtkCssProvider* provider = nullptr;
    std::string css;
    std::map<HWND, std::wstring> explicitSkin;  // windows skinned by name
    std::set<HWND> dialogSkinned;              // dialogs that took the dialog skin
    std::wstring dialogObject;                 // "" when dialogs are not skinned
};

// A function-local static, so it is built on first use and lives until the program ends;
// SkinKit_Exit resets it in place.
KitState& Kit() {
    static KitState k;
    return k;
}

GtkWidget* GtkOf(wxWindow* w) { return w ? static_cast<GtkWidget*>(w->GetHandle()) : nullptr; }

void SetMenuClass(wxMenu* m, bool on) {
    if (!m || !m->m_menu) return;
    // The class goes on the menu and on the toplevel that holds it, so rules for the class can
    // match either; submenus follow through the recursion below.
    GtkWidget* widgets[2] = {m->m_menu, gtk_widget_get_toplevel(m->m_menu)};
    for (GtkWidget* w : widgets) {
        if (!w) continue;
        GtkStyleContext* ctx = gtk_widget_get_style_context(w);
        if (on)
            gtk_style_context_add_class(ctx, kMenuClass);
        else
            gtk_style_context_remove_class(ctx, kMenuClass);
    }
    for (wxMenuItem* item : m->GetMenuItems())
        if (item->IsSubMenu()) SetMenuClass(item->GetSubMenu(), on);
}

// Every name in kObjects is removed first, so switching from MainDialog to Dialog leaves only the
// Dialog class; an empty object adds none and takes the menu class off the menu bar's menus.
void SetClass(wxWindow* tlw, const std::wstring& object) {
    GtkWidget* g = GtkOf(tlw);
    if (!g) return;
    GtkStyleContext* ctx = gtk_widget_get_style_context(g);
    for (const wchar_t* o : kObjects) gtk_style_context_remove_class(ctx, vrwx::SkinStyleClass(o).c_str());
    if (!object.empty()) gtk_style_context_add_class(ctx, vrwx::SkinStyleClass(object).c_str());
    // The drop-down menus of the window's menu bar are windows of their own.
    if (auto* frame = dynamic_cast<wxFrame*>(tlw))
        if (wxMenuBar* bar = frame->GetMenuBar())
            for (size_t i = 0; i < bar->GetMenuCount(); ++i) SetMenuClass(bar->GetMenu(i), !object.empty());
}

wxWindow* TopOf(HWND hwnd) {
    CWnd* w = CWnd::FromHandle(hwnd);
    if (!w || !w->GetWxWindow()) return nullptr;
    return wxGetTopLevelParent(w->GetWxWindow());
}

// True only after Initialize, with a skin loaded, and when the window was skinned by name or took
// the dialog skin while dialogObject is set; clearing dialogObject therefore unskins every dialog
// at once.
bool IsSkinnedTop(const wxWindow* tlw) {
    KitState& k = Kit();
    if (!k.started || !k.skin || !tlw) return false;
    CWnd* w = CWnd::FromWx(tlw);
    if (!w) return false;
    HWND h = w->GetSafeHwnd();
    return k.explicitSkin.count(h) || (!k.dialogObject.empty() && k.dialogSkinned.count(h));
}

// Lists and trees draw themselves: they take the skin's colours directly;
// every wrapper hears of the change.
void RefreshTree(wxWindow* root) {
    if (!root) return;
    bool skinned = IsSkinnedTop(wxGetTopLevelParent(root));
    // Null when the window is unskinned; lists and trees then get wxNullColour back, which returns
    // them to their default colours.
    const vrwx::SkinDef* s = skinned ? &*Kit().skin : nullptr;
    std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
        if (dynamic_cast<wxListCtrl*>(w) || dynamic_cast<wxTreeCtrl*>(w)) {
            if (s) {
                w->SetBackgroundColour(ToWxColour(s->Get(vrwx::SK_EDITFACE)));
                w->SetForegroundColour(ToWxColour(s->Get(vrwx::SK_EDITTEXT)));
            } else {
                w->SetBackgroundColour(wxNullColour);
                w->SetForegroundColour(wxNullColour);
            }
        }
        if (CWnd* c = CWnd::FromWx(w)) c->OnSkinChanged();
        // Child top-levels are skipped: they have their own skin state and get their own
        // RefreshTree call.
        for (wxWindow* child : w->GetChildren())
            if (!child->IsTopLevel()) walk(child);
        // Each window is repainted after its children have been walked.
        w->Refresh();
    };
    walk(root);
}

void RefreshAll() {
    // Every top-level window, skinned or not, so a new skin or its removal reaches all of them.
    for (wxWindow* tlw : wxTopLevelWindows) RefreshTree(tlw);
}

void ApplyDialogSkin(CDialog* dlg) {
    KitState& k = Kit();
    if (!dlg || !dlg->GetWxWindow()) return;
    HWND h = dlg->GetSafeHwnd();
    // A window skinned by name keeps that skin; the dialog skin never overrides it.
    if (k.explicitSkin.count(h)) return;
    k.dialogSkinned.insert(h);
    SetClass(dlg->GetWxWindow(), k.dialogObject);
    RefreshTree(dlg->GetWxWindow());
}

// wxWidgets keeps the system colours it has read (among them the text of
// selected list rows) until the theme changes: after a change of style
// sheet it is told so, and reads them again.
void ForgetSystemColours() {
    if (GtkSettings* settings = gtk_settings_get_default()) g_object_notify(G_OBJECT(settings), "gtk-theme-name");
}

void InstallCss(const std::string& css) {
    KitState& k = Kit();
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen) return;
    // The provider is made and attached to the screen once; later loads replace its content in
    // place, so only one sheet is active.
    if (!k.provider) {
        k.provider = gtk_css_provider_new();
        gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(k.provider),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    GError* err = nullptr;
    // A rejected sheet is only reported on stderr; the text is still recorded and the system
    // colours still re-read.
    if (!gtk_css_provider_load_from_data(k.provider, css.c_str(), static_cast<gssize>(css.size()), &err)) {
        std::fprintf(stderr, "skin kit: style sheet rejected: %s\n", err ? err->message : "?");
        if (err) g_error_free(err);
    }
    k.css = css;
    ForgetSystemColours();
}

void DecoratePopup(wxMenu* m) {
    // Without a loaded skin the popup is left plain.
    if (!m || !m->m_menu || !Kit().skin) return;
    gtk_style_context_add_class(gtk_widget_get_style_context(m->m_menu), kMenuClass);
    if (GtkWidget* top = gtk_widget_get_toplevel(m->m_menu))
        gtk_style_context_add_class(gtk_widget_get_style_context(top), kMenuClass);
}

}  // namespace

BOOL SkinKit_Initialize(HINSTANCE, LPCWSTR appName) {
    KitState& k = Kit();
    // On failure started stays false, so most other calls return FALSE or do nothing.
    if (!vrwx::IsWindowLayerStarted() || !gdk_screen_get_default()) return FALSE;
    k.started = true;
    k.appName = appName ? appName : L"";
    return TRUE;
}

BOOL SkinKit_LoadSkinFromResource(HINSTANCE, LPCWSTR name, LPCWSTR type) {
    KitState& k = Kit();
    if (!k.started || !name || !type) return FALSE;
    const ProgramResource* res = vrwx::FindRegisteredResource(type, name);
    if (!res) return FALSE;
    vrwx::SkinDef def;
    std::string error;
    // A damaged skin returns FALSE before anything is installed, so the current skin and sheet
    // stay.
    if (!vrwx::ParseSkin(std::string_view(reinterpret_cast<const char*>(res->data), res->size), &def, &error)) {
        std::fprintf(stderr, "skin kit: skin %s is damaged: %s\n", WideToUtf8(name).c_str(), error.c_str());
        return FALSE;
    }
    std::vector<std::string> scopes;
    for (const wchar_t* o : kObjects) scopes.push_back(vrwx::SkinStyleClass(o));
    // The sheet goes in before k.skin changes, and RefreshAll runs after, so lists and trees read
    // the new skin's colours.
    InstallCss(vrwx::BuildSkinCss(def, scopes, kMenuClass));
    k.skin = std::move(def);
    k.skinName = name;
    RefreshAll();
    return TRUE;
}

BOOL SkinKit_SkinWindow(HWND hwnd, LPCWSTR object) {
    KitState& k = Kit();
    // Menu is refused as a window object: menus take the skin through kMenuClass.
    if (!k.started || !object || !vrwx::IsKnownSkinObject(object) || std::wstring(object) == L"Menu") return FALSE;
    wxWindow* tlw = TopOf(hwnd);
    if (!tlw) return FALSE;
    CWnd* topWnd = CWnd::FromWx(tlw);
    if (!topWnd) return FALSE;
    // Records use the top-level handle, so passing any child skins its whole top-level window.
    HWND top = topWnd->GetSafeHwnd();
    k.explicitSkin[top] = object;
    // A name skin replaces any dialog skin the window had taken.
    k.dialogSkinned.erase(top);
    SetClass(tlw, object);
    RefreshTree(tlw);
    return TRUE;
}

BOOL SkinKit_UnskinWindow(HWND hwnd) {
    KitState& k = Kit();
    if (!k.started) return FALSE;
    wxWindow* tlw = TopOf(hwnd);
    CWnd* topWnd = tlw ? CWnd::FromWx(tlw) : nullptr;
    if (!topWnd) return FALSE;
    HWND top = topWnd->GetSafeHwnd();
    k.explicitSkin.erase(top);
    k.dialogSkinned.erase(top);
    SetClass(tlw, std::wstring());
    RefreshTree(tlw);
    return TRUE;
}

BOOL SkinKit_SetDialogSkin(LPCWSTR object) {
    KitState& k = Kit();
    if (!k.started || !object || !vrwx::IsKnownSkinObject(object) || std::wstring(object) == L"Menu") return FALSE;
    k.dialogObject = object;
    for (wxWindow* tlw : wxTopLevelWindows)
        if (auto* dlg = dynamic_cast<CDialog*>(CWnd::FromWx(tlw))) ApplyDialogSkin(dlg);
    return TRUE;
}

BOOL SkinKit_ClearDialogSkin() {
    KitState& k = Kit();
    if (!k.started) return FALSE;
    k.dialogObject.clear();
    // The set is emptied before the windows are refreshed.
    const std::vector<HWND> was(k.dialogSkinned.begin(), k.dialogSkinned.end());
    k.dialogSkinned.clear();
    // Only handles that still lead to a window are reset.
    for (HWND h : was)
        if (wxWindow* tlw = TopOf(h)) {
            SetClass(tlw, std::wstring());
            RefreshTree(tlw);
        }
    return TRUE;
}

BOOL SkinKit_TrackPopupMenu(HMENU hmenu, UINT flags, int x, int y, HWND owner) {
    CWnd* w = CWnd::FromHandle(owner);
    CMenu menu;
    if (!w || !menu.Attach(hmenu)) return FALSE;
    // Popups are decorated only after Initialize; DecoratePopup then also needs a loaded skin.
    BOOL r = menu.TrackPopupMenuDecorated(flags, x, y, w, Kit().started ? &DecoratePopup : nullptr);
    // Detach hands the handle back, so the local CMenu leaves the caller's menu alone.
    menu.Detach();
    return r;
}

void SkinKit_Exit() {
    KitState& k = Kit();
    if (!k.started) return;
    // Classes are stripped while the records still exist; the reset below drops them.
    for (auto& [h, o] : k.explicitSkin)
        if (wxWindow* tlw = TopOf(h)) SetClass(tlw, std::wstring());
    for (HWND h : k.dialogSkinned)
        if (wxWindow* tlw = TopOf(h)) SetClass(tlw, std::wstring());
    if (k.provider) {
        if (GdkScreen* screen = gdk_screen_get_default())
            gtk_style_context_remove_provider_for_screen(screen, GTK_STYLE_PROVIDER(k.provider));
        g_object_unref(k.provider);
    }
    // Clears started, the skin, the sheet text and both records, so the RefreshAll below finds
    // nothing skinned and returns lists and trees to default colours.
    k = KitState();
    ForgetSystemColours();
    RefreshAll();
}

namespace vrwx {

void ShutdownSkinKitForLayer() { SkinKit_Exit(); }

bool SkinKitStarted() { return Kit().started; }

// Null before Initialize, after Exit, and while no skin has loaded.
const SkinDef* SkinKitActiveSkin() { return Kit().started && Kit().skin ? &*Kit().skin : nullptr; }

std::wstring SkinKitActiveSkinName() { return Kit().skin ? Kit().skinName : std::wstring(); }

bool SkinKitIsWindowSkinned(const CWnd* wnd) {
    if (!wnd || !wnd->GetWxWindow()) return false;
    return IsSkinnedTop(wxGetTopLevelParent(wnd->GetWxWindow()));
}

// False when the window's top-level is not skinned; otherwise SkinSysColor decides for that index.
bool SkinKitWindowColor(const CWnd* wnd, int index, COLORREF* out) {
    if (!SkinKitIsWindowSkinned(wnd)) return false;
    return SkinSysColor(*Kit().skin, index, out);
}

// Tied to no window: answers whenever a skin is loaded and a dialog object is set.
bool SkinKitDialogColor(int index, COLORREF* out) {
    KitState& k = Kit();
    if (!k.started || !k.skin || k.dialogObject.empty()) return false;
    return SkinSysColor(*k.skin, index, out);
}

void SkinKitDialogCreated(CDialog* dlg) {
    KitState& k = Kit();
    if (!k.started || k.dialogObject.empty() || !dlg) return;
    ApplyDialogSkin(dlg);
}

std::string SkinKitInstalledCss() { return Kit().css; }

void SkinKitMenuOpened(CWnd* owner, wxMenu* menu) {
    if (!owner || !owner->GetWxWindow() || !menu) return;
    // Set or cleared on every opening, since the window's skin may have changed and new items need
    // the class.
    SetMenuClass(menu, IsSkinnedTop(wxGetTopLevelParent(owner->GetWxWindow())));
}

}  // namespace vrwx
