// A skin of the skin kit: a table of colours that the kit turns into a
// style sheet for the toolkit's widgets and that the owner-drawn controls
// read in place of the system colours.
//
// A skin is a text resource of type "SKINKIT":
//
//     ; comment
//     [Skin]
//     Name=Coffee
//     [Colors]
//     Face=#5b4030          dialog background
//     Text=#f4e8d8          static text
//     ButtonFace=#...       push buttons, combo box buttons
//     ButtonHover=#...
//     ButtonText=#...       button captions, header text
//     EditFace=#...         edits, lists, trees, check marks
//     EditText=#...
//     Highlight=#...        selection
//     HighlightText=#...
//     Header=#...           list headers, the menu bar
//     Menu=#...             popup menus
//     MenuText=#...
//     MenuHighlight=#...
//     Light=#...            3D highlight edge
//     Shadow=#...           3D shadow edge, borders
//     GrayText=#...
//     Link=#...
//     Trough=#...           slider and progress troughs
//     Thumb=#...            slider thumb
//     Progress=#...         progress bar, filled part of a slider
//     [Css]
//     any further style sheet lines, taken as they stand, with
//     @SCOPE@ standing for each skinned window's selector
//
// Every colour is required; a skin that lacks one does not load.  Each text
// colour stands out 4.5:1 from the face it is drawn on (GrayText from Face
// and Menu alike), as tests/ui check for every skin.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wx/winconst.h"

namespace vrwx {

enum SkinColorKey {
    SK_FACE,
    SK_TEXT,
    SK_BUTTONFACE,
    SK_BUTTONHOVER,
    SK_BUTTONTEXT,
    SK_EDITFACE,
    SK_EDITTEXT,
    SK_HIGHLIGHT,
    SK_HIGHLIGHTTEXT,
    SK_HEADER,
    SK_MENU,
    SK_MENUTEXT,
    SK_MENUHIGHLIGHT,
    SK_LIGHT,
    SK_SHADOW,
    SK_GRAYTEXT,
    SK_LINK,
    SK_TROUGH,
    SK_THUMB,
    SK_PROGRESS,
    SK_COUNT
};

const char* SkinColorKeyName(SkinColorKey key);

struct SkinDef {
    std::string name;
    std::array<COLORREF, SK_COUNT> colors{};
    std::string extraCss;

    COLORREF Get(SkinColorKey k) const { return colors[k]; }
};

// FALSE with a reason in *error for a malformed skin or a missing colour.
bool ParseSkin(std::string_view text, SkinDef* out, std::string* error);

// "#rrggbb" (or "rrggbb") into a COLORREF.
bool ParseHexColor(std::string_view s, COLORREF* out);
std::string CssColor(COLORREF c);

// The contrast of two colours, from 1 (the same) to 21 (black on white),
// as legibility guidelines measure it; text wants 4.5 or more.
double ContrastRatio(COLORREF a, COLORREF b);

// The system colour a skin stands in for; FALSE for an index the skin does
// not define (the caller keeps the system's own).
bool SkinSysColor(const SkinDef& skin, int index, COLORREF* out);

// The skin object names the kit knows: windows skinned as "MainDialog" and
// every dialog as "Dialog"; popup menus use "Menu".
bool IsKnownSkinObject(std::wstring_view name);
// The style class a window skinned under an object name carries.
std::string SkinStyleClass(std::wstring_view objectName);

// The style class of an etched line (a static of type SS_ETCHEDHORZ).
inline constexpr const char* kEtchedLineClass = "vr-etched";

// The style sheet of a skin for the given style classes (each one scopes a
// copy of the rules).  Popup menus carrying menuClass get the menu rules.
std::string BuildSkinCss(const SkinDef& skin, const std::vector<std::string>& scopeClasses,
                         const std::string& menuClass);

// The style sheet the window layer installs with or without a skin: compact
// metrics, so that layouts given in dialog units fit their controls.
std::string BaseLayoutCss();

// The colours the window layer installs beside it (below a skin's), where
// the system theme's own fall short of legible: disabled text, the outlines
// of boxes and of the slider's thumb, disabled boxes, selected rows.
std::string BaseColourCss();

}  // namespace vrwx
