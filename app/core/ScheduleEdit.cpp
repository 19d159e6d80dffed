/*
 * Checks a schedule's settings before they are kept: the stop time or duration, then, for a
 * specified file, the path's form, name, extension, folder and write target, returning the first
 * failure as an error code with its message. NearestExisting lets a missing folder pass when an
 * existing ancestor is writable, and MakeFolderOf creates the missing folders.
 */
#include "app/core/ScheduleEdit.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "app/core/NamingRule.h"
#include "app/core/WriteTarget.h"
#include "codecs/registry/FormatRegistry.h"
#include "platform/text.h"

namespace {

ScheduleEditCheck Fail(ScheduleEditError e, const CString& message) { return {e, message}; }

bool KnownExtension(const CString& ext) { return FindCodecByExtension(ext) != nullptr; }

// The nearest folder of path (or path itself) that exists.
std::filesystem::path NearestExisting(std::filesystem::path p) {
    std::error_code ec;
    // Climbs to parents until one exists; "/" is its own parent, which stops the loop when even
    // the root is missing.
    while (!p.empty() && !std::filesystem::exists(p, ec)) {
        const auto parent = p.parent_path();
        if (parent == p) break;
        p = parent;
    }
    return p;
}

ScheduleEditCheck CheckFile(const CString& path) {
    if (path.IsEmpty()) return Fail(ScheduleEditError::NoFile, L"Please specify the file to record into.");
    if (path[0] != L'/')
        return Fail(ScheduleEditError::NotAbsolute,
                    CString::FormatNew(L"\"%s\" is not a full path of a file.", path.c_str()));
    const int slash = path.ReverseFind(L'/');
    const CString folder = path.Left(slash + 1);
    const CString name = path.Mid(slash + 1);
    const int dot = name.ReverseFind(L'.');
    // A '.' at position 0, or no '.' at all, leaves the main name empty, so ".mp3" and "song" are
    // refused; "a.mp3" gives main name "a" and extension "mp3".
    const CString mainName = dot > 0 ? name.Left(dot) : CString();
    const CString ext = dot > 0 ? name.Mid(dot + 1) : CString();
    bool control = false;
    for (int i = 0; i < name.GetLength(); ++i)
        if (name[i] < 0x20) control = true;
    if (mainName.IsEmpty() || control || !IsSafeMainName(mainName) || !IsSafeFolder(folder) || !KnownExtension(ext))
        return Fail(ScheduleEditError::NameRefused,
                    CString::FormatNew(L"\"%s\" is not a file name the recorder can use.\r\n"
                                       L"Please use a name ending with .mp3, .wma, .ogg, .flac, .ape or .wav.",
                                       name.c_str()));
    const std::filesystem::path dir(PathToUtf8(folder));
    const std::filesystem::path existing = NearestExisting(dir);
    std::error_code ec;
    // The missing part of the folder would be made under this ancestor, so the ancestor needs
    // write and search permission.
    const bool usable = !existing.empty() && std::filesystem::is_directory(existing, ec) &&
                        access(existing.c_str(), W_OK | X_OK) == 0;
    if (!usable)
        return Fail(ScheduleEditError::FolderUnusable,
                    CString::FormatNew(L"The folder \"%s\" does not exist and cannot be created.", folder.c_str()));
    const CString refused = WriteTargetRefusedText(path);
    if (!refused.IsEmpty()) return Fail(ScheduleEditError::NotAFile, refused);
    return {};
}

}  // namespace

ScheduleEditCheck CheckScheduleEdit(const ScheduleSettings& s) {
    // A disabled schedule is kept as it is, without checks.
    if (!s.m_bEnableSched) return {};
    if (s.m_nTimeStopMode != 0) {
        // A stop time earlier than the start is on the next day; only the
        // start itself makes no recording at all.
        if (LocalSecondsOfDay(s.m_tTimeStop) == LocalSecondsOfDay(s.m_tTimeStart))
            return Fail(ScheduleEditError::StopEqualsStart, L"The stop time must differ from the start time.");
    } else if (LocalSecondsOfDay(s.m_tTimeDuration) <= 0) {
        return Fail(ScheduleEditError::ZeroDuration, L"The duration must be longer than 0 seconds.");
    }
    // Other file rules pass without a file check.
    if (s.m_nFileRule == SCHEDULE_FILE_SPECIFIED) return CheckFile(s.m_strFileSpecifyName);
    return {};
}

ScheduleEditCheck CheckScheduleFile(const CString& path) { return CheckFile(path); }

bool MakeFolderOf(const CString& path) {
    const int slash = path.ReverseFind(L'/');
    // "/x.mp3" has its folder at the root, which exists; a path without '/' has no folder to make.
    if (slash <= 0) return slash == 0;
    std::error_code ec;
    const std::filesystem::path dir(PathToUtf8(path.Left(slash)));
    if (std::filesystem::is_directory(dir, ec)) return true;
    // The is_directory test comes first because create_directories reports false for a folder that
    // is already there.
    return std::filesystem::create_directories(dir, ec) && !ec;
}
