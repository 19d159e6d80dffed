// One running copy per user: a lock file held for the whole run, and a
// local socket beside it through which a later start asks the running copy
// to come to the front.
//
// The running copy reads those requests on its main thread and never waits
// for a client: connections are read without blocking, each has a short
// deadline and a size bound, and a silent, slow, oversized or garbled one is
// dropped.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CSingleInstance {
public:
    // What the bytes a client sent so far amount to.
    enum class Request {
        Incomplete,  // a beginning of a request: wait for more
        Raise,       // "come to the front"
        Bad,         // nothing this program sends: drop the client
    };
    // The longest request read from a client; more is a Bad request.
    static constexpr size_t kMaxRequestBytes = 64;
    // Clients waiting to be read at once; more are dropped as they come.
    static constexpr size_t kMaxWaitingClients = 16;

    // folder: where the lock and the socket live ($XDG_RUNTIME_DIR, else the
    // application-data folder).
    explicit CSingleInstance(std::string folder);
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // True when this copy is the first: it holds the lock and listens.
    // False when another copy runs: it has been asked to show itself.
    bool Acquire();
    // Accepts waiting clients and reads what they have sent, without
    // blocking; calls onRaise for each complete request.  A client whose
    // request is not complete within the deadline is dropped.
    void Poll(const std::function<void()>& onRaise);
    int ListenFd() const { return m_listen; }
    // The time a client has to send its request (200 ms).
    void SetClientDeadline(std::chrono::milliseconds d) { m_clientDeadline = d; }
    size_t WaitingClients() const { return m_waiting.size(); }

    // The request in the bytes received so far.
    static Request ParseRequest(std::string_view received);

    static std::string DefaultFolder(const std::string& appDataFolder);

private:
    struct Client {
        int fd;
        std::string received;
        std::chrono::steady_clock::time_point deadline;
    };
    // Reads what the client has sent; false once it is done with (answered
    // or dropped).
    bool Serve(Client& c, std::chrono::steady_clock::time_point now, int* raises);

    std::string m_folder, m_lockPath, m_sockPath;
    int m_lock = -1;
    int m_listen = -1;
    std::vector<Client> m_waiting;
    std::chrono::milliseconds m_clientDeadline{200};
};
