// CMp3TagLib with mutagen and ffprobe as the other side.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "codecs/mp3/Id3v2Check.h"
#include "codecs/mp3/Mp3Adapter.h"
#include "codecs/mp3/Mp3Decode.h"
#include "codecs/mp3/Mp3TagLib.h"
#include "platform/text.h"
#include "tests/mp3/Mp3TestUtil.h"

using namespace mp3test;

namespace {

struct PeerFrame {
    int encoding = -1;
    std::string desc, text;
};

struct PeerView {
    int v2 = 0;  // major version, 0: no ID3v2 tag
    std::map<std::string, PeerFrame> frames;
    std::map<std::string, std::string> v1;
    bool HasV1() const { return !v1.empty(); }
};

// mutagen's view of a file's tags.
PeerView Peer(const std::string& file) {
    std::string out;
    const std::string script = std::string(VR_MP3_TEST_DIR) + "/id3peer.py";
    // ASSERT_* cannot be used in a function that returns a value, so a failed run is only recorded
    // here; parsing goes on over whatever output came back, and that output is shown in the
    // failure message.
    EXPECT_EQ(Run(Quote(Tool("python3")) + " " + Quote(script) + " dump " + Quote(file), &out), 0) << out;
    PeerView view;
    size_t pos = 0;
    // The output is split into lines, and a last line without '\n' ends at out.size(). For
    // example, "v2\t3\n" gives the columns {"v2", "3"} and sets view.v2 to 3.
    while (pos < out.size()) {
        size_t eol = out.find('\n', pos);
        if (eol == std::string::npos) eol = out.size();
        std::vector<std::string> cols;
        size_t c = pos;
        for (;;) {
            size_t tab = out.find('\t', c);
            // A tab found past this line's end belongs to a later line, so the last column of this
            // line runs to eol.
            if (tab == std::string::npos || tab > eol) {
                cols.push_back(out.substr(c, eol - c));
                break;
            }
            cols.push_back(out.substr(c, tab - c));
            c = tab + 1;
        }
        // cols always holds at least one entry (an empty line gives one empty string), so cols[0]
        // exists. Lines whose tag or column count matches none of the three shapes are ignored.
        if (cols[0] == "v2" && cols.size() == 2) view.v2 = std::atoi(cols[1].c_str());
        // Only the first line for a frame id is kept, so a second frame with the same id does not
        // replace the first.
        if (cols[0] == "frame" && cols.size() == 5 && !view.frames.count(cols[1]))
            view.frames[cols[1]] = {std::atoi(cols[2].c_str()), cols[3], cols[4]};
        if (cols[0] == "v1" && cols.size() == 3) view.v1[cols[1]] = cols[2];
        // This skips the newline. When eol equals out.size(), pos passes the end and the loop
        // stops.
        pos = eol + 1;
    }
    return view;
}

// Replaces the file's ID3v2 tag by one mutagen writes.
void PeerWrite(const std::string& file, int version, int encoding,
               const std::vector<std::pair<std::string, std::string>>& fields) {
    // Pairs are joined by hand into a JSON object such as {"TIT2":"Café","TPE1":"Ärtist"}. The
    // comma goes before every pair but the first, because json.size() is above 1 only after the
    // first pair is added. The texts go in as given.
    std::string json = "{";
    for (const auto& [id, text] : fields) json += (json.size() > 1 ? ",\"" : "\"") + id + "\":\"" + text + "\"";
    json += "}";
    const std::string script = std::string(VR_MP3_TEST_DIR) + "/id3peer.py";
    std::string out;
    // This helper returns void, so a failing ASSERT returns from it and not from the calling test.
    // The script's stderr is merged into out and printed with the failure.
    ASSERT_EQ(Run(Quote(Tool("python3")) + " " + Quote(script) + " write " + Quote(file) + " " +
                      std::to_string(version) + " " + std::to_string(encoding) + " " + Quote(json) + " 2>&1",
                  &out),
              0)
        << out;
}

// The tests compare texts as UTF-8 std::string, so a wide field is turned into UTF-8 before any
// check.
std::string U8(const CString& s) {
    return WideToUtf8(s);
}

// Literals are written in UTF-8 source text and turned into the wide CString the record holds.
CString W(const char* utf8) {
    return CString(Utf8ToWide(utf8));
}

// Every field of the merged record, by name.
std::vector<std::pair<const char*, CString Id3TagRecord::*>> Fields() {
    // The names appear only in failure messages of the round-trip loop.
    return {{"title", &Id3TagRecord::strTitle},       {"artist", &Id3TagRecord::strArtist},
            {"album", &Id3TagRecord::strAlbum},       {"year", &Id3TagRecord::strYear},
            {"comment", &Id3TagRecord::strComment},   {"genre", &Id3TagRecord::strGenre},
            {"track", &Id3TagRecord::strTrack},       {"composer", &Id3TagRecord::strComposer},
            {"origartist", &Id3TagRecord::strOrigArtist}, {"copyright", &Id3TagRecord::strCopyright},
            {"url", &Id3TagRecord::strCopyrightURL},  {"encodedby", &Id3TagRecord::strEncodedBy},
            {"lyrics", &Id3TagRecord::strLyrics}};
}

// The ID3v2 frame of every field.
std::vector<std::pair<const char*, CString Id3TagRecord::*>> FrameFields() {
    return {{"TIT2", &Id3TagRecord::strTitle},      {"TPE1", &Id3TagRecord::strArtist},
            {"TALB", &Id3TagRecord::strAlbum},      {"TYER", &Id3TagRecord::strYear},
            {"COMM", &Id3TagRecord::strComment},    {"TCON", &Id3TagRecord::strGenre},
            {"TRCK", &Id3TagRecord::strTrack},      {"TCOM", &Id3TagRecord::strComposer},
            {"TOPE", &Id3TagRecord::strOrigArtist}, {"TCOP", &Id3TagRecord::strCopyright},
            {"TENC", &Id3TagRecord::strEncodedBy},  {"USLT", &Id3TagRecord::strLyrics},
            {"WXXX", &Id3TagRecord::strCopyrightURL}};
}

// All 13 fields are filled. Some hold text beyond Latin-1 (日本, €, Ω, ♪) and some hold text that
// fits Latin-1 (ñ, ©), so single-byte and UTF-16 frames are both exercised. flavour goes into the
// title only.
Id3TagRecord FullTag(const char* flavour) {
    Id3TagRecord t;
    t.strTitle = W((std::string("Tïtle ") + flavour).c_str());
    t.strArtist = W("Ärtist 日本");
    t.strAlbum = W("Album €");
    t.strYear = L"2024";
    t.strComment = W("Cömment");
    t.strGenre = L"Rock";
    t.strTrack = L"7";
    t.strComposer = W("Composer ñ");
    t.strOrigArtist = W("Original Ωmega");
    t.strCopyright = W("© Someone");
    t.strCopyrightURL = L"http://example.com/c";
    t.strEncodedBy = L"Veltrisco Soft";
    t.strLyrics = W("Lyrics ♪ la la");
    return t;
}

class Mp3TagLib : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Without ffmpeg no source file is made. The tests that copy it call
        // REQUIRE_TOOL("ffmpeg") first.
        if (Tool("ffmpeg").empty()) return;
        // The source is 1 s of a 500 Hz sine, stereo, at 96 kbit/s, with no header frame
        // (-write_xing 0) and no ID3v2 tag (-id3v2_version 0). Every copy therefore starts
        // untagged.
        Ffmpeg("-f lavfi -i \"sine=frequency=500:duration=1\"",
               "-ac 2 -c:a libmp3lame -b:a 96k -write_xing 0 -id3v2_version 0", Scratch("tag_plain.mp3"));
    }
    // A fresh untagged copy of the audio.
    std::string Fresh(const std::string& name) {
        const std::string path = Scratch(name);
        // overwrite_existing lets a name be reused inside a loop, for example genre.mp3, with each
        // pass starting from the untagged audio.
        std::filesystem::copy_file(Scratch("tag_plain.mp3"), path, std::filesystem::copy_options::overwrite_existing);
        return path;
    }
    // v2 chooses whether an ID3v2 tag is written besides the ID3v1 tag, and unicode chooses UTF-16
    // text. The result is false when Open fails, otherwise it is Write's result. Close runs in
    // both of those cases.
    static bool WriteTag(const std::string& path, const Id3TagRecord& tag, bool v2, bool unicode) {
        CMp3TagLib lib;
        if (!lib.Open(Wide(path).c_str())) return false;
        lib.m_tagMerged = tag;
        bool ok = lib.Write(v2, unicode);
        lib.Close();
        return ok;
    }
    // A failed Open is recorded without stopping the test. Read's result goes to *found when
    // asked, and m_tagMerged is returned even when Read fails.
    static Id3TagRecord ReadTag(const std::string& path, bool* found = nullptr) {
        CMp3TagLib lib;
        EXPECT_TRUE(lib.Open(Wide(path).c_str()));
        bool f = lib.Read();
        if (found) *found = f;
        Id3TagRecord t = lib.m_tagMerged;
        lib.Close();
        return t;
    }
};

}  // namespace

// Unicode mode: an ID3v2.3 tag at the start in UTF-16, the URL single-byte,
// an ID3v1 tag at the end; mutagen and ffprobe read what was written, and
// so does the class itself.
TEST_F(Mp3TagLib, UnicodeTagsReadBackInMutagenAndFfprobe) {
    REQUIRE_TOOL("ffmpeg");
    REQUIRE_TOOL("ffprobe");
    REQUIRE_TOOL("python3");
    const std::string path = Fresh("unicode.mp3");
    const Id3TagRecord tag = FullTag("日本語");
    ASSERT_TRUE(WriteTag(path, tag, true, true));

    std::vector<uint8_t> bytes = ReadBytes(path);
    // A file larger than 138 bytes can hold both tags' fixed parts: the 10-byte ID3v2 header plus
    // the 128-byte ID3v1 tag.
    ASSERT_GT(bytes.size(), 138u);
    EXPECT_EQ(std::memcmp(bytes.data(), "ID3", 3), 0);
    // The ID3v1 tag is the last 128 bytes of the file and begins with "TAG".
    EXPECT_EQ(std::memcmp(&bytes[bytes.size() - 128], "TAG", 3), 0);

    PeerView peer = Peer(path);
    EXPECT_EQ(peer.v2, 3);
    const auto frames = FrameFields();
    for (const auto& [id, field] : frames) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(peer.frames.count(id));
        EXPECT_EQ(peer.frames[id].text, U8(tag.*field));
        // In Unicode mode every frame is encoding 1 (UTF-16 with a byte-order mark) except WXXX,
        // which is encoding 0 (ISO-8859-1).
        EXPECT_EQ(peer.frames[id].encoding, std::string(id) == "WXXX" ? 0 : 1);
        EXPECT_EQ(peer.frames[id].desc, "");
    }
    // ID3v1: single-byte text, the genre as its code, the track.
    EXPECT_EQ(peer.v1["title"], "Tïtle ???");
    EXPECT_EQ(peer.v1["artist"], "Ärtist ??");
    EXPECT_EQ(peer.v1["genre"], "17");
    EXPECT_EQ(peer.v1["track"], "7");
    EXPECT_EQ(peer.v1["year"], "2024");
    // € has no Latin-1 code, so it becomes '?'.
    EXPECT_EQ(peer.v1["album"], "Album ?");
    EXPECT_EQ(peer.v1["comment"], "Cömment");

    std::string out;
    // ffprobe prints one "TAG:key=value" line per tag, and each expected line is searched for
    // anywhere in that output.
    mp3test::Run(Quote(Tool("ffprobe")) + " -v error -show_entries format_tags -of default=noprint_wrappers=1 " + Quote(path),
        &out);
    for (const char* line : {"TAG:title=Tïtle 日本語", "TAG:artist=Ärtist 日本", "TAG:album=Album €", "TAG:genre=Rock",
                             "TAG:comment=Cömment", "TAG:composer=Composer ñ", "TAG:copyright=© Someone",
                             "TAG:encoded_by=Veltrisco Soft", "TAG:track=7"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;

    bool found = false;
    Id3TagRecord back = ReadTag(path, &found);
    EXPECT_TRUE(found);
    // The class reads back all 13 fields exactly, including the text that its own ID3v1 tag could
    // not hold.
    for (const auto& [name, field] : Fields()) EXPECT_EQ(U8(back.*field), U8(tag.*field)) << name;

    // The audio is untouched by tagging.
    CMp3Decode a, b;
    // The untagged source and the tagged copy each decode up to 1 MiB of PCM. Equal counts and
    // equal bytes show that the tag neither moved nor changed the audio frames.
    ASSERT_TRUE(a.Open(Wide(Scratch("tag_plain.mp3")).c_str()));
    ASSERT_TRUE(b.Open(Wide(path).c_str()));
    std::vector<BYTE> ba(1 << 20), bb(1 << 20);
    UINT na = a.ReadPcm(ba.data(), static_cast<UINT>(ba.size())), nb = b.ReadPcm(bb.data(), static_cast<UINT>(bb.size()));
    EXPECT_EQ(na, nb);
    EXPECT_EQ(std::memcmp(ba.data(), bb.data(), na), 0);
    a.Close();
    b.Close();
}

// Single-byte mode: each frame Latin-1 holds stays ISO-8859-1; a frame
// with text beyond it goes in UTF-16 with its mark, whole.  The ID3v1 tag
// is single-byte always: what Latin-1 lacks there becomes '?'.
TEST_F(Mp3TagLib, SingleByteModeKeepsLatin1AndWidensTheRest) {
    REQUIRE_TOOL("ffmpeg");
    REQUIRE_TOOL("python3");
    const std::string path = Fresh("latin1.mp3");
    Id3TagRecord tag = FullTag("東京");
    tag.strComment = W("Ünïcødé – dash");
    // unicode is false, so each frame takes ISO-8859-1 when its whole text fits and encoding 1
    // otherwise.
    ASSERT_TRUE(WriteTag(path, tag, true, false));
    PeerView peer = Peer(path);
    EXPECT_EQ(peer.v2, 3);
    // Expected encoding per frame: 0 for ñ, © and plain ASCII, and 1 where any character is beyond
    // Latin-1 (東京, 日本, €, Ω, ♪). One en dash is enough to put the whole comment in UTF-16.
    const struct {
        const char* id;
        int encoding;
        const char* text;
    } kFrames[] = {
        {"TIT2", 1, "Tïtle 東京"},     {"TPE1", 1, "Ärtist 日本"},      {"TALB", 1, "Album €"},
        {"COMM", 1, "Ünïcødé – dash"}, {"TCOM", 0, "Composer ñ"},       {"TOPE", 1, "Original Ωmega"},
        {"TCOP", 0, "© Someone"},      {"TENC", 0, "Veltrisco Soft"}, {"USLT", 1, "Lyrics ♪ la la"},
    };
    for (const auto& f : kFrames) {
        SCOPED_TRACE(f.id);
        EXPECT_EQ(peer.frames[f.id].encoding, f.encoding);
        EXPECT_EQ(peer.frames[f.id].text, f.text);
    }
    EXPECT_EQ(peer.frames["COMM"].desc, "");
    EXPECT_EQ(peer.v1["title"], "Tïtle ??");
    EXPECT_EQ(peer.v1["comment"], "Ünïcødé ? dash");

    // Reading prefers the ID3v2 text, so the class gets the characters back that ID3v1 lost.
    Id3TagRecord back = ReadTag(path);
    EXPECT_EQ(U8(back.strTitle), "Tïtle 東京");
    EXPECT_EQ(U8(back.strComment), "Ünïcødé – dash");
    EXPECT_EQ(U8(back.strComposer), "Composer ñ");
}

// Only the ID3v1 tag when asked so; an empty field removes its frame from
// both tags.
TEST_F(Mp3TagLib, EmptyFieldsRemoveFramesAndV2IsOptional) {
    REQUIRE_TOOL("ffmpeg");
    REQUIRE_TOOL("python3");
    const std::string path = Fresh("remove.mp3");
    // With v2 false no ID3v2 tag is written (mutagen reports version 0), yet the ID3v1 tag is.
    ASSERT_TRUE(WriteTag(path, FullTag("x"), false, true));
    PeerView peer = Peer(path);
    EXPECT_EQ(peer.v2, 0);
    EXPECT_EQ(peer.v1["title"], "Tïtle x");

    // A full tag is written first, so that the next write has frames to remove.
    ASSERT_TRUE(WriteTag(path, FullTag("x"), true, true));
    Id3TagRecord tag = FullTag("x");
    tag.strTitle.Empty();
    tag.strComposer.Empty();
    tag.strCopyrightURL.Empty();
    // Three fields are emptied, and this write must drop TIT2, TCOM and WXXX while keeping TPE1.
    ASSERT_TRUE(WriteTag(path, tag, true, true));
    peer = Peer(path);
    EXPECT_EQ(peer.v2, 3);
    EXPECT_FALSE(peer.frames.count("TIT2"));
    EXPECT_FALSE(peer.frames.count("TCOM"));
    EXPECT_FALSE(peer.frames.count("WXXX"));
    EXPECT_TRUE(peer.frames.count("TPE1"));
    // The emptied title also clears the ID3v1 title, while the artist still goes in with '?' for
    // 日本.
    EXPECT_EQ(peer.v1["title"], "");
    EXPECT_EQ(peer.v1["artist"], "Ärtist ??");
}

// Genres: a name of the ID3v1 list goes into the ID3v1 tag as its code, in
// any case; ID3v2 keeps the text.  Codes read back as names.
TEST_F(Mp3TagLib, GenreNamesAndCodes) {
    REQUIRE_TOOL("ffmpeg");
    REQUIRE_TOOL("python3");
    // Each case gives the genre as written, the code expected in ID3v1, and the TCON text expected
    // in ID3v2.
    struct Case {
        const char* written;
        const char* v1code;
        const char* tcon;
    } cases[] = {{"Rock", "17", "Rock"}, {"rock", "17", "rock"}, {"Vaporwave", "255", "Vaporwave"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        const std::string path = Fresh("genre.mp3");
        Id3TagRecord tag;
        tag.strTitle = L"g";
        tag.strGenre = W(c.written);
        ASSERT_TRUE(WriteTag(path, tag, true, false));
        PeerView peer = Peer(path);
        EXPECT_EQ(peer.v1["genre"], c.v1code);
        EXPECT_EQ(peer.frames["TCON"].text, c.tcon);
        // Reading returns the written text and not the ID3v1 code, because the ID3v2 value wins.
        EXPECT_EQ(U8(ReadTag(path).strGenre), c.written);
    }

    // TCON texts as other taggers leave them.
    struct Read {
        // Each case gives a TCON text and the genre expected from it: "(17)" and "(17)Rock" read
        // as Rock, while a code outside the list (200), a negative code and an unclosed "(9" come
        // back as the raw text.
        const char* tcon;
        const char* genre;
    } reads[] = {{"(17)", "Rock"}, {"(17)Rock", "Rock"}, {"(200)", "(200)"}, {"Synthwave", "Synthwave"},
                 {"(-3)", "(-3)"}, {"(9", "(9"}};
    for (const Read& r : reads) {
        SCOPED_TRACE(r.tcon);
        const std::string path = Fresh("genre_read.mp3");
        // Each case gets a v2.3 tag holding only TCON, in ISO-8859-1.
        PeerWrite(path, 3, 0, {{"TCON", r.tcon}});
        EXPECT_EQ(U8(ReadTag(path).strGenre), r.genre);
    }
}

// Tags written by mutagen, in ID3v2.3 and 2.4 and every text encoding,
// read into the right fields.
TEST_F(Mp3TagLib, ReadsTagsWrittenByMutagen) {
    REQUIRE_TOOL("ffmpeg");
    REQUIRE_TOOL("python3");
    // TCON holds "(13)", which reads back as "Pop", the name of ID3v1 genre code 13.
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"TIT2", "Tïtle 日本"}, {"TPE1", "Ärtist"},     {"TALB", "Album €"},     {"TYER", "1999"},
        {"COMM", "Cömment"},    {"TCON", "(13)"},       {"TRCK", "3/12"},        {"TCOM", "Composer ñ"},
        {"TOPE", "Orig Ω"},     {"TCOP", "© 1999"},     {"WXXX", "http://x.y/"}, {"TENC", "Enc"},
        {"USLT", "Lyrics ♪"}};
    const std::map<std::string, CString Id3TagRecord::*> byId = {
        {"TIT2", &Id3TagRecord::strTitle},    {"TPE1", &Id3TagRecord::strArtist},
        {"TALB", &Id3TagRecord::strAlbum},    {"TYER", &Id3TagRecord::strYear},
        {"COMM", &Id3TagRecord::strComment},  {"TCON", &Id3TagRecord::strGenre},
        {"TRCK", &Id3TagRecord::strTrack},    {"TCOM", &Id3TagRecord::strComposer},
        {"TOPE", &Id3TagRecord::strOrigArtist}, {"TCOP", &Id3TagRecord::strCopyright},
        {"WXXX", &Id3TagRecord::strCopyrightURL}, {"TENC", &Id3TagRecord::strEncodedBy},
        {"USLT", &Id3TagRecord::strLyrics}};
    // ID3v2.3 defines only encodings 0 and 1, while 2 (UTF-16BE) and 3 (UTF-8) are ID3v2.4 only.
    // Encoding 0 in v2.3 is covered separately at the end of this test.
    struct Case {
        int version, encoding;
    } cases[] = {{3, 1}, {4, 0}, {4, 1}, {4, 2}, {4, 3}};
    // The same in Latin-1 where the encoding is single-byte.
    const std::vector<std::pair<std::string, std::string>> latin1 = {
        {"TIT2", "Tïtle"},    {"TPE1", "Ärtist"},      {"TALB", "Album ½"}, {"TYER", "1999"}, {"COMM", "Cömment"},
        {"TCON", "(13)"},     {"TRCK", "3/12"},        {"TCOM", "Composer ñ"}, {"TOPE", "Orig ø"},
        {"TCOP", "© 1999"},   {"WXXX", "http://x.y/"}, {"TENC", "Enc"},        {"USLT", "Lyrics ¶"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ID3v2." << c.version << " encoding " << c.encoding);
        const std::string path = Fresh("mutagen.mp3");
        const auto& written = c.encoding == 0 ? latin1 : fields;
        PeerWrite(path, c.version, c.encoding, written);
        // This confirms mutagen really stored the requested encoding, so each pass reads the
        // encoding it names.
        ASSERT_EQ(Peer(path).frames["TIT2"].encoding, c.encoding);
        bool found = false;
        Id3TagRecord t = ReadTag(path, &found);
        EXPECT_TRUE(found);
        for (const auto& [id, text] : written) {
            std::string expect = id == "TCON" ? "Pop" : text;
            EXPECT_EQ(U8(t.*byId.at(id)), expect) << id;
        }
    }
    // Latin-1 text in ID3v2.3.
    const std::string path = Fresh("mutagen_latin1.mp3");
    PeerWrite(path, 3, 0, {{"TIT2", "Café"}, {"TPE1", "Ärtist"}});
    Id3TagRecord t = ReadTag(path);
    EXPECT_EQ(U8(t.strTitle), "Café");
    EXPECT_EQ(U8(t.strArtist), "Ärtist");
}

// UTF-16 text is read by its byte-order mark, either order; ID3v2.2 tags
// (read by id3lib) too.
TEST_F(Mp3TagLib, Utf16ByteOrderMarks) {
    REQUIRE_TOOL("ffmpeg");
    // be and le give UTF-16 big-endian and little-endian bytes with no terminator. Each character
    // here is a single UTF-16 unit.
    auto be = [](const char16_t* s) {
        std::vector<uint8_t> b;
        for (; *s; ++s) b.insert(b.end(), {uint8_t(*s >> 8), uint8_t(*s & 0xFF)});
        return b;
    };
    auto le = [](const char16_t* s) {
        std::vector<uint8_t> b;
        for (; *s; ++s) b.insert(b.end(), {uint8_t(*s & 0xFF), uint8_t(*s >> 8)});
        return b;
    };
    // A v2.2 frame has a 3-byte id and a 3-byte size. A v2.3 frame has a 4-byte id, a 4-byte
    // big-endian size and two flag bytes.
    auto frame = [](const char* id, std::vector<uint8_t> data, bool v22) {
        std::vector<uint8_t> f(v22 ? 3 : 4);
        for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<uint8_t>(id[i]);
        const uint32_t n = static_cast<uint32_t>(data.size());
        if (v22) f.insert(f.end(), {uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
        else f.insert(f.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n), 0, 0});
        f.insert(f.end(), data.begin(), data.end());
        return f;
    };
    // prefix carries the encoding byte and, for UTF-16, the byte-order mark.
    auto text = [](std::vector<uint8_t> prefix, std::vector<uint8_t> body) {
        prefix.insert(prefix.end(), body.begin(), body.end());
        return prefix;
    };
    for (int version : {3, 2}) {
        SCOPED_TRACE(version);
        const bool v22 = version == 2;
        std::vector<uint8_t> frames;
        // The title uses FE FF (big-endian), the artist FF FE (little-endian), and the album is
        // Latin-1 with 0xE9 for é.
        for (auto f : {frame(v22 ? "TT2" : "TIT2", text({1, 0xFE, 0xFF}, be(u"Bïg 日本")), v22),
                       frame(v22 ? "TP1" : "TPE1", text({1, 0xFF, 0xFE}, le(u"Lïttle €")), v22),
                       frame(v22 ? "TAL" : "TALB", text({0}, {'C', 'a', 'f', 0xE9}), v22)})
            frames.insert(frames.end(), f.begin(), f.end());
        const uint32_t n = static_cast<uint32_t>(frames.size());
        // The header is "ID3", the version, revision 0, flags 0 and a syncsafe size. Only the last
        // two size bytes are filled, which gives the right size while the frames total under 16384
        // bytes, as these three short frames do.
        std::vector<uint8_t> file = {'I', 'D', '3', uint8_t(version), 0, 0, 0, 0, uint8_t(n >> 7), uint8_t(n & 127)};
        file.insert(file.end(), frames.begin(), frames.end());
        std::vector<uint8_t> audio = ReadBytes(Scratch("tag_plain.mp3"));
        file.insert(file.end(), audio.begin(), audio.end());
        const std::string path = Scratch("bom.mp3");
        WriteBytes(path, file);
        bool found = false;
        Id3TagRecord t = ReadTag(path, &found);
        EXPECT_TRUE(found);
        EXPECT_EQ(U8(t.strTitle), "Bïg 日本");
        EXPECT_EQ(U8(t.strArtist), "Lïttle €");
        EXPECT_EQ(U8(t.strAlbum), "Café");
    }
}

// A tag write changes the frames of the fields and keeps every other frame
// another tagger put in (a picture, a user text, a rating, the encoder's
// name), in the tag's own version, unsynchronised or not, with a footer or
// not, with the plain frame sizes some taggers put in 2.4 tags; also when
// the new tag outgrows the room the old one left.  The
// audio after the tag is the same bytes.
TEST_F(Mp3TagLib, WritesKeepTheFramesOfOtherTaggers) {
    REQUIRE_TOOL("ffmpeg");
    REQUIRE_TOOL("python3");
    const std::string script = std::string(VR_MP3_TEST_DIR) + "/id3peer.py";
    // The helper runs the script with args, requires exit status 0, and returns its combined
    // stdout and stderr.
    auto peer = [&](const std::string& args) {
        std::string out;
        EXPECT_EQ(mp3test::Run(Quote(Tool("python3")) + " " + Quote(script) + " " + args + " 2>&1", &out), 0) << out;
        return out;
    };
    const std::vector<uint8_t> audio = ReadBytes(Scratch("tag_plain.mp3"));
    // Each variant name goes to the script's "others" command as given. With grows set, the lyrics
    // become 3000 characters, so the new tag needs more room than the old one left.
    const struct {
        const char* variant;
        bool grows;
    } cases[] = {{"v22", false}, {"v22u", false}, {"v23", false}, {"v23u", false}, {"v24", false},
                 {"v24u", false}, {"v24f", false}, {"v24p", false}, {"v22", true},   {"v23u", true},
                 {"v24f", true},  {"v24p", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variant) + (c.grows ? ", grown" : ""));
        const std::string path = Fresh("others.mp3");
        peer("others " + Quote(path) + " " + c.variant);
        // want is the dump taken before the write. After the write, only the TIT2 and USLT lines
        // may differ from it.
        std::string want = peer("others-dump " + Quote(path));
        // This check ensures the source tag really carries the picture frame that must survive.
        ASSERT_NE(want.find("APIC image/jpeg Cover"), std::string::npos) << want;

        // The tag windows' way: read, change, write.
        Id3TagRecord tag = ReadTag(path);
        ASSERT_EQ(U8(tag.strTitle), "Before");
        ASSERT_EQ(U8(tag.strLyrics), "La la");
        tag.strTitle = W("After ☺");
        // The lyrics become 3000 copies of U+263A (☺), far longer than "La la".
        if (c.grows) tag.strLyrics = CString(3000, L'\x263A');
        // Variants whose fourth character is 'u' are written in Unicode mode, and the others are
        // written single-byte.
        ASSERT_TRUE(WriteTag(path, tag, true, c.variant[3] == 'u'));

        want.replace(want.find("TIT2 Before"), std::strlen("TIT2 Before"), "TIT2 After ☺");
        want.replace(want.find("USLT La la"), std::strlen("USLT La la"), "USLT " + U8(tag.strLyrics));
        EXPECT_EQ(peer("others-dump " + Quote(path)), want);
        EXPECT_EQ(U8(ReadTag(path).strTitle), "After ☺");
        const std::vector<uint8_t> bytes = ReadBytes(path);
        // The file must be exactly the new tag, then the untouched audio, then the 128-byte ID3v1
        // tag, and the audio must start where the tag ends.
        const size_t head = id3v2::TagSize(bytes.data(), bytes.size());
        ASSERT_EQ(bytes.size(), head + audio.size() + 128);
        EXPECT_TRUE(std::equal(audio.begin(), audio.end(), bytes.begin() + static_cast<std::ptrdiff_t>(head)));
    }
}

// Every frame we write, the take's tag and a tag write alike, with either
// choice of Unicode tags: ffmpeg reads the file without a warning and
// shows the comment and the lyrics, and mutagen reads every frame back as
// it was given.
TEST_F(Mp3TagLib, BothWaysOfWritingGiveFramesStrictReadersTake) {
    REQUIRE_TOOL("ffmpeg");
    REQUIRE_TOOL("ffprobe");
    REQUIRE_TOOL("python3");
    Id3TagRecord full = FullTag("日本語");
    // Cyrillic text is beyond Latin-1, so even single-byte mode must write these two frames as
    // UTF-16.
    full.strComment = W("Коммент ☺");
    full.strLyrics = W("Строка ♪ строка");
    TagRecord tag;
    // The encoder and WriteMp3FileTag take a TagRecord, so the fields are copied over from the
    // merged record.
    CopyTagFields(tag, full);
    const auto frames = FrameFields();
    for (bool take : {true, false}) {
        for (bool unicode : {false, true}) {
            SCOPED_TRACE(std::string(take ? "take" : "tag write") + (unicode ? ", Unicode" : ", single-byte"));
            std::string path;
            if (take) {
                path = Scratch("strict_take.mp3");
                EncoderSettings e;
                e.bMp3UnicodeTag = unicode ? 1 : 0;
                std::unique_ptr<IAudioEncoder> enc = CreateMp3Encoder();
                const std::vector<int16_t> pcm = Sine(44100, 2, 1.0, 440, 660);
                ASSERT_TRUE(enc->Open(CString(Wide(path)), e, tag));
                // pcm holds int16_t samples, so the byte count is twice the sample count.
                ASSERT_TRUE(enc->Write(reinterpret_cast<const BYTE*>(pcm.data()), static_cast<UINT>(pcm.size() * 2)));
                ASSERT_TRUE(enc->Close());
                // The tag of a take is written after the encoder closes, and this step must report
                // Written.
                ASSERT_EQ(enc->WriteTagAfterClose(), IAudioEncoder::TagResult::Written);
            } else {
                // A file with its header frame, as ours have.
                path = Scratch("strict_write.mp3");
                // Unlike the fixture's source, this file keeps the header frame, because
                // -write_xing 0 is absent.
                ASSERT_TRUE(Ffmpeg("-f lavfi -i \"sine=frequency=500:duration=1\"",
                                   "-ac 2 -c:a libmp3lame -b:a 96k -id3v2_version 0", path));
                TagWriteOptions options;
                options.bUnicode = unicode;
                ASSERT_TRUE(WriteMp3FileTag(CString(Wide(path)), tag, options));
            }
            std::string warnings;
            // The file is decoded to nowhere at warning level, so any warning or error printed
            // about the tags fails the check that follows.
            mp3test::Run(Quote(Tool("ffmpeg")) + " -hide_banner -nostdin -v warning -i " + Quote(path) +
                             " -f null - 2>&1",
                         &warnings);
            EXPECT_EQ(warnings, "");
            std::string shown;
            mp3test::Run(Quote(Tool("ffprobe")) + " -v error -show_entries format_tags -of default=nw=1 " + Quote(path),
                         &shown);
            EXPECT_NE(shown.find("TAG:comment=" + U8(full.strComment)), std::string::npos) << shown;
            EXPECT_NE(shown.find(U8(full.strLyrics)), std::string::npos) << shown;

            PeerView peer = Peer(path);
            // All four ways of writing must give an ID3v2.3 tag with every frame's text and an
            // empty description.
            EXPECT_EQ(peer.v2, 3);
            for (const auto& [id, field] : frames) {
                SCOPED_TRACE(id);
                ASSERT_TRUE(peer.frames.count(id));
                EXPECT_EQ(peer.frames[id].text, U8(full.*field));
                EXPECT_EQ(peer.frames[id].desc, "");
            }
        }
    }
}

// ID3v1 and ID3v2 merge: the ID3v2 value wins when it is not empty; the
// fields only ID3v2 has stay empty without it.
TEST_F(Mp3TagLib, MergesV1AndV2) {
    REQUIRE_TOOL("ffmpeg");
    REQUIRE_TOOL("python3");
    const std::string path = Fresh("merge.mp3");
    Id3TagRecord v1;
    v1.strTitle = L"V1 Title";
    v1.strArtist = L"V1 Artist";
    v1.strGenre = L"Jazz";
    // Only an ID3v1 tag is written, so every field comes from it.
    ASSERT_TRUE(WriteTag(path, v1, false, false));
    bool found = false;
    Id3TagRecord t = ReadTag(path, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(U8(t.strTitle), "V1 Title");
    EXPECT_EQ(U8(t.strGenre), "Jazz");
    // Fields with no ID3v1 slot stay empty when there is no ID3v2 tag.
    EXPECT_TRUE(t.strComposer.IsEmpty() && t.strOrigArtist.IsEmpty() && t.strCopyright.IsEmpty() &&
                t.strCopyrightURL.IsEmpty() && t.strEncodedBy.IsEmpty() && t.strLyrics.IsEmpty());

    // mutagen adds an ID3v2 tag with only the composer and artist, while the ID3v1 tag at the end
    // stays. The title therefore still comes from ID3v1, and the artist from ID3v2.
    PeerWrite(path, 3, 1, {{"TCOM", "V2 Composer"}, {"TPE1", "V2 Artist"}});
    t = ReadTag(path);
    EXPECT_EQ(U8(t.strTitle), "V1 Title");
    EXPECT_EQ(U8(t.strArtist), "V2 Artist");
    EXPECT_EQ(U8(t.strComposer), "V2 Composer");
}

TEST_F(Mp3TagLib, OpenAndWriteFailures) {
    CMp3TagLib lib;
    // Open rejects L"x". After that the object is not open, and Read and Write both fail.
    EXPECT_FALSE(lib.Open(L"x"));
    EXPECT_FALSE(lib.IsOpen());
    EXPECT_FALSE(lib.Read());
    EXPECT_FALSE(lib.Write(true, true));

    // A tag needs its file: nothing is created for a missing one.
    const std::string missing = Scratch("missing.mp3");
    // Open accepts a path whose file is absent, but Write then fails and creates no file.
    ASSERT_TRUE(lib.Open(Wide(missing).c_str()));
    lib.m_tagMerged.strTitle = L"t";
    EXPECT_FALSE(lib.Write(true, true));
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_FALSE(lib.Read());
    // A failed Read leaves the merged title empty, even though it was set just before.
    EXPECT_TRUE(lib.m_tagMerged.strTitle.IsEmpty());
    lib.Close();
    EXPECT_FALSE(lib.IsOpen());

    // A tag header that claims more than the file holds.
    const std::string lying = Scratch("lying.mp3");
    // This is an ID3v2.4 header whose syncsafe size bytes 7F 7F 7F 7F claim 268435455 bytes,
    // followed by a TIT2 frame claiming 5 bytes. The file is padded with 'a' to only 200 bytes.
    std::vector<uint8_t> bytes = {'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F, 'T', 'I', 'T', '2', 0, 0, 0, 5, 0, 0, 0};
    bytes.resize(200, 'a');
    WriteBytes(lying, bytes);
    ASSERT_TRUE(lib.Open(Wide(lying).c_str()));
    // Read's result is not checked, only that no title comes out of the bad tag.
    lib.Read();
    EXPECT_TRUE(lib.m_tagMerged.strTitle.IsEmpty());
    lib.Close();
}

namespace {

std::vector<uint8_t> SyncSafe(uint32_t n) {
    // Each byte carries 7 bits with the top bit clear. For example, 300 gives {0, 0, 2, 44}, since
    // 300 >> 7 is 2 and 300 & 127 is 44.
    return {uint8_t((n >> 21) & 127), uint8_t((n >> 14) & 127), uint8_t((n >> 7) & 127), uint8_t(n & 127)};
}

std::vector<uint8_t> BigEndian(uint32_t n) {
    return {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
}

// An ID3v2.3 frame: id, size as given (or the data's), flags, data.
std::vector<uint8_t> Frame23(const char* id, std::vector<uint8_t> data, uint8_t format = 0, int64_t size = -1) {
    // size, when given, replaces the data's length in the header, so a frame can claim a size its
    // data does not have. format is the second flag byte, where 0x80 marks compression and 0x40
    // encryption in ID3v2.3.
    std::vector<uint8_t> f(id, id + 4);
    const std::vector<uint8_t> s = BigEndian(size < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(size));
    f.insert(f.end(), s.begin(), s.end());
    f.insert(f.end(), {0, format});
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

std::vector<uint8_t> Latin1Text(const std::string& s) {
    // The encoding byte is 0 (ISO-8859-1) and no terminator follows the text.
    std::vector<uint8_t> d(s.size() + 1, 0);  // the encoding byte, then the text
    std::copy(s.begin(), s.end(), d.begin() + 1);
    return d;
}

// A compressed frame's data: the decompressed size as given, then zlib.
std::vector<uint8_t> Compressed(const std::vector<uint8_t>& plain, int64_t claimed = -1) {
    // The text is compressed with zlib at level 9. claimed, when given, replaces the true length
    // in the 4-byte decompressed-size field.
    uLongf n = compressBound(plain.size());
    std::vector<uint8_t> z(n);
    compress2(z.data(), &n, plain.data(), plain.size(), 9);
    z.resize(n);
    const std::vector<uint8_t> size =
        BigEndian(claimed < 0 ? static_cast<uint32_t>(plain.size()) : static_cast<uint32_t>(claimed));
    std::vector<uint8_t> d(size.size() + z.size());
    std::copy(size.begin(), size.end(), d.begin());
    std::copy(z.begin(), z.end(), d.begin() + static_cast<std::ptrdiff_t>(size.size()));
    return d;
}

// flags goes into the header byte, where ID3v2.3 uses 0x80 for unsynchronisation and 0x40 for an
// extended header. The syncsafe size counts the frames plus the padding.
std::vector<uint8_t> Tag23(const std::vector<std::vector<uint8_t>>& frames, uint8_t flags = 0, size_t padding = 0) {
    std::vector<uint8_t> body;
    for (const auto& f : frames) body.insert(body.end(), f.begin(), f.end());
    body.resize(body.size() + padding, 0);
    std::vector<uint8_t> tag = {'I', 'D', '3', 3, 0, flags};
    const std::vector<uint8_t> s = SyncSafe(static_cast<uint32_t>(body.size()));
    tag.insert(tag.end(), s.begin(), s.end());
    tag.insert(tag.end(), body.begin(), body.end());
    return tag;
}

}  // namespace

// Tags built to break a tag reader: every frame is checked before id3lib
// parses anything, the frames that fail are dropped, the others still
// read; writing a new tag over such a file works too.
TEST_F(Mp3TagLib, HostileTagsAreReadAndRewrittenSafely) {
    REQUIRE_TOOL("ffmpeg");
    REQUIRE_TOOL("python3");
    // Most cases put this plain frame after the bad one, to show that frames which pass the checks
    // are still read.
    const std::vector<uint8_t> artist = Frame23("TPE1", Latin1Text("Plain Artist"));
    // Unsynchronised text: FF 00 in the file stands for FF ("ÿ").
    std::vector<uint8_t> unsynced = Frame23("TIT2", {0, 'a', 0xFF, 0x00, 'b'});
    // Bytes 4 to 7 of a v2.3 frame are its size, so index 7 is the size's low byte.
    unsynced[7] = 4;  // the frame's size as it stands in the file counts the 00
    struct Case {
        const char* name;
        std::vector<uint8_t> tag;
        bool audio;  // followed by the audio, else the whole file
        const char* title;
        const char* artist;
    } cases[] = {
        // The 20-byte file: a compressed frame of size 0, inside a 10-byte body.
        {"compressed frame, sizes lie", Tag23({Frame23("TIT2", {}, 0x80)}), false, "", ""},
        {"compressed frame, size past the tag",
         [] {
             // The frame claims 4 bytes of data. Dropping those bytes and setting the tag's size
             // to 10 leaves only the frame header inside the tag, so the claimed data lies past
             // both the tag and the file's end.
             std::vector<uint8_t> t = Tag23({Frame23("TIT2", {0, 0, 0, 9}, 0x80, 4)});
             t.resize(t.size() - 4);
             t[9] = 10;
             return t;
         }(),
         false, "", ""},
        {"compressed frame asking for 4 GB", Tag23({Frame23("TIT2", Compressed(Latin1Text("x"), 0xFFFFFFF0u), 0x80), artist}),
         true, "", "Plain Artist"},
        {"compressed frame, declared size too small",
         Tag23({Frame23("TIT2", Compressed(Latin1Text("Longer title"), 5), 0x80), artist}), true, "", "Plain Artist"},
        {"compressed frame, declared size too large",
         Tag23({Frame23("TIT2", Compressed(Latin1Text("Title"), 600), 0x80), artist}), true, "", "Plain Artist"},
        {"compressed frame, not zlib", Tag23({Frame23("TIT2", {0, 0, 0, 20, 1, 2, 3, 4, 5, 6}, 0x80), artist}), true, "",
         "Plain Artist"},
        {"honest compressed frame", Tag23({Frame23("TIT2", Compressed(Latin1Text("Zipped Title")), 0x80), artist}), true,
         "Zipped Title", "Plain Artist"},
        {"encrypted frame", Tag23({Frame23("TIT2", {0x80, 0, 'x', 'y'}, 0x40), artist}), true, "", "Plain Artist"},
        {"frame size past the tag", Tag23({artist, Frame23("TIT2", Latin1Text("T"), 0, 0x7FFFFFF0)}), true, "",
         "Plain Artist"},
        {"tag size past the file", Tag23({artist}, 0, 0), false, "", "Plain Artist"},
        {"unsynchronised tag", Tag23({unsynced, artist}, 0x80), true, "a\xC3\xBF" "b", "Plain Artist"},
        {"extended header past the tag", Tag23({BigEndian(0x7FFFFFFF), artist}, 0x40), true, "", ""},
    };
    // The tag that claims more than the file holds.
    cases[9].tag[9] = 0x7F;
    // Cases with audio set get the fixture's 1 s audio after the tag, and the others consist of
    // the tag bytes alone.
    const std::vector<uint8_t> audio = ReadBytes(Scratch("tag_plain.mp3"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Scratch("hostile.mp3");
        std::vector<uint8_t> bytes = c.tag;
        if (c.audio) bytes.insert(bytes.end(), audio.begin(), audio.end());
        WriteBytes(path, bytes);

        Id3TagRecord t = ReadTag(path);
        // The title and artist expected from the bad tag: a frame that fails the checks yields an
        // empty field.
        EXPECT_EQ(U8(t.strTitle), c.title);
        EXPECT_EQ(U8(t.strArtist), c.artist);

        Id3TagRecord tag;
        tag.strTitle = L"New Title";
        tag.strAlbum = W("Älbum");
        // Writing over each bad tag must succeed, and the new title and album must read back from
        // both this class and mutagen.
        EXPECT_TRUE(WriteTag(path, tag, true, true));
        t = ReadTag(path);
        EXPECT_EQ(U8(t.strTitle), "New Title");
        EXPECT_EQ(U8(t.strAlbum), "Älbum");
        PeerView peer = Peer(path);
        EXPECT_EQ(peer.frames["TIT2"].text, "New Title");
        if (c.audio) {
            // The audio is still there and still plays.
            CMp3Decode dec;
            ASSERT_TRUE(dec.Open(Wide(path).c_str()));
            // The source is 1 s long, so the length must stay near 1000 ms after the rewrite.
            EXPECT_NEAR(static_cast<double>(dec.GetDuration(false, false)), 1000, 100);
            dec.Close();
        }
    }
}

// The two crashing tags in front of a 3 s, 48 KB MP3, read as the file
// list reads a row's file: the tag and the length through the codec table's
// adapter.
TEST_F(Mp3TagLib, CrashTagsBeforeRealAudioThroughTheAdapter) {
    REQUIRE_TOOL("ffmpeg");
    const std::string audioPath = Scratch("tag_48k.mp3");
    ASSERT_TRUE(Ffmpeg("-f lavfi -i \"sine=frequency=700:duration=3\"",
                       "-ac 2 -c:a libmp3lame -b:a 128k -id3v2_version 0", audioPath));
    const std::vector<uint8_t> audio = ReadBytes(audioPath);
    // 3 s at 128 kbit/s is 3 × 128000 / 8 = 48000 bytes, and the margin allows for frame padding
    // and the encoder's start and end.
    ASSERT_NEAR(static_cast<double>(audio.size()), 48000, 1500);
    const std::vector<uint8_t> artist = Frame23("TPE1", Latin1Text("Plain Artist"));
    const struct {
        const char* name;
        std::vector<uint8_t> tag;
    } cases[] = {
        {"compressed frame, sizes lie", Tag23({Frame23("TIT2", {}, 0x80)})},
        {"compressed frame asking for 4 GB", Tag23({Frame23("TIT2", Compressed(Latin1Text("x"), 0xFFFFFFF0u), 0x80), artist})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = c.tag;
        bytes.insert(bytes.end(), audio.begin(), audio.end());
        const std::string path = Scratch("crash48k.mp3");
        WriteBytes(path, bytes);
        const CString wpath(Wide(path).c_str());
        TagRecord tag;
        // Reading through the adapter still succeeds, and the bad title frame leaves the title
        // empty.
        EXPECT_TRUE(ReadMp3FileTag(wpath, &tag));
        EXPECT_TRUE(tag.strTitle.empty());
        std::unique_ptr<IAudioDecoder> dec = CreateMp3Decoder();
        ASSERT_TRUE(dec->Open(wpath));
        // The tag in front must not disturb the length, which stays near 3000 ms.
        EXPECT_NEAR(static_cast<double>(dec->GetDuration(false, false)), 3000, 60);
        dec->Close();
    }
}
