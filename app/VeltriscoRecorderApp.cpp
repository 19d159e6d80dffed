/*
 * Starts and ends the program. The constructor registers the global app pointer and the resource
 * finder. InitInstance first decides on the splash and takes the one-copy-per-user lock; a later
 * copy stops there. Otherwise it installs the SIGTERM/SIGINT watch, settles the folders, reads
 * baseinfo.ini and starts the skin kit, then runs the main dialog modally. ExitInstance undoes
 * these steps in reverse, writes baseinfo.ini and only then requests any power-off.
 */
#include "app/VeltriscoRecorderApp.h"

#include <cstdlib>
#include <cwchar>

#include "app/SplashWnd.h"
#include "app/VeltriscoRecorderDlg.h"
#include "app/core/ProgramMessage.h"
#include "app/core/SplashSwitch.h"
#include "app/core/CloseSignals.h"
#include "app/core/IniFile.h"
#include "app/core/PathUtil.h"
#include "app/core/PowerOff.h"
#include "engine/MediaManager.h"
#include "platform/folders.h"
#include "platform/text.h"
#include "platform/version.h"
#include "platform/wx/gdi.h"
#include "platform/wx/programres.h"
#include "platform/wx/skinkit.h"
#include "platform/wx/wxlayer.h"
#include "res/resources.h"
#include "ui/DlgMsg.h"

namespace {
// Set by the constructor; the destructor clears it only if it still points at this object.
CVeltriscoRecorderApp* g_app = nullptr;

int ReadInt(CIniFile& ini, const wchar_t* key, const wchar_t* section, int current) {
    const CString v = ini.ReadString(key, section);
    // An empty value keeps the caller's current value; a non-numeric text yields 0 from wcstol.
    return v.IsEmpty() ? current : static_cast<int>(std::wcstol(v.c_str(), nullptr, 10));
}
}  // namespace

CVeltriscoRecorderApp::CVeltriscoRecorderApp() : CWinApp(L"Veltrisco Recorder") {
    g_app = this;
    // The skins, pictures and cursors built into the program.
    vrwx::SetProgramResourceFinder(FindProgramResource);
}

CVeltriscoRecorderApp::~CVeltriscoRecorderApp() {
    if (g_app == this) g_app = nullptr;
}

CVeltriscoRecorderApp* CVeltriscoRecorderApp::Get() { return g_app; }

BOOL CVeltriscoRecorderApp::IsVista() {
    OSVERSIONINFOEXW v{};
    // FALSE if the version query fails; otherwise TRUE only for the NT platform with major version
    // 6.
    if (!GetVersionExW(&v)) return FALSE;
    return v.dwPlatformId == VER_PLATFORM_WIN32_NT && v.dwMajorVersion == 6;
}

BOOL CVeltriscoRecorderApp::LoadSkin(int index) {
    const wchar_t* name;
    switch (index) {
        case 2: name = L"DEVIOR"; break;
        case 5: name = L"PURPLEOCEAN"; break;
        case 6: name = L"LIGHTBLUE"; break;
        case 7: name = L"DARKAREA"; break;
        case 8: name = L"MACOS"; break;
        case 13: name = L"METALWORLD"; break;
        case 14: name = L"COFFEE"; break;
        // Any other index falls back to LIGHTBLUE. Example: index 3 loads LIGHTBLUE and stores 6
        // if the load succeeds, or 0 if it fails.
        default:
            name = L"LIGHTBLUE";
            index = 6;
            break;
    }
    const BOOL ok = SkinKit_LoadSkinFromResource(nullptr, name, L"SKINKIT");
    m_nSkinIndex = ok ? index : 0;
    return ok;
}

void CVeltriscoRecorderApp::SettleFolders() {
    m_strProgramFolder = CPathUtil::GetModuleFolder();
    const CString appData = CPathUtil::GetAppDataFolder(L"Veltrisco Recorder");
    // A path shorter than 3 characters is treated as unusable, and settings then live beside the
    // program.
    if (appData.GetLength() >= 3) {
        m_strAppDataFolder = appData;
        CPathUtil::CreateFolderTree(m_strAppDataFolder.c_str());
    } else {
        m_strAppDataFolder = m_strProgramFolder;
    }
    m_strMyMusicFolder = CPathUtil::GetMyMusicFolder();
    if (m_strMyMusicFolder.IsEmpty()) m_strMyMusicFolder = m_strAppDataFolder;
}

void CVeltriscoRecorderApp::LoadBaseInfo() {
    CIniFile ini;
    ini.SetFileName(m_strAppDataFolder + L"baseinfo.ini");
    ini.BeginBatch();
    // Keys are read only when their section exists, so a missing file keeps the member defaults
    // (skin 14, skin on, position -1,-1).
    if (ini.SectionExists(L"SkinInfo")) {
        m_nSkinIndex = ReadInt(ini, L"SkinIndex", L"SkinInfo", m_nSkinIndex);
        m_bEnableSkin = ReadInt(ini, L"EnableSkin", L"SkinInfo", m_bEnableSkin);
    }
    if (ini.SectionExists(L"FrameWnd")) {
        m_nPosX = ReadInt(ini, L"X", L"FrameWnd", m_nPosX);
        m_nPosY = ReadInt(ini, L"Y", L"FrameWnd", m_nPosY);
    }
}

void CVeltriscoRecorderApp::SaveBaseInfo() {
    CIniFile ini;
    ini.SetFileName(m_strAppDataFolder + L"baseinfo.ini");
    ini.BeginBatch();
    ini.WriteString(CString::FormatNew(L"%d", m_nSkinIndex), L"SkinIndex", L"SkinInfo");
    // Any non-zero flag is stored as 1.
    ini.WriteString(CString::FormatNew(L"%d", m_bEnableSkin != 0 ? 1 : 0), L"EnableSkin", L"SkinInfo");
    ini.WriteString(CString::FormatNew(L"%ld", static_cast<long>(m_nPosX)), L"X", L"FrameWnd");
    ini.WriteString(CString::FormatNew(L"%ld", static_cast<long>(m_nPosY)), L"Y", L"FrameWnd");
    ini.EndBatch();
}

void CVeltriscoRecorderApp::PollRaiseRequests() {
    // No lock object exists after a refused start or once ExitInstance has released it.
    if (!m_instance) return;
    m_instance->Poll([this] {
        if (auto* dlg = dynamic_cast<CVeltriscoRecorderDlg*>(m_pMainWnd)) dlg->Raise();
    });
}

BOOL CVeltriscoRecorderApp::InitInstance() {
    // The command line decides whether the splash shows.
    CSplashWnd::EnableSplash(ShowSplashFromCommandLine(std::vector<std::string>(
                                 m_argv ? m_argv + (m_argc > 0 ? 1 : 0) : nullptr, m_argv ? m_argv + m_argc : nullptr))
                                 ? TRUE
                                 : FALSE);

    // One copy per user: a later start asks this one to come to the front.
    m_instance = std::make_unique<CSingleInstance>(
        CSingleInstance::DefaultFolder(PathToUtf8(GetUserAppDataFolder())));
    // Another copy holds the lock. m_bHandedOver makes ExitInstance skip saving, so this copy
    // never overwrites that copy's baseinfo.ini.
    if (!m_instance->Acquire()) {
        m_instance.reset();
        m_exitCode = 0;
        m_bHandedOver = true;
        return FALSE;
    }

    // From here on SIGTERM and SIGINT close the program as its window's
    // close does: the main window acts on them at once, in whatever loop
    // the user-interface thread runs (and its heartbeat goes on with it).
    closesignals::Install();
    m_closeSignalWatch = vrwx::WatchFd(closesignals::WakeFd(), [this] {
        closesignals::Drain();
        if (auto* dlg = dynamic_cast<CVeltriscoRecorderDlg*>(m_pMainWnd)) dlg->CloseStep();
    });

    SettleFolders();
    // Needs m_strAppDataFolder, so it must follow SettleFolders.
    LoadBaseInfo();
    m_bVista = IsVista() ? 1 : 0;
    LoadFrameHelper();

    // The program's message box for the engine's and the main window's messages.
    SetProgramMessageBox([](const CString& text, int type, const CString& caption) {
        CDlgMsg dlg(AfxGetMainWnd());
        return dlg.ShowMsg(text.c_str(), type, caption.c_str(), -1, FALSE);
    });

    if (m_bEnableSkin) {
        if (SkinKit_Initialize(nullptr, L"Veltrisco Recorder")) {
            // m_bSkinLoaded records that the kit started, not whether this skin loaded, so
            // ExitInstance still calls SkinKit_Exit.
            LoadSkin(m_nSkinIndex);
            m_bSkinLoaded = TRUE;
        } else {
            m_bSkinLoaded = FALSE;
            m_nSkinIndex = 0;
        }
    }

    {
        CVeltriscoRecorderDlg dlg;
        m_pMainWnd = &dlg;
        dlg.DoModal();
        // Reset before the stack dialog is destroyed, so later lookups of the main window get null
        // instead of a dead object.
        m_pMainWnd = nullptr;
    }
    return FALSE;
}

int CVeltriscoRecorderApp::ExitInstance() {
    if (m_bHandedOver) return CWinApp::ExitInstance();
    vrwx::UnwatchFd(m_closeSignalWatch);
    m_closeSignalWatch = 0;
    // Writes the position and skin flag that the main window's exit stored in the app.
    SaveBaseInfo();
    if (m_bSkinLoaded) SkinKit_Exit();
    SetProgramMessageBox(nullptr);
    m_instance.reset();
    // Every settings file is written and every recording closed: now the
    // power-off a scheduled recording asked for.
    if (m_bPowerOffAtExit) GetPowerOff().RequestPowerOff();
    return CWinApp::ExitInstance();
}

void CVeltriscoRecorderApp::LoadFrameHelper() {
    // The window frame's outline comes from the window manager, through the
    // window layer.
    CFrameHelperLib::SetBoundsProvider(vrwx::GetExtendedFrameBounds);
    // Loaded only on the Vista path; elsewhere only the bounds provider is set.
    if (m_bVista) m_frameHelper.Load(60);
}
