#include "platform/text.h"

#include <climits>
#include <cwctype>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Windows-1252 bytes 0x80..0x9F.  The five bytes the code page leaves
// undefined map to the C1 control of the same value, so every byte has a
// character and every such character its byte again.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

wchar_t Cp1252Char(unsigned char b) {
    if (b >= 0x80 && b <= 0x9F) return static_cast<wchar_t>(kCp1252High[b - 0x80]);
    return static_cast<wchar_t>(b);
}

bool IsScalar(char32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

char32_t ToScalar(wchar_t w) {
    // wchar_t is signed on Linux; anything negative is no character.
    if (w < 0) return kReplacement;
    char32_t c = static_cast<char32_t>(w);
    return IsScalar(c) ? c : kReplacement;
}

// Decodes one strict UTF-8 sequence at s[i].  Returns its length and sets
// *out, or 0 when the bytes there are no valid sequence.
size_t DecodeOne(std::string_view s, size_t i, char32_t* out) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        *out = b0;
        return 1;
    }
    size_t len;
    char32_t c;
    char32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        c = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        c = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        c = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;  // continuation byte, C0/C1 overlong lead, or F5..FF
    }
    if (s.size() - i < len) return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || !IsScalar(c)) return 0;
    *out = c;
    return len;
}

void AppendUtf8(std::string& out, char32_t c) {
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

void AppendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 | (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
    }
}

}  // namespace

namespace {

constexpr wchar_t kByteCarrier = 0xEF00;  // + the byte, for bytes 0x80..0xFF

bool IsByteCarrier(char32_t c) { return c >= 0xEF80 && c <= 0xEFFF; }

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
char32_t CombineSurrogates(char32_t hi, char32_t lo) { return 0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00); }

// Wide to UTF-8.  A high and low surrogate that stand together (UTF-16
// held in wide characters) are their one character; with carryBytes a
// carrying character is its byte again.
std::string Encode(std::wstring_view s, bool carryBytes) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const wchar_t w = s[i];
        if (w < 0) {
            AppendUtf8(out, kReplacement);
            continue;
        }
        const auto c = static_cast<char32_t>(w);
        if (carryBytes && IsByteCarrier(c)) {
            out.push_back(static_cast<char>(w - kByteCarrier));
        } else if (IsHighSurrogate(c) && i + 1 < s.size() && s[i + 1] >= 0 &&
                   IsLowSurrogate(static_cast<char32_t>(s[i + 1]))) {
            AppendUtf8(out, CombineSurrogates(c, static_cast<char32_t>(s[i + 1])));
            ++i;
        } else {
            AppendUtf8(out, ToScalar(w));
        }
    }
    return out;
}

// A sequence that is no valid UTF-8, taken the way Utf8Malformed::ByLeadByte
// says: as many bytes as the lead byte announces, their low bits as they
// stand.  Returns the bytes it took (all that is left when it is cut short,
// which gives U+FFFD).
size_t DecodeByLeadByte(std::string_view bytes, size_t i, char32_t* out) {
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

// The malformed sequence at s[i] by its lead byte, with the low surrogate
// that may follow a high one; appends one character and returns the bytes
// taken.
size_t AppendByLeadByte(std::string_view s, size_t i, std::wstring& out) {
    char32_t c;
    size_t n = DecodeByLeadByte(s, i, &c);
    if (IsHighSurrogate(c) && i + n < s.size()) {
        char32_t lo;
        const size_t m = DecodeByLeadByte(s, i + n, &lo);
        if (IsLowSurrogate(lo)) {
            c = CombineSurrogates(c, lo);
            n += m;
        }
    }
    out.push_back(static_cast<wchar_t>(IsScalar(c) ? c : kReplacement));
    return n;
}

// How Decode takes what is no valid UTF-8: the two ways the callers may
// ask for, and the file names' carrying characters.
enum class Malformed { Windows1252, ByLeadByte, CarryBytes };

// UTF-8 to wide.  A byte that starts no valid sequence becomes its
// Windows-1252 character, or with CarryBytes its carrying character (and
// a valid sequence of a carrying character is carried byte by byte as
// well); ByLeadByte takes the sequence whole (AppendByLeadByte).
std::wstring Decode(std::string_view s, Malformed malformed) {
    const bool carryBytes = malformed == Malformed::CarryBytes;
    std::wstring out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        char32_t c;
        const size_t n = DecodeOne(s, i, &c);
        if (n != 0 && !(carryBytes && IsByteCarrier(c))) {
            out.push_back(static_cast<wchar_t>(c));
            i += n;
            continue;
        }
        if (malformed == Malformed::ByLeadByte) {
            i += AppendByLeadByte(s, i, out);
            continue;
        }
        const size_t raw = n == 0 ? 1 : n;
        for (size_t k = 0; k < raw; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            out.push_back(carryBytes ? static_cast<wchar_t>(kByteCarrier + b) : Cp1252Char(b));
        }
        i += raw;
    }
    return out;
}

}  // namespace

std::string WideToUtf8(std::wstring_view s) { return Encode(s, false); }

std::wstring Utf8ToWide(std::string_view s, Utf8Malformed malformed) {
    return Decode(s, malformed == Utf8Malformed::ByLeadByte ? Malformed::ByLeadByte : Malformed::Windows1252);
}

std::string PathToUtf8(std::wstring_view s) { return Encode(s, true); }

std::wstring PathFromUtf8(std::string_view s) { return Decode(s, Malformed::CarryBytes); }

std::wstring FitPathBytes(std::wstring_view name, size_t maxBytes) {
    size_t bytes = 0, n = 0;
    for (; n < name.size(); ++n) {
        const size_t size = PathToUtf8(name.substr(n, 1)).size();
        if (bytes + size > maxBytes) break;
        bytes += size;
    }
    return std::wstring(name.substr(0, n));
}

bool IsValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        char32_t c;
        size_t n = DecodeOne(s, i, &c);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::wstring Cp1252ToWide(std::string_view s) {
    std::wstring out;
    out.reserve(s.size());
    for (char b : s) out.push_back(Cp1252Char(static_cast<unsigned char>(b)));
    return out;
}

std::string WideToCp1252(std::wstring_view s) {
    std::string out;
    out.reserve(s.size());
    for (wchar_t w : s) {
        if (w >= 0 && (w < 0x80 || (w >= 0xA0 && w <= 0xFF))) {
            out.push_back(static_cast<char>(w));
            continue;
        }
        char b = '?';
        for (int k = 0; k < 32; ++k) {
            if (static_cast<wchar_t>(kCp1252High[k]) == w) {
                b = static_cast<char>(0x80 + k);
                break;
            }
        }
        out.push_back(b);
    }
    return out;
}

std::u16string WideToUtf16(std::wstring_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (wchar_t w : s) AppendUtf16(out, ToScalar(w));
    return out;
}

std::wstring Utf16ToWide(std::u16string_view s) {
    std::wstring out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t u = s[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            char32_t c = 0x10000 + ((static_cast<char32_t>(u - 0xD800) << 10) | (s[i + 1] - 0xDC00));
            out.push_back(static_cast<wchar_t>(c));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            out.push_back(static_cast<wchar_t>(kReplacement));  // unpaired surrogate
        } else {
            out.push_back(static_cast<wchar_t>(u));
        }
    }
    return out;
}

std::string WideToUtf16LEBytes(std::wstring_view s) {
    std::u16string u = WideToUtf16(s);
    std::string out;
    out.reserve(u.size() * 2);
    for (char16_t c : u) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

std::wstring Utf16LEBytesToWide(std::string_view bytes) {
    std::u16string u;
    u.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto lo = static_cast<unsigned char>(bytes[i]);
        auto hi = static_cast<unsigned char>(bytes[i + 1]);
        u.push_back(static_cast<char16_t>(lo | (hi << 8)));
    }
    return Utf16ToWide(u);
}

int _wtoi(const wchar_t* s) {
    if (!s) return 0;
    while (*s == L' ' || (*s >= L'\t' && *s <= L'\r')) ++s;
    bool negative = false;
    if (*s == L'+' || *s == L'-') {
        negative = (*s == L'-');
        ++s;
    }
    // Accumulate towards the sign's side so INT_MIN is reachable; saturate.
    long long v = 0;
    for (; *s >= L'0' && *s <= L'9'; ++s) {
        v = v * 10 + (*s - L'0');
        if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) return v > INT_MAX ? INT_MIN : static_cast<int>(-v);
    return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}
