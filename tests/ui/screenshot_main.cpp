// Pictures of the sample dialog in two skins, for review:
//     ui_screenshot OUTDIR [SKIN ...]
// writes OUTDIR/sample-<skin>.png for each skin (COFFEE and DARKAREA when
// none is named) and OUTDIR/sample-unskinned.png.
#include <wx/image.h>

#include <cstdio>
#include <string>
#include <vector>

#include "lsan_toolkit.h"
#include "platform/text.h"
#include "platform/wx/programres.h"
#include "platform/wx/skinkit.h"
#include "platform/wx/wxlayer.h"
#include "res/resources.h"
#include "sample_dialog.h"
#include "window_helpers.h"

// Exits with 2 on bad usage, and with 1 when the window layer does not start or when any picture,
// the skin kit or a named skin fails; otherwise 0.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTDIR [SKIN ...]\n", argv[0]);
        return 2;
    }
    std::string out = argv[1];
    std::vector<std::string> skins;
    for (int i = 2; i < argc; ++i) skins.push_back(argv[i]);
    if (skins.empty()) skins = {"COFFEE", "DARKAREA"};
    // StartWindowLayer gets its own one-entry argument list rather than argv, so OUTDIR and the
    // skin names never reach it.
    int one = 1;
    char name[] = "ui_screenshot";
    char* args[] = {name, nullptr};
    vrwx::SetProgramResourceFinder(FindProgramResource);
    if (!vrwx::StartWindowLayer(one, args)) return 1;
    wxInitAllImageHandlers();
    int rc = 0;
    {
        uitest::CSampleDlg dlg;
        dlg.Create(nullptr);
        dlg.GetWxWindow()->Move(20, 20);
        // Selects the third row on top of the active row set in OnInitDialog, so both row states
        // are pictured.
        dlg.m_list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
        vrwx::ShowNow(dlg.GetWxWindow());
        // A failed capture or save sets rc to 1, but the remaining pictures are still taken.
        auto shoot = [&](const std::string& tag) {
            wxImage img = uitest::Screenshot(dlg.GetWxWindow());
            std::string path = out + "/sample-" + tag + ".png";
            if (!img.IsOk() || !img.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG)) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                rc = 1;
                return;
            }
            std::printf("%s\n", path.c_str());
        };
        uitest::Pump(200);
        shoot("unskinned");
        // A failed start is reported, but each skin is still tried and any that fail to load are
        // reported too.
        if (!SkinKit_Initialize(nullptr, L"Veltrisco Recorder")) {
            std::fprintf(stderr, "the skin kit does not start\n");
            rc = 1;
        }
        for (const std::string& s : skins) {
            if (!SkinKit_LoadSkinFromResource(nullptr, Utf8ToWide(s).c_str(), L"SKINKIT")) {
                std::fprintf(stderr, "no skin %s\n", s.c_str());
                rc = 1;
                continue;
            }
            SkinKit_SetDialogSkin(L"Dialog");
            uitest::Pump(200);
            std::string tag = s;
            // The tag is the skin name in lower case, so COFFEE is written as sample-coffee.png.
            for (char& c : tag) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            shoot(tag);
        }
        SkinKit_Exit();
    }
    vrwx::StopWindowLayer();
    return rc;
}
