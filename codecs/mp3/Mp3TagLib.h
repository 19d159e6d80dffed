// ID3 tags of an MP3 file through id3lib: an ID3v1 and an ID3v2 tag read
// and merged into one 13-field view (m_tagMerged), written back as an
// ID3v1 tag and, when asked, an ID3v2 tag.
#pragma once

#include <functional>
#include <vector>

#include "codecs/tagtext/TagRecords.h"
#include "platform/cstring.h"
#include "platform/wintypes.h"

class ID3_Tag;
class CId3v2Text;

struct Id3v1TagRecord {
    CString strTitle;
    CString strArtist;
    CString strAlbum;
    CString strYear;
    CString strComment;
    CString strTrack;
    CString strGenre;
};

struct Id3v2TagRecord {
    CString strArtist;
    CString strTitle;
    CString strComposer;
    CString strEncodedBy;
    CString strCopyright;
    CString strOrigArtist;
    CString strCopyrightURL;
    CString strAlbum;
    CString strYear;
    CString strComment;
    CString strLyrics;
    CString strGenre;
    CString strTrack;
};

class CMp3TagLib {
public:
    CMp3TagLib() = default;
    virtual ~CMp3TagLib();
    CMp3TagLib(const CMp3TagLib&) = delete;
    CMp3TagLib& operator=(const CMp3TagLib&) = delete;

    // Stores the path (no file access); an open object is closed first.
    // Open when the path has at least 2 characters.
    bool Open(LPCWSTR lpszPath);
    bool IsOpen() const { return m_bOpen; }
    // True when an ID3v1 or an ID3v2 tag was found; fills m_tagMerged.
    bool Read();
    // Writes m_tagMerged: always the ID3v1 tag, the ID3v2 tag when
    // bWriteV2; bUnicode writes all ID3v2 text as UTF-16, otherwise only
    // the frames whose text ISO-8859-1 cannot hold (the ID3v1 tag puts '?'
    // for such characters).  The ID3v2 frames of other kinds stay as they
    // are, in the tag's own version (2.2, 2.3 or 2.4; a new tag is 2.3).
    // True when every frame could be set.
    bool Write(bool bWriteV2, bool bUnicode);
    // Write into the file behind fd (the object need not be open).  Before
    // each step that changes the file, between() may stop it there
    // (false), as a kill would.  Both tags go in or neither.
    bool WriteTo(int fd, bool bWriteV2, bool bUnicode, const std::function<bool()>& between = nullptr);
    // The head a new file starts with, to take its ID3v2 tag once it is
    // finished: an ID3v2 tag without frames whose padding holds the tag
    // m_tagMerged gives, with a margin.  Empty when it cannot be made.
    std::vector<BYTE> HeadRoom(bool bUnicode);
    void Close();

    bool FoundV1() const { return m_bFoundV1; }
    bool FoundV2() const { return m_bFoundV2; }

    // The tag as the rest of the program reads and fills it.
    Id3TagRecord m_tagMerged;

private:
    // The bytes Write would give a file that has no tag yet, by id3lib:
    // the ID3v1 tag and, when bWriteV2, the ID3v2 tag (ID3v2.3).  No file
    // is touched.  True when every frame could be set.
    bool Render(bool bWriteV2, bool bUnicode, std::vector<BYTE>* pV1, std::vector<BYTE>* pV2);
    bool ReadV1();
    bool ReadV2();
    bool WriteV1();
    bool WriteV2(bool bUnicode);
    // The ID3v2 tag of v2 (as Render gives it) put into the file's own.
    static bool PutV2(int fd, const std::vector<BYTE>& v2, const std::function<bool()>& between);
    // m_tagMerged into the records of the two passes.
    void FillPasses();
    // frame: an ID3_FrameID; field: an ID3_FieldID.
    CString GetFrameText(int frame, int field, const CId3v2Text* raw = nullptr);
    bool SetFrameText(int frame, const CString& text, bool bUnicode, int field);
    static CString GenreFromCode(const CString& text);
    static CString GenreToCode(const CString& name);
    void Reset();

    Id3v1TagRecord m_tagV1;
    Id3v2TagRecord m_tagV2;
    CString m_strPath;
    bool m_bOpen = false;
    ID3_Tag* m_pTag = nullptr;
    bool m_bFoundV1 = false;
    bool m_bFoundV2 = false;
};
