#include "platform/wx/filedlg.h"

#include <wx/dirdlg.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/toplevel.h>

#include <gtk/gtk.h>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/text.h"
#include "platform/wx/wxlayer.h"

namespace {

FileDialogHook& FileHook() {
    static FileDialogHook h;
    return h;
}

FolderDialogHook& FolderHook() {
    static FolderDialogHook h;
    return h;
}

wxWindow* ParentOf(HWND owner, CWnd* fallback) {
    CWnd* w = CWnd::FromHandle(owner);
    if (!w) w = fallback;
    if (w && w->GetWxWindow()) return wxGetTopLevelParent(w->GetWxWindow());
    return nullptr;
}

CString FolderOf(const CString& path) {
    int slash = path.ReverseFind(L'/');
    return slash < 0 ? CString() : path.Left(slash);
}

CString NameOf(const CString& path) {
    int slash = path.ReverseFind(L'/');
    return slash < 0 ? path : path.Mid(slash + 1);
}

// A chosen path as the program keeps paths: from the bytes the chooser names
// (its own file-name conversion), so that a name that is no valid UTF-8
// still names its file.
CString ChosenPath(const wxString& p) {
    const wxScopedCharBuffer bytes = p.fn_str();
    if (bytes.data() && bytes.length() > 0) return CString(PathFromUtf8(std::string_view(bytes.data(), bytes.length())));
    return CString(p.ToStdWstring());
}

// Where a chooser given no folder starts: the user's music folder, as the
// desktop's own programs do (never the folder the program was started in).
// The folder a chooser starts in: the one given, or where it is not a
// folder (a file, or gone) the nearest folder above it, else the music
// folder (the toolkit would otherwise show the root of the file system).
CString StartFolderOr(const CString& folder) {
    CString dir = folder;
    while (!dir.IsEmpty()) {
        const DWORD attr = GetFileAttributesW(dir.c_str());
        if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY)) return dir;
        const CString up = FolderOf(dir);
        if (up == dir || up.IsEmpty() || up == L"/") break;
        dir = up;
    }
    CString music(GetUserMusicFolder(false));
    while (music.GetLength() > 1 && music.Right(1) == L"/") music = music.Left(music.GetLength() - 1);
    return music;
}

// The choosers open at a normal dialog's size (the desktop's own default
// for them can be the whole screen), and at the size the user last gave
// one while the program runs.
wxSize& ChooserSize() {
    static wxSize size(720, 480);
    return size;
}

// Enter in a save chooser's name field accepts a new name at once.  The
// chooser's own answer to the key looks for the file in the background and
// is dropped when the chooser is still settling its folder (the first Enter
// after opening was lost), so a name that names nothing yet ends the
// chooser here; a folder to enter or a file to replace goes the chooser's
// own way (it asks before replacing).
gboolean NameFieldEvent(GtkWidget* entry, GdkEvent* e, gpointer data) {
    if (e->type != GDK_KEY_PRESS) return FALSE;
    const guint key = e->key.keyval;
    if (key != GDK_KEY_Return && key != GDK_KEY_KP_Enter && key != GDK_KEY_ISO_Enter) return FALSE;
    if (e->key.state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK)) return FALSE;
    GtkWidget* top = gtk_widget_get_toplevel(entry);
    if (!GTK_IS_FILE_CHOOSER(top)) return FALSE;
    gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(top));
    const bool fresh = path && !g_file_test(path, G_FILE_TEST_EXISTS);
    g_free(path);
    if (!fresh) return FALSE;
    static_cast<wxDialog*>(data)->EndModal(wxID_OK);
    return TRUE;
}

void TakeEnterInNameFields(GtkWidget* w, wxDialog* dlg) {
    if (GTK_IS_ENTRY(w) && g_str_equal(G_OBJECT_TYPE_NAME(w), "GtkFileChooserEntry")) {
        g_signal_connect(w, "event", G_CALLBACK(NameFieldEvent), dlg);
        return;
    }
    if (GTK_IS_CONTAINER(w))
        gtk_container_forall(
            GTK_CONTAINER(w), [](GtkWidget* child, gpointer d) { TakeEnterInNameFields(child, static_cast<wxDialog*>(d)); },
            dlg);
}

// The middle of the primary screen.
wxPoint ScreenCentre() {
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
        const wxDisplay d(i);
        if (!d.IsPrimary()) continue;
        const wxRect r = d.GetGeometry();
        return wxPoint(r.x + r.width / 2, r.y + r.height / 2);
    }
    const wxRect r = wxDisplay(0u).GetGeometry();
    return wxPoint(r.x + r.width / 2, r.y + r.height / 2);
}

// place: the chooser's top-left corner on the screen, or null for where the
// desktop puts it.
int ShowChooser(wxDialog& dlg, const wxPoint* place = nullptr) {
    // The chooser sizes itself as it maps: the size is given after that.
    if (GtkWidget* w = dlg.GetHandle(); w && GTK_IS_WINDOW(w)) {
        // A position given before the window maps is the one it asks the
        // window manager for (and has, with none).
        if (place) {
            gtk_window_set_position(GTK_WINDOW(w), GTK_WIN_POS_NONE);
            gtk_window_move(GTK_WINDOW(w), place->x, place->y);
        }
        g_signal_connect_after(w, "map", G_CALLBACK(+[](GtkWidget* win, gpointer) {
                                   gtk_window_resize(GTK_WINDOW(win), ChooserSize().x, ChooserSize().y);
                               }),
                               nullptr);
        if (GTK_IS_FILE_CHOOSER(w) && gtk_file_chooser_get_action(GTK_FILE_CHOOSER(w)) == GTK_FILE_CHOOSER_ACTION_SAVE)
            TakeEnterInNameFields(w, &dlg);
    }
    const int rc = dlg.ShowModal();
    if (GtkWidget* w = dlg.GetHandle(); w && GTK_IS_WINDOW(w)) {
        int cx = 0, cy = 0;
        gtk_window_get_size(GTK_WINDOW(w), &cx, &cy);
        if (cx > 0 && cy > 0) ChooserSize() = wxSize(cx, cy);
    }
    return rc;
}

}  // namespace

FileDialogHook SetFileDialogHook(FileDialogHook hook) {
    FileDialogHook prev = std::move(FileHook());
    FileHook() = std::move(hook);
    return prev;
}

FolderDialogHook SetFolderDialogHook(FolderDialogHook hook) {
    FolderDialogHook prev = std::move(FolderHook());
    FolderHook() = std::move(hook);
    return prev;
}

BOOL BrowseForFolder(HWND owner, LPCWSTR title, LPCWSTR initialFolder, CString* chosen) {
    FolderDialogRequest req;
    req.title = title ? title : L"";
    req.initialFolder = initialFolder ? initialFolder : L"";
    req.owner = owner;
    CString result;
    bool ok = false;
    if (FolderHook()) {
        ok = FolderHook()(req, &result);
    } else {
        if (!vrwx::IsWindowLayerStarted()) return FALSE;
        wxDirDialog dlg(ParentOf(owner, nullptr), wxString(req.title.c_str()),
                        wxString(StartFolderOr(req.initialFolder).c_str()), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
        ok = ShowChooser(dlg) == wxID_OK;
        if (ok) result = ChosenPath(dlg.GetPath());
    }
    if (!ok || result.IsEmpty()) return FALSE;
    if (chosen) *chosen = result;
    return TRUE;
}

CFileDialog::CFileDialog(BOOL openFileDialog, LPCWSTR defExt, LPCWSTR fileName, DWORD flags, LPCWSTR filter,
                         CWnd* parent)
    : m_pParentWnd(parent), m_bOpen(openFileDialog), m_defExt(defExt ? defExt : L""), m_filter(filter ? filter : L"") {
    m_buffer.assign(MAX_PATH, L'\0');
    if (fileName) {
        std::wstring f(fileName);
        if (f.size() >= m_buffer.size()) m_buffer.resize(f.size() + 1, L'\0');
        f.copy(m_buffer.data(), f.size());
    }
    m_ofn.lpstrFile = m_buffer.data();
    m_ofn.nMaxFile = static_cast<DWORD>(m_buffer.size());
    m_ofn.lpstrFilter = m_filter.IsEmpty() ? nullptr : m_filter.c_str();
    m_ofn.lpstrDefExt = m_defExt.IsEmpty() ? nullptr : m_defExt.c_str();
    m_ofn.Flags = flags | OFN_EXPLORER;
    m_ofn.hwndOwner = parent ? parent->GetSafeHwnd() : nullptr;
}

CFileDialog::~CFileDialog() { DetachHandle(); }

INT_PTR CFileDialog::DoModal() {
    m_paths.clear();
    FileDialogRequest req;
    req.openDialog = m_bOpen != FALSE;
    req.flags = m_ofn.Flags;
    req.mode = vrwx::ChooseFileMode(req.openDialog, m_ofn.Flags);
    req.title = m_ofn.lpstrTitle ? m_ofn.lpstrTitle : L"";
    req.initialDir = m_ofn.lpstrInitialDir ? m_ofn.lpstrInitialDir : L"";
    req.filter = m_ofn.lpstrFilter ? m_ofn.lpstrFilter : L"";
    req.filterIndex = m_ofn.nFilterIndex;
    req.owner = m_ofn.hwndOwner;
    if (m_ofn.lpstrFile && m_ofn.nMaxFile) {
        std::wstring initial(m_ofn.lpstrFile, wcsnlen(m_ofn.lpstrFile, m_ofn.nMaxFile));
        req.initialFile = CString(initial);
    }
    std::vector<CString> paths;
    DWORD index = req.filterIndex;
    bool ok = false;
    if (FileHook()) {
        ok = FileHook()(req, &paths, &index);
    } else {
        if (!vrwx::IsWindowLayerStarted()) return IDCANCEL;
        std::vector<vrwx::FileFilterEntry> filters = vrwx::ParseFileFilter(std::wstring(req.filter));
        long style = 0;
        switch (req.mode) {
            case vrwx::FileChooserMode::Open:
                style = wxFD_OPEN | ((req.flags & OFN_FILEMUSTEXIST) ? wxFD_FILE_MUST_EXIST : 0);
                break;
            case vrwx::FileChooserMode::OpenMultiple:
                style = wxFD_OPEN | wxFD_MULTIPLE | ((req.flags & OFN_FILEMUSTEXIST) ? wxFD_FILE_MUST_EXIST : 0);
                break;
            case vrwx::FileChooserMode::Save:
                style = wxFD_SAVE | ((req.flags & OFN_OVERWRITEPROMPT) ? wxFD_OVERWRITE_PROMPT : 0);
                break;
        }
        CString dir = req.initialDir;
        CString file = req.initialFile;
        if (file.Find(L'/') >= 0) {
            if (dir.IsEmpty()) dir = FolderOf(file);
            file = NameOf(file);
        }
        dir = StartFolderOr(dir);
        CString title = req.title;
        if (title.IsEmpty()) title = req.openDialog ? L"Open" : L"Save As";
        wxFileDialog dlg(ParentOf(req.owner, m_pParentWnd), wxString(title.c_str()), wxString(dir.c_str()),
                         wxString(file.c_str()), wxString(vrwx::ToWxWildcard(filters)), style);
        dlg.SetFilterIndex(vrwx::WxFilterIndexFromOfn(req.filterIndex, filters.size()));
        const wxPoint place = ScreenCentre() + wxPoint(m_placeDx, m_placeDy);
        ok = ShowChooser(dlg, m_bPlace ? &place : nullptr) == wxID_OK;
        if (ok) {
            wxArrayString chosen;
            if (style & wxFD_MULTIPLE)
                dlg.GetPaths(chosen);
            else
                chosen.Add(dlg.GetPath());
            for (const wxString& p : chosen) paths.push_back(ChosenPath(p));
            index = vrwx::OfnFilterIndexFromWx(dlg.GetFilterIndex());
        }
    }
    if (!ok || paths.empty()) return IDCANCEL;
    // A default extension goes to a name typed without one.
    if (!m_defExt.IsEmpty()) {
        for (CString& p : paths) {
            CString name = NameOf(p);
            if (name.Find(L'.') < 0) p += CString(L".") + m_defExt;
        }
    }
    m_paths = paths;
    m_ofn.nFilterIndex = index;
    // The name buffer as the common dialog fills it: one full path, or the
    // folder followed by the names, each ended by a NUL, then one more NUL.
    if (m_ofn.lpstrFile && m_ofn.nMaxFile) {
        std::wstring out;
        if (m_paths.size() == 1) {
            out = m_paths[0];
            out += L'\0';
        } else {
            out = FolderOf(m_paths[0]);
            out += L'\0';
            for (const CString& p : m_paths) {
                out += NameOf(p);
                out += L'\0';
            }
        }
        out += L'\0';
        size_t n = std::min(out.size(), static_cast<size_t>(m_ofn.nMaxFile));
        out.copy(m_ofn.lpstrFile, n);
        if (n == m_ofn.nMaxFile && n > 0) m_ofn.lpstrFile[n - 1] = L'\0';
    }
    return IDOK;
}

CString CFileDialog::GetPathName() const { return m_paths.empty() ? CString() : m_paths[0]; }

CString CFileDialog::GetFileName() const { return NameOf(GetPathName()); }

CString CFileDialog::GetFileExt() const {
    CString name = GetFileName();
    int dot = name.ReverseFind(L'.');
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const {
    CString name = GetFileName();
    int dot = name.ReverseFind(L'.');
    return dot < 0 ? name : name.Left(dot);
}

CString CFileDialog::GetFolderPath() const { return FolderOf(GetPathName()); }

POSITION CFileDialog::GetStartPosition() const {
    return m_paths.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(1));
}

CString CFileDialog::GetNextPathName(POSITION& pos) const {
    size_t i = static_cast<size_t>(reinterpret_cast<uintptr_t>(pos));
    if (i == 0 || i > m_paths.size()) {
        pos = nullptr;
        return CString();
    }
    CString p = m_paths[i - 1];
    pos = i < m_paths.size() ? reinterpret_cast<POSITION>(static_cast<uintptr_t>(i + 1)) : nullptr;
    return p;
}
