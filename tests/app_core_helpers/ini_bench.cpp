// Loading and saving the whole config.ini: one key at a time (each call
// reads the file, each write replaces it) against one batch (one read, one
// replacement), and through the options file itself.  The goal: the batch
// at least 20 times faster both ways.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/IniFile.h"
#include "app/core/OptionsFile.h"
#include "platform/text.h"

namespace {

struct Entry {
    std::wstring section, key, value;
};

// A full config.ini in a folder of its own, and its keys.
class FullConfig {
public:
    FullConfig() {
        const char* base = std::getenv("VR_HARNESS_DIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vr-ini-bench-XXXXXX";
        if (char* made = ::mkdtemp(pattern.data())) m_folder = made;
        path = CString(Utf8ToWide(m_folder + "/config.ini"));
        RecordOptionPages pages;
        MainWindowOptions main;
        FileListSettings fileList;
        COptionsFile::Save(path, pages, main, &fileList);
        for (const std::wstring& s : ini::ReadSections(path)) {
            for (const std::wstring& k : ini::ReadKeys(path, s)) {
                std::wstring v;
                ini::ReadValue(path, s, k, &v);
                entries.push_back({s, k, v});
            }
            sections.push_back(s);
        }
    }
    ~FullConfig() {
        std::error_code ec;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ec);
    }
    CString path;
    std::vector<std::wstring> sections;
    std::vector<Entry> entries;

private:
    std::string m_folder;
};

// Every section test and every key read as the options file reads them.
void ReadAll(CIniFile& ini, const FullConfig& c) {
    for (const std::wstring& s : c.sections) benchmark::DoNotOptimize(ini.SectionExists(s));
    for (const Entry& e : c.entries) benchmark::DoNotOptimize(ini.ReadString(e.key, e.section));
}

// Every key written with a value that differs from the last run's.
void WriteAll(CIniFile& ini, const FullConfig& c, int round) {
    const std::wstring tail = round % 2 ? L"1" : L"2";
    for (const Entry& e : c.entries) ini.WriteString(e.value + tail, e.key, e.section);
}

void BM_LoadKeyByKey(benchmark::State& state) {
    FullConfig c;
    CIniFile ini;
    ini.SetFileName(c.path);
    for (auto _ : state) ReadAll(ini, c);
    state.counters["keys"] = static_cast<double>(c.entries.size());
}

void BM_LoadBatch(benchmark::State& state) {
    FullConfig c;
    CIniFile ini;
    ini.SetFileName(c.path);
    for (auto _ : state) {
        ini.BeginBatch();
        ReadAll(ini, c);
        ini.EndBatch();
    }
}

void BM_LoadOptionsFile(benchmark::State& state) {
    FullConfig c;
    for (auto _ : state) {
        RecordOptionPages pages;
        MainWindowOptions main;
        FileListSettings fileList;
        COptionsFile::Load(c.path, pages, main, &fileList);
        benchmark::DoNotOptimize(pages);
    }
}

// The whole options file written as the program writes it at exit; every
// round changes one value so that the file is replaced each time.
void BM_SaveOptionsFile(benchmark::State& state) {
    FullConfig c;
    RecordOptionPages pages;
    MainWindowOptions main;
    FileListSettings fileList;
    COptionsFile::Load(c.path, pages, main, &fileList);
    int round = 0;
    for (auto _ : state) {
        pages.silentDetector.Sensitivity = 400 + (++round % 2);
        if (!COptionsFile::Save(c.path, pages, main, &fileList)) state.SkipWithError("the options were not written");
    }
}

void BM_SaveKeyByKey(benchmark::State& state) {
    FullConfig c;
    CIniFile ini;
    ini.SetFileName(c.path);
    int round = 0;
    for (auto _ : state) WriteAll(ini, c, ++round);
}

void BM_SaveBatch(benchmark::State& state) {
    FullConfig c;
    CIniFile ini;
    ini.SetFileName(c.path);
    int round = 0;
    for (auto _ : state) {
        ini.BeginBatch();
        WriteAll(ini, c, ++round);
        if (!ini.EndBatch()) state.SkipWithError("the batch was not written");
    }
}

BENCHMARK(BM_LoadKeyByKey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadOptionsFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveKeyByKey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveBatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveOptionsFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
