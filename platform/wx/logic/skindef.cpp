/*
 * Reads a skin's sectioned key=value text into a SkinDef and turns it into style sheets and system
 * colour answers. ParseSkin fills the colour table; BuildSkinCss then copies a rule template for
 * each scope class, replacing "$" with the class and each "@Name" with that colour as "#rrggbb".
 * kKeyNames, indexed by SkinColorKey, is shared by parsing, naming and placeholder expansion.
 * BaseLayoutCss and BaseColourCss are fixed sheets that do not depend on any skin.
 */
#include "platform/wx/logic/skindef.h"

#include <cmath>

#include <cstdio>

namespace vrwx {

namespace {

// The order must follow SkinColorKey exactly, because each name is found by the key's value; the
// same names serve as [Colors] keys and as "@" placeholders.
const char* const kKeyNames[SK_COUNT] = {
    "Face",      "Text",  "ButtonFace", "ButtonHover", "ButtonText", "EditFace", "EditText",
    "Highlight", "HighlightText", "Header", "Menu", "MenuText", "MenuHighlight", "Light",
    "Shadow",    "GrayText", "Link", "Trough", "Thumb", "Progress"};

// Stripping '\r' as well lets files with CRLF line ends parse like LF ones.
std::string_view TrimView(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

// Folds ASCII letters only, so "COLORS" and "Colors" compare equal.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Each channel is clamped to 0..255; a channel of 20 shaded by -40 gives 0, not a negative value.
COLORREF Shade(COLORREF c, int delta) {
    auto ch = [delta](int v) {
        v += delta;
        return v < 0 ? 0 : (v > 255 ? 255 : v);
    };
    return RGB(ch(GetRValue(c)), ch(GetGValue(c)), ch(GetBValue(c)));
}

// The search resumes after the inserted text, so a replacement that itself contains `from` is not
// scanned again.
void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        pos += to.size();
    }
}

}  // namespace

// An out-of-range key gives an empty name rather than reading past the table.
const char* SkinColorKeyName(SkinColorKey key) { return key >= 0 && key < SK_COUNT ? kKeyNames[key] : ""; }

// Exactly six hex digits must follow an optional '#': "#ff8000" gives red 255, green 128, blue 0.
// On any failure *out is left untouched.
bool ParseHexColor(std::string_view s, COLORREF* out) {
    s = TrimView(s);
    if (!s.empty() && s[0] == '#') s.remove_prefix(1);
    if (s.size() != 6) return false;
    int v[6];
    for (int i = 0; i < 6; ++i) {
        v[i] = HexDigit(s[i]);
        if (v[i] < 0) return false;
    }
    *out = RGB(v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5]);
    return true;
}

// Always lower case and seven characters, for example "#ff8000".
std::string CssColor(COLORREF c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
    return buf;
}

// The result is built in a local SkinDef and moved to *out only on success, so a failed parse
// leaves *out as it was. Both out and error may be null.
bool ParseSkin(std::string_view text, SkinDef* out, std::string* error) {
    SkinDef skin;
    bool have[SK_COUNT] = {};
    enum { NONE, SKIN, COLORS, CSS, OTHER } section = NONE;
    bool sawSkin = false;
    size_t pos = 0;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // A UTF-8 byte order mark is tolerated.
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
        static_cast<unsigned char>(text[2]) == 0xBF)
        pos = 3;
    // Lines split on '\n' and are numbered from 1 for the error messages.
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view raw = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        ++lineNo;
        std::string_view line = TrimView(raw);
        // A bracketed line switches section. Unknown names enter OTHER, whose lines must still
        // contain '=' but are otherwise ignored.
        if (!line.empty() && line.front() == '[' && line.back() == ']') {
            std::string_view name = line.substr(1, line.size() - 2);
            if (EqualNoCase(name, "Skin")) {
                section = SKIN;
                sawSkin = true;
            } else if (EqualNoCase(name, "Colors")) {
                section = COLORS;
            } else if (EqualNoCase(name, "Css")) {
                section = CSS;
            } else {
                section = OTHER;
            }
            continue;
        }
        // [Css] lines are kept raw (untrimmed, with ';' and '#' lines included) until the next
        // bracketed header.
        if (section == CSS) {
            skin.extraCss.append(raw.data(), raw.size());
            skin.extraCss += '\n';
            continue;
        }
        // Comment and blank lines are skipped only outside [Css].
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) return fail("line " + std::to_string(lineNo) + ": no '='");
        std::string_view key = TrimView(line.substr(0, eq));
        std::string_view value = TrimView(line.substr(eq + 1));
        if (section == SKIN) {
            // Other keys in [Skin] are ignored; a repeated Name keeps the last value.
            if (EqualNoCase(key, "Name")) skin.name = std::string(value);
        } else if (section == COLORS) {
            int found = -1;
            // The colour names are distinct, so at most one matches. A key repeated in the file
            // keeps its last value.
            for (int k = 0; k < SK_COUNT; ++k)
                if (EqualNoCase(key, kKeyNames[k])) found = k;
            if (found < 0) return fail("line " + std::to_string(lineNo) + ": unknown colour " + std::string(key));
            // The colour is parsed straight into its slot in the table.
            if (!ParseHexColor(value, &skin.colors[found]))
                return fail("line " + std::to_string(lineNo) + ": bad colour " + std::string(value));
            have[found] = true;
        } else if (section == NONE) {
            return fail("line " + std::to_string(lineNo) + ": outside a section");
        }
    }
    // [Skin] may be empty and the name blank, but every one of the SK_COUNT colours must have
    // appeared.
    if (!sawSkin) return fail("no [Skin] section");
    for (int k = 0; k < SK_COUNT; ++k)
        if (!have[k]) return fail(std::string("missing colour ") + kKeyNames[k]);
    if (out) *out = std::move(skin);
    return true;
}

namespace {

// Each 0..255 channel is linearised, then the channels are weighted green most, then red, then
// blue. Black gives 0 and white gives 1.
double RelativeLuminance(COLORREF c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(GetRValue(c)) + 0.7152 * channel(GetGValue(c)) + 0.0722 * channel(GetBValue(c));
}

}  // namespace

double ContrastRatio(COLORREF a, COLORREF b) {
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    // The 0.05 offset keeps the ratio finite: white on black is 1.05/0.05 = 21, and a colour
    // against itself is 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Several system indices share one skin colour. COLOR_3DDKSHADOW is derived as Shadow made 40
// darker per channel. A null out still returns true for a known index.
bool SkinSysColor(const SkinDef& s, int index, COLORREF* out) {
    COLORREF c;
    switch (index) {
        case COLOR_BTNFACE: c = s.Get(SK_FACE); break;
        case COLOR_BTNTEXT: c = s.Get(SK_BUTTONTEXT); break;
        case COLOR_WINDOW: c = s.Get(SK_EDITFACE); break;
        case COLOR_WINDOWTEXT: c = s.Get(SK_TEXT); break;
        case COLOR_HIGHLIGHT: c = s.Get(SK_HIGHLIGHT); break;
        case COLOR_HIGHLIGHTTEXT: c = s.Get(SK_HIGHLIGHTTEXT); break;
        case COLOR_MENU: c = s.Get(SK_MENU); break;
        case COLOR_MENUTEXT: c = s.Get(SK_MENUTEXT); break;
        case COLOR_MENUBAR: c = s.Get(SK_HEADER); break;
        case COLOR_MENUHILIGHT: c = s.Get(SK_MENUHIGHLIGHT); break;
        case COLOR_BTNHIGHLIGHT: c = s.Get(SK_LIGHT); break;
        case COLOR_3DLIGHT: c = s.Get(SK_LIGHT); break;
        case COLOR_BTNSHADOW: c = s.Get(SK_SHADOW); break;
        case COLOR_3DDKSHADOW: c = Shade(s.Get(SK_SHADOW), -40); break;
        case COLOR_GRAYTEXT: c = s.Get(SK_GRAYTEXT); break;
        case COLOR_HOTLIGHT: c = s.Get(SK_LINK); break;
        case COLOR_INFOBK: c = s.Get(SK_MENU); break;
        case COLOR_INFOTEXT: c = s.Get(SK_MENUTEXT); break;
        case COLOR_WINDOWFRAME: c = s.Get(SK_SHADOW); break;
        default: return false;
    }
    if (out) *out = c;
    return true;
}

// The comparison is exact and case-sensitive.
bool IsKnownSkinObject(std::wstring_view name) {
    return name == L"MainDialog" || name == L"Dialog" || name == L"Menu";
}

// Only ASCII letters and digits survive: "Main Dialog!" becomes "vrskin-MainDialog".
std::string SkinStyleClass(std::wstring_view objectName) {
    std::string cls = "vrskin-";
    for (wchar_t c : objectName)
        if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9')) cls += static_cast<char>(c);
    return cls;
}

// The order of output matters, because later rules of equal weight win: within each scope, the
// skin's [Css] lines follow the template and so can override it. The global selection rules come
// next, and the menu rules come last.
std::string BuildSkinCss(const SkinDef& s, const std::vector<std::string>& scopeClasses, const std::string& menuClass) {
    auto C = [&s](SkinColorKey k) { return CssColor(s.Get(k)); };
    // One copy of the window rules per scope; "$" is the scope class.
    std::string rules =
        "window.$ { background-color: @Face; background-image: none; color: @Text; }\n"
        ".$ label { color: @Text; }\n"
        ".$ label:disabled { color: @GrayText; }\n"
        ".$ button { background-color: @ButtonFace; background-image: none; color: @ButtonText;"
        " border-color: @Shadow; box-shadow: none; text-shadow: none; }\n"
        ".$ button:hover { background-color: @ButtonHover; background-image: none; }\n"
        ".$ button:active, .$ button:checked { background-color: @Shadow; background-image: none; }\n"
        ".$ button label { color: @ButtonText; }\n"
        ".$ button:disabled label { color: @GrayText; }\n"
        ".$ entry, .$ textview, .$ textview text { background-color: @EditFace; background-image: none;"
        " color: @EditText; border-color: @Shadow; }\n"
        ".$ entry selection, .$ textview text selection { background-color: @Highlight; color: @HighlightText; }\n"
        // The box of a check box or radio button is outlined in the text's
        // colour: it shows on the face as well as the caption does.
        ".$ check, .$ radio { background-color: @EditFace; background-image: none; color: @EditText;"
        " border-color: @Text; }\n"
        // Lists (a check list's lines) lie on the edit face: their boxes are
        // outlined in the list's text colour.
        ".$ treeview.view { background-color: @EditFace; color: @EditText; }\n"
        ".$ treeview check, .$ treeview radio { border-color: @EditText; }\n"
        ".$ frame > border { border-color: @Shadow; }\n"
        ".$ separator." + std::string(kEtchedLineClass) +
        " { border-top-color: @Shadow; border-bottom-color: @Light; }\n"
        ".$ scale trough { background-color: @Trough; background-image: none; border-color: @Shadow; }\n"
        ".$ scale highlight { background-color: @Progress; background-image: none; }\n"
        ".$ scale slider { background-color: @Thumb; background-image: none; border-color: @Shadow; }\n"
        ".$ progressbar trough { background-color: @Trough; background-image: none; border-color: @Shadow; }\n"
        ".$ progressbar progress { background-color: @Progress; background-image: none; border-color: @Progress; }\n"
        // Disabled controls lie flat on the face with grey text, whatever
        // the skin gives their enabled look (a drop-down list's text is no
        // label: it takes the button's colour).
        ".$ button:disabled { background-color: @Face; background-image: none; color: @GrayText; }\n"
        ".$ button:disabled cellview, .$ cellview:disabled { color: @GrayText; }\n"
        ".$ entry:disabled, .$ textview:disabled, .$ textview:disabled text { background-color: @Face;"
        " color: @GrayText; }\n"
        ".$ check:disabled, .$ radio:disabled { background-color: @Face; border-color: @GrayText; color: @GrayText; }\n"
        // A disabled slider's filled part and thumb fade into the face, its
        // ticks grey as disabled text.
        ".$ scale:disabled highlight, .$ scale:disabled slider { background-color: mix(@GrayText, @Face, 0.5); }\n"
        ".$ scale:disabled { color: @GrayText; }\n"
        ".$ menubar { background-color: @Header; background-image: none; }\n"
        ".$ menubar > menuitem label { color: @ButtonText; }\n"
        ".$ menubar > menuitem:hover { background-color: @MenuHighlight; }\n"
        ".$ menubar > menuitem:hover label { color: @HighlightText; }\n";
    // "window.$" here also paints a popup window that carries the menu class.
    std::string menuRules =
        "menu.$, .$ menu, window.$ { background-color: @Menu; background-image: none; color: @MenuText; }\n"
        "menu.$ menuitem label, .$ menu menuitem label { color: @MenuText; }\n"
        "menu.$ menuitem:hover, .$ menu menuitem:hover { background-color: @MenuHighlight; }\n"
        "menu.$ menuitem:hover label, .$ menu menuitem:hover label { color: @HighlightText; }\n"
        "menu.$ menuitem:disabled label, .$ menu menuitem:disabled label { color: @GrayText; }\n";
    // The skin's name is written into a comment at the top of the sheet.
    std::string out = "/* skin " + s.name + " */\n";
    // Takes its text by value, so the template strings are left unchanged for the next scope.
    auto expandColours = [&](std::string text) {
        // Longest names first: "@Menu" must not eat the start of "@MenuText".
        std::vector<int> order;
        for (int k = 0; k < SK_COUNT; ++k) order.push_back(k);
        // A simple exchange sort by descending name length. Ties need no order, since names of
        // equal length cannot be prefixes of each other.
        for (size_t i = 0; i < order.size(); ++i)
            for (size_t j = i + 1; j < order.size(); ++j)
                if (std::string_view(kKeyNames[order[j]]).size() > std::string_view(kKeyNames[order[i]]).size())
                    std::swap(order[i], order[j]);
        // "@" names that match no key, as in a skin's own [Css] lines, are left for the toolkit.
        for (int k : order) ReplaceAll(text, std::string("@") + kKeyNames[k], C(static_cast<SkinColorKey>(k)));
        return text;
    };
    for (const std::string& cls : scopeClasses) {
        std::string r = rules;
        // "$" is replaced before colours are expanded; the "#rrggbb" values it brings in contain
        // no "$".
        ReplaceAll(r, "$", cls);
        out += expandColours(r);
        if (!s.extraCss.empty()) {
            std::string extra = s.extraCss;
            // Extra lines get "$" left alone and "@SCOPE@" replaced with the full selector, dot
            // included. The template instead writes ".$" and takes the bare class.
            ReplaceAll(extra, "@SCOPE@", "." + cls);
            out += expandColours(extra);
        }
    }
    // Selected rows of lists and trees are drawn by the toolkit's renderer
    // outside any window's style: the skin's selection colours hold for all
    // of them, as the system's selection colour does (the text of a focused
    // list's selected rows is a text view's selected text).
    out += expandColours(
        "treeview.view:selected, treeview.view:selected:focus { background-color: @Highlight;"
        " background-image: none; color: @HighlightText; }\n"
        "textview text selection { background-color: @Highlight; color: @HighlightText; }\n");
    // With an empty menuClass no menu rules are written.
    if (!menuClass.empty()) {
        std::string r = menuRules;
        ReplaceAll(r, "$", menuClass);
        out += expandColours(r);
    }
    return out;
}

// Fixed text with no placeholders; the etched-line class is the one the skin rules also target.
std::string BaseLayoutCss() {
    // No animated changes: a look changes at once (and costs nothing).
    return "* { transition: none; }\n"
           "button { padding: 1px 6px; min-height: 0; min-width: 0; }\n"
           "entry { padding: 1px 3px; min-height: 0; }\n"
           "combobox button, combobox entry { padding: 1px 3px; min-height: 0; }\n"
           "combobox arrow { min-height: 12px; min-width: 12px; }\n"
           "checkbutton, radiobutton { padding: 0; min-height: 0; }\n"
           "check, radio { min-height: 12px; min-width: 12px; margin: 0 4px 0 0; }\n"
           "scale { padding: 2px; min-height: 0; min-width: 0; }\n"
           "scale slider { min-height: 12px; min-width: 12px; margin: -5px; }\n"
           "progressbar trough, progressbar progress { min-height: 6px; }\n"
           // An etched line: a shadow row over a highlight row; without a
           // skin the shadow is the window's text colour, faded.
           "separator." + std::string(kEtchedLineClass) +
           " { min-height: 0; background: none; border-style: solid; border-width: 1px 0;"
           " border-top-color: alpha(currentColor, 0.45); border-bottom-color: alpha(white, 0.6); }\n"
           "menubar > menuitem { padding: 2px 6px; min-height: 0; }\n"
           "menu menuitem { padding: 2px 6px; min-height: 0; }\n";
}

// The theme's "@theme_*" colours are left for the toolkit's style engine to resolve. The three
// mixes of theme foreground and background differ only in their fraction: outline 0.25, text 0.3,
// faint 0.4.
std::string BaseColourCss() {
    // Disabled text a good deal fainter than the text, yet readable; the
    // outline of an unticked box and of the slider's thumb dark enough to
    // show; a disabled box flat and grey, ticked or not; selected rows, the
    // menu item under the pointer and selected text dark enough for their
    // light text.
    const std::string text = "mix(@theme_fg_color, @theme_bg_color, 0.3)";
    const std::string outline = "mix(@theme_fg_color, @theme_bg_color, 0.25)";
    const std::string faint = "mix(@theme_fg_color, @theme_bg_color, 0.4)";
    // The outline rule applies only to enabled boxes that are neither ticked nor indeterminate, so
    // ticked boxes keep the theme's look. The disabled rule matches whether or not a box is
    // ticked.
    return "label:disabled, entry:disabled, textview:disabled text, cellview:disabled, button:disabled label,"
           " button:disabled cellview, menuitem:disabled label { color: " + text + "; }\n"
           "check:not(:checked):not(:indeterminate):not(:disabled), radio:not(:checked):not(:indeterminate):not(:disabled)"
           " { border-color: " + outline + "; }\n"
           "check:disabled, radio:disabled { background-image: none; background-color: @theme_bg_color;"
           " border-color: " + faint + "; color: " + faint + "; }\n"
           // The thumb is a ringed disc, with ticks too (where the theme
           // draws a pale pointer picture).
           "scale slider { border-style: solid; border-width: 1px; border-radius: 100%; background-image: none;"
           " background-color: @theme_base_color; box-shadow: none; }\n"
           "scale:disabled slider { background-color: @theme_bg_color; }\n"
           "scale:not(:disabled) slider { border-color: " + outline + "; }\n"
           "treeview.view:selected, menu menuitem:hover, selection { background-color:"
           " shade(@theme_selected_bg_color, 0.85); }\n";
}

}  // namespace vrwx
