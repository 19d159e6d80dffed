// A file read the way the peers read it, with every complaint kept:
// ffprobe's duration, ffmpeg's decode (CRC checks on, the first error
// fatal) to 16-bit stereo, and `flac -t` for FLAC files.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace peerread {

// A peer's exit status, standard output and error output.
struct PeerRun {
    int rc = -1;
    std::string out, err;
};

inline PeerRun RunPeer(const std::vector<std::string>& args) {
    PeerRun r;
    // Standard output into an unlinked file, so a large decode and the
    // error text cannot block each other.
    char name[] = "/tmp/vr_peer_XXXXXX";
    const int outFd = mkstemp(name);
    if (outFd < 0) return r;
    unlink(name);
    int fds[2];
    if (pipe(fds) != 0) {
        close(outFd);
        return r;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, outFd, 1);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) r.err.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    if (spawned == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        lseek(outFd, 0, SEEK_SET);
        while ((n = read(outFd, buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
    }
    close(outFd);
    return r;
}

struct PeerReading {
    std::string complaints;     // empty when every peer read the file cleanly
    double probeSeconds = 0;    // ffprobe's duration
    std::vector<char> pcm;      // ffmpeg's decode, 16-bit stereo
};

inline PeerReading ReadWithPeers(const std::string& file, bool flacTest) {
    PeerReading r;
    const PeerRun probe =
        RunPeer({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file});
    if (probe.rc != 0 || !probe.err.empty()) r.complaints += "ffprobe: " + probe.err + "\n";
    r.probeSeconds = std::atof(probe.out.c_str());
    const PeerRun decode = RunPeer({"ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-xerror", "-err_detect",
                                    "crccheck", "-i", file, "-f", "s16le", "-ac", "2", "-"});
    if (decode.rc != 0 || !decode.err.empty()) r.complaints += "ffmpeg: " + decode.err + "\n";
    r.pcm.assign(decode.out.begin(), decode.out.end());
    if (flacTest) {
        const PeerRun test = RunPeer({"flac", "-t", "-s", file});
        if (test.rc != 0) r.complaints += "flac -t: " + test.err + "\n";
    }
    return r;
}

}  // namespace peerread
