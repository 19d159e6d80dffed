#include "platform/wx/controls_shared.h"
#include "platform/wx/logic/skindef.h"
#include "platform/wx/updown.h"

#include <wx/checklst.h>

// ---------------------------------------------------------------------
// Template controls

namespace vrwx {

namespace {

// The caption label of a button, check box or radio button ends in "..."
// when the control is narrower than its text, rather than asking the
// toolkit for more room than the layout gives.
void LetCaptionGiveWay(wxWindow* w) {
    GtkWidget* g = w->GetHandle();
    if (!g || !GTK_IS_BIN(g)) return;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(g));
    if (child && GTK_IS_LABEL(child)) gtk_label_set_ellipsize(GTK_LABEL(child), PANGO_ELLIPSIZE_END);
}

// A control given less than the toolkit's minimum size is drawn wrongly
// (and the toolkit complains): it grows to that size, about its centre
// line where it grows in height.
void GrowToToolkitMinimum(wxWindow* w) {
    GtkWidget* g = w->GetHandle();
    if (!g) return;
    GtkRequisition need{};
    gtk_widget_get_preferred_size(g, &need, nullptr);
    const wxRect r = w->GetRect();
    if (need.width <= r.width && need.height <= r.height) return;
    const int cy = std::max(r.height, need.height);
    w->SetSize(r.x, r.y - (cy - r.height) / 2, std::max(r.width, need.width), cy);
}

}  // namespace

int TemplateTextWidth(const DlgControl& c, wxWindow* w) {
    if (!w || !c.text || !*c.text) return 0;
    switch (c.kind) {
        case DlgKind::Static: {
            const DWORD type = c.style & SS_TYPEMASK;
            if (type > SS_RIGHT && type != SS_LEFTNOWORDWRAP) return 0;  // pictures, frames, owner-drawn
            const wxString text = w->GetLabel();
            if (text.Contains(wxS("\n"))) return 0;
            int tw = 0, th = 0;
            w->GetTextExtent(text, &tw, &th);
            // Text taller than one line wraps within its width.
            if (th > 0 && w->GetSize().y >= 2 * th) return 0;
            return tw + 1;
        }
        case DlgKind::PushButton:
        case DlgKind::DefPushButton:
        case DlgKind::CheckBox:
        case DlgKind::RadioButton: {
            GtkWidget* g = w->GetHandle();
            if (!g) return 0;
            int minW = 0, natW = 0;
            gtk_widget_get_preferred_width(g, &minW, &natW);
            return natW;
        }
        default:
            return 0;
    }
}

namespace {

// A made control: the toolkit's window and the wrapper the program sees.
struct Made {
    wxWindow* w = nullptr;
    std::unique_ptr<CWnd> wrap;
};

// Where a control goes and what its template says about it; `style` is
// the wrapper's style, completed by the makers.
struct Place {
    const DlgControl& c;
    wxWindow* parent;
    int id;
    wxPoint pos;
    wxSize size;
    wxString text;
    DWORD style;
};

Made MakeButtonKind(Place& p) {
    Made m;
    m.wrap = std::make_unique<CButton>();
    switch (p.c.kind) {
        case DlgKind::CheckBox:
            m.w = new wxCheckBox(p.parent, p.id, p.text, p.pos, p.size);
            if ((p.style & BS_TYPEMASK) == 0) p.style |= BS_AUTOCHECKBOX;
            break;
        case DlgKind::RadioButton:
            m.w = new wxRadioButton(p.parent, p.id, p.text, p.pos, p.size, (p.style & WS_GROUP) ? wxRB_GROUP : 0);
            if ((p.style & BS_TYPEMASK) == 0) p.style |= BS_AUTORADIOBUTTON;
            break;
        case DlgKind::GroupBox:
            m.w = new wxStaticBox(p.parent, p.id, p.text, p.pos, p.size);
            p.style = (p.style & ~BS_TYPEMASK) | BS_GROUPBOX;
            break;
        default: {
            auto* b = new wxButton(p.parent, p.id, p.text, p.pos, p.size);
            if (p.c.kind == DlgKind::DefPushButton) {
                b->SetDefault();
                p.style |= BS_DEFPUSHBUTTON;
            }
            m.w = b;
            break;
        }
    }
    return m;
}

Made MakeStatic(Place& p) {
    Made m;
    long align = wxALIGN_LEFT;
    DWORD type = p.style & SS_TYPEMASK;
    if (type == SS_CENTER) align = wxALIGN_CENTRE_HORIZONTAL;
    if (type == SS_RIGHT) align = wxALIGN_RIGHT;
    if (type == SS_ETCHEDHORZ) {
        // Two rows, a shadow over a highlight, in the window's colours or
        // its skin's (the style class kEtchedLineClass).
        m.w = new wxStaticLine(p.parent, p.id, p.pos, wxSize(p.size.x, 2), wxLI_HORIZONTAL);
        if (GtkWidget* g = m.w->GetHandle())
            gtk_style_context_add_class(gtk_widget_get_style_context(g), kEtchedLineClass);
        m.w->SetSize(p.pos.x, p.pos.y, p.size.x, 2);
    } else
        m.w = new wxStaticText(p.parent, p.id, p.text, p.pos, p.size, align | wxST_NO_AUTORESIZE);
    m.wrap = std::make_unique<CStatic>();
    return m;
}

Made MakeEdit(Place& p) {
    Made m;
    const DWORD style = p.style;
    long f = 0;
    if (style & ES_MULTILINE) f |= wxTE_MULTILINE | wxTE_NO_VSCROLL;
    if ((style & ES_MULTILINE) && (style & WS_VSCROLL)) f &= ~wxTE_NO_VSCROLL;
    if (style & ES_READONLY) f |= wxTE_READONLY;
    if (style & ES_PASSWORD) f |= wxTE_PASSWORD;
    if (style & ES_CENTER) f |= wxTE_CENTRE;
    if (style & ES_RIGHT) f |= wxTE_RIGHT;
    m.w = new wxTextCtrl(p.parent, p.id, wxString(ToCrlfFree(p.c.text)), p.pos, p.size, f);
    m.wrap = std::make_unique<CEdit>();
    return m;
}

Made MakeComboBox(Place& p) {
    Made m;
    // The template height holds the dropped list; the box itself takes its
    // natural height.
    wxSize sz(p.size.x, -1);
    if ((p.style & 0x3u) == CBS_DROPDOWN || (p.style & 0x3u) == CBS_SIMPLE) {
        m.w = new wxComboBox(p.parent, p.id, p.text, p.pos, sz, 0, nullptr,
                             wxCB_DROPDOWN | ((p.style & CBS_SORT) ? wxCB_SORT : 0));
    } else {
        p.style = (p.style & ~0x3u) | CBS_DROPDOWNLIST;
        m.w = new wxChoice(p.parent, p.id, p.pos, sz, 0, nullptr, (p.style & CBS_SORT) ? wxCB_SORT : 0);
    }
    m.w->SetSize(p.pos.x, p.pos.y, p.size.x, m.w->GetBestSize().y);
    m.wrap = std::make_unique<CComboBox>();
    return m;
}

// Without WS_HSCROLL a list box cuts a line wider than itself: no
// horizontal scroll bar (the toolkit's would lie over its last line).
void NoHorizontalScrollBar(wxWindow* w) {
    GtkWidget* g = w->GetHandle();
    if (!g || !GTK_IS_SCROLLED_WINDOW(g)) return;
    GtkPolicyType vertical = GTK_POLICY_AUTOMATIC;
    gtk_scrolled_window_get_policy(GTK_SCROLLED_WINDOW(g), nullptr, &vertical);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(g), GTK_POLICY_EXTERNAL, vertical);
}

Made MakeListBox(Place& p) {
    Made m;
    long f = 0;
    if (p.style & LBS_MULTIPLESEL) f |= wxLB_MULTIPLE;
    if (p.style & LBS_EXTENDEDSEL) f |= wxLB_EXTENDED;
    if (p.style & LBS_SORT) f |= wxLB_SORT;
    if (p.style & LBS_OWNERDRAWFIXED) {
        m.w = new wxCheckListBox(p.parent, p.id, p.pos, p.size, 0, nullptr, f);
        m.wrap = std::make_unique<CCheckListBox>();
    } else {
        m.w = new wxListBox(p.parent, p.id, p.pos, p.size, 0, nullptr, f);
        m.wrap = std::make_unique<CListBox>();
    }
    if (!(p.style & WS_HSCROLL)) NoHorizontalScrollBar(m.w);
    return m;
}

Made MakeListView(Place& p) {
    Made m;
    long f = wxLC_REPORT | wxBORDER_THEME;
    if (p.style & LVS_SINGLESEL) f |= wxLC_SINGLE_SEL;
    if (p.style & LVS_EDITLABELS) f |= wxLC_EDIT_LABELS;
    if (p.style & LVS_NOCOLUMNHEADER) f |= wxLC_NO_HEADER;
    if (p.style & LVS_OWNERDATA)
        m.w = vrwx::MakeOwnerDataList(p.parent, p.id, p.pos.x, p.pos.y, p.size.x, p.size.y, f);
    else
        m.w = new wxListCtrl(p.parent, p.id, p.pos, p.size, f);
    m.wrap = std::make_unique<CListCtrl>();
    return m;
}

Made MakeTreeView(Place& p) {
    Made m;
    long f = wxTR_HIDE_ROOT | wxTR_SINGLE | wxBORDER_THEME;
    if (p.style & TVS_HASBUTTONS) f |= wxTR_HAS_BUTTONS;
    if (p.style & TVS_LINESATROOT) f |= wxTR_LINES_AT_ROOT;
    if (!(p.style & TVS_HASLINES)) f |= wxTR_NO_LINES;
    m.w = new wxTreeCtrl(p.parent, p.id, p.pos, p.size, f);
    m.wrap = std::make_unique<CTreeCtrl>();
    return m;
}

// The gauge, the slider, the spin arrows, the date field and the custom
// window.
Made MakeOther(Place& p) {
    Made m;
    switch (p.c.kind) {
        case DlgKind::Progress:
            m.w = new wxGauge(p.parent, p.id, 100, p.pos, p.size, wxGA_HORIZONTAL | wxGA_SMOOTH);
            m.wrap = std::make_unique<CProgressCtrl>();
            break;
        case DlgKind::Slider:
            m.w = new wxSlider(p.parent, p.id, 0, 0, 100, p.pos, p.size,
                               (p.style & TBS_VERT) ? wxSL_VERTICAL : wxSL_HORIZONTAL);
            m.wrap = std::make_unique<CSliderCtrl>();
            break;
        case DlgKind::Spin:
            m.w = new UpDownArrows(p.parent, p.id, p.pos, p.size, (p.style & UDS_HORZ) != 0);
            m.wrap = std::make_unique<CSpinButtonCtrl>();
            break;
        case DlgKind::DateTime:
            m.w = MakeDateTimeControl(p.parent, p.id, p.pos, p.size, p.style);
            m.wrap = std::make_unique<CDateTimeCtrl>();
            break;
        default:
            m.w = new wxWindow(p.parent, p.id, p.pos, p.size, wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS);
            m.wrap = std::make_unique<CWnd>();
            break;
    }
    return m;
}

Made MakeControl(Place& p) {
    switch (p.c.kind) {
        case DlgKind::PushButton:
        case DlgKind::DefPushButton:
        case DlgKind::CheckBox:
        case DlgKind::RadioButton:
        case DlgKind::GroupBox: return MakeButtonKind(p);
        case DlgKind::Static: return MakeStatic(p);
        case DlgKind::Edit: return MakeEdit(p);
        case DlgKind::ComboBox: return MakeComboBox(p);
        case DlgKind::ListBox: return MakeListBox(p);
        case DlgKind::ListView: return MakeListView(p);
        case DlgKind::TreeView: return MakeTreeView(p);
        default: return MakeOther(p);
    }
}

// Captions give way and controls reach the toolkit's minimum size.
void FitToToolkit(DlgKind kind, wxWindow* w) {
    switch (kind) {
        case DlgKind::PushButton:
        case DlgKind::DefPushButton:
        case DlgKind::CheckBox:
        case DlgKind::RadioButton:
            LetCaptionGiveWay(w);
            GrowToToolkitMinimum(w);
            break;
        case DlgKind::Spin:
        case DlgKind::Slider:
            GrowToToolkitMinimum(w);
            break;
        default:
            // Text wraps or is cut within the rectangle; lists, edits and
            // combo boxes scroll or take their own height.
            break;
    }
}

}  // namespace

std::unique_ptr<CWnd> CreateTemplateControl(const DlgControl& c, wxWindow* parent, int x, int y, int cx, int cy) {
    Place p{c, parent, WxIdFromCtrlId(c.id), wxPoint(x, y), wxSize(cx, cy), wxString(c.text ? c.text : L""), c.style};
    Made m = MakeControl(p);
    FitToToolkit(c.kind, m.w);
    DWORD style = p.style;
    if (!c.hidden) style |= WS_VISIBLE;
    m.wrap->SetStyleBits(style, c.exStyle);
    m.wrap->SetDlgCtrlID(static_cast<int>(c.id));
    if (c.hidden) m.w->Hide();
    if (c.style & WS_DISABLED) m.w->Disable();
    m.wrap->Attach(m.w, false);
    return std::move(m.wrap);
}

}  // namespace vrwx
