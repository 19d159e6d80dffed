// Helpers of the APE tests: jmac by its path, our encoder on a buffer, the
// decodes of the peers, and mutagen scripts.  Tones, WAV files and the
// scratch folder are the OGG/FLAC and MP3 tests' own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/ape/ApeEncode.h"
#include "tests/oggflac/OggFlacTestUtil.h"

namespace apetest {

using namespace oftest;

inline std::string Jmac() { return VR_TOOL_JMAC; }

#define REQUIRE_JMAC()                                                                                       \
    ASSERT_TRUE(!apetest::Jmac().empty() && std::filesystem::exists(apetest::Jmac())) << "jmac is missing"

inline const char* RawFormat(int bits) { return bits == 8 ? "u8" : bits == 16 ? "s16le" : "s24le"; }

// Our encoder on a buffer, fed in pieces of an odd size.
inline bool EncodeApe(const std::string& path, const std::vector<uint8_t>& pcm, int rate, int bits, int channels,
                      int level, const TagRecord& tag = {}) {
    CApeEncode enc;
    enc.m_tag = tag;
    if (!enc.Open(Wide(path).c_str(), rate, bits, channels, level)) return false;
    const size_t piece = static_cast<size_t>(4099 * channels * bits / 8);
    for (size_t at = 0; at < pcm.size(); at += piece)
        if (!enc.WritePcm(pcm.data() + at, static_cast<UINT>(std::min(piece, pcm.size() - at)))) return false;
    return enc.Close();
}

// ffmpeg's decode with frame CRCs checked and any error fatal; empty with a
// failure when ffmpeg refuses the file.
inline std::vector<uint8_t> FfmpegStrict(const std::string& file, int bits) {
    const std::string fmt = RawFormat(bits);
    const std::string codec = bits == 8 ? "pcm_u8" : std::string("pcm_") + fmt;
    std::string out;
    const std::string cmd = Quote(Peer("ffmpeg")) + " -hide_banner -loglevel error -err_detect crccheck -xerror -i " +
                            Quote(file) + " -f " + fmt + " -c:a " + codec + " - 2>/dev/null";
    if (Run(cmd, &out) != 0) {
        ADD_FAILURE() << "ffmpeg refused " << file;
        return {};
    }
    return std::vector<uint8_t>(out.begin(), out.end());
}

// jmac's decode: the PCM of the WAV file it writes (44-byte header).
inline std::vector<uint8_t> JmacDecode(const std::string& file) {
    const std::string wav = file + ".jmac.wav";
    std::filesystem::remove(wav);  // jmac does not truncate an existing file
    std::string out;
    Run(Quote(Jmac()) + " d " + Quote(file) + " " + Quote(wav) + " 2>&1", &out);
    std::vector<uint8_t> bytes = std::filesystem::exists(wav) ? ReadBytes(wav) : std::vector<uint8_t>{};
    if (bytes.size() < 44) {
        ADD_FAILURE() << "jmac could not decode " << file << "\n" << out.substr(0, 2000);
        return {};
    }
    return std::vector<uint8_t>(bytes.begin() + 44, bytes.end());
}

// jmac's compression of PCM at a level (1000..5000).
inline void JmacEncode(const std::string& ape, const std::vector<uint8_t>& pcm, int rate, int bits, int channels,
                       int level) {
    const std::string wav = ape + ".src.wav";
    WriteWav(wav, pcm, rate, channels, bits);
    std::filesystem::remove(ape);
    std::string out;
    Run(Quote(Jmac()) + " c" + std::to_string(level / 1000) + " " + Quote(wav) + " " + Quote(ape) + " 2>&1", &out);
    ASSERT_TRUE(std::filesystem::exists(ape)) << "jmac could not compress\n" << out.substr(0, 2000);
}

// A python3 script with mutagen; its output.
inline std::string Mutagen(const std::string& script) {
    const std::string py = Scratch("mutagen_script.py");
    const std::string text = "import sys\nfrom mutagen.apev2 import APEv2, APEValue, BINARY, TEXT\n" + script;
    WriteBytes(py, std::vector<uint8_t>(text.begin(), text.end()));
    return RunPeer("python3", Quote(py));
}

}  // namespace apetest
