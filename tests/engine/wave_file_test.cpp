/*
 * Tests CWaveFile both as a reader and as a writer. Reading tests build RIFF or RIFX files byte by
 * byte with WavBuilder, or have sox make them when it is present, and save them in a scratch
 * directory. They open each with the read flag set, then check the format accessors, the PCM that
 * ReadPcm delivers, the INFO texts, seeks and ranges. Writing tests open with the flag cleared,
 * feed WritePcm in blocks and then Close or Flush. Afterwards they compare the raw header bytes,
 * or read the file back with CWaveFile, sox and ffmpeg.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/wav/WaveFile.h"
#include "test_util.h"

using enginetest::Noise;
using enginetest::ReadFile;
using enginetest::Shell;
using enginetest::ScratchDir;
using enginetest::WriteFile;

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low n bytes of v, most significant first when big is set, least significant first
// otherwise; for example v=0x0102, n=2 gives 02 01 little-endian and 01 02 big-endian. Bits above
// 8n are dropped.
void Put(Bytes* b, uint32_t v, int n, bool big) {
    for (int i = 0; i < n; ++i) {
        const int shift = big ? 8 * (n - 1 - i) : 8 * i;
        b->push_back(static_cast<uint8_t>((v >> shift) & 0xFF));
    }
}

// Copies the characters without a terminator, so a four-letter id gives exactly four bytes.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Joins the parts in the order given.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A WAVE file made by hand, chunk by chunk, in either byte order.
class WavBuilder {
public:
    // The byte order chosen here applies to every size and format field written later, and to the
    // RIFF or RIFX id chosen in Build.
    explicit WavBuilder(bool big = false) : m_big(big) {}

    // A chunk with its body; size overrides the declared size; pad adds
    // the pad byte after an odd body.
    WavBuilder& Chunk(const std::string& id, const Bytes& body, int64_t size = -1, bool pad = true) {
        // Writes id, 4-byte size and body in that order. A non-negative size replaces the body's
        // length in the header only, so a chunk can declare more or fewer bytes than it carries.
        Raw(Text(id));
        Put(&m_body, static_cast<uint32_t>(size >= 0 ? size : static_cast<int64_t>(body.size())), 4, m_big);
        Raw(body);
        // The pad byte follows an odd body but is never counted in the declared size, as the RIFF
        // layout requires.
        if (pad && body.size() % 2) m_body.push_back(0);
        return *this;
    }
    WavBuilder& Raw(const Bytes& b) {
        m_body.insert(m_body.end(), b.begin(), b.end());
        return *this;
    }
    WavBuilder& Fmt(int tag, int channels, int rate, int bits, int blockAlign = -1) {
        // By default a sample takes its width rounded up to whole bytes: 2 channels of 20 bits
        // give 2 * 3 = 6. Passing blockAlign lets a case give a container wider than that, or a
        // nonzero value when channels is 0.
        if (blockAlign < 0) blockAlign = channels * ((bits + 7) / 8);
        Bytes f;
        Put(&f, static_cast<uint32_t>(tag), 2, m_big);
        Put(&f, static_cast<uint32_t>(channels), 2, m_big);
        Put(&f, static_cast<uint32_t>(rate), 4, m_big);
        // Average bytes per second is rate times block align, e.g. 44100 * 4 = 176400.
        Put(&f, static_cast<uint32_t>(rate * blockAlign), 4, m_big);
        Put(&f, static_cast<uint32_t>(blockAlign), 2, m_big);
        Put(&f, static_cast<uint32_t>(bits), 2, m_big);
        return Chunk("fmt ", f);
    }
    WavBuilder& FmtExtensible(int channels, int rate, int bits, const GUID& sub) {
        const int blockAlign = channels * ((bits + 7) / 8);
        Bytes f;
        // The extensible format: the 16 plain bytes, then an extension size of 22 covering valid
        // bits, channel mask and the 16-byte subformat GUID.
        Put(&f, WAVE_FORMAT_EXTENSIBLE, 2, m_big);
        Put(&f, static_cast<uint32_t>(channels), 2, m_big);
        Put(&f, static_cast<uint32_t>(rate), 4, m_big);
        Put(&f, static_cast<uint32_t>(rate * blockAlign), 4, m_big);
        Put(&f, static_cast<uint32_t>(blockAlign), 2, m_big);
        Put(&f, static_cast<uint32_t>(bits), 2, m_big);
        Put(&f, 22, 2, m_big);
        Put(&f, static_cast<uint32_t>(bits), 2, m_big);
        Put(&f, 3, 4, m_big);
        Put(&f, sub.Data1, 4, m_big);
        Put(&f, sub.Data2, 2, m_big);
        Put(&f, sub.Data3, 2, m_big);
        // Data4 is a byte array, so it is copied as is in both byte orders, while the first three
        // GUID fields follow m_big.
        f.insert(f.end(), sub.Data4, sub.Data4 + 8);
        return Chunk("fmt ", f);
    }
    Bytes Build(int64_t riffSize = -1) const {
        Bytes out = Text(m_big ? "RIFX" : "RIFF");
        // The RIFF size counts the 4-byte "WAVE" id plus all chunks; a non-negative riffSize
        // overrides it to fake headers left unfinished.
        Put(&out, static_cast<uint32_t>(riffSize >= 0 ? riffSize : static_cast<int64_t>(m_body.size()) + 4), 4, m_big);
        out.insert(out.end(), {'W', 'A', 'V', 'E'});
        out.insert(out.end(), m_body.begin(), m_body.end());
        return out;
    }
    bool Big() const { return m_big; }

private:
    bool m_big;
    Bytes m_body;
};

// Always little-endian, so cases built with it only describe RIFF files.
Bytes Le32(uint32_t v) {
    Bytes b;
    Put(&b, v, 4, false);
    return b;
}

// Everything ReadPcm delivers, in reads of the given size.
Bytes ReadAll(CWaveFile& w, UINT chunk = 4096) {
    // Calls ReadPcm until it returns 0 and concatenates what each call delivered; the chunk size
    // lets a test read in amounts that are not whole frames.
    Bytes out;
    Bytes buf(chunk);
    for (;;) {
        const UINT n = w.ReadPcm(buf.data(), chunk);
        if (n == 0) break;
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    return out;
}

// 16-bit stereo frames whose left and right samples hold the frame index
// (low and high 16 bits), so a position can be read off the data.
Bytes IndexedFrames(uint32_t frames) {
    Bytes b;
    b.reserve(frames * 4);
    // Each frame holds its index as one little-endian 32-bit value, so bytes 0-1 are the left
    // sample and bytes 2-3 the right one.
    for (uint32_t n = 0; n < frames; ++n) Put(&b, n, 4, false);
    return b;
}
uint32_t FrameIndex(const Bytes& b, size_t at = 0) {
    // The top byte is widened before the 24-bit shift so that values at or above 0x80 are not
    // shifted into the sign bit of an int.
    return static_cast<uint32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24));
}

class WaveFileTest : public testing::Test {
protected:
    // Returns the wide path because CWaveFile::Open takes a wide string.
    std::wstring Save(const std::string& name, const Bytes& data) {
        WriteFile(dir.Path(name), data);
        return dir.WPath(name);
    }
    ScratchDir dir;
};

}  // namespace

// ---------------------------------------------------------------------
// Reading

TEST_F(WaveFileTest, ReadsRiffAndRifxMadeBySox) {
    // Without sox the test ends here.
    if (!enginetest::HaveTool("sox")) return;
    // 44100 * 4 / 5 = 35280 bytes, which is 8820 frames of 4 bytes, or 0.2 s.
    const Bytes pcm = Noise(44100 * 4 / 5);  // 0.2 s of stereo 16-bit
    WriteFile(dir.Path("in.raw"), pcm);
    const std::string raw = "sox -t raw -r 44100 -e signed -b 16 -c 2 -L " + dir.Path("in.raw");
    ASSERT_EQ(Shell(raw + " " + dir.Path("riff.wav")), 0);
    // With -B sox writes big-endian, giving a RIFX file; the check below confirms that its fourth
    // byte is 'X'.
    ASSERT_EQ(Shell(raw + " -B " + dir.Path("rifx.wav")), 0);
    ASSERT_EQ(ReadFile(dir.Path("rifx.wav"))[3], 'X');

    for (const char* name : {"riff.wav", "rifx.wav"}) {
        SCOPED_TRACE(name);
        CWaveFile w;
        // The rate, width and channels passed here do not decide what the accessors report; those
        // come from the file, as the 24-bit cases below show.
        ASSERT_TRUE(w.Open(dir.WPath(name).c_str(), true, 44100, 16, 2));
        EXPECT_EQ(w.GetSampleRate(true), 44100u);
        EXPECT_EQ(w.GetBitsPerSample(true), 16u);
        EXPECT_EQ(w.GetChannels(true), 2u);
        EXPECT_EQ(w.GetAvgBytesPerSec(true), 176400u);
        EXPECT_EQ(ReadAll(w), pcm);  // the same little-endian PCM out of both
        // 8820 frames at 44100 Hz are 200 ms.
        EXPECT_EQ(w.GetDuration(false, false), 200u);
    }

    // Other widths: 8-bit unsigned and 24-bit (sox writes it as an
    // extensible format) deliver what sox itself makes of the input.
    struct Width {
        const char* args;
        UINT bits;
    } widths[] = {{"-e unsigned -b 8", 8}, {"-b 24", 24}, {"-b 32", 32}};
    for (const Width& wd : widths) {
        SCOPED_TRACE(wd.args);
        ASSERT_EQ(Shell(raw + " " + wd.args + " " + dir.Path("w.wav")), 0);
        ASSERT_EQ(Shell("sox " + dir.Path("w.wav") + " -t raw -L " + dir.Path("w.raw")), 0);
        CWaveFile w;
        ASSERT_TRUE(w.Open(dir.WPath("w.wav").c_str(), true, 44100, 16, 2));
        EXPECT_EQ(w.GetBitsPerSample(true), wd.bits);
        // 999 is not a multiple of the 3- or 4-byte frames, yet the reads together must still give
        // every byte.
        EXPECT_EQ(ReadAll(w, 999), ReadFile(dir.Path("w.raw")));
    }
}

TEST_F(WaveFileTest, RefusesEverythingButIntegerPcm) {
    // Without sox the test ends here.
    if (!enginetest::HaveTool("sox")) return;
    WriteFile(dir.Path("in.raw"), Noise(4000));
    const std::string raw = "sox -t raw -r 44100 -e signed -b 16 -c 2 " + dir.Path("in.raw");
    for (const char* enc : {"-e floating-point -b 32", "-e a-law", "-e u-law", "-e ima-adpcm", "-e ms-adpcm", "-e gsm-full-rate"}) {
        SCOPED_TRACE(enc);
        // sox writes GSM only as mono at 8000 Hz, so those options are added for that encoding
        // alone.
        const std::string args = std::string(enc) == "-e gsm-full-rate" ? std::string(enc) + " -c 1 -r 8000" : enc;
        ASSERT_EQ(Shell(raw + " " + args + " " + dir.Path("x.wav")), 0);
        CWaveFile w;
        EXPECT_FALSE(w.Open(dir.WPath("x.wav").c_str(), true, 44100, 16, 2));
        // A refused open must also leave the object closed.
        EXPECT_FALSE(w.IsOpen());
    }
    // Extensible: float refused, PCM and B-format PCM accepted.
    const GUID bformatPcm = {0x00000001, 0x0721, 0x11D3, {0x86, 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00}};
    const GUID bformatFloat = {0x00000003, 0x0721, 0x11D3, {0x86, 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00}};
    struct Sub {
        GUID guid;
        bool ok;
    } subs[] = {{KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, false}, {KSDATAFORMAT_SUBTYPE_PCM, true}, {bformatPcm, true}, {bformatFloat, false}};
    // Every subformat is tried in both byte orders, since the builder writes the GUID's leading
    // fields in the chosen order.
    for (bool big : {false, true}) {
        for (const Sub& s : subs) {
            const auto path = Save("ext.wav", WavBuilder(big).FmtExtensible(2, 44100, 16, s.guid).Chunk("data", Noise(400)).Build());
            CWaveFile w;
            EXPECT_EQ(w.Open(path.c_str(), true, 44100, 16, 2), s.ok) << std::hex << s.guid.Data1 << " big " << big;
        }
    }
}

// The chunks around the data are walked and kept; texts come out of the
// INFO list; junk between chunks is stepped over.
TEST_F(WaveFileTest, WalksTheChunksAroundTheData) {
    const Bytes pcm = Noise(4000, 7);
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "RIFX" : "RIFF");
        WavBuilder b(big);
        // bext starts with 602 bytes of 'x'; the 300-byte history is appended below, making 902.
        Bytes cue, smpl, acid(24, 0), bext(602, 'x'), peak, list;
        auto put = [&](Bytes* to, uint32_t v) { Put(to, v, 4, big); };
        // cue: a point count of 2, then two points of six 32-bit fields, 52 bytes in all.
        put(&cue, 2);
        for (int p = 0; p < 2; ++p)
            for (int f = 0; f < 6; ++f) put(&cue, static_cast<uint32_t>(p * 10 + f));
        // smpl: nine header words with the loop count (index 7) set to 2, then two loops of six
        // words each.
        for (int f = 0; f < 9; ++f) put(&smpl, f == 7 ? 2 : 0);
        for (int f = 0; f < 12; ++f) put(&smpl, static_cast<uint32_t>(f));
        const Bytes history(300, 'h');  // a coding history longer than 256 bytes
        bext.insert(bext.end(), history.begin(), history.end());
        // PEAK: version and timestamp, then a value and a position for each of the two channels,
        // 24 bytes; the broken-structure test uses 16.
        put(&peak, 1);
        put(&peak, 0);
        for (int c = 0; c < 2; ++c) {
            put(&peak, 0x3F000000);
            put(&peak, 0);
        }
        // An INFO subchunk whose size counts the text plus its terminator; an odd total gets one
        // more zero so the next subchunk starts on an even offset.
        auto sub = [&](const std::string& id, const std::string& text) {
            Bytes s = Text(id);
            Put(&s, static_cast<uint32_t>(text.size() + 1), 4, big);
            s.insert(s.end(), text.begin(), text.end());
            s.push_back(0);
            if (s.size() % 2) s.push_back(0);
            return s;
        };
        // INAM appears twice, and the checks below expect the later text to win; IENG is present
        // but never read back.
        list = Cat({Text("INFO"), sub("INAM", "A Title"), sub("IART", "Some Artist"), sub("ICMT", "odd"),
                    sub("IENG", "dropped"), sub("INAM", "Later Title")});
        // After the one-byte "abcd" body, which has no pad, come two zero bytes that form no chunk
        // id; the walk must pass over them to reach "cue ". The final LIST declares 20 bytes: a
        // 19-byte body plus its pad.
        b.Fmt(1, 2, 44100, 16)
            .Chunk("fact", Bytes(4, 0))
            .Chunk("abcd", Bytes{0x42}, -1, false)  // odd, printable id, no pad byte
            .Raw(Bytes{0, 0})                         // two bytes of junk
            .Chunk("cue ", cue)
            .Chunk("LIST", list)
            .Chunk("bext", bext)
            .Chunk("smpl", smpl)
            .Chunk("acid", acid)
            .Chunk("PEAK", peak)
            .Chunk("PAD ", Bytes(7, 0))
            .Chunk("data", pcm)
            .Chunk("LIST", Cat({Text("adtl"), Text("labl"), [&] { Bytes v; put(&v, 8); put(&v, 1); return v; }(), Text("lab")}), 20);
        Bytes file = b.Build();
        if (big) {
            // In a RIFX file the samples are big-endian.
            const size_t at = file.size() - pcm.size() - 28;
            for (size_t k = 0; k < pcm.size(); k += 2) std::swap(file[at + k], file[at + k + 1]);
        }
        const auto path = Save("chunks.wav", file);
        CWaveFile w;
        ASSERT_TRUE(w.Open(path.c_str(), true, 44100, 16, 2));
        EXPECT_EQ(ReadAll(w), pcm);
        // The second INAM replaced the first.
        EXPECT_EQ(w.m_strTitle, L"Later Title");
        EXPECT_EQ(w.m_strArtist, L"Some Artist");
        EXPECT_EQ(w.m_strComment, L"odd");
        // With no ISFT subchunk the software text keeps its default.
        EXPECT_EQ(w.m_strSoftware, L"Veltrisco Soft");  // no ISFT
    }
    // The string literal stops at its \0, so Text gives only "abc". The 15-byte list body is odd
    // and gets Chunk's pad byte, which becomes the fourth byte that ISFT declares.
    const auto path = Save("isft.wav", WavBuilder().Fmt(1, 1, 8000, 8).Chunk("LIST", Cat({Text("INFO"), Text("ISFT"), Le32(4), Text("abc\0")})).Chunk("data", Bytes(80, 128)).Build());
    CWaveFile w;
    ASSERT_TRUE(w.Open(path.c_str(), true, 44100, 16, 2));
    EXPECT_EQ(w.m_strSoftware, L"abc");
}

// Chunks too small for their fixed parts, lists that end early, sizes past
// the end of the file: the walk always moves on and the data is found.
TEST_F(WaveFileTest, DegenerateChunksNeitherLoopNorLoseTheData) {
    const Bytes pcm = Noise(800, 3);
    struct Case {
        const char* what;
        Bytes before;  // raw bytes between fmt and data
        Bytes after;   // raw bytes after data
    } cases[] = {
        {"cue of size 0", Cat({Text("cue "), Le32(0)}), {}},
        {"cue claiming 100 points in 4 bytes", Cat({Text("cue "), Le32(4), Le32(100)}), {}},
        {"cue claiming 5 points in 28 bytes", Cat({Text("cue "), Le32(28), Le32(5), Bytes(24, 1)}), {}},
        {"smpl of 8 bytes", Cat({Text("smpl"), Le32(8), Bytes(8, 0)}), {}},
        {"acid of 2 bytes", Cat({Text("acid"), Le32(2), Bytes(2, 0)}), {}},
        {"bext of 10 bytes", Cat({Text("bext"), Le32(10), Bytes(10, 0)}), {}},
        {"LIST of 0 bytes", Cat({Text("LIST"), Le32(0)}), {}},
        {"LIST of 4 bytes", Cat({Text("LIST"), Le32(4), Text("INFO")}), {}},
        {"INFO text longer than its list", Cat({Text("LIST"), Le32(12), Text("INFO"), Text("INAM"), Le32(0x7FFFFFF0)}), {}},
        {"fact of 0 bytes", Cat({Text("fact"), Le32(0)}), {}},
        {"unknown chunk past the end", {}, Cat({Text("abcd"), Le32(0xFFFFFFF0), Bytes(10, 1)})},
        {"LIST past the end", {}, Cat({Text("LIST"), Le32(0xFFFFFFF0), Text("INFO"), Text("INAM"), Le32(0x100000)})},
        {"smpl past the end", {}, Cat({Text("smpl"), Le32(0xFFFFFFF0), Bytes(40, 0)})},
        {"junk at the end", {}, Bytes{1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // before and after go in as raw bytes, so their declared sizes are exactly as each case
        // wrote them, and Build's RIFF size counts them.
        const auto path = Save("d.wav", WavBuilder().Fmt(1, 2, 44100, 16).Raw(c.before).Chunk("data", pcm).Raw(c.after).Build());
        CWaveFile w;
        ASSERT_TRUE(w.Open(path.c_str(), true, 44100, 16, 2));
        // Each case must deliver the whole sound, neither cut short nor lost behind a bad chunk.
        EXPECT_EQ(ReadAll(w), pcm);
    }
}

TEST_F(WaveFileTest, OpenFailsOnBrokenStructure) {
    // In the "no channels" case a block align of 2 is passed because the default would compute 0.
    const Bytes pcm = Noise(400, 5);
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"PEAK of the wrong size", WavBuilder().Fmt(1, 2, 44100, 16).Chunk("PEAK", Bytes(16, 0)).Chunk("data", pcm).Build()},
        {"PEAK before fmt", WavBuilder().Chunk("PEAK", Bytes(24, 0)).Fmt(1, 2, 44100, 16).Chunk("data", pcm).Build()},
        {"data before fmt", WavBuilder().Chunk("data", pcm).Fmt(1, 2, 44100, 16).Build()},
        {"a second RIFF", WavBuilder().Fmt(1, 2, 44100, 16).Raw(Cat({Text("RIFF"), Le32(4)})).Chunk("data", pcm).Build()},
        {"no data", WavBuilder().Fmt(1, 2, 44100, 16).Chunk("abcd", Bytes(8, 0)).Build()},
        {"fmt of 14 bytes", WavBuilder().Chunk("fmt ", Bytes(14, 1)).Chunk("data", pcm).Build()},
        {"no channels", WavBuilder().Fmt(1, 0, 44100, 16, 2).Chunk("data", pcm).Build()},
        {"empty file", Bytes{}},
        {"WAVE without RIFF", Cat({Text("WAVE"), Text("fmt "), Le32(16), Bytes(16, 1)})},
    };
    for (const Case& c : cases) {
        const auto path = Save("bad.wav", c.file);
        CWaveFile w;
        // Each broken file must be refused and must leave the object closed.
        EXPECT_FALSE(w.Open(path.c_str(), true, 44100, 16, 2)) << c.what;
        EXPECT_FALSE(w.IsOpen()) << c.what;
    }
    CWaveFile w;
    // A path that does not exist is refused too.
    EXPECT_FALSE(w.Open(dir.WPath("missing.wav").c_str(), true, 44100, 16, 2));
}

TEST_F(WaveFileTest, DataSizeRules) {
    // The header alone is 44 bytes (12 RIFF, 24 fmt, 8 data), so a RIFF size of 36 says no data
    // follows. A data size of 0 with a RIFF size of 8, 0, 36, one past the end, or all ones reads
    // the 1000 appended bytes. Only 36 + 1000, which matches the file, makes an empty data chunk
    // stand.
    const Bytes pcm = Noise(1000, 9);
    struct Case {
        const char* what;
        Bytes file;
        size_t expect;
    } cases[] = {
        // The writer's placeholder header (RIFF size 8, data size 0) of a
        // recording that never finished: the data runs to the end.
        {"unfinished recording", Cat({WavBuilder().Fmt(1, 2, 44100, 16).Chunk("data", {}, 0).Build(8), pcm}), 1000},
        {"data longer than the file", WavBuilder().Fmt(1, 2, 44100, 16).Chunk("data", pcm, 5000).Build(), 1000},
        {"declared empty", Cat({WavBuilder().Fmt(1, 2, 44100, 16).Chunk("data", {}, 0).Build(36 + 1000), pcm}), 0},
        // Other recorders that died before their header was finished.
        {"unfinished, RIFF size 36", Cat({WavBuilder().Fmt(1, 2, 44100, 16).Chunk("data", {}, 0).Build(36), pcm}), 1000},
        {"unfinished, RIFF size 0", Cat({WavBuilder().Fmt(1, 2, 44100, 16).Chunk("data", {}, 0).Build(0), pcm}), 1000},
        {"unfinished, RIFF size past the end",
         Cat({WavBuilder().Fmt(1, 2, 44100, 16).Chunk("data", {}, 0).Build(0x7FFFFFF0), pcm}), 1000},
        {"unfinished, sizes all ones",
         Cat({WavBuilder().Fmt(1, 2, 44100, 16).Chunk("data", {}, 0xFFFFFFFF).Build(0xFFFFFFFF), pcm}), 1000},
    };
    for (const Case& c : cases) {
        const auto path = Save("s.wav", c.file);
        CWaveFile w;
        ASSERT_TRUE(w.Open(path.c_str(), true, 44100, 16, 2)) << c.what;
        EXPECT_EQ(w.GetDataSize(), c.expect) << c.what;
        // The expected data is the first expect bytes of the noise, whole or none.
        EXPECT_EQ(ReadAll(w), Bytes(pcm.begin(), pcm.begin() + static_cast<long>(c.expect))) << c.what;
        if (c.expect == 0) {
            // An empty data chunk also lasts 0 ms.
            EXPECT_EQ(w.GetDuration(false, false), 0u);
        }
    }
}

// Widths that do not fill their container: 20-bit samples in 3 bytes are
// delivered as 24-bit, 12-bit ones in 2 bytes as 16-bit; RIFX samples are
// turned around whatever their width.
TEST_F(WaveFileTest, SampleContainers) {
    struct Case {
        bool big;
        int bits, blockAlign;
        UINT expectBits;
    } cases[] = {{false, 20, 6, 24}, {false, 12, 4, 16}, {true, 24, 6, 24}, {true, 20, 6, 24}, {true, 32, 8, 32}, {false, 8, 2, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits" << (c.big ? " RIFX" : ""));
        // All cases are stereo, so each sample's container is half a block: 3 bytes for a block of
        // 6.
        const size_t width = static_cast<size_t>(c.blockAlign / 2);
        const Bytes little = Noise(static_cast<size_t>(c.blockAlign) * 50, 11);
        Bytes stored = little;
        if (c.big)
            for (size_t k = 0; k < stored.size(); k += width) std::reverse(stored.begin() + static_cast<long>(k), stored.begin() + static_cast<long>(k + width));
        const auto path = Save("c.wav", WavBuilder(c.big).Fmt(1, 2, 48000, c.bits, c.blockAlign).Chunk("data", stored).Build());
        CWaveFile w;
        ASSERT_TRUE(w.Open(path.c_str(), true, 44100, 16, 2));
        EXPECT_EQ(w.GetBitsPerSample(true), c.expectBits);
        EXPECT_EQ(w.GetBlockAlign(), static_cast<UINT>(c.blockAlign));
        // 1000 is not a multiple of a 6-byte frame; ReadAll still has to collect every byte.
        EXPECT_EQ(ReadAll(w, 1000), little);
    }
}

TEST_F(WaveFileTest, RangesAndPendingSeeks) {
    // 3 s of 44.1 kHz stereo 16-bit.
    const auto path = Save("r.wav", WavBuilder().Fmt(1, 2, 44100, 16).Chunk("data", IndexedFrames(3 * 44100)).Build());
    // 1 MiB is enough for the 100000-byte range reads below.
    Bytes buf(1 << 20);
    CWaveFile w;
    ASSERT_TRUE(w.Open(path.c_str(), true, 44100, 16, 2));
    EXPECT_EQ(w.GetDuration(false, false), 3000u);
    // The first argument switches the unit from milliseconds to seconds: 3000 ms, 3 s.
    EXPECT_EQ(w.GetDuration(true, false), 3u);

    // Whole frames only: 1001 bytes give 1000.
    EXPECT_EQ(w.ReadPcm(buf.data(), 1001), 1000u);
    EXPECT_EQ(FrameIndex(buf), 0u);

    // A seek is only recorded; the position moves at the next read.
    const UINT64 before = w.GetPosition(false, false);
    // Half of the whole data: 132300 / 2 = 66150 frames, or 1500 ms.
    w.Seek(1, 2, false);
    EXPECT_EQ(w.GetPosition(false, false), before);
    ASSERT_EQ(w.ReadPcm(buf.data(), 4), 4u);
    EXPECT_EQ(FrameIndex(buf), 66150u);  // half the data, on a whole frame
    EXPECT_EQ(w.GetPosition(false, false), 1500u);

    // 2500 ms * 44.1 frames per ms = frame 110250.
    w.SeekMs(2500);
    ASSERT_EQ(w.ReadPcm(buf.data(), 4), 4u);
    EXPECT_EQ(FrameIndex(buf), 110250u);

    // A range: reading starts at its start and stops at its end, mid-buffer.
    w.SetRange(1000, 2000);
    EXPECT_EQ(w.GetDuration(false, true), 1000u);
    Bytes got;
    for (;;) {
        const UINT n = w.ReadPcm(buf.data(), 100000);
        if (!n) break;
        got.insert(got.end(), buf.begin(), buf.begin() + n);
    }
    ASSERT_EQ(got.size(), 176400u);
    EXPECT_EQ(FrameIndex(got), 44100u);
    EXPECT_EQ(FrameIndex(got, got.size() - 4), 88199u);
    // The position is now measured from the range start, and the range has been read to its end.
    EXPECT_EQ(w.GetPosition(false, true), 1000u);

    // Seeking within the range: half of it.
    w.Seek(1, 2, true);
    ASSERT_EQ(w.ReadPcm(buf.data(), 4), 4u);
    EXPECT_EQ(FrameIndex(buf), 66150u);
    w.SeekToRangeStart();
    ASSERT_EQ(w.ReadPcm(buf.data(), 4), 4u);
    EXPECT_EQ(FrameIndex(buf), 44100u);

    // Seeks that make no sense are ignored.
    w.Seek(3, 2, false);
    w.Seek(1, 0, false);
    w.SeekMs(-5);
    ASSERT_EQ(w.ReadPcm(buf.data(), 4), 4u);
    EXPECT_EQ(FrameIndex(buf), 44101u);
}

// ---------------------------------------------------------------------
// Writing

TEST_F(WaveFileTest, WrittenFilesReadBackBitExactInSoxAndFfmpeg) {
    // Without both tools the test ends here.
    if (!enginetest::HaveTool("sox") || !enginetest::HaveTool("ffmpeg")) return;
    struct Case {
        int rate, bits, channels;
        const char* soxRaw;
        const char* ffFormat;
    } cases[] = {{44100, 16, 2, "-e signed -b 16", "s16le"}, {22050, 8, 1, "-e unsigned -b 8", "u8"}, {48000, 24, 2, "-e signed -b 24", "s24le"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits");
        // Half a second of sound, e.g. 44100 / 2 * 2 * 16 / 8 = 88200 bytes; 6000-byte blocks are
        // whole frames for all three formats.
        const Bytes pcm = Noise(static_cast<size_t>(c.rate / 2 * c.channels * c.bits / 8), 21);
        const std::string path = dir.Path("out.wav");
        CWaveFile w;
        ASSERT_TRUE(w.Open(dir.WPath("out.wav").c_str(), false, c.rate, c.bits, c.channels));
        for (size_t at = 0; at < pcm.size(); at += 6000) {
            const UINT n = static_cast<UINT>(std::min<size_t>(6000, pcm.size() - at));
            ASSERT_TRUE(w.WritePcm(pcm.data() + at, n));
        }
        EXPECT_EQ(w.GetDuration(false, false), 500u);
        ASSERT_TRUE(w.Close());
        // The written file is just the 44-byte header and the data.
        EXPECT_EQ(ReadFile(path).size(), 44 + pcm.size());

        // Each tool converts the file back to raw of the same encoding, and the result must equal
        // the input byte for byte.
        ASSERT_EQ(Shell("sox " + path + " -t raw " + c.soxRaw + " -L " + dir.Path("sox.raw")), 0);
        EXPECT_EQ(ReadFile(dir.Path("sox.raw")), pcm);
        ASSERT_EQ(Shell("ffmpeg -nostdin -v error -y -i " + path + " -f " + c.ffFormat + " " + dir.Path("ff.raw")), 0);
        EXPECT_EQ(ReadFile(dir.Path("ff.raw")), pcm);

        CWaveFile r;
        ASSERT_TRUE(r.Open(dir.WPath("out.wav").c_str(), true, 44100, 16, 2));
        EXPECT_EQ(ReadAll(r), pcm);
    }
}

TEST_F(WaveFileTest, WriterHeaderAndRefusals) {
    CWaveFile w;
    // The requested 12 bits become a 16-bit file, as the header below shows.
    ASSERT_TRUE(w.Open(dir.WPath("e.wav").c_str(), false, 44100, 12, 2));  // 12 bits: a 16-bit file
    EXPECT_EQ(w.GetBitsPerSample(true), 16u);
    const BYTE one[4] = {1, 2, 3, 4};
    // A zero-length write is refused.
    EXPECT_FALSE(w.WritePcm(one, 0));
    BYTE buf[16];
    // A writer delivers nothing to ReadPcm.
    EXPECT_EQ(w.ReadPcm(buf, 16), 0u);
    ASSERT_TRUE(w.Close());
    const Bytes h = ReadFile(dir.Path("e.wav"));
    // With no data the RIFF size is 36. Then come the PCM tag 1, 2 channels, 44100 Hz, 176400
    // bytes/s, block align 4, 16 bits and a data size of 0.
    Bytes expect = Cat({Text("RIFF"), Le32(36), Text("WAVEfmt "), Le32(16)});
    Put(&expect, 1, 2, false);
    Put(&expect, 2, 2, false);
    Put(&expect, 44100, 4, false);
    Put(&expect, 176400, 4, false);
    Put(&expect, 4, 2, false);
    Put(&expect, 16, 2, false);
    expect = Cat({expect, Text("data"), Le32(0)});
    EXPECT_EQ(h, expect);
    EXPECT_TRUE(w.Close());  // closing a closed writer only resets it

    CWaveFile r;
    ASSERT_TRUE(r.Open(dir.WPath("e.wav").c_str(), true, 44100, 16, 2));
    // A file opened for reading refuses writes.
    EXPECT_FALSE(r.WritePcm(one, 4));
}

// At the limit of the 32-bit sizes a write fails and the file stays valid.
TEST_F(WaveFileTest, WriterStopsAtTheSizeLimit) {
    CWaveFile w;
    ASSERT_TRUE(w.Open(dir.WPath("l.wav").c_str(), false, 44100, 16, 2));
    // With a 10000-byte limit: 4000 and 8000 pass; 12000 would exceed it, so that block is refused
    // whole; 2000 more reaches exactly 10000.
    w.SetMaxDataBytes(10000);
    const Bytes block = Noise(4000, 2);
    EXPECT_TRUE(w.WritePcm(block.data(), 4000));
    EXPECT_TRUE(w.WritePcm(block.data(), 4000));
    EXPECT_FALSE(w.WritePcm(block.data(), 4000));  // would pass the limit: nothing written
    EXPECT_TRUE(w.WritePcm(block.data(), 2000));   // exactly up to it
    ASSERT_TRUE(w.Close());
    CWaveFile r;
    ASSERT_TRUE(r.Open(dir.WPath("l.wav").c_str(), true, 44100, 16, 2));
    EXPECT_EQ(r.GetDataSize(), 10000u);
    // The RIFF size holds 36 plus the data size, and 36 + kMaxDataBytes = 0xFFFFFFFF is the
    // largest value its 32 bits hold.
    EXPECT_EQ(CWaveFile::kMaxDataBytes, 0xFFFFFFFFull - 36);
}

// A device that takes nothing (a full disk): the header goes in at the
// open, which fails then, and the writer is left closed.
TEST_F(WaveFileTest, AFileThatTakesNoHeaderDoesNotOpen) {
    CWaveFile w;
    // Every write to /dev/full fails, so the header written at open already fails.
    EXPECT_FALSE(w.Open(L"/dev/full", false, 44100, 16, 2));
    EXPECT_FALSE(w.IsOpen());
    const Bytes pcm = Noise(1000);
    // The failed writer refuses data as well.
    EXPECT_FALSE(w.WritePcm(pcm.data(), static_cast<UINT>(pcm.size())));
}

// While a writer is open its file already holds everything written and a
// header with the sizes of the first data, then of every few seconds: a
// program that dies mid-recording leaves a file that reads to shortly
// before its end.
TEST_F(WaveFileTest, AnOpenWriterKeepsItsFileReadable) {
    const std::string path = dir.Path("open.wav");
    CWaveFile w;
    ASSERT_TRUE(w.Open(dir.WPath("open.wav").c_str(), false, 8000, 16, 1));  // 16000 bytes a second
    // 6 s of noise; the steps write 90000 bytes of it.
    const Bytes pcm = Noise(16000 * 6, 5);
    size_t written = 0;
    struct Step {
        size_t upTo;           // bytes written so far
        size_t onDiskAtLeast;  // sound bytes a reader finds
        uint32_t headerData;   // data size in the header
    } steps[] = {{8000, 8000, 2000}, {16000, 16000, 2000}, {40000, 40000, 32000}, {64000, 64000, 64000},
                 {90000, 90000, 64000}};
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.upTo << " bytes written");
        for (; written < s.upTo; written += 2000) ASSERT_TRUE(w.WritePcm(pcm.data() + written, 2000));
        const Bytes file = ReadFile(path);
        ASSERT_GE(file.size(), 44u);
        EXPECT_GE(file.size() - 44, s.onDiskAtLeast);
        // Bytes 40 to 43 of the 44-byte header are the little-endian data size.
        EXPECT_EQ(file[40] | file[41] << 8 | file[42] << 16 | static_cast<uint32_t>(file[43]) << 24, s.headerData);
        CWaveFile r;
        // A second object opens the file while the writer still has it open.
        ASSERT_TRUE(r.Open(dir.WPath("open.wav").c_str(), true, 44100, 16, 2));
        const Bytes got = ReadAll(r);
        // The reader gets at least the smaller of the bytes on disk and the header's data size,
        // counting a zero size as the bytes on disk.
        EXPECT_GE(got.size(), std::min<size_t>(s.onDiskAtLeast, s.headerData ? s.headerData : s.onDiskAtLeast));
        // Whatever the reader gets must be the start of the written sound.
        EXPECT_TRUE(std::equal(got.begin(), got.end(), pcm.begin()));
    }
    // Flush brings the header up to date at once.
    EXPECT_TRUE(w.Flush());
    const Bytes file = ReadFile(path);
    EXPECT_EQ(file.size(), 44u + 90000);
    // After Flush the data size is 90000 and the RIFF size 36 + 90000.
    EXPECT_EQ(Bytes(file.begin() + 40, file.begin() + 44), Le32(90000));
    EXPECT_EQ(Bytes(file.begin() + 4, file.begin() + 8), Le32(36 + 90000));
    ASSERT_TRUE(w.Close());
}
