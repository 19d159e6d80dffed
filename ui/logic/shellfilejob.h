// A file job for the desktop shell: collects paths and runs one shell file
// operation on them (the file list deletes files to the trash with it).
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "ui/logic/shell.h"

class CShellFileJob {
public:
    CShellFileJob();
    virtual ~CShellFileJob() = default;

    void Reset();
    BOOL AddSource(LPCWSTR path);
    // function: FO_MOVE, FO_COPY, FO_DELETE or FO_RENAME; owner may be null.
    void SetOperation(UINT function, HWND owner, BOOL silent, BOOL allowUndo, BOOL filesOnly, BOOL noConfirmation,
                      BOOL noConfirmMkDir, BOOL renameOnCollision, BOOL simpleProgress);
    // TRUE when the shell was called and reported success.  Each pointer
    // may be null.  Nothing happens without SetOperation, without a
    // source, or (for all but a delete) without exactly one destination or
    // one per source; started is FALSE then.
    BOOL Execute(BOOL* started, int* result, BOOL* aborted);
    BOOL WasAborted() const { return m_op.fAnyOperationsAborted; }

    // What Execute would hand to the shell (for checks): whether it runs.
    bool IsRunnable() const;
    const std::vector<CString>& Sources() const { return m_sources; }
    WORD Flags() const { return m_op.fFlags; }
    UINT Function() const { return m_op.wFunc; }
    HWND Owner() const { return m_op.hwnd; }
    BOOL IsReady() const { return m_ready; }
    BOOL WasStarted() const { return m_started; }

    // Builds a list of paths each ended by a NUL, then one more NUL.
    static std::vector<wchar_t> BuildDoubleNulList(const std::vector<CString>& paths);

private:
    BOOL m_ready = FALSE;
    BOOL m_started = FALSE;
    std::vector<CString> m_sources;
    std::vector<CString> m_destinations;  // no operation adds to it
    SHFILEOPSTRUCTW m_op;
    CString m_progressTitle;
};
