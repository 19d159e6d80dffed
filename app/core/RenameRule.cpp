/*
 * Copies the options' six slot fields and five separator fields to and from a Template, builds a
 * stem by looking up each slot's token, and checks names and separators before a rename;
 * RenamedPath keeps the file's folder.
 */
#include "app/core/RenameRule.h"

#include "app/core/OptionsFile.h"
#include "platform/text.h"

namespace renamerule {

const wchar_t* const kTokens[6] = {L"<Artist>", L"<Title>", L"<Album>", L"<Year>", L"<Comment>", L"<Track>"};
const wchar_t* const kBadSeparatorChars = L"\\/:*?<>|\"";

Template FromOptions(const MainWindowOptions& o) {
    Template t;
    const CString* slots[] = {&o.StrT1, &o.StrT2, &o.StrT3, &o.StrT4, &o.StrT5, &o.StrT6};
    const CString* seps[] = {&o.Separator1, &o.Separator2, &o.Separator3, &o.Separator4, &o.Separator5};
    for (int i = 0; i < 6; ++i) t.slots[i] = *slots[i];
    for (int i = 0; i < 5; ++i) t.separators[i] = *seps[i];
    t.preview = o.FormatPreview;
    return t;
}

void ToOptions(const Template& t, MainWindowOptions& o) {
    CString* slots[] = {&o.StrT1, &o.StrT2, &o.StrT3, &o.StrT4, &o.StrT5, &o.StrT6};
    CString* seps[] = {&o.Separator1, &o.Separator2, &o.Separator3, &o.Separator4, &o.Separator5};
    for (int i = 0; i < 6; ++i) *slots[i] = t.slots[i];
    for (int i = 0; i < 5; ++i) *seps[i] = t.separators[i];
    o.FormatPreview = t.preview;
    o.m_bRenTemplateLoaded = 1;
}

CString TokenText(const CString& tokenIn, const TagRecord& tag) {
    CString token = tokenIn;
    token.MakeLower();
    if (token == L"<artist>") return tag.strArtist;
    if (token == L"<title>") return tag.strTitle;
    if (token == L"<album>") return tag.strAlbum;
    if (token == L"<year>") return tag.strYear;
    if (token == L"<comment>") return tag.strComment;
    if (token == L"<track>") return tag.strTrack;
    return CString();
}

CString BuildStem(const Template& t, const TagRecord& tag, EmptySlot rule) {
    CString name;
    for (int k = 0; k < 6; ++k) {
        // A slot shorter than two characters cannot hold a token and counts as empty; Stop ends
        // the name there, and Skip goes on to the next slot.
        if (t.slots[k].GetLength() < 2) {
            if (rule == EmptySlot::Stop) break;
            continue;
        }
        // The separator before slot k is separators[k-1]; slots <Artist> and <Title> with " - "
        // give "Artist - Title".
        if (k > 0) name += t.separators[k - 1];
        name += TokenText(t.slots[k], tag);
    }
    return name;
}

CString ExtensionOf(const CString& path) {
    const int slash = path.ReverseFind(L'/');
    const int dot = path.ReverseFind(L'.');
    // Both searches give -1 when the character is absent, so a path with no '.' gives ""; for
    // "/a.b/c" slash is 4 and dot is 2, so there is no extension.
    return dot > slash ? path.Mid(dot) : CString();
}

int CheckName(const CString& name) {
    int result = 0;
    // The system's bound is 255 bytes: multi-byte text reaches it first.
    if (name.GetLength() < 1 || name.GetLength() > 255 || PathToUtf8(name.c_str()).size() > 255) result |= 1;
    static const wchar_t kBad[] = L"\"/*?<>|:\\";
    for (int i = 0; i < name.GetLength(); ++i) {
        const wchar_t c = name[i];
        bool bad = c < 0x20 || c == 0x7F;
        for (const wchar_t* b = kBad; *b && !bad; ++b) bad = c == *b;
        if (bad) {
            result |= 2;
            break;
        }
    }
    // A name that is no file of the folder: the folder itself, its parent,
    // or an extension without a stem.
    if (result == 0 && (name == L".." || name.ReverseFind(L'.') == 0)) result = 3;
    // Bits 1 and 2 combine, so a name that is too long and holds a bad character also gives 3;
    // ".mp3" and "." give 3 through the leading-dot test.
    return result;
}

CString RenamedPath(const CString& path, const CString& name) {
    const int slash = path.ReverseFind(L'/');
    // With no '/' the result is the name alone, e.g. "a.mp3" renamed to "b.mp3" gives "b.mp3".
    return (slash < 0 ? CString() : path.Left(slash + 1)) + name;
}

CString PreviewOf(const std::vector<CString>& rows, const CString (&separators)[5]) {
    CString preview;
    // At most six rows are joined, and each row after the first is preceded by its separator.
    for (size_t k = 0; k < rows.size() && k < 6; ++k) {
        if (k > 0) preview += separators[k - 1];
        preview += rows[k];
    }
    return preview;
}

bool IsSeparatorValid(const CString& separator) {
    for (int i = 0; i < separator.GetLength(); ++i)
        for (const wchar_t* b = kBadSeparatorChars; *b; ++b)
            if (separator[i] == *b) return false;
    return true;
}

// Both wrap around: row 0 of 6 goes to 5, and RowAfterDown takes row 5 of 6 to 0.
int RowAfterUp(int row, int count) { return row <= 0 ? count - 1 : row - 1; }
int RowAfterDown(int row, int count) { return row >= count - 1 ? 0 : row + 1; }

}  // namespace renamerule
