// A PulseAudio daemon of a test's own, apart from the harness's shared one,
// which the test may kill and start again (the sound server going away and
// coming back).  Its folder holds its socket, config and log; nothing of it
// outlives the object.
//
//   vr::harness::PrivateDaemon d(dir);     // dir: an empty temp folder
//   d.Start();                              // false when it did not come up
//   setenv("PULSE_SERVER", d.Server().c_str(), 1);
//   d.Stop();                               // SIGKILL, as a crash
//
// Devices: the null sink "loss_null" (default sink) and the sine source
// "loss_sine" (440 Hz, default source), so that a capture of the default
// source always gets sound.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/harness.h"

namespace vr::harness {

class PrivateDaemon {
public:
    explicit PrivateDaemon(std::string dir) : m_dir(std::move(dir)) {
        std::ofstream(m_dir + "/test.pa") << "load-module module-native-protocol-unix socket=" << m_dir
                                          << "/native auth-anonymous=1\n"
                                          << "load-module module-null-sink sink_name=loss_null\n"
                                          << "load-module module-sine-source source_name=loss_sine frequency=440\n"
                                          << "set-default-sink loss_null\n"
                                          << "set-default-source loss_sine\n";
    }
    ~PrivateDaemon() { Stop(); }
    PrivateDaemon(const PrivateDaemon&) = delete;
    PrivateDaemon& operator=(const PrivateDaemon&) = delete;

    std::string Server() const { return "unix:" + m_dir + "/native"; }

    // Starts it and waits (at most 10 s) until it answers.
    bool Start() {
        std::vector<std::string> env = {"HOME=" + m_dir, "XDG_RUNTIME_DIR=" + m_dir, "PULSE_RUNTIME_PATH=" + m_dir + "/rt",
                                        "PULSE_STATE_PATH=" + m_dir + "/state", "PATH=/usr/bin:/bin"};
        std::vector<std::string> args = {"pulseaudio", "-n", "-F", m_dir + "/test.pa", "--daemonize=no",
                                         "--exit-idle-time=-1", "--use-pid-file=no", "--realtime=no",
                                         "--high-priority=no", "--log-target=file:" + m_dir + "/log"};
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawnp(&m_pid, "pulseaudio", nullptr, nullptr, argv.data(), envp.data()) != 0) return false;
        for (int i = 0; i < 100; ++i) {
            int rc = 0;
            Run("PULSE_SERVER=" + Server() + " pactl info >/dev/null 2>&1", &rc);
            if (rc == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // Kills it (SIGKILL: no goodbye to its clients) and removes its socket.
    void Stop() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = 0;
        ::unlink((m_dir + "/native").c_str());
    }

private:
    std::string m_dir;
    pid_t m_pid = 0;
};

}  // namespace vr::harness
