/*
 * Converts comment text between wide strings and stored bytes, cutting every input at its first
 * zero before the platform conversions.
 */
#include "codecs/tagtext/TagText.h"

#include "platform/text.h"

namespace {

template <class C>
std::basic_string_view<C> UpToZero(std::basic_string_view<C> text) {
    const size_t end = text.find(C(0));
    return end == std::basic_string_view<C>::npos ? text : text.substr(0, end);
}

}  // namespace

std::string Utf16ToUtf8(std::wstring_view text) { return WideToUtf8(UpToZero(text)); }

std::wstring Utf8ToUtf16(std::string_view bytes) { return Utf8ToWide(UpToZero(bytes), Utf8Malformed::ByLeadByte); }

std::wstring CommentEntryToWide(const BYTE* pEntry, int nLength) {
    if (!pEntry || nLength <= 0) return {};
    std::string_view entry(reinterpret_cast<const char*>(pEntry), static_cast<size_t>(nLength));
    const size_t eq = entry.find('=');
    if (eq == std::string_view::npos) return Utf8ToUtf16(entry);
    // Only the first '=' splits the entry: "TITLE=a=b" gives the name "TITLE=" through AnsiToWide
    // and the value "a=b" through Utf8ToUtf16.
    return AnsiToWide(entry.substr(0, eq + 1)) + Utf8ToUtf16(entry.substr(eq + 1));
}
