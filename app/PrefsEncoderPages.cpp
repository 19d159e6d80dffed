// The encoder pages: the summary, WAV/APE/FLAC, MP3, OGG and WMA.
#include "app/PrefsPages.h"
#include "app/core/ProductStrings.h"
#include "codecs/wma/WMCodec.h"

using vrwx::DlgKind;

namespace {

// Tooltip for the disabled VBR box on the WMA page; UpdateControls sets it when the encoder is
// loaded and its version check passes.
const wchar_t* const kWmaNoVbrTip = L"VBR is not available: the WMA encoder writes constant bit rates only.";

// Controls shared by the encoder pages.
#define IDC_ENC_RATE 1026
#define IDC_ENC_BITS 1042
#define IDC_ENC_CHANNELS 1044
#define IDC_ENC_APE 1045
#define IDC_ENC_FLAC 1046
#define IDC_ENC_FLAC_LABEL 1103
#define IDC_MP3_MIN_LABEL 1031
#define IDC_MP3_VBR 1032
#define IDC_MP3_MIN 1033
#define IDC_MP3_COPYRIGHT 1034
#define IDC_MP3_ORIGINAL 1035
#define IDC_MP3_PRIVATE 1036
#define IDC_MP3_UNICODE 1037
#define IDC_MP3_MAX_LABEL 1046
#define IDC_MP3_MAX 1047
#define IDC_QUALITY 1113
#define IDC_QUALITY_VALUE 1118
#define IDC_OGG_ABR 1110
#define IDC_OGG_CBR 1111
#define IDC_OGG_VBR 1112
#define IDC_OGG_NOMINAL_VALUE 1120
#define IDC_OGG_NOM 1121
#define IDC_SUM_WAV 1125
#define IDC_SUM_MP3 1109
#define IDC_SUM_WMA 1110
#define IDC_SUM_OGG 1111
#define IDC_WMA_VBR 1058
#define IDC_WMA_LINK 1059
#define IDC_WMA_LIST 1123
#define IDC_WMA_LIST_LABEL 1115

// The summary boxes are multi-line and read-only, so the summary text wraps and cannot be edited.
constexpr DWORD kReadOnlyMulti = ES_MULTILINE | ES_READONLY;

// One read-only summary per format. The labels use 0xFFFF because the code never looks them up;
// OnShowPage writes only the four edits.
vrwx::DlgTemplate SummaryTemplate() {
    return CPrefsSubDlg::PageTemplate(
        207, {{DlgKind::GroupBox, 0xFFFF, L"Current Settings", 2, 2, 184, 116},
              {DlgKind::Static, 0xFFFF, L"WAV:", 8, 14, 24, 8},
              {DlgKind::Edit, IDC_SUM_WAV, L"", 36, 12, 146, 24, kReadOnlyMulti},
              {DlgKind::Static, 0xFFFF, L"MP3:", 8, 40, 24, 8},
              {DlgKind::Edit, IDC_SUM_MP3, L"", 36, 38, 146, 24, kReadOnlyMulti},
              {DlgKind::Static, 0xFFFF, L"WMA:", 8, 66, 24, 8},
              {DlgKind::Edit, IDC_SUM_WMA, L"", 36, 64, 146, 24, kReadOnlyMulti},
              {DlgKind::Static, 0xFFFF, L"OGG:", 8, 92, 24, 8},
              {DlgKind::Edit, IDC_SUM_OGG, L"", 36, 90, 146, 24, kReadOnlyMulti}});
}

// The FLAC label and list carry the same trailing flag as the frame's static, and OnInitDialog
// shows both explicitly after filling the list.
vrwx::DlgTemplate WavTemplate() {
    return CPrefsSubDlg::PageTemplate(
        209, {{DlgKind::Static, 0xFFFF, L"SPS:", 10, 12, 50, 8},
              {DlgKind::ComboBox, IDC_ENC_RATE, L"", 70, 10, 80, 100},
              {DlgKind::Static, 0xFFFF, L"Bits:", 10, 32, 50, 8},
              {DlgKind::ComboBox, IDC_ENC_BITS, L"", 70, 30, 80, 60},
              {DlgKind::Static, 0xFFFF, L"Channels:", 10, 52, 50, 8},
              {DlgKind::ComboBox, IDC_ENC_CHANNELS, L"", 70, 50, 80, 60},
              {DlgKind::Static, 0xFFFF, L"APE Level:", 10, 72, 55, 8},
              {DlgKind::ComboBox, IDC_ENC_APE, L"", 70, 70, 80, 60},
              {DlgKind::Static, IDC_ENC_FLAC_LABEL, L"FLAC Level:", 10, 92, 55, 8, 0, 0, true},
              {DlgKind::ComboBox, IDC_ENC_FLAC, L"", 70, 90, 80, 100, 0, 0, true}});
}

// The slider sits between the Low and High labels, and IDC_QUALITY_VALUE echoes its number. The
// minimum and maximum lists use IDs that the OGG page also uses for its own lists.
vrwx::DlgTemplate Mp3Template() {
    return CPrefsSubDlg::PageTemplate(
        210, {{DlgKind::Static, 0xFFFF, L"SPS:", 6, 8, 60, 8},
              {DlgKind::ComboBox, IDC_ENC_RATE, L"", 68, 6, 58, 100},
              {DlgKind::Static, 0xFFFF, L"Channels:", 6, 24, 60, 8},
              {DlgKind::ComboBox, IDC_ENC_CHANNELS, L"", 68, 22, 58, 60},
              {DlgKind::CheckBox, IDC_MP3_VBR, L"Enable VBR", 130, 8, 56, 10},
              {DlgKind::Static, IDC_MP3_MIN_LABEL, L"BitRate:", 6, 40, 62, 8},
              {DlgKind::ComboBox, IDC_MP3_MIN, L"", 68, 38, 58, 100},
              {DlgKind::Static, IDC_MP3_MAX_LABEL, L"Maximum BitRate:", 6, 56, 62, 8},
              {DlgKind::ComboBox, IDC_MP3_MAX, L"", 68, 54, 58, 100},
              {DlgKind::Static, 0xFFFF, L"Low", 6, 74, 16, 8},
              {DlgKind::Slider, IDC_QUALITY, L"", 22, 72, 110, 12},
              {DlgKind::Static, 0xFFFF, L"High", 134, 74, 18, 8},
              {DlgKind::Static, IDC_QUALITY_VALUE, L"", 156, 74, 20, 8},
              {DlgKind::CheckBox, IDC_MP3_COPYRIGHT, L"Copyright", 6, 92, 55, 10},
              {DlgKind::CheckBox, IDC_MP3_ORIGINAL, L"Original", 64, 92, 55, 10},
              {DlgKind::CheckBox, IDC_MP3_PRIVATE, L"Private", 122, 92, 55, 10},
              {DlgKind::CheckBox, IDC_MP3_UNICODE, L"Unicode ID3 Tag", 6, 108, 90, 10}});
}

// WS_GROUP on the VBR radio starts the button group. The CBR radio sits beside the nominal list,
// and the ABR radio sits beside the minimum and maximum lists.
vrwx::DlgTemplate OggTemplate() {
    return CPrefsSubDlg::PageTemplate(
        212, {{DlgKind::Static, 0xFFFF, L"SPS:", 6, 8, 40, 8},
              {DlgKind::ComboBox, IDC_ENC_RATE, L"", 50, 6, 64, 100},
              {DlgKind::Static, 0xFFFF, L"Channels:", 6, 24, 40, 8},
              {DlgKind::ComboBox, IDC_ENC_CHANNELS, L"", 50, 22, 64, 60},
              {DlgKind::RadioButton, IDC_OGG_VBR, L"VBR", 6, 42, 40, 10, WS_GROUP},
              {DlgKind::RadioButton, IDC_OGG_CBR, L"CBR", 6, 76, 40, 10},
              {DlgKind::RadioButton, IDC_OGG_ABR, L"ABR", 6, 92, 40, 10},
              {DlgKind::Static, 0xFFFF, L"Low", 48, 43, 16, 8},
              {DlgKind::Slider, IDC_QUALITY, L"", 64, 41, 90, 12},
              {DlgKind::Static, 0xFFFF, L"High", 154, 43, 18, 8},
              {DlgKind::Static, IDC_QUALITY_VALUE, L"", 174, 43, 14, 8},
              {DlgKind::Static, 0xFFFF, L"Nominal Bitrate(44.1KHz 16Bit Stereo)", 48, 58, 104, 8},
              {DlgKind::Static, IDC_OGG_NOMINAL_VALUE, L"", 154, 58, 34, 8},
              {DlgKind::ComboBox, IDC_OGG_NOM, L"", 48, 74, 56, 100},
              {DlgKind::ComboBox, IDC_MP3_MIN, L"", 48, 90, 56, 100},
              {DlgKind::ComboBox, IDC_MP3_MAX, L"", 110, 90, 56, 100}});
}

// OnInitDialog turns the static at the bottom into a clickable link.
vrwx::DlgTemplate WmaTemplate() {
    return CPrefsSubDlg::PageTemplate(
        211, {{DlgKind::CheckBox, IDC_WMA_VBR, L"Use VBR", 6, 6, 60, 10},
              {DlgKind::Static, 0xFFFF, L"SPS:", 6, 24, 40, 8},
              {DlgKind::ComboBox, IDC_ENC_RATE, L"", 56, 22, 70, 100},
              {DlgKind::Static, 0xFFFF, L"Channels:", 6, 42, 40, 8},
              {DlgKind::ComboBox, IDC_ENC_CHANNELS, L"", 56, 40, 70, 60},
              {DlgKind::Static, IDC_WMA_LIST_LABEL, L"BitRate:", 6, 60, 40, 8},
              {DlgKind::ComboBox, IDC_WMA_LIST, L"", 56, 58, 70, 100},
              {DlgKind::Static, IDC_WMA_LINK, L"Download Windows Media Audio Codecs", 6, 100, 170, 10}});
}

// The entries follow the order of prefs::PageRates, so a selected index maps straight back to a
// rate, as the WAV rate handler does with PageRates()[i].
void FillRates(CComboBox& cb) {
    cb.ResetContent();
    for (int r : prefs::PageRates()) cb.AddString(prefs::RateText(r).c_str());
}

// The format receives the value and then the unit. With "%3d%s", 64 becomes " 64Kbps" and 128
// becomes "128Kbps", so short values line up.
void FillKbps(CComboBox& cb, const std::vector<int>& values, const wchar_t* format) {
    cb.ResetContent();
    for (int v : values) cb.AddString(CString::FormatNew(format, v, L"Kbps").c_str());
}

}  // namespace

// ---------------------------------------------------------------------
// Summary

CPageEncoder::CPageEncoder(const CRecOption_Encoder_WAV& wav, const CRecOption_Encoder_MP3& mp3,
                           const CRecOption_Encoder_WMA& wma, const CRecOption_Encoder_OGG& ogg)
    : CPrefsSubDlg(SummaryTemplate()), m_wav(wav), m_mp3(mp3), m_wma(wma), m_ogg(ogg) {}

// The four texts are rebuilt from the settings each time the frame shows the page, not once when
// the window is created.
void CPageEncoder::OnShowPage() {
    SetDlgItemText(IDC_SUM_WAV, prefs::WavSummary(m_wav).c_str());
    SetDlgItemText(IDC_SUM_MP3, prefs::Mp3Summary(m_mp3).c_str());
    SetDlgItemText(IDC_SUM_WMA, prefs::WmaSummary(m_wma).c_str());
    SetDlgItemText(IDC_SUM_OGG, prefs::OggSummary(m_ogg).c_str());
}

// ---------------------------------------------------------------------
// WAV/APE/FLAC

CPageEncoderWAV::CPageEncoderWAV(CRecOption_Encoder_WAV& s) : CPrefsSubDlg(WavTemplate()), m_s(s) {
    // A selection outside PageRates, including -1 for no selection, leaves SPS untouched.
    MapCommand(IDC_ENC_RATE, CBN_SELENDOK, [this] {
        const int i = m_cbRate.GetCurSel();
        if (i >= 0 && i < static_cast<int>(prefs::PageRates().size())) m_s.SPS = prefs::PageRates()[static_cast<size_t>(i)];
    });
    MapCommand(IDC_ENC_BITS, CBN_SELENDOK, [this] {
        // Index 0 is " 8 Bit" and gives 8; any other index gives 16.
        if (const int i = m_cbBits.GetCurSel(); i >= 0) m_s.BPS = i == 0 ? 8 : 16;
    });
    MapCommand(IDC_ENC_CHANNELS, CBN_SELENDOK, [this] {
        // Mono at index 0 stores 1 channel and Stereo at index 1 stores 2.
        if (const int i = m_cbChannels.GetCurSel(); i >= 0) m_s.Channels = i + 1;
    });
    MapCommand(IDC_ENC_APE, CBN_SELENDOK, [this] {
        // The APE and FLAC handlers store the list index itself as the level, so each list's order
        // must match the levels.
        if (const int i = m_cbApe.GetCurSel(); i >= 0) m_s.CompressionLevelIndex = i;
    });
    MapCommand(IDC_ENC_FLAC, CBN_SELENDOK, [this] {
        if (const int i = m_cbFlac.GetCurSel(); i >= 0) m_s.CompressionLevelFlac = i;
    });
}

void CPageEncoderWAV::DoDataExchange(CDataExchange* pDX) {
    CPrefsSubDlg::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ENC_RATE, m_cbRate);
    DDX_Control(pDX, IDC_ENC_BITS, m_cbBits);
    DDX_Control(pDX, IDC_ENC_CHANNELS, m_cbChannels);
    DDX_Control(pDX, IDC_ENC_APE, m_cbApe);
    DDX_Control(pDX, IDC_ENC_FLAC, m_cbFlac);
}

// UpdateControls runs last because it selects entries by index in the lists filled here.
BOOL CPageEncoderWAV::OnInitDialog() {
    CPrefsSubDlg::OnInitDialog();
    FillRates(m_cbRate);
    m_cbBits.ResetContent();
    m_cbBits.AddString(L" 8 Bit");
    m_cbBits.AddString(L"16Bit");
    m_cbChannels.ResetContent();
    m_cbChannels.AddString(L"Mono");
    m_cbChannels.AddString(L"Stereo");
    m_cbApe.ResetContent();
    // Four APE names, matching the 0 to 3 range that UpdateControls accepts.
    for (int i = 0; i < 4; ++i) m_cbApe.AddString(prefs::ApeLevelName(i).c_str());
    m_cbFlac.ResetContent();
    m_cbFlac.AddString(L"Level 0 (Fast)");
    // Nine FLAC entries, indexes 0 to 8, one for each level.
    for (int i = 1; i <= 7; ++i) m_cbFlac.AddString(CString::FormatNew(L"Level %d", i).c_str());
    m_cbFlac.AddString(L"Level 8 (Best)");
    m_cbFlac.ShowWindow(SW_SHOW);
    if (CWnd* l = GetDlgItem(IDC_ENC_FLAC_LABEL)) l->ShowWindow(SW_SHOW);
    UpdateControls();
    return TRUE;
}

// Values the lists cannot show are displayed as a default entry and are not written back. An
// unknown SPS selects the first rate and a BPS of 24 shows 16Bit; only a choice by the user
// changes the settings.
void CPageEncoderWAV::UpdateControls() {
    if (!HasWindow()) return;
    const int rate = prefs::RateIndex(m_s.SPS);
    m_cbRate.SetCurSel(rate < 0 ? 0 : rate);
    m_cbChannels.SetCurSel(m_s.Channels != 1 ? 1 : 0);
    m_cbBits.SetCurSel(m_s.BPS != 8 ? 1 : 0);
    m_cbApe.SetCurSel(m_s.CompressionLevelIndex >= 0 && m_s.CompressionLevelIndex < 4 ? m_s.CompressionLevelIndex : 0);
    m_cbFlac.SetCurSel(m_s.CompressionLevelFlac >= 0 && m_s.CompressionLevelFlac <= 8 ? m_s.CompressionLevelFlac : 0);
}

// ---------------------------------------------------------------------
// MP3

CPageEncoderMP3::CPageEncoderMP3(CRecOption_Encoder_MP3& s) : CPrefsSubDlg(Mp3Template()), m_s(s), m_lists(s) {
    // The index goes to m_lists, and ShowLists then refills both bit-rate lists from m_lists'
    // values and selections.
    MapCommand(IDC_ENC_RATE, CBN_SELENDOK, [this] {
        m_lists.OnRate(m_cbRate.GetCurSel());
        ShowLists();
    });
    MapCommand(IDC_ENC_CHANNELS, CBN_SELENDOK, [this] {
        m_lists.OnChannels(m_cbChannels.GetCurSel());
        ShowLists();
    });
    MapCommand(IDC_MP3_MIN, CBN_SELENDOK, [this] { m_lists.OnMinSel(m_cbMin.GetCurSel()); });
    MapCommand(IDC_MP3_MAX, CBN_SELENDOK, [this] { m_lists.OnMaxSel(m_cbMax.GetCurSel()); });
    // After m_lists reacts to the box, ShowVbr relabels and enables controls according to m_s.VBR.
    // The two lists are then reselected from m_lists without being refilled.
    MapClicked(IDC_MP3_VBR, [this] {
        m_lists.OnVbr(m_chkVbr.GetCheck() == BST_CHECKED);
        ShowVbr();
        m_cbMin.SetCurSel(m_lists.minSel);
        m_cbMax.SetCurSel(m_lists.maxSel);
    });
    // Each flag is stored as 1 or 0, straight from its box.
    MapClicked(IDC_MP3_COPYRIGHT, [this] { m_s.Copyright = IsDlgButtonChecked(IDC_MP3_COPYRIGHT) ? 1 : 0; });
    MapClicked(IDC_MP3_ORIGINAL, [this] { m_s.Original = IsDlgButtonChecked(IDC_MP3_ORIGINAL) ? 1 : 0; });
    MapClicked(IDC_MP3_PRIVATE, [this] { m_s.Private = IsDlgButtonChecked(IDC_MP3_PRIVATE) ? 1 : 0; });
    MapClicked(IDC_MP3_UNICODE, [this] { m_s.UnicodeTag = IsDlgButtonChecked(IDC_MP3_UNICODE) ? 1 : 0; });
    // WM_HSCROLL arrives from any horizontal scroll control, so only the quality slider's handle
    // is acted on. The slider runs opposite to the setting: position 7 stores Quality 2, and the
    // label shows 2.
    MapMessage(WM_HSCROLL, [this](WPARAM, LPARAM l) -> LRESULT {
        if (reinterpret_cast<HWND>(l) == m_slQuality.GetSafeHwnd()) {
            m_s.Quality = 9 - m_slQuality.GetPos();
            SetDlgItemText(IDC_QUALITY_VALUE, CString::FormatNew(L"%d", m_s.Quality).c_str());
        }
        return 0;
    });
}

void CPageEncoderMP3::DoDataExchange(CDataExchange* pDX) {
    CPrefsSubDlg::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ENC_RATE, m_cbRate);
    DDX_Control(pDX, IDC_ENC_CHANNELS, m_cbChannels);
    DDX_Control(pDX, IDC_MP3_MIN, m_cbMin);
    DDX_Control(pDX, IDC_MP3_MAX, m_cbMax);
    DDX_Control(pDX, IDC_QUALITY, m_slQuality);
    DDX_Control(pDX, IDC_MP3_VBR, m_chkVbr);
    DDX_Control(pDX, IDC_MP3_UNICODE, m_chkUnicode);
}

// The fixed tip below is only a starting text; ShowLists replaces it with one built from the
// actual ends of the lists once m_lists has values.
BOOL CPageEncoderMP3::OnInitDialog() {
    CPrefsSubDlg::OnInitDialog();
    FillRates(m_cbRate);
    m_cbChannels.ResetContent();
    m_cbChannels.AddString(L"Mono");
    m_cbChannels.AddString(L"Stereo");
    m_cbChannels.AddString(L"Joint Stereo");
    SetDlgItemText(IDC_QUALITY_VALUE, L"");
    const wchar_t* tip = L"32Kpbs means Poor Quality and Small file.\r\n320Kpbs means Good Quality and Big file.";
    m_cbMin.SetToolTipText(tip);
    m_cbMax.SetToolTipText(tip);
    m_chkVbr.SetToolTipText(L"Enable/Disable Variable Bit Rate");
    m_chkUnicode.SetToolTipText(L"Write ID3 Tag with Unicode encoding");
    // Positions 0 to 9 cover Quality 9 to 0 through the 9 - position mapping.
    m_slQuality.SetRange(0, 9);
    m_slQuality.SetTicFreq(1);
    m_slQuality.SetPageSize(1);
    UpdateControls();
    return TRUE;
}

// The tip names the first minimum entry and the last maximum entry, and the emptiness check keeps
// GetLBText from reading an entry that does not exist. For example, values from 32 to 320 give "
// 32Kbps means Poor Quality and Small file" and "320Kbps means Good Quality and Big file".
void CPageEncoderMP3::ShowLists() {
    FillKbps(m_cbMin, m_lists.values, L"%3d%s");
    FillKbps(m_cbMax, m_lists.values, L"%3d%s");
    m_cbMin.SetCurSel(m_lists.minSel);
    m_cbMax.SetCurSel(m_lists.maxSel);
    if (!m_lists.values.empty()) {
        const CString tip = CString::FormatNew(L"%s %s\r\n%s %s", m_cbMin.GetLBText(0).c_str(),
                                               L"means Poor Quality and Small file",
                                               m_cbMax.GetLBText(m_cbMax.GetCount() - 1).c_str(),
                                               L"means Good Quality and Big file");
        m_cbMin.SetToolTipText(tip.c_str());
        m_cbMax.SetToolTipText(tip.c_str());
    }
}

// Without VBR the first list is labelled plain "BitRate:", and the maximum list and the quality
// slider are disabled.
void CPageEncoderMP3::ShowVbr() {
    const bool vbr = m_s.VBR != 0;
    SetDlgItemText(IDC_MP3_MIN_LABEL, vbr ? L"Minimum BitRate:" : L"BitRate:");
    SetDlgItemText(IDC_MP3_MAX_LABEL, L"Maximum BitRate:");
    m_cbMax.EnableWindow(vbr);
    m_slQuality.EnableWindow(vbr);
}

// Without a window, only m_lists is brought in line with the loaded settings.
void CPageEncoderMP3::Settle() { m_lists.Update(); }

// m_lists is updated before ShowLists reads it, and ShowVbr then applies the label and the
// enabling for m_s.VBR.
void CPageEncoderMP3::UpdateControls() {
    if (!HasWindow()) {
        Settle();
        return;
    }
    const int rate = prefs::RateIndex(m_s.SPS);
    m_cbRate.SetCurSel(rate < 0 ? 0 : rate);
    m_cbChannels.SetCurSel(m_lists.ChannelEntry());
    m_lists.Update();
    ShowLists();
    m_chkVbr.SetCheck(m_s.VBR ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_MP3_COPYRIGHT, m_s.Copyright ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_MP3_ORIGINAL, m_s.Original ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_MP3_PRIVATE, m_s.Private ? BST_CHECKED : BST_UNCHECKED);
    m_chkUnicode.SetCheck(m_s.UnicodeTag ? BST_CHECKED : BST_UNCHECKED);
    ShowVbr();
    // Quality 0 puts the slider at position 9, the High end.
    m_slQuality.SetPos(9 - m_s.Quality);
    SetDlgItemText(IDC_QUALITY_VALUE, CString::FormatNew(L"%d", m_s.Quality).c_str());
}

// ---------------------------------------------------------------------
// OGG

CPageEncoderOGG::CPageEncoderOGG(CRecOption_Encoder_OGG& s) : CPrefsSubDlg(OggTemplate()), m_s(s), m_lists(s) {
    // Same flow as the MP3 page, except that ShowLists also refills the nominal list as a third
    // list.
    MapCommand(IDC_ENC_RATE, CBN_SELENDOK, [this] {
        m_lists.OnRate(m_cbRate.GetCurSel());
        ShowLists();
    });
    MapCommand(IDC_ENC_CHANNELS, CBN_SELENDOK, [this] {
        m_lists.OnChannels(m_cbChannels.GetCurSel());
        ShowLists();
    });
    MapCommand(IDC_MP3_MIN, CBN_SELENDOK, [this] { m_lists.OnMinSel(m_cbMin.GetCurSel()); });
    MapCommand(IDC_OGG_NOM, CBN_SELENDOK, [this] { m_lists.OnNomSel(m_cbNom.GetCurSel()); });
    MapCommand(IDC_MP3_MAX, CBN_SELENDOK, [this] { m_lists.OnMaxSel(m_cbMax.GetCurSel()); });
    // One helper serves the three radios, with 1 for VBR, 2 for CBR and 3 for ABR; ShowMethod then
    // syncs the radios and decides which controls are enabled.
    auto method = [this](int m) {
        m_s.EncodeMethod = m;
        ShowMethod();
    };
    MapClicked(IDC_OGG_VBR, [method] { method(1); });
    MapClicked(IDC_OGG_CBR, [method] { method(2); });
    MapClicked(IDC_OGG_ABR, [method] { method(3); });
    // Unlike the MP3 slider, the position is stored as Quality unchanged; ShowQuality then
    // refreshes both value labels.
    MapMessage(WM_HSCROLL, [this](WPARAM, LPARAM l) -> LRESULT {
        if (reinterpret_cast<HWND>(l) == m_slQuality.GetSafeHwnd()) {
            m_s.Quality = m_slQuality.GetPos();
            ShowQuality();
        }
        return 0;
    });
}

void CPageEncoderOGG::DoDataExchange(CDataExchange* pDX) {
    CPrefsSubDlg::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ENC_RATE, m_cbRate);
    DDX_Control(pDX, IDC_ENC_CHANNELS, m_cbChannels);
    DDX_Control(pDX, IDC_MP3_MIN, m_cbMin);
    DDX_Control(pDX, IDC_OGG_NOM, m_cbNom);
    DDX_Control(pDX, IDC_MP3_MAX, m_cbMax);
    DDX_Control(pDX, IDC_QUALITY, m_slQuality);
    DDX_Control(pDX, IDC_OGG_VBR, m_rbVbr);
    DDX_Control(pDX, IDC_OGG_CBR, m_rbCbr);
    DDX_Control(pDX, IDC_OGG_ABR, m_rbAbr);
}

BOOL CPageEncoderOGG::OnInitDialog() {
    CPrefsSubDlg::OnInitDialog();
    // The range -1 to 10 is shown by ShowQuality as -0.1 to 1.0.
    m_slQuality.SetRange(-1, 10);
    m_slQuality.SetTicFreq(1);
    m_slQuality.SetPageSize(1);
    m_rbVbr.SetToolTipText(L"Enable/Disable Variable Bitrate");
    m_rbCbr.SetToolTipText(L"Enable/Disable Constant Bitrate");
    m_rbAbr.SetToolTipText(L"Enable/Disable Average Bitrate");
    m_cbRate.SetToolTipText(L"Sampling Rate");
    m_cbMin.SetToolTipText(L"Minimum Bitrate");
    m_cbMax.SetToolTipText(L"Maximum Bitrate");
    m_cbNom.SetToolTipText(L"Nominal Bitrate");
    FillRates(m_cbRate);
    m_cbChannels.ResetContent();
    m_cbChannels.AddString(L"Mono");
    m_cbChannels.AddString(L"Stereo");
    UpdateControls();
    return TRUE;
}

// All three lists show the same values from m_lists and differ only in their selection.
void CPageEncoderOGG::ShowLists() {
    for (CComboBox* cb : {static_cast<CComboBox*>(&m_cbMin), static_cast<CComboBox*>(&m_cbNom),
                          static_cast<CComboBox*>(&m_cbMax)})
        FillKbps(*cb, m_lists.values, L"%3d%s");
    m_cbMin.SetCurSel(m_lists.minSel);
    m_cbNom.SetCurSel(m_lists.nomSel);
    m_cbMax.SetCurSel(m_lists.maxSel);
}

// Quality is shown in tenths: 5 shows "0.5" and -1 shows "-0.1". The nominal label shows
// NominalOfQuality's result followed by Kbps. Setting the position again from the scroll handler
// leaves the slider where the user put it.
void CPageEncoderOGG::ShowQuality() {
    m_slQuality.SetPos(m_s.Quality);
    SetDlgItemText(IDC_QUALITY_VALUE, CString::FormatNew(L"%1.1f", m_s.Quality / 10.0).c_str());
    SetDlgItemText(IDC_OGG_NOMINAL_VALUE,
                   CString::FormatNew(L"%dKbps", CRecOption_Encoder_OGG::NominalOfQuality(m_s.Quality)).c_str());
}

void CPageEncoderOGG::ShowMethod() {
    // A method outside 1 to 3 leaves the radios and the enabling as they were.
    if (m_s.EncodeMethod < 1 || m_s.EncodeMethod > 3) return;
    m_rbVbr.SetCheck(m_s.EncodeMethod == 1 ? BST_CHECKED : BST_UNCHECKED);
    m_rbCbr.SetCheck(m_s.EncodeMethod == 2 ? BST_CHECKED : BST_UNCHECKED);
    m_rbAbr.SetCheck(m_s.EncodeMethod == 3 ? BST_CHECKED : BST_UNCHECKED);
    // prefs::OggEnablingOf decides which of the slider and the three lists are enabled for the
    // method.
    const prefs::OggEnabling e = prefs::OggEnablingOf(m_s.EncodeMethod);
    m_slQuality.EnableWindow(e.slider);
    m_cbMin.EnableWindow(e.minList);
    m_cbNom.EnableWindow(e.nomList);
    m_cbMax.EnableWindow(e.maxList);
}

void CPageEncoderOGG::Settle() { m_lists.Update(); }

// ShowMethod runs last so the enabling applies to the refilled lists; any channel count other than
// 1 shows Stereo.
void CPageEncoderOGG::UpdateControls() {
    if (!HasWindow()) {
        Settle();
        return;
    }
    const int rate = prefs::RateIndex(m_s.SPS);
    m_cbRate.SetCurSel(rate < 0 ? 0 : rate);
    m_cbChannels.SetCurSel(m_s.Channels != 1 ? 1 : 0);
    m_lists.Update();
    ShowLists();
    ShowQuality();
    ShowMethod();
}

// ---------------------------------------------------------------------
// WMA

CPageEncoderWMA::CPageEncoderWMA(CRecOption_Encoder_WMA& s, IPrefsHost* host)
    : CPrefsSubDlg(WmaTemplate()), m_s(s), m_host(host), m_lists(s, g_WMCodec.m_arrCodecInfo, g_WMCodec.m_arrCodecIdx) {
    // Each change goes to m_lists, which is built over g_WMCodec's codec arrays, and ShowLists
    // then rebuilds the rate, channel and value lists from it.
    MapCommand(IDC_ENC_RATE, CBN_SELENDOK, [this] {
        m_lists.OnRate(m_cbRate.GetCurSel());
        ShowLists();
    });
    MapCommand(IDC_ENC_CHANNELS, CBN_SELENDOK, [this] {
        m_lists.OnChannel(m_cbChannels.GetCurSel());
        ShowLists();
    });
    MapCommand(IDC_WMA_LIST, CBN_SELENDOK, [this] { m_lists.OnValue(m_cbList.GetCurSel()); });
    // Changing VBR relabels the value list and refills it, because its entries are formatted
    // differently for quality and for bit rate.
    MapClicked(IDC_WMA_VBR, [this] {
        m_lists.OnVbr(m_chkVbr.GetCheck() == BST_CHECKED);
        SetDlgItemText(IDC_WMA_LIST_LABEL, m_s.VBR ? L"Quality:" : L"BitRate:");
        ShowLists();
    });
}

void CPageEncoderWMA::DoDataExchange(CDataExchange* pDX) {
    CPrefsSubDlg::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_WMA_VBR, m_chkVbr);
    DDX_Control(pDX, IDC_ENC_RATE, m_cbRate);
    DDX_Control(pDX, IDC_ENC_CHANNELS, m_cbChannels);
    DDX_Control(pDX, IDC_WMA_LIST, m_cbList);
    DDX_Control(pDX, IDC_WMA_LINK, m_link);
}

// The box is checked from the stored VBR here, and again in UpdateControls, which may force VBR
// off. The link static is drawn blue, given its own cursor, and pointed at kWmaRuntimePage.
BOOL CPageEncoderWMA::OnInitDialog() {
    CPrefsSubDlg::OnInitDialog();
    m_chkVbr.SetCheck(m_s.VBR ? BST_CHECKED : BST_UNCHECKED);
    m_link.SetTextColor(RGB(0, 0, 255));
    m_link.SetLink(TRUE, FALSE);
    m_link.SetLinkCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(322))));
    m_link.SetLinkUrl(CVersionSpecial::kWmaRuntimePage);
    UpdateControls();
    return TRUE;
}

// VBR is cleared before m_lists.Update so the lists are built for a constant bit rate; when there
// is no host, or the host reports the encoder not loaded, the stored VBR is kept.
void CPageEncoderWMA::Settle() {
    // The encoder underneath writes constant bit rates only.
    if (m_host && m_host->PrefsWmaLoaded()) m_s.VBR = 0;
    m_lists.Update();
}

void CPageEncoderWMA::UpdateControls() {
    if (!HasWindow()) {
        Settle();
        return;
    }
    // Without a loaded encoder, all three lists are disabled and the download link is shown. With
    // one, the link is hidden only in the branch that shows the VBR box.
    const bool loaded = m_host && m_host->PrefsWmaLoaded();
    if (loaded) {
        // The encoder underneath writes constant bit rates only: VBR is
        // never offered, and the box says why where the runtime (9 and
        // later) would have had it.
        m_s.VBR = 0;
        m_chkVbr.EnableWindow(FALSE);
        if (g_WMCodec.GetVersion() >= 90) {
            m_chkVbr.ShowWindow(SW_SHOW);
            m_chkVbr.SetToolTipText(kWmaNoVbrTip);
            m_link.ShowWindow(SW_HIDE);
        } else {
            m_chkVbr.ShowWindow(SW_HIDE);
        }
        m_chkVbr.SetCheck(m_s.VBR ? BST_CHECKED : BST_UNCHECKED);
    } else {
        m_chkVbr.EnableWindow(FALSE);
        m_chkVbr.ShowWindow(SW_HIDE);
        for (CWnd* w : {static_cast<CWnd*>(&m_cbRate), static_cast<CWnd*>(&m_cbChannels), static_cast<CWnd*>(&m_cbList)})
            w->EnableWindow(FALSE);
        m_link.ShowWindow(SW_SHOW);
    }
    // The label is set after VBR may have been forced to 0, so it always reads "BitRate:" while
    // the encoder is loaded.
    SetDlgItemText(IDC_WMA_LIST_LABEL, m_s.VBR ? L"Quality:" : L"BitRate:");
    m_lists.Update();
    ShowLists();
}

// Rates take a width of five, so 44100 shows "44100Hz" and 8000 shows " 8000Hz". A channel count
// of 1 shows Mono and any other count shows Stereo. Values show as " 90" with VBR and as "
// 128Kbps" without it.
void CPageEncoderWMA::ShowLists() {
    m_cbRate.ResetContent();
    for (int r : m_lists.rates) m_cbRate.AddString(CString::FormatNew(L"%5ldHz", static_cast<long>(r)).c_str());
    m_cbRate.SetCurSel(m_lists.rateSel);
    m_cbChannels.ResetContent();
    for (int c : m_lists.channels) m_cbChannels.AddString(c == 1 ? L"Mono" : L"Stereo");
    m_cbChannels.SetCurSel(m_lists.channelSel);
    m_cbList.ResetContent();
    for (int v : m_lists.values)
        m_cbList.AddString(m_s.VBR ? CString::FormatNew(L"%3d", v).c_str()
                                   : CString::FormatNew(L"%5ldKbps", static_cast<long>(v)).c_str());
    m_cbList.SetCurSel(m_lists.valueSel);
}
