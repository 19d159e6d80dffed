// The enable and check rule of every menu command in each engine state and
// in three settings of the file list, the panels and the skin.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/core/MenuCommands.h"
#include "engine/MediaManager.h"

namespace {

const int kStates[7] = {MEDIA_MONITOR, MEDIA_STOP, MEDIA_RECORD, MEDIA_PLAY, MEDIA_PLAY_PAUSE, MEDIA_RECORD_PAUSE,
                        MEDIA_CLOSING};

// Empty list, file list hidden, skin on and active in Coffee.
MenuContext Bare() {
    MenuContext c;
    c.fileListExists = true;
    c.skinEnabled = true;
    c.skinActive = true;
    c.skinIndex = 14;
    return c;
}
// Three rows, one selected, both panels shown, on top, skin disabled for the
// next start while Light Blue is on.
MenuContext Full() {
    MenuContext c;
    c.fileListRows = 3;
    c.fileListSelected = 1;
    c.fileListExists = c.fileListVisible = true;
    c.recOptionExists = c.recOptionVisible = true;
    c.alwaysOnTop = true;
    c.skinEnabled = false;
    c.skinActive = true;
    c.skinIndex = 6;
    return c;
}
// Two rows both selected; panels said visible but not made; no skin loaded.
MenuContext Two() {
    MenuContext c;
    c.fileListRows = 2;
    c.fileListSelected = 2;
    c.fileListVisible = c.recOptionVisible = true;
    c.skinEnabled = true;
    c.skinActive = false;
    c.skinIndex = 0;
    return c;
}

// Enabled per engine state, in the order of kStates: 'E' enabled.
constexpr const char* ALL = "EEEEEEE";
constexpr const char* NONE = "-------";
constexpr const char* IDLE = "EE-----";
constexpr const char* BUSY = "--EEEE-";

struct Row {
    UINT id;
    const char* enabled[3];  // Bare, Full, Two
    int check[3];            // -1: no tick
};

const Row kRules[] = {
    {ID_FILE_ADDFILES, {ALL, ALL, ALL}, {-1, -1, -1}},
    {ID_FILE_REMOVESELECTED, {NONE, ALL, ALL}, {-1, -1, -1}},
    {ID_FILE_DELETEFROMDISK, {NONE, ALL, ALL}, {-1, -1, -1}},
    {ID_FILE_BATCHADD, {ALL, ALL, ALL}, {-1, -1, -1}},
    {ID_FILE_CLEARLIST, {NONE, IDLE, IDLE}, {-1, -1, -1}},
    {ID_FILE_TAGSETTINGS, {ALL, ALL, ALL}, {-1, -1, -1}},
    {ID_FILE_MOVESELECTED, {NONE, ALL, ALL}, {-1, -1, -1}},
    {ID_FILE_GOTOFOLDER, {NONE, ALL, NONE}, {-1, -1, -1}},
    {ID_FILE_EXIT, {ALL, ALL, ALL}, {-1, -1, -1}},
    {ID_RECORD, {IDLE, IDLE, IDLE}, {-1, -1, -1}},
    {ID_PLAY, {IDLE, IDLE, IDLE}, {-1, -1, -1}},
    {ID_PAUSE_CONTINUE, {BUSY, BUSY, BUSY}, {-1, -1, -1}},
    {ID_STOP, {BUSY, BUSY, BUSY}, {-1, -1, -1}},
    {ID_PLAY_FILELIST, {NONE, IDLE, IDLE}, {-1, -1, -1}},
    {ID_SKIN_DISABLE, {ALL, ALL, ALL}, {0, 1, 0}},
    {ID_SKIN_COFFEE, {ALL, NONE, NONE}, {1, 0, 0}},
    {ID_SKIN_LIGHTBLUE, {ALL, NONE, NONE}, {0, 1, 0}},
    {ID_SKIN_DEVIOR, {ALL, NONE, NONE}, {0, 0, 0}},
    {ID_SKIN_PURPLEOCEAN, {ALL, NONE, NONE}, {0, 0, 0}},
    {ID_SKIN_DARKAREA, {ALL, NONE, NONE}, {0, 0, 0}},
    {ID_SKIN_METALWORLD, {ALL, NONE, NONE}, {0, 0, 0}},
    {ID_SHOW_FILELIST, {ALL, ALL, ALL}, {0, 1, 0}},
    {ID_SHOW_RECOPTION, {ALL, ALL, ALL}, {0, 1, 0}},
    {ID_ALWAYS_ON_TOP, {ALL, ALL, ALL}, {0, 1, 0}},
    {ID_TOOLS_TAGEDITOR, {ALL, ALL, ALL}, {-1, -1, -1}},
    {ID_TOOLS_AUDIOCUTTER, {ALL, ALL, ALL}, {-1, -1, -1}},
    {ID_TOOLS_AUDIOPROPERTIES, {ALL, ALL, ALL}, {-1, -1, -1}},
    {ID_TOOLS_RECORDCONTROL, {ALL, ALL, ALL}, {-1, -1, -1}},
    {ID_TOOLS_PLAYBACKCONTROL, {ALL, ALL, ALL}, {-1, -1, -1}},
    {ID_TOOLS_SCHEDULE, {ALL, ALL, ALL}, {-1, -1, -1}},
    {ID_HELP_TOPICS, {ALL, ALL, ALL}, {-1, -1, -1}},
    {ID_HELP_SUPPORT, {ALL, ALL, ALL}, {-1, -1, -1}},
    {ID_HELP_HOME, {ALL, ALL, ALL}, {-1, -1, -1}},
    {ID_HELP_ABOUT, {ALL, ALL, ALL}, {-1, -1, -1}},
};

TEST(MenuRules, EveryCommandInEveryEngineStateAndSetting) {
    const MenuContext settings[3] = {Bare(), Full(), Two()};
    const char* names[3] = {"bare", "full", "two"};
    std::set<UINT> seen;
    for (const Row& r : kRules) {
        seen.insert(r.id);
        for (int k = 0; k < 3; ++k) {
            for (int s = 0; s < 7; ++s) {
                MenuContext c = settings[k];
                c.engineState = kStates[s];
                SCOPED_TRACE(testing::Message() << "command " << r.id << ", " << names[k] << ", state " << kStates[s]);
                const MenuItemState got = menucmd::CommandRule(r.id, c);
                EXPECT_EQ(got.enabled, r.enabled[k][s] == 'E');
                EXPECT_EQ(got.check, r.check[k]);
                // What the menu shows: the rule, greyed while the window is to come.
                const MenuItemState shown = menucmd::MenuRule(r.id, c);
                EXPECT_EQ(shown.enabled, got.enabled && !menucmd::IsPending(r.id));
                EXPECT_EQ(shown.check, got.check);
            }
        }
    }
    // The table and the menus list the same commands.
    const auto& all = menucmd::AllCommands();
    EXPECT_EQ(seen, std::set<UINT>(all.begin(), all.end()));
    EXPECT_EQ(all.size(), std::size(kRules));
}

TEST(MenuRules, PendingEntriesNameCommandsOrTheirButtons) {
    const auto& all = menucmd::AllCommands();
    for (UINT id : menucmd::PendingCommands()) {
        SCOPED_TRACE(id);
        const bool command = std::find(all.begin(), all.end(), id) != all.end();
        EXPECT_TRUE(command || id == IDC_BTN_RECOPTION);
    }
    // What the program has stays live.
    for (UINT id : {ID_RECORD, ID_PLAY, ID_STOP, ID_PAUSE_CONTINUE, ID_FILE_EXIT, ID_SHOW_FILELIST, ID_ALWAYS_ON_TOP,
                    ID_SKIN_COFFEE, ID_SKIN_DISABLE, ID_SHOW_RECOPTION})
        EXPECT_FALSE(menucmd::IsPending(id)) << id;
    EXPECT_FALSE(menucmd::IsPending(IDC_BTN_RECOPTION));
    EXPECT_FALSE(menucmd::IsPending(IDC_BTN_RECWIZARD));
}

}  // namespace
