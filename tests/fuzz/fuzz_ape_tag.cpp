// Fuzzes the APE tag reader: the ID3v1 and APE footers at the end of the
// input, the tag's sizes and items, and the text of every item.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codecs/ape/sdk/APETag.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ApeTagScan scan = ScanApeTag(
        [&](int64_t at, size_t n, uint8_t* out) {
            if (at < 0 || static_cast<uint64_t>(at) > size || n > size - static_cast<size_t>(at)) return false;
            std::memcpy(out, data + at, n);
            return true;
        },
        static_cast<int64_t>(size));
    for (const CAPETagField& f : scan.fields) {
        if (f.GetIsUTF8Text()) (void)Utf8ToWide(f.Value());
    }
    // What the reader found must be written back into a well-formed tag.
    (void)BuildApeTag(scan.fields);
    return 0;
}
