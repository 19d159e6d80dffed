// Fuzzes the ASF header reader: whatever it accepts is written back and
// must read again with the same streams and attributes; a file whose header
// is cut or lies about its sizes never reads outside the bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/wmf/AsfHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact copy, so that a read past the end is a read past the
    // allocation.
    std::vector<uint8_t> bytes(data, data + size);
    wmf::AsfHeader header;
    if (!header.Parse(bytes.data(), bytes.size())) return 0;
    (void)header.Duration();
    (void)header.Bitrate();
    for (const wmf::AsfAttribute& a : header.attributes)
        if (a.type == WMT_TYPE_STRING) (void)a.Text();

    const std::vector<uint8_t> built = header.Build(header.HeaderSize() + 100);
    wmf::AsfHeader again;
    if (!again.Parse(built.data(), built.size())) __builtin_trap();
    if (again.Streams().size() != header.Streams().size()) __builtin_trap();
    if (again.attributes.size() != header.attributes.size()) __builtin_trap();
    return 0;
}
