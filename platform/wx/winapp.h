// The application object of the class library.
//
//     class CMyApp : public CWinApp { BOOL InitInstance() override; ... };
//     CMyApp theApp;
//     int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
//
// AfxWinMain starts the window layer, calls InitInstance; when that returns
// TRUE it runs the event loop until PostQuitMessage or the main window is
// destroyed; then ExitInstance, whose result is the exit code.  A dialog
// application runs its dialog modally inside InitInstance and returns
// FALSE; ExitInstance still runs.
#pragma once

#include "platform/cstring.h"
#include "platform/wintypes.h"

class CWnd;

class CWinApp {
public:
    explicit CWinApp(LPCWSTR appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // The event loop of a non-dialog application.
    virtual int Run();

    CWnd* m_pMainWnd = nullptr;
    CString m_strAppName;
    int m_argc = 0;
    char** m_argv = nullptr;
    int m_exitCode = 0;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
int AfxWinMain(int argc, char** argv);
