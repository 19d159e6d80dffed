#include "app/core/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

static const char kRaise[] = "raise\n";

CSingleInstance::CSingleInstance(std::string folder) : m_folder(std::move(folder)) {
    if (!m_folder.empty() && m_folder.back() != '/') m_folder += '/';
    m_lockPath = m_folder + "veltrisco-recorder.lock";
    m_sockPath = m_folder + "veltrisco-recorder.sock";
}

CSingleInstance::~CSingleInstance() {
    if (m_listen >= 0) {
        close(m_listen);
        unlink(m_sockPath.c_str());
    }
    if (m_lock >= 0) close(m_lock);  // releases the lock
}

std::string CSingleInstance::DefaultFolder(const std::string& appDataFolder) {
    const char* rt = std::getenv("XDG_RUNTIME_DIR");
    if (rt && *rt) return rt;
    return appDataFolder;
}

static int Connect(const std::string& path) {
    sockaddr_un a{};
    if (path.size() >= sizeof(a.sun_path)) return -1;
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool CSingleInstance::Acquire() {
    // The settings folder may not exist yet at the first start.
    std::error_code ec;
    if (!m_folder.empty()) std::filesystem::create_directories(m_folder, ec);
    m_lock = open(m_lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lock >= 0 && flock(m_lock, LOCK_EX | LOCK_NB) != 0) {
        close(m_lock);
        m_lock = -1;
        // Another copy holds the lock: ask it to show itself.  It may be
        // starting and not listen yet: try for a little while.
        for (int i = 0; i < 50; ++i) {
            int fd = Connect(m_sockPath);
            if (fd >= 0) {
                ssize_t n = write(fd, kRaise, sizeof(kRaise) - 1);
                (void)n;
                close(fd);
                break;
            }
            usleep(100000);
        }
        return false;
    }
    // The first copy (or no lock could be made: run anyway).
    sockaddr_un a{};
    if (m_sockPath.size() < sizeof(a.sun_path)) {
        unlink(m_sockPath.c_str());  // left by a copy that ended without cleaning up
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path, m_sockPath.c_str(), m_sockPath.size() + 1);
        m_listen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (m_listen >= 0) {
            const mode_t old = umask(0077);
            const bool ok = bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 && listen(m_listen, 4) == 0;
            umask(old);
            if (!ok) {
                close(m_listen);
                m_listen = -1;
            }
        }
    }
    return true;
}

void CSingleInstance::Poll(const std::function<void()>& onRaise) {
    if (m_listen < 0) return;
    for (;;) {
        int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        char buf[16];
        ssize_t n = read(fd, buf, sizeof(buf));
        close(fd);
        if (n > 0 && onRaise) onRaise();
    }
}
