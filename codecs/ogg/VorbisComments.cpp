/*
 * Turns the entries of a decoded comment header into the fields of a tag record plus a readable
 * listing, and turns a tag record back into NAME=value strings and a comment header packet.
 * Reading matches names without regard to case and sends every entry whose name is not a mapped
 * field to vecOther. Writing emits fixed upper-case names for non-empty fields only, leaving
 * vecOther to the caller, and BuildCommentPacket lays out the header and appends zero padding.
 */
#include "codecs/ogg/VorbisComments.h"

#include <strings.h>

#include <cstring>
#include <string_view>

#include "platform/text.h"

namespace {

// The names the reader maps to a field ("other" takes the rest).
const char* const kMappedNames[] = {"title",          "artist",    "album",        "date",  "tracknumber", "genre",
                                    "comment",        "composer",  "originalartist", "copyright", "copyrighturl",
                                    "lyrics"};

std::string_view Entry(const vorbis_comment& vc, int i) {
    if (!vc.user_comments || !vc.user_comments[i]) return {};
    // The length comes from comment_lengths when present, else from the terminating zero; a null
    // entry or a negative length gives an empty view.
    const int len = vc.comment_lengths ? vc.comment_lengths[i] : static_cast<int>(std::strlen(vc.user_comments[i]));
    return {vc.user_comments[i], len > 0 ? static_cast<size_t>(len) : 0};
}

// Does entry begin with name followed by '=' (without regard to case)?
bool HasName(std::string_view entry, std::string_view name) {
    // The entry must be longer than the name, so "Title=X" matches "title" while "title" and
    // "titles=X" do not.
    return entry.size() > name.size() && entry[name.size()] == '=' &&
           strncasecmp(entry.data(), name.data(), name.size()) == 0;
}

// The values of the comments called key ("" for those beginning with '=');
// with bFirstOnly the first of them.
CString CommentValues(const vorbis_comment& vc, const char* key, bool bFirstOnly) {
    CString result;
    int found = 0;
    for (int i = 0; i < vc.comments; ++i) {
        std::string_view e = Entry(vc, i);
        // Key "" matches entries beginning with '='.
        if (!HasName(e, key) && !(*key == 0 && !e.empty() && e[0] == '=')) continue;
        // The value is everything after "key=".
        CString value = AnsiToWide(e.substr(std::strlen(key) + 1));
        ++found;
        // The first match is taken even when empty; otherwise non-empty values are joined, so
        // "ARTIST=A" and "artist=B" give "A - B".
        if (bFirstOnly) {
            result = value;
            break;
        }
        if (value.IsEmpty()) continue;
        if (found > 1) result += L" - ";
        result += value;
    }
    return result;
}

// CommentValues, and the line key: result added to *pAll.
CString QueryComment(const vorbis_comment& vc, const char* key, bool bFirstOnly, CString* pAll) {
    CString result = CommentValues(vc, key, bFirstOnly);
    *pAll += CString(AnsiToWide(key)) + L": " + result + L"\r\n";
    return result;
}

}  // namespace

void ParseVorbisComments(const vorbis_comment& vc, VorbisTagRecord* pTag, CString* pAll) {
    *pTag = VorbisTagRecord();
    pAll->Empty();
    VorbisTagRecord& t = *pTag;
    t.strTitle = QueryComment(vc, "title", false, pAll);
    t.strArtist = QueryComment(vc, "artist", false, pAll);
    t.strAlbum = QueryComment(vc, "album", false, pAll);
    // Date and track number keep only their first entry; the other fields join all of theirs.
    t.strYear = QueryComment(vc, "date", true, pAll);
    t.strTrack = QueryComment(vc, "tracknumber", true, pAll);
    t.strGenre = QueryComment(vc, "genre", false, pAll);
    t.strComment = QueryComment(vc, "comment", false, pAll);
    // Many taggers write the comment as DESCRIPTION; it stays among the
    // other comments too, so a rewrite keeps it.
    if (t.strComment.IsEmpty()) t.strComment = CommentValues(vc, "description", false);
    // Values of entries with an empty name are appended to the comment text.
    t.strComment += QueryComment(vc, "", false, pAll);
    t.strComposer = QueryComment(vc, "composer", false, pAll);
    t.strOrigArtist = QueryComment(vc, "originalartist", false, pAll);
    t.strCopyright = QueryComment(vc, "copyright", false, pAll);
    t.strCopyrightURL = QueryComment(vc, "copyrighturl", false, pAll);
    // The vendor string is read into strEncodedBy and listed as a field.
    t.strEncodedBy = AnsiToWide(vc.vendor ? vc.vendor : "");
    *pAll += L"EncodedBy: " + t.strEncodedBy + L"\r\n";
    t.strLyrics = QueryComment(vc, "lyrics", false, pAll);

    for (int i = 0; i < vc.comments; ++i) {
        std::string_view e = Entry(vc, i);
        // Entries with no name and those of a mapped field are left out; the rest go to vecOther
        // as whole "name=value" text, and strISRC gets all of them run together with no separator.
        if (e.empty() || e[0] == '=') continue;
        bool mapped = false;
        for (const char* name : kMappedNames) mapped = mapped || HasName(e, name);
        if (mapped) continue;
        t.vecOther.push_back(AnsiToWide(e));
        t.strISRC += t.vecOther.back();
    }
    *pAll += L"Other: " + t.strISRC;
}

template <class R>
std::vector<std::string> VorbisCommentsOf(const R& t) {
    const std::pair<const char*, const CString*> fields[] = {
        {"TITLE", &t.strTitle},         {"ARTIST", &t.strArtist},
        {"ALBUM", &t.strAlbum},         {"DATE", &t.strYear},
        {"GENRE", &t.strGenre},         {"COMMENT", &t.strComment},
        {"TRACKNUMBER", &t.strTrack},   {"COMPOSER", &t.strComposer},
        {"ORIGINALARTIST", &t.strOrigArtist}, {"COPYRIGHT", &t.strCopyright},
        {"COPYRIGHTURL", &t.strCopyrightURL}, {"LYRICS", &t.strLyrics},
    };
    std::vector<std::string> out;
    // Fields are written in this fixed order, empty ones skipped; vecOther is not written here.
    for (const auto& [name, value] : fields)
        if (!value->IsEmpty()) out.push_back(std::string(name) + "=" + WideToAnsi(*value));
    return out;
}

// Both record types must have all twelve fields listed above.
template std::vector<std::string> VorbisCommentsOf(const Id3TagRecord&);
template std::vector<std::string> VorbisCommentsOf(const VorbisTagRecord&);

namespace {
void Put32(std::vector<unsigned char>& out, size_t v) {
    // The low 32 bits, least significant byte first.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
}
}  // namespace

// Layout: type 3, "vorbis", vendor length and bytes, comment count, each comment's length and
// bytes, the framing bit, then nPadding zeros. Vendor "ab" with the one comment "X=1" gives
// 1+6+4+2+4+4+3+1 = 25 bytes before the padding.
std::vector<unsigned char> BuildCommentPacket(const std::string& vendor, const std::vector<std::string>& comments,
                                              size_t nPadding) {
    std::vector<unsigned char> out;
    out.push_back(3);
    for (char c : std::string_view("vorbis")) out.push_back(static_cast<unsigned char>(c));
    Put32(out, vendor.size());
    out.insert(out.end(), vendor.begin(), vendor.end());
    Put32(out, comments.size());
    for (const std::string& c : comments) {
        Put32(out, c.size());
        out.insert(out.end(), c.begin(), c.end());
    }
    out.push_back(1);  // framing bit
    // The padding follows the framing bit.
    out.resize(out.size() + nPadding, 0);
    return out;
}
