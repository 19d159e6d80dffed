/*
 * Collects sources and an operation, then hands them to SHFileOperationW as one call. SetOperation
 * must come before Execute, since it is what marks the job ready. Execute builds the NUL-separated
 * lists locally, points the operation struct at them only for the duration of the call, and
 * reports whether the call ran, its result and whether it was aborted.
 */
#include "ui/logic/shellfilejob.h"

CShellFileJob::CShellFileJob() { Reset(); }

void CShellFileJob::Reset() {
    m_sources.clear();
    m_destinations.clear();
    m_progressTitle.Empty();
    m_ready = FALSE;
    m_started = FALSE;
    // Reassigning a default struct clears the function, owner, flags and the aborted flag left by
    // an earlier run.
    m_op = SHFILEOPSTRUCTW();
}

BOOL CShellFileJob::AddSource(LPCWSTR path) {
    // A null path is stored as an empty string, so adding always succeeds.
    m_sources.emplace_back(path ? path : L"");
    return TRUE;
}

void CShellFileJob::SetOperation(UINT function, HWND owner, BOOL silent, BOOL allowUndo, BOOL filesOnly,
                                 BOOL noConfirmation, BOOL noConfirmMkDir, BOOL renameOnCollision,
                                 BOOL simpleProgress) {
    m_op.wFunc = function;
    m_op.hwnd = owner;
    WORD f = 0;
    if (silent) f |= FOF_SILENT;
    if (allowUndo) f |= FOF_ALLOWUNDO;
    if (filesOnly) f |= FOF_FILESONLY;
    if (noConfirmation) f |= FOF_NOCONFIRMATION;
    if (noConfirmMkDir) f |= FOF_NOCONFIRMMKDIR;
    if (renameOnCollision) f |= FOF_RENAMEONCOLLISION;
    if (simpleProgress) f |= FOF_SIMPLEPROGRESS;
    m_op.fFlags = f;
    m_ready = TRUE;
}

bool CShellFileJob::IsRunnable() const {
    if (!m_ready) return false;
    // Accepts only FO_MOVE through FO_RENAME, the values 1 to 4.
    if (m_op.wFunc < FO_MOVE || m_op.wFunc > FO_RENAME) return false;
    if (m_sources.empty()) return false;
    if (m_op.wFunc != FO_DELETE && m_destinations.size() != 1 && m_destinations.size() != m_sources.size())
        return false;
    return true;
}

// Example: {"a", "bc"} gives a\0bc\0\0; an empty vector gives a single NUL, which
// SplitDoubleNulList reads as an empty list.
std::vector<wchar_t> CShellFileJob::BuildDoubleNulList(const std::vector<CString>& paths) {
    std::vector<wchar_t> out;
    for (const CString& p : paths) {
        out.insert(out.end(), p.begin(), p.end());
        out.push_back(L'\0');
    }
    out.push_back(L'\0');
    return out;
}

BOOL CShellFileJob::Execute(BOOL* started, int* result, BOOL* aborted) {
    m_started = FALSE;
    if (started) *started = FALSE;
    if (!IsRunnable()) return FALSE;
    std::vector<wchar_t> from = BuildDoubleNulList(m_sources);
    std::vector<wchar_t> to;
    m_op.pFrom = from.data();
    m_op.pTo = nullptr;
    if (m_op.wFunc != FO_DELETE) {
        to = BuildDoubleNulList(m_destinations);
        m_op.pTo = to.data();
    }
    m_op.lpszProgressTitle = m_progressTitle.c_str();
    if (m_destinations.size() > 1) m_op.fFlags |= FOF_MULTIDESTFILES;
    m_started = TRUE;
    if (started) *started = TRUE;
    int r = SHFileOperationW(&m_op);
    if (result) *result = r;
    if (aborted) *aborted = m_op.fAnyOperationsAborted;
    // The list buffers are destroyed when this call returns, so the pointers are cleared and not
    // left pointing into freed memory.
    m_op.pFrom = nullptr;
    m_op.pTo = nullptr;
    return r == 0 ? TRUE : FALSE;
}
