// Fuzzes the ASF header reader: whatever it accepts is written back and
// must read again with the same streams and attributes; a file whose header
// is cut or lies about its sizes never reads outside the bytes.  What it
// accepts is then read as the WMA codec library reads a file's tags:
// through the attribute interface, every attribute as text, the genre
// mapped, any type and length of value.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "asfcodec/AsfCommon.h"
#include "platform/wmf/AsfHeader.h"
#include "platform/wmf/HeaderInfo.h"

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

    auto shared = std::make_shared<wmf::AsfHeader>(header);
    wmf::CHeaderInfo* info = new wmf::CHeaderInfo(shared, true);
    TagRecord tags;
    ReadTagTexts(info, tags);
    WORD count = 0;
    if (SUCCEEDED(info->GetAttributeCount(0, &count))) {
        for (WORD i = 0; i < count; ++i) {
            WORD nameLen = 0;
            DWORD len = 0;
            WMT_ATTR_DATATYPE type = WMT_TYPE_STRING;
            if (FAILED(info->GetAttributeByIndexEx(0, i, nullptr, &nameLen, &type, nullptr, nullptr, &len))) continue;
            std::vector<wchar_t> name(nameLen + 1u);
            std::vector<BYTE> value(len);
            info->GetAttributeByIndexEx(0, i, name.data(), &nameLen, &type, nullptr, value.data(), &len);
            (void)GetAttributeText(info, name.data());
        }
    }
    info->Release();

    const std::vector<uint8_t> built = header.Build(header.HeaderSize() + 100);
    wmf::AsfHeader again;
    if (!again.Parse(built.data(), built.size())) __builtin_trap();
    if (again.Streams().size() != header.Streams().size()) __builtin_trap();
    if (again.attributes.size() != header.attributes.size()) __builtin_trap();
    return 0;
}
