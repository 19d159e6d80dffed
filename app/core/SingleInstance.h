// One running copy per user: a lock file held for the whole run, and a
// local socket beside it through which a later start asks the running copy
// to come to the front.
#pragma once

#include <functional>
#include <string>

class CSingleInstance {
public:
    // folder: where the lock and the socket live ($XDG_RUNTIME_DIR, else the
    // application-data folder).
    explicit CSingleInstance(std::string folder);
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // True when this copy is the first: it holds the lock and listens.
    // False when another copy runs: it has been asked to show itself.
    bool Acquire();
    // Accepts waiting requests without blocking; calls onRaise for each.
    void Poll(const std::function<void()>& onRaise);
    int ListenFd() const { return m_listen; }

    static std::string DefaultFolder(const std::string& appDataFolder);

private:
    std::string m_folder, m_lockPath, m_sockPath;
    int m_lock = -1;
    int m_listen = -1;
};
