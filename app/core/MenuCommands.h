// The main window's commands: the ids of its menu items and buttons, the
// rule that says whether each is enabled and ticked, and the commands whose
// window is not part of the program yet.
//
// The rules are plain functions of a MenuContext so that they can be
// checked without a display; the main window fills the context from its
// engine, panels and skin and hands the result to its menus and buttons.
#pragma once

#include <vector>

#include "platform/wintypes.h"

// Menu commands of the main menu and the Tools menu.
enum MenuCommandId : UINT {
    ID_FILE_ADDFILES = 32795,
    ID_FILE_REMOVESELECTED = 32796,
    ID_FILE_DELETEFROMDISK = 32845,
    ID_FILE_BATCHADD = 32797,
    ID_FILE_CLEARLIST = 32798,
    ID_FILE_TAGSETTINGS = 32799,
    ID_FILE_MOVESELECTED = 32816,
    ID_FILE_GOTOFOLDER = 32810,
    ID_FILE_EXIT = 32800,
    ID_RECORD = 32801,
    ID_PLAY = 32802,
    ID_PAUSE_CONTINUE = 32822,
    ID_STOP = 32803,
    ID_PLAY_FILELIST = 32821,
    ID_SKIN_DISABLE = 32841,
    ID_SKIN_COFFEE = 32838,
    ID_SKIN_LIGHTBLUE = 32827,
    ID_SKIN_DEVIOR = 32829,
    ID_SKIN_PURPLEOCEAN = 32834,
    ID_SKIN_DARKAREA = 32833,
    ID_SKIN_METALWORLD = 32836,
    ID_SHOW_FILELIST = 32807,
    ID_SHOW_RECOPTION = 32808,
    ID_ALWAYS_ON_TOP = 32809,
    ID_TOOLS_TAGEDITOR = 32811,
    ID_TOOLS_AUDIOCUTTER = 32843,
    ID_TOOLS_AUDIOPROPERTIES = 32812,
    ID_TOOLS_RECORDCONTROL = 32814,
    ID_TOOLS_PLAYBACKCONTROL = 32813,
    ID_TOOLS_SCHEDULE = 32824,
    ID_HELP_TOPICS = 32817,
    ID_HELP_SUPPORT = 32844,
    ID_HELP_HOME = 32819,
    ID_HELP_ABOUT = 32820,
};

// The main window's buttons that open a window of their own.
enum MainButtonId : UINT {
    IDC_BTN_RECWIZARD = 1056,
    IDC_BTN_RECOPTION = 1061,
};

// Everything the enable and check rules look at.
struct MenuContext {
    int engineState = 1;  // a MEDIA_STATE
    int fileListRows = 0;
    int fileListSelected = 0;
    bool fileListExists = false;
    bool fileListVisible = false;
    bool recOptionExists = false;
    bool recOptionVisible = false;
    bool alwaysOnTop = false;
    bool skinEnabled = true;  // the main window's m_bSkinEnabled
    bool skinActive = false;  // the application's IsSkinActive
    int skinIndex = 0;
};

struct MenuItemState {
    bool enabled = true;
    int check = -1;  // -1: the item has no tick; 0 or 1 otherwise
};

namespace menucmd {

// The skin commands with the skin index each applies, in menu order.
struct SkinCommand {
    UINT id;
    int index;
    const wchar_t* text;
};
const std::vector<SkinCommand>& SkinCommands();

// Every command of the main menu and the Tools menu, in menu order.
const std::vector<UINT>& AllCommands();

// The command's own rule.
MenuItemState CommandRule(UINT id, const MenuContext& ctx);

// Commands (menu ids and button ids) whose window the program does not
// have yet: they stay disabled until it lands, then their entry goes.
const std::vector<UINT>& PendingCommands();
bool IsPending(UINT id);

// What the menu shows: the command's rule, disabled while pending.
MenuItemState MenuRule(UINT id, const MenuContext& ctx);

}  // namespace menucmd
