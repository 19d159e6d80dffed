/*
 * Routes tag reads and writes through the codec registry row found for the file. An extension
 * whose row lacks bTagWindows counts as tagless, and reading or writing it succeeds without
 * touching the file. Renaming moves the file on disk first; only then are the file list rows that
 * hold the old path updated.
 */
#include "app/core/TagFiles.h"

#include <cerrno>

#include "app/core/MainLogic.h"
#include "app/core/RenameRule.h"
#include "codecs/registry/FormatRegistry.h"
#include "platform/files.h"

namespace tagfiles {

bool IsTagExtension(const CString& path) {
    const CString ext = renamerule::ExtensionOf(path);
    if (ext.IsEmpty()) return false;
    // The lookup uses the extension without its first character.
    const CodecEntry* row = FindCodecByExtension(ext.Mid(1));
    return row && row->bTagWindows;
}

bool ReadTagByExtension(const CString& path, TagRecord* tag) {
    *tag = TagRecord();
    if (path.GetLength() <= 2) return false;
    // The tag-extension test goes by extension, while the reader is looked up by full path. A tag
    // extension without a reader fails.
    if (!IsTagExtension(path)) return true;
    const CodecEntry* row = FindCodecForPath(path);
    if (!row || !row->readTag) return false;
    return row->readTag(path, tag);
}

bool WriteTagByExtension(const CString& path, const TagRecord& tag, bool unicodeId3) {
    if (path.GetLength() <= 2) return false;
    if (!IsTagExtension(path)) return true;
    const CodecEntry* row = FindCodecForPath(path);
    if (!row || !row->writeTag) return false;
    TagWriteOptions options;
    options.bUnicode = unicodeId3;
    return row->writeTag(path, tag, options);
}

RenameResult RenameFile(const CString& path, const CString& newName, const CString& busyPath,
                        CFileListModel* list, CString* newPathOut, int* nameCheck, int* error) {
    // Checked before anything else, so *nameCheck is set even when the rename stops here.
    const int check = renamerule::CheckName(newName);
    if (nameCheck) *nameCheck = check;
    if (check != 0) return RenameResult::BadName;
    const CString newPath = renamerule::RenamedPath(path, newName);
    if (newPathOut) *newPathOut = newPath;
    // *newPathOut is already set, even when nothing is moved.
    if (newPath == path) return RenameResult::SameName;
    // Busy only when the engine's file is exactly this path; an empty busyPath never matches.
    if (!busyPath.IsEmpty() && busyPath == path) return RenameResult::Busy;
    // Without MOVEFILE_REPLACE_EXISTING a taken name is never replaced.
    if (GetFileAttributesW(newPath.c_str()) != INVALID_FILE_ATTRIBUTES) return RenameResult::Taken;
    // errno is saved straight after the call, before the next system call can change it. A file
    // that appeared at newPath between the check and the move is reported as Taken rather than
    // Failed.
    if (!MoveFileExW(path.c_str(), newPath.c_str(), 0)) {
        const int why = errno;
        if (GetFileAttributesW(newPath.c_str()) != INVALID_FILE_ATTRIBUTES) return RenameResult::Taken;
        if (error) *error = why;
        return RenameResult::Failed;
    }
    if (list) {
        // Every row with the old path is renamed, duplicates included.
        for (int row = 0; row < list->GetRowCount(); ++row)
            if (list->GetItemPath(row) == path) list->RenameItem(row, newName);
        // The size is read once, from the new path.
        list->RefreshSizeFromFile(newPath);
    }
    return RenameResult::Renamed;
}

CString RenameFailedText(const CString& path, const CString& newName, int error) {
    return CString::FormatNew(L"The file \"%s\" cannot be renamed to \"%s\": %s", path.c_str(), newName.c_str(),
                              mainlogic::ErrorText(error).c_str());
}

}  // namespace tagfiles
