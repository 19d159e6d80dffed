/*
 * Maps a FLAC Vorbis comment block to a VorbisTagRecord and back. ParseFlacComments walks the
 * block's entries in file order and hands each to ParseEntry, which finds the field through the
 * kFields table by its upper-cased name. FlacCommentPairs walks the same table to produce the
 * (name, value) pairs, and BuildFlacCommentBlock turns those into a new libFLAC block. Because
 * both directions use the one table, the names read and the names written stay in step.
 */
#include "codecs/flac/FlacComments.h"

#include <FLAC/metadata.h>

#include <cstdlib>
#include <cwctype>

#include "codecs/tagtext/TagText.h"
#include "platform/text.h"

namespace {

// One table row: an upper-case comment name and the member it fills. Two rows may point at the
// same member, and such rows sit next to each other.
struct NamedField {
    const wchar_t* pszName;
    CString VorbisTagRecord::*pField;
};

// Read and written names; the first of two names for a field is written.
const NamedField kFields[] = {
    {L"TITLE", &VorbisTagRecord::strTitle},
    {L"ARTIST", &VorbisTagRecord::strArtist},
    {L"ALBUM", &VorbisTagRecord::strAlbum},
    {L"DATE", &VorbisTagRecord::strYear},
    {L"YEAR", &VorbisTagRecord::strYear},
    {L"GENRE", &VorbisTagRecord::strGenre},
    {L"DESCRIPTION", &VorbisTagRecord::strComment},
    {L"COMMENT", &VorbisTagRecord::strComment},
    {L"TRACKNUMBER", &VorbisTagRecord::strTrack},
    {L"COMPOSER", &VorbisTagRecord::strComposer},
    {L"ORIGINALARTIST", &VorbisTagRecord::strOrigArtist},
    {L"COPYRIGHT", &VorbisTagRecord::strCopyright},
    {L"COPYRIGHTURL", &VorbisTagRecord::strCopyrightURL},
    {L"ENCODEDBY", &VorbisTagRecord::strEncodedBy},
    {L"LYRICS", &VorbisTagRecord::strLyrics},
    {L"ISRC", &VorbisTagRecord::strISRC},
};

// Repeated names are joined rather than overwritten: two ARTIST entries "A" and "B" give "A - B".
void Join(CString* pField, const std::wstring& value) {
    if (pField->empty()) pField->assign(value);
    else pField->append(L" - ").append(value);
}

void ParseEntry(const std::wstring& text, VorbisTagRecord* pTag) {
    if (text.empty()) return;
    const size_t eq = text.find(L'=');
    // An entry with no '=' goes whole into the comment. One that starts with '=' loses that sign,
    // so "=note" adds "note".
    if (eq == std::wstring::npos || eq == 0) {
        Join(&pTag->strComment, eq == 0 ? text.substr(1) : text);
        return;
    }
    std::wstring name = text.substr(0, eq);
    // Only the name is upper-cased, so "Title=x" matches the TITLE row while the value keeps its
    // case.
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    const std::wstring value = text.substr(eq + 1);
    for (const NamedField& f : kFields)
        if (name == f.pszName) {
            Join(&(pTag->*f.pField), value);
            return;
        }
    // An unknown name keeps its original text, name case included, so FlacCommentPairs writes it
    // back as it was read.
    pTag->vecOther.push_back(CString(text));
}

}  // namespace

void ParseFlacComments(const FLAC__StreamMetadata_VorbisComment& vc, VorbisTagRecord* pTag, CString* pVendor,
                       CString* pAllComments) {
    *pTag = VorbisTagRecord();
    *pVendor = CString(CommentEntryToWide(vc.vendor_string.entry, static_cast<int>(vc.vendor_string.length)));
    *pAllComments = CString(L"FLAC_Vendor: " + *pVendor);
    // Every entry, known or not, is added to the all-comments text before it is parsed.
    for (FLAC__uint32 i = 0; i < vc.num_comments; ++i) {
        const FLAC__StreamMetadata_VorbisComment_Entry& e = vc.comments[i];
        const std::wstring text = CommentEntryToWide(e.entry, static_cast<int>(e.length));
        pAllComments->append(L"\r\n").append(text);
        ParseEntry(text, pTag);
    }
}

std::vector<std::pair<std::string, std::string>> FlacCommentPairs(const VorbisTagRecord& tag) {
    std::vector<std::pair<std::string, std::string>> pairs;
    const CString* last = nullptr;
    for (const NamedField& f : kFields) {
        const CString& value = tag.*f.pField;
        // Because rows for one member are adjacent, comparing addresses with the previous row
        // skips YEAR after DATE and COMMENT after DESCRIPTION. A year is therefore written as DATE
        // and a comment as DESCRIPTION.
        if (&value == last) continue;  // the second name of a field
        last = &value;
        if (!value.empty()) pairs.emplace_back(WideToAnsi(f.pszName), Utf16ToUtf8(value));
    }
    for (const CString& entry : tag.vecOther) {
        if (entry.empty()) continue;
        const size_t eq = entry.find(L'=');
        // A vecOther entry with no name becomes a pair with an empty name. A leading '=' is
        // dropped, as on reading.
        if (eq == std::wstring::npos || eq == 0)
            pairs.emplace_back(std::string(), Utf16ToUtf8(eq == 0 ? entry.substr(1) : std::wstring(entry)));
        else
            pairs.emplace_back(WideToAnsi(entry.substr(0, eq)), Utf16ToUtf8(entry.substr(eq + 1)));
    }
    return pairs;
}

FLAC__StreamMetadata* BuildFlacCommentBlock(const std::vector<std::pair<std::string, std::string>>& pairs) {
    FLAC__StreamMetadata* block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    if (!block) return nullptr;
    for (const auto& [name, value] : pairs) {
        FLAC__StreamMetadata_VorbisComment_Entry entry{};
        if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, name.c_str(), value.c_str()))
            continue;
        // The block takes the entry's memory.
        if (!FLAC__metadata_object_vorbiscomment_append_comment(block, entry, false)) std::free(entry.entry);
    }
    return block;
}
