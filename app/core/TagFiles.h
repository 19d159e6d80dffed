// The tag windows' work on files without a window: the genre names, the
// tag of a file read and written through the codec table by the file's
// extension, and renaming a file by path so that every holder of the old
// path follows.
#pragma once

#include <functional>

#include "app/core/FileListModel.h"
#include "platform/tagrecord.h"
#include "platform/cstring.h"
#include "platform/genres.h"

namespace tagfiles {

// The 148 genre names in genre-number order.
constexpr int kGenreCount = kId3GenreCount;
inline const wchar_t* const (&kGenres)[kGenreCount] = kId3Genres;

// The path's extension is one whose tag the tag windows read and write
// (the registry's rows that say so), in any case.
bool IsTagExtension(const CString& path);

// The tag of path into *tag (cleared first).  False for a path of 2
// characters or fewer and for a tag file that cannot be read (also a format
// the codec table has no reader for); true without reading for any other
// extension (WAV included).
bool ReadTagByExtension(const CString& path, TagRecord* tag);
// The tag into path; true without writing for extensions that carry no tag
// here; false when the write failed or the format cannot be written.
bool WriteTagByExtension(const CString& path, const TagRecord& tag, bool unicodeId3);

// Renaming a file to a new name in its own folder.
enum class RenameResult {
    Renamed,
    SameName,   // the name it has: nothing to do
    BadName,    // *nameCheck says why (renamerule::CheckName)
    Taken,      // a file of that name is there: never replaced
    Busy,       // the engine records or plays it
    Failed,     // the system refused; *error says why (an errno value)
};
// busyPath: the engine's file (empty while it is idle).  On success every
// file list row of the old path follows (name, folder and path) and shows
// the file's size as it is now.
RenameResult RenameFile(const CString& path, const CString& newName, const CString& busyPath,
                        CFileListModel* list, CString* newPath, int* nameCheck, int* error = nullptr);
// The message of a rename the system refused: the file, the name and the reason.
CString RenameFailedText(const CString& path, const CString& newName, int error);

}  // namespace tagfiles
