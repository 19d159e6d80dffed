/*
 * Keeps the application object in a global and drives its life: AfxWinMain starts the window
 * layer, runs InitInstance and, only when it returns TRUE, the event loop, then always calls
 * ExitInstance and stops the layer.
 */
#include "platform/wx/winapp.h"

#include <wx/app.h>
#include <wx/evtloop.h>

#include <cstdio>

#include "platform/wx/wnd.h"
#include "platform/wx/wxlayer.h"

namespace {
CWinApp* g_app = nullptr;
}

// The last object constructed becomes the global; the destructor clears it only if it is still
// this one.
CWinApp::CWinApp(LPCWSTR appName) : m_strAppName(appName ? appName : L"") { g_app = this; }

CWinApp::~CWinApp() {
    if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return m_exitCode; }

int CWinApp::Run() {
    // Runs until the main window goes away.
    vrwx::PumpUntil([this] { return !m_pMainWnd || !m_pMainWnd->HasWindow(); }, 0xFFFFFFFFu);
    return m_exitCode;
}

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }

int AfxWinMain(int argc, char** argv) {
    CWinApp* app = AfxGetApp();
    if (!app) {
        std::fprintf(stderr, "no application object\n");
        return 1;
    }
    app->m_argc = argc;
    app->m_argv = argv;
    if (!vrwx::StartWindowLayer(argc, argv)) return 1;
    if (app->InitInstance()) app->m_exitCode = app->Run();
    int code = app->ExitInstance();
    vrwx::StopWindowLayer();
    return code;
}
