// Fuzzes our own ID3v2 text reader: the tag and frame walk of Load, the
// text of every frame it keeps in each encoding, and the string decoder on
// raw bytes.
#include <cstddef>
#include <cstdint>

#include "codecs/mp3/Id3v2Text.h"
#include "tests/fuzz/FuzzMemFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzMemFile file("fuzz_id3v2_text");
    if (!file.Store(data, size)) return 0;

    CId3v2Text tag;
    if (tag.Load(file.path.c_str())) {
        static const char* const kIds[] = {"TIT2", "TPE1", "TALB", "TYER", "TDRC", "TCON", "TRCK", "TCOM",
                                           "TOPE", "TCOP", "WCOP", "TENC", "COMM", "USLT", "WXXX", "TXXX"};
        CString text;
        for (const char* id : kIds) tag.GetText(id, text);
    }
    // The string decoder alone, in the encoding the first byte names.
    if (size > 0) CId3v2Text::DecodeText(data[0] & 3, data + 1, size - 1);
    return 0;
}
