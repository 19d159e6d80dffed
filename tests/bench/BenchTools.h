// What the benchmarks share: the peers run as commands (no shell, their
// output thrown away) and plain WAV files of 16-bit PCM.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace benchtools {

// True when the program ran and exited with 0.
inline bool Run(std::vector<std::string> args) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A WAV file with the 44-byte header of interleaved 16-bit samples.
inline void WriteWav(const std::string& path, const std::vector<int16_t>& pcm, int rate, int channels) {
    const uint32_t data = static_cast<uint32_t>(pcm.size() * 2);
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint32_t v) { return std::string{char(v), char(v >> 8)}; };
    const uint32_t align = static_cast<uint32_t>(channels) * 2;
    const std::string head = "RIFF" + u32(36 + data) + "WAVEfmt " + u32(16) + u16(1) +
                             u16(static_cast<uint32_t>(channels)) + u32(static_cast<uint32_t>(rate)) +
                             u32(static_cast<uint32_t>(rate) * align) + u16(align) + u16(16) + "data" + u32(data);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(head.data(), 1, head.size(), f);
    std::fwrite(pcm.data(), 2, pcm.size(), f);
    std::fclose(f);
}

}  // namespace benchtools
