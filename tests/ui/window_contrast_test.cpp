// What the screen shows of every control state that carries text or a
// mark, in no skin and in each of the six skins, read from its pixels:
// text against the background it lies on (selected rows, disabled text and
// links too), the boxes of check boxes (ticked, unticked, disabled, and in
// a check list) and the slider's thumb against what they touch, and every
// disabled control against the same control enabled.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/imagpng.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/slider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/wx/dialog.h"
#include "platform/wx/skinkit.h"
#include "ui/controls/AdLabel.h"
#include "ui/controls/AdListCtrl.h"
#include "window_helpers.h"

using namespace uitest;

namespace {

enum : UINT {
    IDD_BOARD = 901,
    IDC_LABEL_ON = 1101,
    IDC_LABEL_OFF,
    IDC_BOX_ON,
    IDC_TICKED_ON,
    IDC_BOX_OFF,
    IDC_TICKED_OFF,
    IDC_RADIO_ON,
    IDC_RADIO_OFF,
    IDC_EDIT_ON,
    IDC_EDIT_OFF,
    IDC_PUSH_ON,
    IDC_PUSH_OFF,
    IDC_DROP_ON,
    IDC_DROP_OFF,
    IDC_SLIDER_ON,
    IDC_SLIDER_OFF,
    IDC_LINES,
    IDC_ROWS,
    IDC_LINK,
    IDC_EDIT_SELECTED,
};

// Every control twice, enabled on the left and disabled on the right, and
// the lists and the link once.
const vrwx::DlgTemplate& BoardTemplate() {
    using vrwx::DlgKind;
    static const vrwx::DlgTemplate t = {
        IDD_BOARD,
        L"Every state",
        250,
        216,
        {
            {DlgKind::Static, IDC_LABEL_ON, L"Volume Level:", 8, 6, 100, 9},
            {DlgKind::Static, IDC_LABEL_OFF, L"Volume Level:", 128, 6, 100, 9, WS_DISABLED},
            {DlgKind::CheckBox, IDC_BOX_ON, L"Autosetting", 8, 19, 100, 11},
            {DlgKind::CheckBox, IDC_TICKED_ON, L"Autosetting", 8, 32, 100, 11},
            {DlgKind::RadioButton, IDC_RADIO_ON, L"Normal Mode", 8, 45, 100, 11, WS_GROUP},
            {DlgKind::CheckBox, IDC_BOX_OFF, L"Autosetting", 128, 19, 100, 11, WS_DISABLED},
            {DlgKind::CheckBox, IDC_TICKED_OFF, L"Autosetting", 128, 32, 100, 11, WS_DISABLED},
            {DlgKind::RadioButton, IDC_RADIO_OFF, L"Normal Mode", 128, 45, 100, 11, WS_GROUP | WS_DISABLED},
            {DlgKind::Edit, IDC_EDIT_ON, L"", 8, 59, 110, 14},
            {DlgKind::Edit, IDC_EDIT_OFF, L"", 128, 59, 110, 14, WS_DISABLED},
            {DlgKind::PushButton, IDC_PUSH_ON, L"Close", 8, 77, 60, 15},
            {DlgKind::PushButton, IDC_PUSH_OFF, L"Close", 128, 77, 60, 15, WS_DISABLED},
            {DlgKind::ComboBox, IDC_DROP_ON, L"", 8, 96, 110, 80, CBS_DROPDOWNLIST},
            {DlgKind::ComboBox, IDC_DROP_OFF, L"", 128, 96, 110, 80, CBS_DROPDOWNLIST | WS_DISABLED},
            {DlgKind::Slider, IDC_SLIDER_ON, L"", 8, 114, 110, 16},
            {DlgKind::Slider, IDC_SLIDER_OFF, L"", 128, 114, 110, 16, WS_DISABLED},
            {DlgKind::ListBox, IDC_LINES, L"", 8, 135, 110, 44, LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_VSCROLL},
            {DlgKind::ListView, IDC_ROWS, L"", 128, 135, 110, 58, LVS_REPORT | LVS_SHOWSELALWAYS},
            {DlgKind::Static, IDC_LINK, L"www.example.com", 8, 185, 100, 10},
            {DlgKind::Edit, IDC_EDIT_SELECTED, L"", 128, 198, 110, 14},
        },
    };
    return t;
}

class CBoardDlg : public CDialog {
public:
    CBoardDlg() : CDialog(BoardTemplate(), nullptr) {}

    void DoDataExchange(CDataExchange* pDX) override {
        CDialog::DoDataExchange(pDX);
        DDX_Control(pDX, IDC_ROWS, m_rows);
        DDX_Control(pDX, IDC_LINK, m_link);
    }

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        for (UINT id : {IDC_TICKED_ON, IDC_TICKED_OFF, IDC_RADIO_ON, IDC_RADIO_OFF}) Item<CButton>(id)->SetCheck(1);
        for (UINT id : {IDC_EDIT_ON, IDC_EDIT_OFF, IDC_EDIT_SELECTED})
            GetDlgItem(static_cast<int>(id))->SetWindowText(L"My Recording 01");
        Item<CEdit>(IDC_EDIT_SELECTED)->SetSel(0, -1);
        for (UINT id : {IDC_DROP_ON, IDC_DROP_OFF}) {
            Item<CComboBox>(id)->AddString(L"Direct Mode");
            Item<CComboBox>(id)->SetCurSel(0);
        }
        for (UINT id : {IDC_SLIDER_ON, IDC_SLIDER_OFF}) {
            // Ticks, as the volume sliders have them.
            Item<CSliderCtrl>(id)->SetRange(0, 100);
            Item<CSliderCtrl>(id)->SetTicFreq(10);
            Item<CSliderCtrl>(id)->SetPos(50);
        }
        CCheckListBox* lines = Item<CCheckListBox>(IDC_LINES);
        for (const wchar_t* s : {L"Microphone", L"Line In", L"Stereo Mix"}) lines->AddString(s);
        lines->SetCheck(0, 1);
        lines->SetCurSel(2);
        m_rows.InitList(TRUE, 18);
        m_rows.AddColumn(150, LVCFMT_LEFT, L"Name", TRUE);
        for (const wchar_t* s : {L"a.wav", L"b.mp3", L"c.ogg"}) m_rows.AddRow({s});
        m_rows.SetActiveRow(0);
        m_rows.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
        m_link.SetLink(TRUE, FALSE).SetTextColor(RGB(0, 0, 255)).SetFontUnderline(TRUE);
        return TRUE;
    }

    template <class T>
    T* Item(UINT id) {
        return dynamic_cast<T*>(GetDlgItem(static_cast<int>(id)));
    }

    CAdListCtrl m_rows;
    CAdLabel m_link;
};

// What one picture of the board shows, each place given in the picture's
// coordinates.
class BoardShot {
public:
    explicit BoardShot(CBoardDlg& dlg) : m_dlg(dlg), m_shot(Screenshot(dlg.GetWxWindow())) {}

    bool Ok() const { return m_shot.IsOk(); }
    const wxImage& Image() const { return m_shot; }

    // A control's rectangle, shrunk by inset on every side.
    wxRect RectOf(UINT id, int inset = 0) const {
        wxRect r = Wx(id)->GetScreenRect();
        r.Offset(-m_dlg.GetWxWindow()->GetScreenPosition());
        return r.Deflate(inset);
    }
    wxWindow* Wx(UINT id) const { return m_dlg.GetDlgItem(static_cast<int>(id))->GetWxWindow(); }

    // A toolkit widget's rectangle (in its own coordinates) in the picture.
    wxRect Place(GtkWidget* w, UINT owner, const GdkRectangle& r) const {
        int x = 0, y = 0;
        gtk_widget_translate_coordinates(w, static_cast<GtkWidget*>(Wx(owner)->GetHandle()), r.x, r.y, &x, &y);
        const wxRect o = RectOf(owner);
        return wxRect(o.x + x, o.y + y, r.width, r.height);
    }

    double Ink(const wxRect& r) const { return InkContrast(m_shot, r); }

    double Edge(wxPoint from, wxPoint step) const { return EdgeContrast(m_shot, from, step); }

private:
    CBoardDlg& m_dlg;
    wxImage m_shot;
};

// A check box's or radio button's box: the first thing right of its left
// edge, on the face.
double BoxEdge(const BoardShot& s, UINT id) {
    const wxRect r = s.RectOf(id);
    return s.Edge(wxPoint(r.x - 3, r.y + r.height / 2), wxPoint(1, 0));
}

// The square of that box (12 pixels), found the same way.
wxRect BoxSquare(const BoardShot& s, UINT id) {
    const wxRect r = s.RectOf(id);
    const int mid = r.y + r.height / 2;
    const COLORREF face = PixelAt(s.Image(), r.x - 3, mid);
    int x = r.x - 3;
    while (x < r.GetRight() && ColorDistance(PixelAt(s.Image(), x, mid), face) <= 12) ++x;
    return wxRect(x, mid - 6, 12, 12);
}

// The caption right of a check box's box.
wxRect CaptionOf(const BoardShot& s, UINT id) {
    wxRect r = s.RectOf(id, 1);
    r.x += 18;
    r.width -= 18;
    return r;
}

// The part of an edit whose text is all selected that shows the selection
// (its middle, where the selection's face is the most common colour).
wxRect SelectedTextOf(const BoardShot& s, UINT id) {
    const wxRect r = s.RectOf(id, 3);
    return wxRect(r.x, r.y, r.width / 3, r.height);
}

// A line of the check list, in the picture.
CheckListCells LineOf(const BoardShot& s, int line) {
    CheckListCells c = CheckListLine(static_cast<wxListBox*>(s.Wx(IDC_LINES)), line);
    const wxPoint at = s.RectOf(IDC_LINES).GetPosition();
    c.box.Offset(at);
    c.text.Offset(at);
    return c;
}

// The slider's thumb against what it touches: the face above it, the
// filled part of the track left of it and the empty part right of it.
struct ThumbEdges {
    double face = 1, filled = 1, empty = 1;
};
ThumbEdges ThumbOf(const BoardShot& s, UINT id) {
    GtkWidget* scale = static_cast<wxSlider*>(s.Wx(id))->m_scale;
    int start = 0, end = 0;
    gtk_range_get_slider_range(GTK_RANGE(scale), &start, &end);
    GdkRectangle track{};
    gtk_range_get_range_rect(GTK_RANGE(scale), &track);
    const wxRect t = s.Place(scale, id, GdkRectangle{start, track.y, end - start, track.height});
    // Walked toward the thumb's centre from well outside it.
    const int mid = t.y + t.height / 2, centre = t.x + t.width / 2, away = 20;
    ThumbEdges e;
    e.face = s.Edge(wxPoint(centre, s.RectOf(id).y), wxPoint(0, 1));
    e.filled = s.Edge(wxPoint(centre - away, mid), wxPoint(1, 0));
    e.empty = s.Edge(wxPoint(centre + away, mid), wxPoint(-1, 0));
    return e;
}

// For review: the board as one skin shows it, when VR_SCREENSHOT_DIR names
// a folder (contrast-<skin>.png).
void KeepPicture(const wxImage& shot, std::string skin) {
    const char* dir = std::getenv("VR_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    std::replace(skin.begin(), skin.end(), ' ', '-');
    const std::string path = std::string(dir) + "/contrast-" + skin + ".png";
    std::printf("screenshot %s (%d)\n", path.c_str(), shot.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG) ? 0 : 1);
}

struct SkinCase {
    const wchar_t* resource;  // "" for no skin
    const char* name;
};

const SkinCase kEverySkin[] = {{L"", "no skin"},
                               {L"DEVIOR", "Devior"},
                               {L"PURPLEOCEAN", "Purple Ocean"},
                               {L"LIGHTBLUE", "Light Blue"},
                               {L"DARKAREA", "Dark Area"},
                               {L"METALWORLD", "Metal World"},
                               {L"COFFEE", "Coffee"}};

class ContrastTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SkinKit_Initialize(nullptr, L"Veltrisco Recorder")); }
    void TearDown() override { SkinKit_Exit(); }
};

TEST_F(ContrastTest, EveryStateReadsInEverySkin) {
    for (const SkinCase& skin : kEverySkin) {
        SCOPED_TRACE(skin.name);
        if (*skin.resource) {
            ASSERT_TRUE(SkinKit_LoadSkinFromResource(nullptr, skin.resource, L"SKINKIT"));
            ASSERT_TRUE(SkinKit_SetDialogSkin(L"Dialog"));
        }
        CBoardDlg dlg;
        ASSERT_TRUE(dlg.Create(nullptr));
        dlg.GetWxWindow()->Move(30, 30);
        vrwx::ShowNow(dlg.GetWxWindow());
        const BoardShot s(dlg);
        ASSERT_TRUE(s.Ok());
        const CheckListCells ticked = LineOf(s, 0), unticked = LineOf(s, 1), selected = LineOf(s, 2);
        wxRect row;
        dlg.m_rows.List()->GetItemRect(1, row);
        row.Offset(s.RectOf(IDC_ROWS).GetPosition());
        wxRect active;
        dlg.m_rows.List()->GetItemRect(0, active);
        active.Offset(s.RectOf(IDC_ROWS).GetPosition());
        const ThumbEdges thumb = ThumbOf(s, IDC_SLIDER_ON);

        const struct {
            const char* what;
            double got, least;
        } measures[] = {
            {"label", s.Ink(s.RectOf(IDC_LABEL_ON)), 4.5},
            {"disabled label", s.Ink(s.RectOf(IDC_LABEL_OFF)), 4.5},
            {"check box caption", s.Ink(CaptionOf(s, IDC_BOX_ON)), 4.5},
            {"disabled check box caption", s.Ink(CaptionOf(s, IDC_BOX_OFF)), 4.5},
            {"edit", s.Ink(s.RectOf(IDC_EDIT_ON, 3)), 4.5},
            {"disabled edit", s.Ink(s.RectOf(IDC_EDIT_OFF, 3)), 4.5},
            {"push button", s.Ink(s.RectOf(IDC_PUSH_ON, 3)), 4.5},
            {"disabled push button", s.Ink(s.RectOf(IDC_PUSH_OFF, 3)), 4.5},
            {"drop-down list", s.Ink(s.RectOf(IDC_DROP_ON, 3)), 4.5},
            {"disabled drop-down list", s.Ink(s.RectOf(IDC_DROP_OFF, 3)), 4.5},
            {"check list line", s.Ink(unticked.text), 4.5},
            {"selected check list line", s.Ink(selected.text), 4.5},
            {"selected row", s.Ink(row.Deflate(0, 1)), 4.5},
            {"active row", s.Ink(active.Deflate(0, 1)), 4.5},
            {"link", s.Ink(s.RectOf(IDC_LINK)), 4.5},
            {"selected text", s.Ink(SelectedTextOf(s, IDC_EDIT_SELECTED)), 4.5},
            {"unticked box", BoxEdge(s, IDC_BOX_ON), 3},
            {"ticked box", BoxEdge(s, IDC_TICKED_ON), 3},
            {"disabled unticked box", BoxEdge(s, IDC_BOX_OFF), 3},
            {"disabled ticked box", BoxEdge(s, IDC_TICKED_OFF), 3},
            {"radio button's circle", BoxEdge(s, IDC_RADIO_ON), 3},
            {"disabled radio button's circle", BoxEdge(s, IDC_RADIO_OFF), 3},
            {"ticked box in the check list", CheckListBoxEdge(s.Image(), ticked.box), 3},
            {"unticked box in the check list", CheckListBoxEdge(s.Image(), unticked.box), 3},
            {"slider's thumb on the face", thumb.face, 3},
            {"slider's thumb on the filled track", thumb.filled, 3},
            {"slider's thumb on the empty track", thumb.empty, 3},
        };
        for (const auto& m : measures) EXPECT_GE(m.got, m.least) << m.what;
        KeepPicture(s.Image(), skin.name);

        // A list that has the focus draws its selected rows apart.
        dlg.m_rows.SetFocus();
        ASSERT_TRUE(PumpFor([&] { return dlg.m_rows.List()->HasFocus(); }));
        EXPECT_GE(BoardShot(dlg).Ink(row.Deflate(0, 1)), 4.5) << "selected row of the list with the focus";

        // The same control enabled and disabled; a box's mark needs less
        // contrast than text, so a box that keeps its face must fade more.
        const struct {
            const char* what;
            wxRect enabled, disabled;
            double inkRatio;
        } pairs[] = {
            {"label", s.RectOf(IDC_LABEL_ON), s.RectOf(IDC_LABEL_OFF), 0.8},
            {"check box", s.RectOf(IDC_BOX_ON), s.RectOf(IDC_BOX_OFF), 0.8},
            {"ticked box (its middle)", BoxSquare(s, IDC_TICKED_ON).Deflate(3), BoxSquare(s, IDC_TICKED_OFF).Deflate(3),
             0.6},
            {"radio button", s.RectOf(IDC_RADIO_ON), s.RectOf(IDC_RADIO_OFF), 0.8},
            {"ticked radio button's circle (its middle)", BoxSquare(s, IDC_RADIO_ON).Deflate(3),
             BoxSquare(s, IDC_RADIO_OFF).Deflate(3), 0.6},
            {"edit", s.RectOf(IDC_EDIT_ON, 3), s.RectOf(IDC_EDIT_OFF, 3), 0.8},
            {"push button", s.RectOf(IDC_PUSH_ON, 3), s.RectOf(IDC_PUSH_OFF, 3), 0.8},
            {"drop-down list", s.RectOf(IDC_DROP_ON, 3), s.RectOf(IDC_DROP_OFF, 3), 0.8},
            {"slider", s.RectOf(IDC_SLIDER_ON), s.RectOf(IDC_SLIDER_OFF), 0.8},
        };
        for (const auto& p : pairs)
            EXPECT_EQ(DisabledLookFault(s.Image(), p.enabled, s.Image(), p.disabled, p.inkRatio), "")
                << "disabled " << p.what;
        dlg.DestroyWindow();
    }
}

}  // namespace
