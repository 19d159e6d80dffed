// The format registry, row by row: what the settings store and the
// choosers show of each format, how a path finds its row, and that every
// row still writes, reads and tags its files, so that a format losing one
// of these fails here.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/core/BatchAddName.h"
#include "app/core/FileInfoReader.h"
#include "app/core/FileListCommands.h"
#include "app/core/NamingRule.h"
#include "app/core/TagFiles.h"
#include "codecs/registry/FormatRegistry.h"
#include "codecs/wma/WMCodec.h"
#include "tests/convert/convert_util.h"

namespace {

// What each format must stay: its stored code, type-list name, extension
// (and a spelling in other case), its chooser filter index, its encoder
// page, whether the tag windows edit its tag, and ffprobe's codec name of
// a file it wrote.
struct Expected {
    int nFormat;
    const wchar_t* name;
    const wchar_t* ext;
    const wchar_t* otherCase;
    int chooserIndex;
    EncoderPage page;
    bool tagWindows;
    const char* probedCodec;
};

const Expected kFormats[] = {
    {FMT_WMA, L"WMA", L"wma", L"WmA", 2, EncoderPage::Wma, true, "wmav2"},
    {FMT_MP3, L"MP3", L"mp3", L"MP3", 1, EncoderPage::Mp3, true, "mp3"},
    {FMT_OGG, L"OGG", L"ogg", L"Ogg", 4, EncoderPage::Ogg, true, "vorbis"},
    {FMT_APE, L"APE", L"ape", L"APE", 5, EncoderPage::WavApeFlac, true, "ape"},
    {FMT_WAV, L"WAV", L"wav", L"wAV", 6, EncoderPage::WavApeFlac, false, "pcm_s16le"},
    {FMT_FLAC, L"FLAC", L"flac", L"FLaC", 3, EncoderPage::WavApeFlac, true, "flac"},
};
constexpr int kFormatCount = static_cast<int>(std::size(kFormats));

TEST(FormatRegistry, EveryRowIsFoundByItsCodeExtensionAndChooserIndex) {
    ASSERT_EQ(static_cast<int>(CodecTable().size()), kFormatCount);
    for (int i = 0; i < kFormatCount; ++i) {
        const Expected& x = kFormats[i];
        SCOPED_TRACE(testing::Message() << "format " << x.nFormat);
        const CodecEntry& row = CodecTable()[static_cast<size_t>(i)];
        // The type lists (File Append, Batch Add) show the rows in code order.
        EXPECT_EQ(row.nFormat, x.nFormat);
        EXPECT_EQ(CString(row.pszName), CString(x.name));
        EXPECT_EQ(FindCodec(x.nFormat), &row);
        EXPECT_EQ(row.encoderPage, x.page);

        const CString path = CString(L"/music/take.") + x.otherCase;
        EXPECT_EQ(FormatOfPath(path), x.nFormat);
        EXPECT_EQ(FindCodecForPath(path), &row);
        EXPECT_EQ(tagfiles::IsTagExtension(path), x.tagWindows);

        // A stored File Append or Batch Add type names the new file's extension.
        EXPECT_EQ(CString(ExtensionOfFileType(x.nFormat)), CString(x.ext));
        EXPECT_EQ(batchadd::ExtensionOf(x.nFormat), CString(x.ext));
        // The chooser's filter index gives a typed name its extension.
        EXPECT_EQ(FindCodecByChooserIndex(x.chooserIndex), &row);
        EXPECT_EQ(filelist::WithChosenExtension(L"/music/take", static_cast<DWORD>(x.chooserIndex)),
                  CString(L"/music/take.") + x.ext);
    }
}

TEST(FormatRegistry, PathsNoRowOwnsAreWav) {
    for (const wchar_t* path : {L"", L"a", L"/music/take", L"/my.mp3/take", L"/music/take.mp4", L"/music/take.",
                                L"/music/take.mp3.bak", L"/music/take.mp 3"})
        EXPECT_EQ(FormatOfPath(path), FMT_WAV) << path;
    EXPECT_EQ(FindCodecByExtension(L"mp4"), nullptr);
    EXPECT_EQ(FindCodecByChooserIndex(7), nullptr);  // "All Support File"
    EXPECT_EQ(FindCodecByChooserIndex(0), nullptr);
    EXPECT_EQ(CString(ExtensionOfFileType(6)), CString(L"wma"));
    EXPECT_EQ(CString(ExtensionOfFileType(-1)), CString(L"wma"));
    EXPECT_EQ(batchadd::ExtensionOf(6), CString());
}

TEST(FormatRegistry, ChooserFilterIsTheProgramsOwnText) {
    EXPECT_EQ(AudioFileFilter(),
              CString(L"MP3 File(*.mp3)|*.mp3|WMA File(*.wma)|*.wma|FLAC Lossless File(*.flac)|*.flac|"
                      L"OGG File(*.ogg)|*.ogg|Monkey's Audio File(*.ape)|*.ape|WAV File(*.wav)|*.wav|"
                      L"All Support File(*.mp3;*.wma;*.ogg;*.flac;*.ape;*.wav)|*.mp3;*.wma;*.ogg;*.flac;*.ape;*.wav||"));
}

// One second of 440 Hz in the PCM an encoder asks for (16-bit).
std::vector<BYTE> Tone(const PcmFormat& pcm) {
    std::vector<int16_t> s(static_cast<size_t>(pcm.nSampleRate * pcm.nChannels));
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i / static_cast<size_t>(pcm.nChannels)) / pcm.nSampleRate;
        s[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * t));
    }
    std::vector<BYTE> bytes(s.size() * 2);
    std::memcpy(bytes.data(), s.data(), bytes.size());
    return bytes;
}

TEST(FormatRegistry, EveryRowWritesReadsAndTagsItsFiles) {
    convtest::RequirePeer("ffprobe", {"-version"});
    // The WMA codec library, bound as the program does at start.
    ASSERT_EQ(g_WMCodec.Load(), TRUE) << "the WMA codec library could not be bound";
    struct Unbind {
        ~Unbind() { g_WMCodec.Unload(); }
    } unbind;
    for (const Expected& x : kFormats) {
        SCOPED_TRACE(testing::Message() << "format " << x.nFormat);
        const CodecEntry* row = FindCodec(x.nFormat);
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(row->createEncoder && row->createDecoder);
        const std::string file = convtest::Scratch("take." + std::string(x.ext, x.ext + std::wcslen(x.ext)));
        const CString path = convtest::Wide(file);

        // A second of sound in, through the row's encoder.
        const EncoderSettings settings;
        std::unique_ptr<IAudioEncoder> enc = row->createEncoder();
        StreamInfo info;
        ASSERT_TRUE(enc->Describe(settings, &info));
        ASSERT_EQ(info.pcm.nBitsPerSample, 16);
        const std::vector<BYTE> tone = Tone(info.pcm);
        ASSERT_TRUE(enc->Open(path, settings, TagRecord()));
        ASSERT_TRUE(enc->Write(tone.data(), static_cast<UINT>(tone.size())));
        ASSERT_TRUE(enc->Close());
        EXPECT_NE(enc->WriteTagAfterClose(), IAudioEncoder::TagResult::Failed);
        EXPECT_EQ(convtest::Probe(file)["codec_name"], x.probedCodec);

        // The same second out, through the row's decoder.
        std::unique_ptr<IAudioDecoder> dec = row->createDecoder();
        ASSERT_TRUE(dec->Open(path));
        const PcmFormat out = dec->GetFormat();
        ASSERT_EQ(out.nBitsPerSample, 16);
        std::vector<int16_t> samples;
        std::vector<BYTE> buf(16384);
        while (UINT n = dec->ReadPcm(buf.data(), static_cast<UINT>(buf.size()))) {
            const size_t at = samples.size();
            samples.resize(at + n / 2);
            std::memcpy(samples.data() + at, buf.data(), n / 2 * 2);
        }
        dec->Close();
        const double seconds = static_cast<double>(samples.size()) / out.nChannels / out.nSampleRate;
        EXPECT_GT(seconds, 0.95);
        EXPECT_LT(seconds, 1.15);
        // The tone, away from the codecs' lead-in and tail.
        const size_t quarter = samples.size() / 4 / static_cast<size_t>(out.nChannels) * static_cast<size_t>(out.nChannels);
        const std::vector<int16_t> middle(samples.begin() + static_cast<long>(quarter),
                                          samples.end() - static_cast<long>(quarter));
        EXPECT_NEAR(convtest::Frequency(middle, out.nChannels, 0, out.nSampleRate), 440.0, 5.0);

        // The tag windows' write and read of the closed file.
        TagRecord tag;
        tag.strTitle = L"Row Title";
        tag.strArtist = L"Row Artist";
        tag.strAlbum = L"Row Album";
        ASSERT_TRUE(tagfiles::WriteTagByExtension(path, tag, false));
        TagRecord back;
        ASSERT_TRUE(tagfiles::ReadTagByExtension(path, &back));
        // A format the tag windows leave alone shows no tag.
        const CString none;
        EXPECT_EQ(back.strTitle, x.tagWindows ? CString(L"Row Title") : none);
        EXPECT_EQ(back.strArtist, x.tagWindows ? CString(L"Row Artist") : none);
        EXPECT_EQ(back.strAlbum, x.tagWindows ? CString(L"Row Album") : none);
    }
}

// An APE or FLAC file whose tag (written by another program) names no
// encoder shows this program as its Encoded By in the tag windows and the
// file list; one that names an encoder shows that one.
TEST(FormatRegistry, ApeAndFlacWithoutEncodedByShowTheRecorder) {
    convtest::RequirePeer("/usr/bin/python3", {"-c", "import mutagen"});
    struct Case {
        int nFormat;
        const char* ext;
        const char* key;      // the format's item for Encoded By
        const char* written;  // nullptr: none
        const wchar_t* shown;
    };
    const Case cases[] = {
        {FMT_APE, "ape", "Encoded By", nullptr, L"Veltrisco Recorder"},
        {FMT_APE, "ape", "Encoded By", "Other Encoder", L"Other Encoder"},
        {FMT_FLAC, "flac", "ENCODEDBY", nullptr, L"Veltrisco Recorder"},
        {FMT_FLAC, "flac", "ENCODEDBY", "Other Encoder", L"Other Encoder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ext << " " << (c.written ? c.written : "(none)"));
        const std::string file = convtest::Scratch(std::string("encoded_by.") + c.ext);
        const CString path = convtest::Wide(file);
        std::unique_ptr<IAudioEncoder> enc = FindCodec(c.nFormat)->createEncoder();
        StreamInfo info;
        ASSERT_TRUE(enc->Describe(EncoderSettings(), &info));
        const std::vector<BYTE> tone = Tone(info.pcm);
        ASSERT_TRUE(enc->Open(path, EncoderSettings(), TagRecord()));
        ASSERT_TRUE(enc->Write(tone.data(), static_cast<UINT>(tone.size())));
        ASSERT_TRUE(enc->Close());

        std::vector<std::string> args = {"/usr/bin/python3", "-c",
                                         "import sys, mutagen\n"
                                         "f = mutagen.File(sys.argv[1])\n"
                                         "if f.tags is None: f.add_tags()\n"
                                         "f.tags['Title'] = 'Tagged elsewhere'\n"
                                         "if len(sys.argv) > 3: f.tags[sys.argv[2]] = sys.argv[3]\n"
                                         "f.save()\n",
                                         file, c.key};
        if (c.written) args.push_back(c.written);
        ASSERT_EQ(convtest::Run(args), 0);
        std::map<std::string, std::string> peer = convtest::ReadTags(file);
        EXPECT_EQ(peer["title"], "Tagged elsewhere");
        std::string key = c.key;
        for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(peer.count(key), c.written ? 1u : 0u);

        TagRecord windows;  // the tag editor's and the tag settings' read
        ASSERT_TRUE(tagfiles::ReadTagByExtension(path, &windows));
        EXPECT_EQ(windows.strTitle, CString(L"Tagged elsewhere"));
        EXPECT_EQ(windows.strEncodedBy, CString(c.shown));
        TagRecord row;  // the file list's
        EXPECT_EQ(CFileInfoReader::ReadFileInfo(path, &row), 1u);
        EXPECT_EQ(row.strEncodedBy, CString(c.shown));
    }
}

// The pictures and the fields of its own that another tagger gave a file
// outlive every tag write of ours, in every format the tag windows edit:
// mutagen puts them in, our write changes the title, and mutagen finds
// the picture's bytes and the fields as they were.
TEST(FormatRegistry, TagWritesKeepPicturesAndOtherFields) {
    convtest::RequirePeer("/usr/bin/python3", {"-c", "import mutagen"});
    ASSERT_EQ(g_WMCodec.Load(), TRUE) << "the WMA codec library could not be bound";
    struct Unbind {
        ~Unbind() { g_WMCodec.Unload(); }
    } unbind;
    // add: a picture (of bytes that look like sync words and markers) and
    // a field of the tagger's own, in the format's way; show: the title,
    // each picture's bytes as a digest, and the field.
    static const char* kScript =
        "import sys, base64, hashlib, struct, mutagen\n"
        "from mutagen import apev2, asf, flac, id3\n"
        "path, mode = sys.argv[1], sys.argv[2]\n"
        "ext = path.rsplit('.', 1)[1]\n"
        "jpeg = b'\\xff\\xd8\\xff\\xe0' + bytes(range(256)) * 64 + b'\\xff\\x00\\xff\\xfb\\x90\\xff\\xd9'\n"
        "f = mutagen.File(path)\n"
        "if mode == 'add':\n"
        "    if ext == 'mp3':\n"
        "        f.tags.add(id3.APIC(encoding=3, mime='image/jpeg', type=3, desc='Cover', data=jpeg))\n"
        "        f.tags.add(id3.TXXX(encoding=3, desc='MOOD', text=['calm']))\n"
        "    elif ext in ('ogg', 'flac'):\n"
        "        p = flac.Picture(); p.type = 3; p.mime = 'image/jpeg'; p.desc = 'Cover'; p.data = jpeg\n"
        "        if ext == 'flac': f.add_picture(p)\n"
        "        else: f['METADATA_BLOCK_PICTURE'] = [base64.b64encode(p.write()).decode()]\n"
        "        if ext == 'ogg': f['COVERART'] = [base64.b64encode(jpeg).decode()]\n"
        "        f['MOOD'] = ['calm']\n"
        "    elif ext == 'ape':\n"
        "        f.tags['Cover Art (Front)'] = apev2.APEValue(b'cover.jpg\\x00' + jpeg, apev2.BINARY)\n"
        "        f.tags['Mood'] = 'calm'\n"
        "    elif ext == 'wma':\n"
        "        mime, desc = 'image/jpeg\\x00'.encode('utf-16-le'), 'Cover\\x00'.encode('utf-16-le')\n"
        "        f.tags['WM/Picture'] = [asf.ASFByteArrayAttribute(struct.pack('<BI', 3, len(jpeg)) + mime + desc + jpeg)]\n"
        "        f.tags['WM/Mood'] = ['calm']\n"
        "    f.save()\n"
        "    sys.exit(0)\n"
        "def digest(b): return hashlib.sha1(b).hexdigest()[:16]\n"
        "def wm_picture(v):\n"  // type, size, then the MIME type and the description in UTF-16
        "    i = 5\n"
        "    for _ in range(2):\n"
        "        while v[i:i + 2] != b'\\x00\\x00': i += 2\n"
        "        i += 2\n"
        "    return v[i:]\n"
        "t = f.tags\n"
        "if ext == 'mp3':\n"
        "    print('title=' + str(t.get('TIT2')))\n"
        "    for a in t.getall('APIC'): print('picture=' + digest(a.data))\n"
        "    print('mood=' + str(t.get('TXXX:MOOD')))\n"
        "elif ext in ('ogg', 'flac'):\n"
        "    print('title=' + t['TITLE'][0])\n"
        "    pics = f.pictures if ext == 'flac' else [flac.Picture(base64.b64decode(v)) for v in t['METADATA_BLOCK_PICTURE']]\n"
        "    for p in pics: print('picture=' + digest(p.data))\n"
        "    for v in t.get('COVERART', []): print('picture=' + digest(base64.b64decode(v)))\n"
        "    print('mood=' + t['MOOD'][0])\n"
        "elif ext == 'ape':\n"
        "    print('title=' + str(t['Title']))\n"
        "    print('picture=' + digest(t['Cover Art (Front)'].value.split(b'\\x00', 1)[1]))\n"
        "    print('mood=' + str(t['Mood']))\n"
        "elif ext == 'wma':\n"
        "    print('title=' + str(t['Title'][0]))\n"
        "    for a in t['WM/Picture']: print('picture=' + digest(wm_picture(a.value)))\n"
        "    print('mood=' + str(t['WM/Mood'][0]))\n";
    const std::string jpegDigest = [] {
        std::string out;
        convtest::Run({"/usr/bin/python3", "-c",
                       "import hashlib\n"
                       "jpeg = b'\\xff\\xd8\\xff\\xe0' + bytes(range(256)) * 64 + b'\\xff\\x00\\xff\\xfb\\x90\\xff\\xd9'\n"
                       "print(hashlib.sha1(jpeg).hexdigest()[:16], end='')\n"},
                      &out);
        return out;
    }();
    ASSERT_EQ(jpegDigest.size(), 16u);
    for (const Expected& x : kFormats) {
        if (!x.tagWindows) continue;
        const std::string ext(x.ext, x.ext + std::wcslen(x.ext));
        SCOPED_TRACE(ext);
        const std::string file = convtest::Scratch("kept." + ext);
        const CString path = convtest::Wide(file);
        const CodecEntry* row = FindCodec(x.nFormat);
        std::unique_ptr<IAudioEncoder> enc = row->createEncoder();
        StreamInfo info;
        ASSERT_TRUE(enc->Describe(EncoderSettings(), &info));
        const std::vector<BYTE> tone = Tone(info.pcm);
        TagRecord first;
        first.strTitle = L"Recorded";
        ASSERT_TRUE(enc->Open(path, EncoderSettings(), first));
        ASSERT_TRUE(enc->Write(tone.data(), static_cast<UINT>(tone.size())));
        ASSERT_TRUE(enc->Close());
        ASSERT_NE(enc->WriteTagAfterClose(), IAudioEncoder::TagResult::Failed);
        ASSERT_EQ(convtest::Run({"/usr/bin/python3", "-c", kScript, file, "add"}), 0);
        std::string before;
        convtest::Run({"/usr/bin/python3", "-c", kScript, file, "show"}, &before);
        const size_t pictures = ext == "ogg" ? 2 : 1;
        std::string expect = "title=Recorded\n";
        for (size_t i = 0; i < pictures; ++i) expect += "picture=" + jpegDigest + "\n";
        expect += "mood=calm\n";
        ASSERT_EQ(before, expect);

        // Every tag write goes through the row's writer: one with each
        // setting of the Unicode choice.
        for (bool unicode : {false, true}) {
            TagRecord tag;
            ASSERT_TRUE(tagfiles::ReadTagByExtension(path, &tag));
            tag.strTitle = unicode ? L"Retagged \x263A" : L"Retagged";
            ASSERT_TRUE(tagfiles::WriteTagByExtension(path, tag, unicode));
            std::string after;
            convtest::Run({"/usr/bin/python3", "-c", kScript, file, "show"}, &after);
            std::string want = expect;
            want.replace(0, std::strlen("title=Recorded"), unicode ? "title=Retagged \xE2\x98\xBA" : "title=Retagged");
            EXPECT_EQ(after, want) << (unicode ? "unicode" : "single-byte");
        }
    }
}

}  // namespace
