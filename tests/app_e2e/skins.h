// The main window in no skin and in each of the six skins, as the Skins
// menu applies them while the program runs, and its Record Option panel.
#pragma once

#include <functional>
#include <string>

#include "app/RecOptionPanel.h"
#include "app/core/MenuCommands.h"
#include "e2e_app.h"
#include "platform/wx/logic/skindef.h"
#include "platform/wx/skinkit.h"
#include "res/resources.h"

namespace e2e {

struct SkinChoice {
    UINT command;  // 0: no skin
    const wchar_t* resource;
    const char* name;
};

inline const std::vector<SkinChoice>& EverySkin() {
    static const std::vector<SkinChoice> skins = {
        {0, L"", "no skin"},
        {ID_SKIN_DEVIOR, L"DEVIOR", "Devior"},
        {ID_SKIN_PURPLEOCEAN, L"PURPLEOCEAN", "Purple Ocean"},
        {ID_SKIN_LIGHTBLUE, L"LIGHTBLUE", "Light Blue"},
        {ID_SKIN_DARKAREA, L"DARKAREA", "Dark Area"},
        {ID_SKIN_METALWORLD, L"METALWORLD", "Metal World"},
        {ID_SKIN_COFFEE, L"COFFEE", "Coffee"},
    };
    return skins;
}

// The colours of a skin, as its resource gives them.
inline vrwx::SkinDef SkinColours(const wchar_t* resource) {
    vrwx::SkinDef s;
    if (const ProgramResource* r = FindProgramResource(L"SKINKIT", resource))
        vrwx::ParseSkin(std::string_view(reinterpret_cast<const char*>(r->data), r->size), &s, nullptr);
    return s;
}

// A main window whose Skins menu works: the skin kit runs and skins are on.
class SkinnedMainWindowFixture : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(SkinKit_Initialize(nullptr, L"Veltrisco Recorder"));
        m_app.m_bEnableSkin = TRUE;
        m_app.m_bSkinLoaded = TRUE;
        m_app.m_nSkinIndex = 0;
    }
    void TearDown() override {
        SkinKit_Exit();
        MainWindowFixture::TearDown();
    }
    // Opens the Record Option panel with its button; true once it shows,
    // docked.
    static bool ShowRecordOption(CVeltriscoRecorderDlg& dlg) {
        Click(dlg, IDC_RECOPTION);
        CPrefsDialog& f = dlg.RecOptionPanel()->Frame();
        return WaitFor([&] { return f.IsWindowVisible() != FALSE && !dlg.PanelsSliding(); }, 3000);
    }
    // Shows page i as a click on its tree item does; true once it shows.
    static bool ShowPage(CPrefsDialog& f, int i) {
        f.Tree().SelectItem(f.ItemOf(i));
        return WaitFor([&] { return f.GetCurrentPage() == i && f.GetPage(i)->IsWindowVisible() != FALSE; }, 3000);
    }
    // Runs body in no skin, then in each skin chosen from the Skins menu.
    void InEverySkin(CVeltriscoRecorderDlg& dlg, const std::function<void(const SkinChoice&)>& body) {
        for (const SkinChoice& s : EverySkin()) {
            SCOPED_TRACE(s.name);
            if (s.command) dlg.SendMessage(WM_COMMAND, MAKEWPARAM(s.command, 0), 0);
            Pump(50);
            body(s);
        }
    }
};

}  // namespace e2e
