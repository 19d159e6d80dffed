#include "codecs/tagtext/TagText.h"

#include "platform/text.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
char32_t Combine(char32_t hi, char32_t lo) { return 0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00); }

void AppendUtf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Decodes the sequence at bytes[i] (the lead byte picks its length) into
// *out; returns the bytes it took, all that is left when it is cut short.
size_t DecodeLenient(std::string_view bytes, size_t i, char32_t* out) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    size_t len;
    char32_t c;
    if (lead < 0x80) {
        *out = lead;
        return 1;
    } else if (lead < 0xE0) {  // 0x80..0xBF (stray continuation) as well
        len = 2;
        c = lead & 0x3F;
    } else if (lead < 0xF0) {
        len = 3;
        c = lead & 0x0F;
    } else {
        len = 4;
        c = lead & 0x07;
    }
    if (bytes.size() - i < len) {
        *out = kReplacement;
        return bytes.size() - i;
    }
    for (size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    *out = c;
    return len;
}

}  // namespace

std::string Utf16ToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size() && text[i] != 0; ++i) {
        // wchar_t is signed here; a negative value is no character.
        char32_t c = text[i] < 0 ? kReplacement : static_cast<char32_t>(text[i]);
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(static_cast<char32_t>(text[i + 1]))) {
            c = Combine(c, static_cast<char32_t>(text[i + 1]));
            ++i;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::wstring Utf8ToUtf16(std::string_view bytes) {
    const size_t end = bytes.find('\0');
    if (end != std::string_view::npos) bytes = bytes.substr(0, end);
    std::wstring out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        char32_t c;
        i += DecodeLenient(bytes, i, &c);
        if (IsHighSurrogate(c) && i < bytes.size()) {
            char32_t lo;
            size_t n = DecodeLenient(bytes, i, &lo);
            if (IsLowSurrogate(lo)) {
                c = Combine(c, lo);
                i += n;
            }
        }
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
        out.push_back(static_cast<wchar_t>(c));
    }
    return out;
}

std::wstring CommentEntryToWide(const BYTE* pEntry, int nLength) {
    if (!pEntry || nLength <= 0) return {};
    std::string_view entry(reinterpret_cast<const char*>(pEntry), static_cast<size_t>(nLength));
    const size_t eq = entry.find('=');
    if (eq == std::string_view::npos) return Utf8ToUtf16(entry);
    return AnsiToWide(entry.substr(0, eq + 1)) + Utf8ToUtf16(entry.substr(eq + 1));
}
