#include "codecs/mp3/Mp3TagLib.h"

#include <id3/readers.h>
#include <id3/tag.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include "codecs/mp3/Id3v2Check.h"
#include "codecs/mp3/Id3v2Tag.h"
#include "codecs/mp3/Id3v2Text.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

// Tag types of the ID3v2 pass: ID3v2, Lyrics3 v2 and MusicMatch.
const flags_t kV2Types = ID3TT_ID3V2 | ID3TT_LYRICS3V2 | ID3TT_MUSICMATCH;

const char* FourCC(int frame) {
    switch (frame) {
    case ID3FID_ALBUM: return "TALB";
    case ID3FID_LEADARTIST: return "TPE1";
    case ID3FID_COMMENT: return "COMM";
    case ID3FID_CONTENTTYPE: return "TCON";
    case ID3FID_TITLE: return "TIT2";
    case ID3FID_TRACKNUM: return "TRCK";
    case ID3FID_YEAR: return "TYER";
    case ID3FID_COMPOSER: return "TCOM";
    case ID3FID_COPYRIGHT: return "TCOP";
    case ID3FID_WWWUSER: return "WXXX";
    case ID3FID_ENCODEDBY: return "TENC";
    case ID3FID_UNSYNCEDLYRICS: return "USLT";
    case ID3FID_ORIGARTIST: return "TOPE";
    default: return nullptr;
    }
}

// Single-byte text as the frames declare it (ISO-8859-1): characters past
// U+00FF become '?'.
std::string ToLatin1(const CString& s) {
    std::string out;
    out.reserve(s.size());
    for (wchar_t c : s) out.push_back(static_cast<unsigned int>(c) <= 0xFF ? static_cast<char>(c) : '?');
    return out;
}

// True when ISO-8859-1 holds every character of s.
bool FitsLatin1(const CString& s) {
    for (wchar_t c : s)
        if (static_cast<unsigned int>(c) > 0xFF) return false;
    return true;
}

// id3lib keeps UTF-16 text as big-endian units in memory and renders each
// unit high byte first after the FF FE mark.  So it is handed byte-swapped
// units, and the file holds little-endian text as its mark says.
std::u16string ToId3libUnits(const CString& s) {
    std::u16string units = WideToUtf16(s);
    for (char16_t& u : units) u = static_cast<char16_t>((u >> 8) | (u << 8));
    return units;
}

// What id3lib reads in place of the file: the clean copy of the file's
// ID3v2 tag (when asked), a stop that no MPEG header parse gets past, and
// the last bytes of the file, where the appended tags are.  So id3lib never
// parses the file's own tag or its audio.
constexpr size_t kTailBytes = 1u << 20;  // a Lyrics3 v2 tag holds at most 999999 bytes
std::vector<BYTE> SafeImage(const CString& path, bool withV2) {
    std::vector<BYTE> image;
    std::vector<BYTE> tag;
    size_t region = 0;
    if (id3v2::ReadFileTag(path.c_str(), tag, region) && withV2) image = id3v2::Clean(tag.data(), tag.size()).bytes;
    image.insert(image.end(), {0xFF, 0x01, 0x01, 0x01});
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) return image;
    const INT64 size = GetStreamSize64(f);
    INT64 from = static_cast<INT64>(region);
    if (size - from > static_cast<INT64>(kTailBytes)) from = size - static_cast<INT64>(kTailBytes);
    if (size > from && _fseeki64(f, from, SEEK_SET) == 0) {
        const size_t at = image.size();
        image.resize(at + static_cast<size_t>(size - from));
        image.resize(at + std::fread(image.data() + at, 1, static_cast<size_t>(size - from), f));
    }
    std::fclose(f);
    return image;
}

// The ID3v2.3 frames the ID3v2 pass sets (or clears).
const std::vector<std::string> kV2Kinds = {"TALB", "TPE1", "COMM", "TCOM", "TCOP", "WXXX", "TENC",
                                           "TCON", "USLT", "TOPE", "TIT2", "TRCK", "TYER"};

constexpr off_t kV1Bytes = 128;

// The end of a file, where its ID3v1 tag is: the tag found there (if
// any) and the file's size, so that a new tag goes in and can be taken
// out again.
struct V1End {
    off_t size = 0;
    bool found = false;
    BYTE old[kV1Bytes] = {};
};

bool ReadV1End(int fd, V1End* pEnd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    pEnd->size = st.st_size;
    pEnd->found = st.st_size >= kV1Bytes &&
                  pread(fd, pEnd->old, kV1Bytes, st.st_size - kV1Bytes) == kV1Bytes &&
                  std::memcmp(pEnd->old, "TAG", 3) == 0;
    return true;
}

// The file's ID3v1 tag replaced by v1 (taken away when v1 is empty).
bool PutV1(int fd, const V1End& end, const std::vector<BYTE>& v1) {
    if (end.found) {
        if (v1.empty()) return ftruncate(fd, end.size - kV1Bytes) == 0;
        return WriteAllAt(fd, v1.data(), v1.size(), end.size - kV1Bytes);
    }
    return v1.empty() || AppendToFile(fd, v1.data(), v1.size());
}

// The ID3v1 tag PutV1 wrote taken back: the file ends as it did before,
// wherever its head has grown to since.
void UndoV1(int fd, const V1End& end, const std::vector<BYTE>& v1) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return;
    std::vector<BYTE> last(static_cast<size_t>(kV1Bytes));
    const bool ours = !v1.empty() && st.st_size >= kV1Bytes &&
                      pread(fd, last.data(), last.size(), st.st_size - kV1Bytes) == kV1Bytes && last == v1;
    bool undone = true;
    if (ours && end.found) undone = WriteAllAt(fd, end.old, sizeof end.old, st.st_size - kV1Bytes);
    else if (ours) undone = ftruncate(fd, st.st_size - kV1Bytes) == 0;
    else if (v1.empty() && end.found) undone = AppendToFile(fd, end.old, sizeof end.old);
    (void)undone;  // the write failed either way
}

CString Upper(const CString& s) {
    CString u(s);
    for (wchar_t& c : u) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return u;
}

}  // namespace

CMp3TagLib::~CMp3TagLib() {
    if (m_bOpen) Close();
    delete m_pTag;
}

bool CMp3TagLib::Open(LPCWSTR lpszPath) {
    if (m_bOpen) Close();
    m_strPath = lpszPath ? lpszPath : L"";
    m_bOpen = m_strPath.GetLength() >= 2;
    return m_bOpen;
}

void CMp3TagLib::Close() {
    m_strPath.Empty();
    m_bOpen = false;
    delete m_pTag;
    m_pTag = nullptr;
}

void CMp3TagLib::Reset() {
    m_tagV1 = Id3v1TagRecord();
    m_tagV2 = Id3v2TagRecord();
    m_tagMerged = Id3TagRecord();
}

// ---------------------------------------------------------------------
// Reading

bool CMp3TagLib::Read() {
    Reset();
    m_bFoundV1 = ReadV1();
    m_bFoundV2 = ReadV2();

    auto pick = [](const CString& v2, const CString& v1) { return v2.IsEmpty() ? v1 : v2; };
    m_tagMerged.strTitle = pick(m_tagV2.strTitle, m_tagV1.strTitle);
    m_tagMerged.strArtist = pick(m_tagV2.strArtist, m_tagV1.strArtist);
    m_tagMerged.strAlbum = pick(m_tagV2.strAlbum, m_tagV1.strAlbum);
    m_tagMerged.strYear = pick(m_tagV2.strYear, m_tagV1.strYear);
    m_tagMerged.strComment = pick(m_tagV2.strComment, m_tagV1.strComment);
    m_tagMerged.strGenre = pick(m_tagV2.strGenre, m_tagV1.strGenre);
    m_tagMerged.strTrack = pick(m_tagV2.strTrack, m_tagV1.strTrack);
    m_tagMerged.strComposer = m_tagV2.strComposer;
    m_tagMerged.strOrigArtist = m_tagV2.strOrigArtist;
    m_tagMerged.strCopyright = m_tagV2.strCopyright;
    m_tagMerged.strCopyrightURL = m_tagV2.strCopyrightURL;
    m_tagMerged.strEncodedBy = m_tagV2.strEncodedBy;
    m_tagMerged.strLyrics = m_tagV2.strLyrics;
    return m_bFoundV1 || m_bFoundV2;
}

bool CMp3TagLib::ReadV1() {
    if (!m_bOpen) return false;
    const std::vector<BYTE> image = SafeImage(m_strPath, false);
    ID3_MemoryReader reader(image.data(), image.size());
    m_pTag = new ID3_Tag;
    m_pTag->Link(reader, ID3TT_ID3V1);
    const bool found = m_pTag->HasV1Tag();
    if (found) {
        m_tagV1.strAlbum = GetFrameText(ID3FID_ALBUM, ID3FN_TEXT);
        m_tagV1.strArtist = GetFrameText(ID3FID_LEADARTIST, ID3FN_TEXT);
        m_tagV1.strComment = GetFrameText(ID3FID_COMMENT, ID3FN_TEXT);
        m_tagV1.strGenre = GetFrameText(ID3FID_CONTENTTYPE, ID3FN_TEXT);
        m_tagV1.strTitle = GetFrameText(ID3FID_TITLE, ID3FN_TEXT);
        m_tagV1.strTrack = GetFrameText(ID3FID_TRACKNUM, ID3FN_TEXT);
        m_tagV1.strYear = GetFrameText(ID3FID_YEAR, ID3FN_TEXT);
        CString genre = GenreFromCode(m_tagV1.strGenre);
        if (genre.GetLength() > 1) m_tagV1.strGenre = genre;
    }
    m_pTag->Clear();
    delete m_pTag;
    m_pTag = nullptr;
    return found;
}

bool CMp3TagLib::ReadV2() {
    if (!m_bOpen) return false;
    // id3lib for the tag types it knows; the text of ID3v2.3 and 2.4 frames
    // is taken from the file directly (every encoding, by its mark).
    CId3v2Text raw;
    raw.Load(m_strPath.c_str());
    const std::vector<BYTE> image = SafeImage(m_strPath, true);
    ID3_MemoryReader reader(image.data(), image.size());
    m_pTag = new ID3_Tag;
    m_pTag->Link(reader, kV2Types);
    const bool found = m_pTag->HasV2Tag() || raw.HasTag();
    if (found) {
        const CId3v2Text* r = &raw;
        m_tagV2.strAlbum = GetFrameText(ID3FID_ALBUM, ID3FN_TEXT, r);
        m_tagV2.strArtist = GetFrameText(ID3FID_LEADARTIST, ID3FN_TEXT, r);
        m_tagV2.strComment = GetFrameText(ID3FID_COMMENT, ID3FN_TEXT, r);
        m_tagV2.strComposer = GetFrameText(ID3FID_COMPOSER, ID3FN_TEXT, r);
        m_tagV2.strCopyright = GetFrameText(ID3FID_COPYRIGHT, ID3FN_TEXT, r);
        m_tagV2.strCopyrightURL = GetFrameText(ID3FID_WWWUSER, ID3FN_URL, r);
        m_tagV2.strEncodedBy = GetFrameText(ID3FID_ENCODEDBY, ID3FN_TEXT, r);
        m_tagV2.strGenre = GetFrameText(ID3FID_CONTENTTYPE, ID3FN_TEXT, r);
        m_tagV2.strLyrics = GetFrameText(ID3FID_UNSYNCEDLYRICS, ID3FN_TEXT, r);
        m_tagV2.strOrigArtist = GetFrameText(ID3FID_ORIGARTIST, ID3FN_TEXT, r);
        m_tagV2.strTitle = GetFrameText(ID3FID_TITLE, ID3FN_TEXT, r);
        m_tagV2.strTrack = GetFrameText(ID3FID_TRACKNUM, ID3FN_TEXT, r);
        m_tagV2.strYear = GetFrameText(ID3FID_YEAR, ID3FN_TEXT, r);
        CString genre = GenreFromCode(m_tagV2.strGenre);
        if (genre.GetLength() > 1) m_tagV2.strGenre = genre;
    }
    m_pTag->Clear();
    delete m_pTag;
    m_pTag = nullptr;
    return found;
}

CString CMp3TagLib::GetFrameText(int frame, int field, const CId3v2Text* raw) {
    CString text;
    if (raw && raw->HasTag()) {
        if (const char* id = FourCC(frame)) {
            if (raw->GetText(id, text)) return text;
            // ID3v2.4 keeps the year in the recording time.
            if (frame == ID3FID_YEAR && raw->GetText("TDRC", text)) return text;
        }
    }
    if (!m_pTag) return text;
    ID3_Frame* f = m_pTag->Find(static_cast<ID3_FrameID>(frame));
    if (!f) return text;
    ID3_Field* fld = f->GetField(static_cast<ID3_FieldID>(field));
    if (!fld) return text;

    if (field == ID3FN_URL) {
        const char* s = fld->GetRawText();
        return s ? CString(AnsiToWide(s)) : text;
    }
    switch (fld->GetEncoding()) {
    case ID3TE_UTF16:
    case ID3TE_UTF16BE: {
        // Units in id3lib's memory order: high byte first.
        const BYTE* p = reinterpret_cast<const BYTE*>(fld->GetRawUnicodeText());
        if (!p) return text;
        const size_t n = fld->Size() / 2;
        std::u16string units;
        for (size_t i = 0; i < n; ++i) {
            char16_t u = static_cast<char16_t>(p[2 * i] << 8 | p[2 * i + 1]);
            if (u == 0) break;
            units.push_back(u);
        }
        return CString(Utf16ToWide(units));
    }
    case ID3TE_ISO8859_1:
    case ID3TE_UTF8:
    case ID3TE_NUMENCODINGS: {
        const char* s = fld->GetRawText();
        if (!s) return text;
        return CString(fld->GetEncoding() == ID3TE_UTF8 ? Utf8ToWide(s) : AnsiToWide(s));
    }
    default:
        return text;
    }
}

CString CMp3TagLib::GenreFromCode(const CString& text) {
    if (text.GetLength() < 2 || text[0] != L'(') return CString();
    int close = text.Find(L')');
    long code = 255;
    if (close > 0) {
        const std::wstring digits = text.Mid(1, close - 1);
        code = std::wcstol(digits.c_str(), nullptr, 10);
    }
    if (code < 0 || code >= ID3_NR_OF_V1_GENRES) return CString();
    return CString(AnsiToWide(ID3_v1_genre_description[code]));
}

CString CMp3TagLib::GenreToCode(const CString& name) {
    const CString upper = Upper(name);
    for (int n = 0; n < ID3_NR_OF_V1_GENRES; ++n) {
        if (Upper(CString(AnsiToWide(ID3_v1_genre_description[n]))) == upper) {
            wchar_t buf[16];
            std::swprintf(buf, 16, L"(%lu)", static_cast<unsigned long>(n));
            return CString(buf);
        }
    }
    return name;
}

// ---------------------------------------------------------------------
// Writing

bool CMp3TagLib::Write(bool bWriteV2, bool bUnicode) {
    if (!m_bOpen) return false;
    // A tag needs the file it belongs to: a missing one is not made.
    const int fd = open(PathToUtf8(m_strPath).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = WriteTo(fd, bWriteV2, bUnicode);
    if (close(fd) != 0) ok = false;
    return ok;
}

bool CMp3TagLib::WriteTo(int fd, bool bWriteV2, bool bUnicode, const std::function<bool()>& between) {
    std::vector<BYTE> v1, v2;
    const bool rendered = Render(bWriteV2, bUnicode, &v1, &v2);
    // A stop between two steps ends it there, as a kill would.
    bool stopped = false;
    const std::function<bool()> step = [&] {
        stopped = stopped || (between && !between());
        return !stopped;
    };
    V1End end;
    if (!ReadV1End(fd, &end)) return false;
    if (!step() || !PutV1(fd, end, v1)) return false;
    if (bWriteV2 && !PutV2(fd, v2, step)) {
        if (!stopped) UndoV1(fd, end, v1);
        return false;
    }
    return rendered;
}

bool CMp3TagLib::PutV2(int fd, const std::vector<BYTE>& v2, const std::function<bool()>& between) {
    id3v2::Frames ours;
    if (!v2.empty() && !id3v2::ReadFrames(v2.data(), v2.size(), &ours)) return false;
    for (id3v2::Frame& f : ours.list) id3v2::MarkEmptyUtf16Description(&f);
    std::vector<BYTE> head;
    size_t region = 0;
    id3v2::Frames tag;
    if (id3v2::ReadHeadTag(fd, head, region)) id3v2::ReadFrames(head.data(), head.size(), &tag);
    id3v2::SetFrames(&tag, ours.list, kV2Kinds);
    // A file without a tag gets none for an empty one.
    if (region == 0 && tag.list.empty()) return true;
    return id3v2::PutTag(fd, tag, region, between);
}

std::vector<BYTE> CMp3TagLib::HeadRoom(bool bUnicode) {
    std::vector<BYTE> v1, v2;
    if (!Render(true, bUnicode, &v1, &v2)) return {};
    // Each empty description may take two bytes more.
    return id3v2::EmptyRoom(id3v2::RoomFor(v2.size() + 4));
}

bool CMp3TagLib::Render(bool bWriteV2, bool bUnicode, std::vector<BYTE>* pV1, std::vector<BYTE>* pV2) {
    pV1->clear();
    pV2->clear();
    // id3lib renders a tag only into a file: an empty one in memory, into
    // which it writes each tag in place (the ID3v2 tag first, so that the
    // ID3v1 tag follows it).
    const int fd = memfd_create("id3", MFD_CLOEXEC);
    if (fd < 0) return false;
    const CString path = m_strPath;
    const bool wasOpen = m_bOpen;
    m_strPath = CString(L"/proc/self/fd/") + CString(std::to_wstring(fd));
    m_bOpen = true;
    FillPasses();
    bool ok = !bWriteV2 || WriteV2(bUnicode);
    ok = WriteV1() && ok;
    m_strPath = path;
    m_bOpen = wasOpen;
    struct stat st {};
    std::vector<BYTE> all;
    if (fstat(fd, &st) == 0) all.resize(static_cast<size_t>(st.st_size));
    if (pread(fd, all.data(), all.size(), 0) != static_cast<ssize_t>(all.size())) ok = false;
    close(fd);
    const size_t v2 = std::min(all.size(), id3v2::TagSize(all.data(), all.size()));
    pV2->assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(v2));
    pV1->assign(all.begin() + static_cast<std::ptrdiff_t>(v2), all.end());
    return ok;
}

void CMp3TagLib::FillPasses() {
    m_tagV1.strAlbum = m_tagMerged.strAlbum;
    m_tagV1.strArtist = m_tagMerged.strArtist;
    m_tagV1.strComment = m_tagMerged.strComment;
    m_tagV1.strGenre = m_tagMerged.strGenre;
    m_tagV1.strTitle = m_tagMerged.strTitle;
    m_tagV1.strTrack = m_tagMerged.strTrack;
    m_tagV1.strYear = m_tagMerged.strYear;

    m_tagV2.strAlbum = m_tagMerged.strAlbum;
    m_tagV2.strArtist = m_tagMerged.strArtist;
    m_tagV2.strComment = m_tagMerged.strComment;
    m_tagV2.strComposer = m_tagMerged.strComposer;
    m_tagV2.strCopyright = m_tagMerged.strCopyright;
    m_tagV2.strCopyrightURL = m_tagMerged.strCopyrightURL;
    m_tagV2.strEncodedBy = m_tagMerged.strEncodedBy;
    m_tagV2.strGenre = m_tagMerged.strGenre;
    m_tagV2.strLyrics = m_tagMerged.strLyrics;
    m_tagV2.strOrigArtist = m_tagMerged.strOrigArtist;
    m_tagV2.strTitle = m_tagMerged.strTitle;
    m_tagV2.strTrack = m_tagMerged.strTrack;
    m_tagV2.strYear = m_tagMerged.strYear;
}

bool CMp3TagLib::WriteV1() {
    m_pTag = new ID3_Tag;
    m_pTag->Link(PathToUtf8(m_strPath).c_str(), ID3TT_ID3V1);
    bool ok = true;
    ok = SetFrameText(ID3FID_ALBUM, m_tagV1.strAlbum, false, ID3FN_TEXT) && ok;
    ok = SetFrameText(ID3FID_LEADARTIST, m_tagV1.strArtist, false, ID3FN_TEXT) && ok;
    ok = SetFrameText(ID3FID_COMMENT, m_tagV1.strComment, false, ID3FN_TEXT) && ok;
    ok = SetFrameText(ID3FID_CONTENTTYPE, GenreToCode(m_tagV1.strGenre), false, ID3FN_TEXT) && ok;
    ok = SetFrameText(ID3FID_TITLE, m_tagV1.strTitle, false, ID3FN_TEXT) && ok;
    ok = SetFrameText(ID3FID_TRACKNUM, m_tagV1.strTrack, false, ID3FN_TEXT) && ok;
    ok = SetFrameText(ID3FID_YEAR, m_tagV1.strYear, false, ID3FN_TEXT) && ok;
    m_pTag->Update(ID3TT_ID3V1);
    m_pTag->Clear();
    delete m_pTag;
    m_pTag = nullptr;
    return ok;
}

bool CMp3TagLib::WriteV2(bool bUnicode) {
    m_pTag = new ID3_Tag;
    m_pTag->Link(PathToUtf8(m_strPath).c_str(), kV2Types);
    // Each frame names its own encoding: text ISO-8859-1 cannot hold goes
    // in UTF-16 even when the rest stays single-byte.
    auto set = [&](int frame, const CString& text, int field = ID3FN_TEXT) {
        return SetFrameText(frame, text, bUnicode || !FitsLatin1(text), field);
    };
    bool ok = true;
    ok = set(ID3FID_ALBUM, m_tagV2.strAlbum) && ok;
    ok = set(ID3FID_LEADARTIST, m_tagV2.strArtist) && ok;
    ok = set(ID3FID_COMMENT, m_tagV2.strComment) && ok;
    ok = set(ID3FID_COMPOSER, m_tagV2.strComposer) && ok;
    ok = set(ID3FID_COPYRIGHT, m_tagV2.strCopyright) && ok;
    ok = set(ID3FID_WWWUSER, m_tagV2.strCopyrightURL, ID3FN_URL) && ok;
    ok = set(ID3FID_ENCODEDBY, m_tagV2.strEncodedBy) && ok;
    ok = set(ID3FID_CONTENTTYPE, m_tagV2.strGenre) && ok;
    ok = set(ID3FID_UNSYNCEDLYRICS, m_tagV2.strLyrics) && ok;
    ok = set(ID3FID_ORIGARTIST, m_tagV2.strOrigArtist) && ok;
    ok = set(ID3FID_TITLE, m_tagV2.strTitle) && ok;
    ok = set(ID3FID_TRACKNUM, m_tagV2.strTrack) && ok;
    ok = set(ID3FID_YEAR, m_tagV2.strYear) && ok;
    m_pTag->Update(kV2Types);
    m_pTag->Clear();
    delete m_pTag;
    m_pTag = nullptr;
    return ok;
}

bool CMp3TagLib::SetFrameText(int frame, const CString& text, bool bUnicode, int field) {
    if (!m_pTag) return false;
    const ID3_FrameID id = static_cast<ID3_FrameID>(frame);
    if (ID3_Frame* old = m_pTag->Find(id)) {
        ID3_Frame* removed = m_pTag->RemoveFrame(old);
        if (!removed) return false;
        delete removed;
    }
    if (text.IsEmpty()) return true;

    ID3_Frame* f = new ID3_Frame(id);
    ID3_Field* fld = f->GetField(static_cast<ID3_FieldID>(field));
    if (!fld) {
        delete f;
        return false;
    }
    if (field == ID3FN_URL) {
        // URLs are single-byte text always.
        fld->Set(ToLatin1(text).c_str());
    } else if (bUnicode) {
        if (ID3_Field* enc = f->GetField(ID3FN_TEXTENC)) enc->Set(static_cast<uint32>(ID3TE_UTF16));
        fld->SetEncoding(ID3TE_UTF16);
        const std::u16string units = ToId3libUnits(text);
        fld->Set(reinterpret_cast<const unicode_t*>(units.c_str()));
    } else {
        fld->Set(ToLatin1(text).c_str());
    }
    m_pTag->AttachFrame(f);
    return true;
}
