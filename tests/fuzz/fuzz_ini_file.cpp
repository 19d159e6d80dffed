// Fuzzes the settings-file parser and writer: whatever the bytes, every
// name listed reads back, and one key written reads back as written while
// every other key keeps its value.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/core/IniFile.h"

namespace {

bool SameAscii(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        wchar_t x = a[i], y = b[i];
        if (x >= L'A' && x <= L'Z') x += 32;
        if (y >= L'A' && y <= L'Z') y += 32;
        if (x != y) return false;
    }
    return true;
}

// Every (section, key) the file lists with its value, at most a few hundred.
std::map<std::pair<std::wstring, std::wstring>, std::wstring> Snapshot(const std::wstring& file) {
    std::map<std::pair<std::wstring, std::wstring>, std::wstring> out;
    int budget = 400;
    for (const std::wstring& s : ini::ReadSections(file)) {
        for (const std::wstring& k : ini::ReadKeys(file, s)) {
            std::wstring v;
            if (!ini::ReadValue(file, s, k, &v)) __builtin_trap();  // a listed key must read
            out.emplace(std::make_pair(s, k), v);
            if (--budget == 0) return out;
        }
    }
    return out;
}

bool Store(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = fwrite(data, 1, size, f) == size;
    return fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::string dir = [] {
        // tmpfs: the writer syncs every file it replaces.
        char tmpl[] = "/dev/shm/fuzz_ini.XXXXXX";
        const char* d = mkdtemp(tmpl);
        return std::string(d ? d : "/tmp");
    }();
    const std::string path = dir + "/config.ini";
    if (!Store(path, data, size)) return 0;
    const std::wstring file(path.begin(), path.end());

    const auto before = Snapshot(file);

    // The value written comes from the input's last bytes, so that odd
    // characters (quotes, blanks, '=' and ';') get written too.
    std::wstring value;
    for (size_t i = size > 12 ? size - 12 : 0; i < size; ++i)
        value += static_cast<wchar_t>(data[i] >= 0x20 && data[i] < 0x7F ? data[i] : L' ');
    const std::wstring section = L"Fuzz", key = L"Key";
    if (ini::WriteValue(file, section, key, &value)) {
        std::wstring back;
        if (!ini::ReadValue(file, section, key, &back) || back != value) __builtin_trap();
        const auto after = Snapshot(file);
        for (const auto& [name, v] : before) {
            if (SameAscii(name.first, section) && SameAscii(name.second, key)) continue;
            auto it = after.find(name);
            if (it == after.end() || it->second != v) __builtin_trap();  // another key was changed
        }
    }

    // The batch over the same file reads what the single calls read.
    CIniFile batch;
    batch.SetFileName(CString(file.c_str()));
    if (batch.BeginBatch()) {
        std::wstring v;
        const bool had = ini::ReadValue(file, section, key, &v);
        const CString got = batch.ReadString(CString(key.c_str()), CString(section.c_str()));
        if (had && std::wstring(got.GetString()) != v) __builtin_trap();
        batch.WriteString(CString(L"x"), CString(L"Other"), CString(section.c_str()));
        batch.EndBatch();
    }
    return 0;
}
