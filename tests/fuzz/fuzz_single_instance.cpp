// Fuzzes the single-instance request parser as the running copy feeds it:
// the bytes arrive in pieces of any size; a request is a Raise only when it
// is exactly what a second start sends, a beginning of it is Incomplete,
// anything else is Bad for good, and nothing past the size bound is kept.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/core/SingleInstance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Request = CSingleInstance::Request;
    if (size == 0) return 0;
    // The first byte cuts the rest into pieces of 1 to 8 bytes.
    const size_t piece = (data[0] & 7) + 1;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string received;
    if (CSingleInstance::ParseRequest(received) != Request::Incomplete) __builtin_trap();
    for (size_t at = 0; at < bytes.size(); at += piece) {
        received.append(bytes.substr(at, piece));
        const Request r = CSingleInstance::ParseRequest(received);
        if (r == Request::Raise && received != "raise\n") __builtin_trap();
        if (r == Request::Incomplete && std::string_view("raise\n").substr(0, received.size()) != received)
            __builtin_trap();
        if (received.size() > CSingleInstance::kMaxRequestBytes && r != Request::Bad) __builtin_trap();
        if (r != Request::Incomplete) break;  // the running copy stops reading here
    }
    return 0;
}
