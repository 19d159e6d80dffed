// Test helpers: a private temporary folder and scoped environment values.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/text.h"

namespace testutil {

// A fresh folder under $VR_HARNESS_DIR (or the system temp folder), removed
// with everything in it at the end.
class TempDir {
public:
    // The parent folder is the argument when given, otherwise VR_HARNESS_DIR when set and
    // non-empty, otherwise the system temp folder.
    explicit TempDir(const char* parent = nullptr) {
        std::string base;
        if (parent) {
            base = parent;
        } else if (const char* h = std::getenv("VR_HARNESS_DIR"); h && *h) {
            base = h;
        } else {
            base = std::filesystem::temp_directory_path().string();
        }
        std::string tmpl = base + "/vr-system-XXXXXX";
        // mkdtemp replaces the XXXXXX in place. On failure m_path stays empty, so ok() is false
        // and the destructor removes nothing.
        if (::mkdtemp(tmpl.data())) m_path = tmpl;
    }
    ~TempDir() {
        if (m_path.empty()) return;
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(m_path, ec);
    }
    // Copying is deleted so that two objects never remove the same folder.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    bool ok() const { return !m_path.empty(); }
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    std::wstring W(const std::string& name = "") const {
        // PathFromUtf8 carries bytes that are not UTF-8, so the wide path maps back to the exact
        // bytes the tests wrote.
        return PathFromUtf8(name.empty() ? m_path : m_path + "/" + name);
    }

private:
    std::string m_path;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    // The file is truncated, so rewriting a path replaces its content rather than mixing old and
    // new.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline bool Exists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a dangling symlink still counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

// Sets (or with nullptr unsets) an environment variable for a scope.
class EnvGuard {
public:
    EnvGuard(const char* name, const char* value) : m_name(name) {
        // The old value is copied before setenv, which may replace the storage that getenv pointed
        // to.
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvGuard() {
        // The destructor restores the earlier value, or unsets the variable when it had none.
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

}  // namespace testutil
