#include "app/core/TagFiles.h"

#include "app/core/RenameRule.h"
#include "engine/CodecTable.h"
#include "engine/MediaCenter.h"
#include "platform/files.h"

namespace tagfiles {

const wchar_t* const kGenres[kGenreCount] = {
    L"Blues", L"Classic Rock", L"Country", L"Dance", L"Disco", L"Funk", L"Grunge", L"Hip-Hop", L"Jazz", L"Metal",
    L"New Age", L"Oldies", L"Other", L"Pop", L"R&B", L"Rap", L"Reggae", L"Rock", L"Techno", L"Industrial",
    L"Alternative", L"Ska", L"Death Metal", L"Pranks", L"Soundtrack", L"Euro-Techno", L"Ambient", L"Trip Hop",
    L"Vocal", L"Jazz Funk", L"Fusion", L"Trance", L"Classical", L"Instrumental", L"Acid", L"House", L"Game",
    L"Sound Clip", L"Gospel", L"Noise", L"Alternative Rock", L"Bass", L"Soul", L"Punk", L"Space", L"Meditative",
    L"Instrumental Pop", L"Instrumental Rock", L"Ethnic", L"Gothic", L"Darkwave", L"Techno-Industrial",
    L"Electronic", L"Pop Folk", L"Eurodance", L"Dream", L"Southern Rock", L"Comedy", L"Cult", L"Gangsta",
    L"Top 40", L"Christian Rap", L"Pop Funk", L"Jungle", L"Native American", L"Cabaret", L"New Wave",
    L"Psychadelic", L"Rave", L"ShowTunes", L"Trailer", L"Lo-Fi", L"Tribal", L"Acid Punk", L"Acid Jazz", L"Polka",
    L"Retro", L"Musical", L"Rock & Roll", L"Hard Rock", L"Folk", L"Folk Rock", L"National Folk", L"Swing",
    L"Fast Fusion", L"Bebob", L"Latin", L"Revival", L"Celtic", L"Bluegrass", L"Avantgarde", L"Gothic Rock",
    L"Progressive Rock", L"Psychedelic Rock", L"Symphonic Rock", L"Slow Rock", L"Big Band", L"Chorus",
    L"Easy Listening", L"Acoustic", L"Humour", L"Speech", L"Chanson", L"Opera", L"Chamber Music", L"Sonata",
    L"Symphony", L"Booty Bass", L"Primus", L"Porn Groove", L"Satire", L"Slow Jam", L"Club", L"Tango", L"Samba",
    L"Folklore", L"Ballad", L"Power Ballad", L"Rhytmic Soul", L"Freestyle", L"Duet", L"Punk Rock", L"Drum Solo",
    L"A Capella", L"Euro House", L"Dance Hall", L"Goa", L"Drum & Bass", L"Club House", L"Hardcore", L"Terror",
    L"Indie", L"BritPop", L"Negerpunk", L"Polsk Punk", L"Beat", L"Christian Gangsta Rap", L"Heavy Metal",
    L"Black Metal", L"Crossover", L"Contemporary Christian", L"Christian Rock", L"Merengue", L"Salsa",
    L"Thrash Metal", L"Anime", L"JPop", L"SynthPop",
};

bool IsTagExtension(const CString& path) {
    CString ext = renamerule::ExtensionOf(path);
    ext.MakeLower();
    return ext == L".ogg" || ext == L".wma" || ext == L".flac" || ext == L".mp3" || ext == L".ape";
}

bool ReadTagByExtension(const CString& path, TagRecordCStr* tag) {
    *tag = TagRecordCStr();
    if (path.GetLength() <= 2) return false;
    if (!IsTagExtension(path)) return true;
    const CodecEntry* row = FindCodecForPath(path);
    if (!row || !row->readTag) return false;
    TagRecord read;
    if (!row->readTag(path, &read)) return false;
    *tag = TagRecordCStr(read);
    return true;
}

bool WriteTagByExtension(const CString& path, const TagRecordCStr& tag, bool unicodeId3) {
    if (path.GetLength() <= 2) return false;
    if (!IsTagExtension(path)) return true;
    const CodecEntry* row = FindCodecForPath(path);
    if (!row || !row->writeTag) return false;
    TagWriteOptions options;
    options.bUnicode = unicodeId3;
    return row->writeTag(path, tag.ToTagRecord(), options);
}

RenameResult RenameFile(const CString& path, const CString& newName, const CString& busyPath,
                        CFileListModel* list, CString* newPathOut, int* nameCheck) {
    const int check = renamerule::CheckName(newName);
    if (nameCheck) *nameCheck = check;
    if (check != 0) return RenameResult::BadName;
    const CString newPath = renamerule::RenamedPath(path, newName);
    if (newPathOut) *newPathOut = newPath;
    if (newPath == path) return RenameResult::SameName;
    if (!busyPath.IsEmpty() && busyPath == path) return RenameResult::Busy;
    // Without MOVEFILE_REPLACE_EXISTING a taken name is never replaced.
    if (GetFileAttributesW(newPath.c_str()) != INVALID_FILE_ATTRIBUTES) return RenameResult::Taken;
    if (!MoveFileExW(path.c_str(), newPath.c_str(), 0))
        return GetFileAttributesW(newPath.c_str()) != INVALID_FILE_ATTRIBUTES ? RenameResult::Taken
                                                                              : RenameResult::Failed;
    if (list)
        for (int row = 0; row < list->GetRowCount(); ++row)
            if (list->GetItemPath(row) == path) list->RenameItem(row, newName);
    return RenameResult::Renamed;
}

}  // namespace tagfiles
