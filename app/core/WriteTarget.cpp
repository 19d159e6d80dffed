/*
 * Turns the kind of target ExamineWriteTarget finds at a path into a refusal message that names
 * it; New, RegularFile and Unreachable give an empty text.
 */
#include "app/core/WriteTarget.h"

#include "platform/files.h"

CString WriteTargetRefusedText(const CString& path) {
    const wchar_t* what = nullptr;
    switch (ExamineWriteTarget(path.c_str())) {
        case WriteTarget::Folder: what = L"a folder"; break;
        case WriteTarget::Pipe: what = L"a pipe"; break;
        case WriteTarget::Device: what = L"a device"; break;
        case WriteTarget::Socket: what = L"a socket"; break;
        case WriteTarget::New:
        case WriteTarget::RegularFile:
        case WriteTarget::Unreachable: return CString();
    }
    return CString::FormatNew(L"The file \"%s\" cannot be written: it is %s, not a file.", path.c_str(), what);
}
