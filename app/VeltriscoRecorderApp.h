// The application: one copy per user, the settings folders, baseinfo.ini,
// the skin kit, and the main window's modal run.
#pragma once

#include <memory>

#include "app/core/FrameHelperLib.h"
#include "app/core/SingleInstance.h"
#include "platform/cstring.h"
#include "platform/wx/winapp.h"

class CVeltriscoRecorderApp : public CWinApp {
public:
    CVeltriscoRecorderApp();
    ~CVeltriscoRecorderApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    static CVeltriscoRecorderApp* Get();
    static BOOL IsVista();
    bool IsSkinActive() const { return m_bEnableSkin && m_bSkinLoaded; }
    BOOL LoadSkin(int index);
    void SettleFolders();
    void LoadBaseInfo();
    void SaveBaseInfo();
    // Brings the main window to the front for every later start that asked.
    void PollRaiseRequests();
    // Binds the frame helper to the window layer's frame outline (on the
    // newer sound paths, as the docked panels use it there).
    void LoadFrameHelper();

    BOOL m_bSkinLoaded = FALSE;
    BYTE m_bVista = 0;
    CFrameHelperLib m_frameHelper;
    int m_nSkinIndex = 14;
    BOOL m_bEnableSkin = 1;
    int m_nPosX = -1;
    int m_nPosY = -1;
    CString m_strProgramFolder;
    CString m_strAppDataFolder;
    CString m_strMyMusicFolder;
    BOOL m_bPowerOffAtExit = FALSE;  // set by the main window's exit

private:
    std::unique_ptr<CSingleInstance> m_instance;
    unsigned m_closeSignalWatch = 0;  // the window layer's watch of the signals' pipe
    bool m_bHandedOver = false;
};
