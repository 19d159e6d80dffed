// A small dialog with every kind of control the window layer and the
// program's own controls offer; the window tests drive it and the
// screenshot tool pictures it.
#pragma once

#include <vector>

#include "platform/wx/dialog.h"
#include "ui/controls/AdLabel.h"
#include "ui/controls/AdListCtrl.h"
#include "ui/controls/EasyCtrls.h"
#include "ui/controls/VTTreeCtrl.h"

namespace uitest {

// The template and DDX_Control find controls by these numbers, so each must be unique within the
// dialog.
enum : UINT {
    IDD_SAMPLE = 900,
    IDC_BUTTON = 1001,
    IDC_CHECK = 1002,
    IDC_RADIO1 = 1003,
    IDC_RADIO2 = 1004,
    IDC_EDIT = 1005,
    IDC_COMBO = 1006,
    IDC_SLIDER = 1007,
    IDC_PROGRESS = 1008,
    IDC_LIST = 1009,
    IDC_TREE = 1010,
    IDC_LABEL = 1011,
    IDC_GROUP = 1012,
    IDC_PLAY = 1013,
    IDC_RECORD = 1014,
    IDC_LINK = 1015,
    IDC_RESERVED = 5100,  // the toolkit's own OK id: must be moved aside
};

// Built on the first call and kept for the program's life. Each entry gives a kind, an id and a
// caption, then x, y, width and height, and optional style bits; the dialog itself is 270 by 190.
inline const vrwx::DlgTemplate& SampleTemplate() {
    using vrwx::DlgKind;
    static const vrwx::DlgTemplate t = {
        IDD_SAMPLE,
        L"Window layer sample",
        270,
        190,
        {
            {DlgKind::GroupBox, IDC_GROUP, L"Transport", 190, 4, 74, 36},
            {DlgKind::PushButton, IDC_PLAY, L"", 197, 16, 28, 18},
            {DlgKind::PushButton, IDC_RECORD, L"", 229, 16, 28, 18},
            {DlgKind::PushButton, IDC_BUTTON, L"Button", 7, 7, 54, 15},
            {DlgKind::PushButton, IDC_RESERVED, L"Reserved", 66, 7, 54, 15},
            {DlgKind::CheckBox, IDC_CHECK, L"Check box", 7, 27, 70, 11},
            {DlgKind::RadioButton, IDC_RADIO1, L"One", 80, 27, 40, 11, WS_GROUP},
            {DlgKind::RadioButton, IDC_RADIO2, L"Two", 124, 27, 40, 11},
            {DlgKind::Edit, IDC_EDIT, L"", 7, 44, 110, 14},
            {DlgKind::ComboBox, IDC_COMBO, L"", 124, 44, 80, 80, CBS_DROPDOWNLIST},
            {DlgKind::Slider, IDC_SLIDER, L"", 7, 62, 130, 16},
            {DlgKind::Progress, IDC_PROGRESS, L"", 144, 65, 120, 10},
            {DlgKind::ListView, IDC_LIST, L"", 7, 82, 160, 62, LVS_REPORT | LVS_SHOWSELALWAYS},
            {DlgKind::TreeView, IDC_TREE, L"", 172, 82, 92, 62, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT},
            {DlgKind::Static, IDC_LABEL, L"Gradient label", 7, 150, 160, 14, SS_CENTER | SS_CENTERIMAGE},
            {DlgKind::Static, IDC_LINK, L"www.example.com", 7, 168, 100, 10},
            {DlgKind::DefPushButton, IDOK, L"OK", 156, 170, 50, 15},
            {DlgKind::PushButton, IDCANCEL, L"Cancel", 212, 170, 50, 15},
        },
    };
    return t;
}

class CSampleDlg : public CDialog {
public:
    explicit CSampleDlg(CWnd* parent = nullptr) : CDialog(SampleTemplate(), parent) {}

    // Binds each member to the window the template created with the same id, so the member calls
    // in OnInitDialog act on those windows. The check box, radio buttons, slider and progress bar
    // have no member and are reached through GetDlgItem.
    void DoDataExchange(CDataExchange* pDX) override {
        CDialog::DoDataExchange(pDX);
        DDX_Control(pDX, IDC_PLAY, m_play);
        DDX_Control(pDX, IDC_RECORD, m_record);
        DDX_Control(pDX, IDC_EDIT, m_edit);
        DDX_Control(pDX, IDC_COMBO, m_combo);
        DDX_Control(pDX, IDC_LIST, m_list);
        DDX_Control(pDX, IDC_TREE, m_tree);
        DDX_Control(pDX, IDC_LABEL, m_label);
        DDX_Control(pDX, IDC_LINK, m_link);
    }

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // The play and record buttons show a symbol letter instead of a caption, each with a
        // tooltip.
        m_play.SetSymbolText(L"B");
        m_play.SetToolTipText(L"Play");
        m_record.SetSymbolText(L"A");
        m_record.SetToolTipText(L"Record");
        m_edit.SetWindowText(L"My Recording 01");
        m_edit.SetFileNameFilter(TRUE);
        m_combo.AddString(L"MP3");
        m_combo.AddString(L"OGG");
        m_combo.AddString(L"WAV");
        m_combo.SetCurSel(0);
        // Rows are added out of sorted order (b, a, c) in two sortable columns; SetActiveRow(1)
        // marks the second row.
        m_list.EnableSort(TRUE);
        m_list.InitList(TRUE, 18);
        m_list.AddColumn(120, LVCFMT_LEFT, L"Name", TRUE);
        m_list.AddColumn(60, LVCFMT_RIGHT, L"Size", TRUE);
        m_list.AddRow({L"b.mp3", L"10 KB"});
        m_list.AddRow({L"a.wav", L"9 KB"});
        m_list.AddRow({L"c.ogg", L"100 KB"});
        m_list.SetActiveRow(1);
        // Two top-level items, each with children; ExpandAll opens them so the children appear in
        // pictures.
        HTREEITEM enc = m_tree.InsertItem(L"Encoder");
        m_tree.InsertItem(L"MP3", enc);
        m_tree.InsertItem(L"OGG", enc);
        HTREEITEM autoMode = m_tree.InsertItem(L"Automatic Mode");
        m_tree.InsertItem(L"Silent Detector", autoMode);
        m_tree.ExpandAll();
        // The setters return the label itself, so they chain: a background running from one blue
        // to another, with white text.
        m_label.SetBkColor(RGB(0, 64, 160), RGB(160, 220, 255), TRUE).SetTextColor(RGB(255, 255, 255));
        // The second label acts as a link: blue, underlined and showing the hand cursor.
        m_link.SetLink(TRUE, FALSE).SetTextColor(RGB(0, 0, 255)).SetFontUnderline(TRUE);
        m_link.SetLinkCursor(LoadCursor(nullptr, IDC_HAND));
        // dynamic_cast gives null when the window is not of that class, and the call is then
        // skipped; the progress bar is set to 60 and the slider to 30.
        if (auto* p = dynamic_cast<CProgressCtrl*>(GetDlgItem(IDC_PROGRESS))) p->SetPos(60);
        if (auto* s = dynamic_cast<CSliderCtrl*>(GetDlgItem(IDC_SLIDER))) s->SetPos(30);
        return TRUE;
    }

    // Members exist only for the controls that need the program's own classes, each bound in
    // DoDataExchange.
    CEasyButton m_play;
    CEasyButton m_record;
    CEasyEdit m_edit;
    CEasyComboBox m_combo;
    CAdListCtrl m_list;
    CVTTreeCtrl m_tree;
    CAdLabel m_label;
    CAdLabel m_link;
};

}  // namespace uitest
