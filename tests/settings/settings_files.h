// A temporary folder for one test's settings files.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "platform/cstring.h"
#include "platform/text.h"

// Readable failure messages for the program's strings.
inline void PrintTo(const CString& s, std::ostream* os) { *os << '"' << WideToUtf8(s) << '"'; }

class TempFolder {
public:
    TempFolder() {
        const char* base = std::getenv("VR_HARNESS_DIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vr-settings-XXXXXX";
        char* made = mkdtemp(pattern.data());
        m_path = made ? made : "";
    }
    ~TempFolder() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder with a trailing '/', as a wide string.
    CString Folder() const { return CString(Utf8ToWide(m_path + "/")); }
    CString File(const wchar_t* name) const { return Folder() + name; }
    bool Ok() const { return !m_path.empty(); }

private:
    std::string m_path;
};
