// config.ini: the user's options between runs.
//
// 15 sections.  Values go straight into the fields of their holders: the
// option pages (RecordOptionPages), the main window's own switches and
// texts (MainWindowOptions) and the file list's settings (FileListSettings,
// absent while there is no file list).  Loaded once at start, saved once at
// exit; a missing file, section or key leaves the field as its constructor
// set it, and so does a number outside the values the field's page offers
// (a rate not in its list, a channel count other than 1 or 2, a limit of
// 0, a hot key the chooser does not offer...).
#pragma once

#include "app/core/FileListModel.h"
#include "app/core/OptionPages.h"
#include "platform/cstring.h"
#include "platform/wintypes.h"

// The main window's settings in config.ini and the fields loading sets.
struct MainWindowOptions {
    enum Panel { PANEL_NONE = 0, PANEL_REC_OPTION = 1, PANEL_FILE_LIST = 2 };

    int m_nShowPanel = PANEL_NONE;  // [MainInterface] ShowFileListOrRecOptionDlg
    BOOL m_bAlwaysOnTop = 0;        // [MainInterface] AlwaysTop
    BOOL m_bDispWMAC = 1;           // [Component] DispWMAC
    CString m_strTagEditorFolder;   // [TagEditor] InitPath
    // [RenInfo]: the rename template.
    CString StrT1, StrT2, StrT3, StrT4, StrT5, StrT6;
    CString FormatPreview;
    CString Separator1 = L" - ", Separator2 = L" - ", Separator3 = L" - ", Separator4 = L" - ",
            Separator5 = L" - ";
    int m_bRenTemplateLoaded = 0;  // set when [RenInfo] was read

    BYTE m_bMonitorEnabled = 1;  // follows [Advance] EnablePreRec
    // The first standard codec of the loaded WMA catalogue, -1 none; a
    // negative stored CodecIdx takes it.  Set before loading.
    int m_nDefaultWmaCodec = 0;

    // A panel was hidden by its own window (close box or Enter), not by the
    // main window's toggles: the panel is not shown at the next start.
    void OnPanelHidden(int panel) {
        if (m_nShowPanel == panel) m_nShowPanel = PANEL_NONE;
    }
};

class COptionsFile {
public:
    // The file's name in the settings folder.
    static constexpr const wchar_t* kFileName = L"config.ini";

    // path: the settings folder + kFileName.  fileList null: the file list
    // does not exist, and its sections and those after it are left out.
    static void Load(const CString& path, RecordOptionPages& pages, MainWindowOptions& main,
                     FileListSettings* fileList);
    // False when the file could not be written (said on stderr).
    static bool Save(const CString& path, const RecordOptionPages& pages, const MainWindowOptions& main,
                     const FileListSettings* fileList);
};
