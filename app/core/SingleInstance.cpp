#include "app/core/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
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
    for (const Client& c : m_waiting) close(c.fd);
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

CSingleInstance::Request CSingleInstance::ParseRequest(std::string_view received) {
    const std::string_view raise(kRaise, sizeof(kRaise) - 1);
    if (received == raise) return Request::Raise;
    if (received.size() < raise.size() && raise.substr(0, received.size()) == received) return Request::Incomplete;
    return Request::Bad;
}

bool CSingleInstance::Serve(Client& c, std::chrono::steady_clock::time_point now, int* raises) {
    // Never more than the bound plus one byte: a larger request is Bad
    // whatever follows, and a huge sender costs one small read.
    char buf[kMaxRequestBytes + 1];
    for (;;) {
        const size_t room = kMaxRequestBytes + 1 - c.received.size();
        const ssize_t n = read(c.fd, buf, room);
        if (n > 0) {
            c.received.append(buf, static_cast<size_t>(n));
            const Request r = ParseRequest(c.received);
            if (r == Request::Raise) {
                ++*raises;
                return false;
            }
            if (r == Request::Bad) return false;
            continue;
        }
        if (n == 0) return false;  // closed before the request was complete
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        return now < c.deadline;  // nothing more yet: wait, but not for ever
    }
}

void CSingleInstance::Poll(const std::function<void()>& onRaise) {
    if (m_listen < 0) return;
    // The heartbeat polls five times a second and almost always finds
    // nobody: asking whether a client waits costs far less than a refused
    // accept, which makes and drops a socket each time.
    if (m_waiting.empty()) {
        pollfd p{m_listen, POLLIN, 0};
        if (poll(&p, 1, 0) == 0) return;
    }
    const auto now = std::chrono::steady_clock::now();
    for (;;) {
        const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) break;
        if (m_waiting.size() >= kMaxWaitingClients) {
            close(fd);
            continue;
        }
        m_waiting.push_back(Client{fd, {}, now + m_clientDeadline});
    }
    int raises = 0;
    for (size_t i = 0; i < m_waiting.size();) {
        if (Serve(m_waiting[i], now, &raises)) {
            ++i;
            continue;
        }
        close(m_waiting[i].fd);
        m_waiting.erase(m_waiting.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // The window is shown once the list is settled (showing it may run
    // events that poll again).
    for (; raises > 0 && onRaise; --raises) onRaise();
}
