// The single-instance socket as the running copy reads it: requests are
// parsed from whatever arrived, and no client can make the main thread wait.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/core/SingleInstance.h"

namespace {

namespace fs = std::filesystem;
using Request = CSingleInstance::Request;

TEST(SingleInstanceRequest, IsParsedFromWhatArrivedSoFar) {
    const struct {
        std::string bytes;
        Request want;
    } cases[] = {
        {"", Request::Incomplete},
        {"rai", Request::Incomplete},
        {"raise", Request::Incomplete},
        {"raise\n", Request::Raise},
        {"raise\nraise\n", Request::Bad},
        {"raisE\n", Request::Bad},
        {"x", Request::Bad},
        {std::string("rai\0se\n", 7), Request::Bad},
        {std::string(CSingleInstance::kMaxRequestBytes + 1, 'r'), Request::Bad},
    };
    for (const auto& c : cases) EXPECT_EQ(CSingleInstance::ParseRequest(c.bytes), c.want) << c.bytes;
}

class SingleInstanceClients : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vr_app_clients_" + std::to_string(getpid()));
        fs::create_directories(dir);
        first = std::make_unique<CSingleInstance>(dir.string());
        ASSERT_TRUE(first->Acquire());
    }
    void TearDown() override {
        first.reset();
        fs::remove_all(dir);
    }
    int Connect() const {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const std::string path = (dir / "veltrisco-recorder.sock").string();
        std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
        return fd;
    }
    int Poll() {
        int raised = 0;
        first->Poll([&] { ++raised; });
        return raised;
    }
    // True when the running copy has closed its end of the connection.
    static bool Dropped(int fd) {
        char b;
        return recv(fd, &b, 1, MSG_DONTWAIT) == 0 || errno == ECONNRESET;
    }
    fs::path dir;
    std::unique_ptr<CSingleInstance> first;
};

TEST_F(SingleInstanceClients, SilentAndSlowClientsWaitOnlyUntilTheirDeadline) {
    first->SetClientDeadline(std::chrono::hours(1));
    const int silent = Connect(), slow = Connect();
    EXPECT_EQ(Poll(), 0);  // returns at once although neither has sent anything
    EXPECT_EQ(first->WaitingClients(), 2u);
    ASSERT_EQ(write(slow, "rai", 3), 3);
    EXPECT_EQ(Poll(), 0);
    ASSERT_EQ(write(slow, "se\n", 3), 3);
    EXPECT_EQ(Poll(), 1);  // the slow one in time: its request counts
    EXPECT_TRUE(Dropped(slow));
    EXPECT_FALSE(Dropped(silent));

    first->SetClientDeadline(std::chrono::milliseconds(0));
    const int late = Connect();
    EXPECT_EQ(Poll(), 0);
    EXPECT_TRUE(Dropped(late));
    ASSERT_EQ(write(silent, "raise\n", 6), 6);  // its own deadline of an hour still holds
    EXPECT_EQ(Poll(), 1);
    EXPECT_EQ(first->WaitingClients(), 0u);
    for (int fd : {silent, slow, late}) close(fd);
}

TEST_F(SingleInstanceClients, HugeGarbledAndSurplusClientsAreDropped) {
    first->SetClientDeadline(std::chrono::hours(1));
    // 8 MB: the sender is cut off after the first bytes past the bound.
    const int huge = Connect();
    std::thread sender([huge] {
        const std::string chunk(1 << 20, 'r');
        for (int i = 0; i < 8; ++i)
            if (send(huge, chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0) break;
        shutdown(huge, SHUT_WR);
    });
    const int garbled = Connect();
    ASSERT_EQ(write(garbled, "hello\n", 6), 6);
    const int halfThenGone = Connect();
    ASSERT_EQ(write(halfThenGone, "rai", 3), 3);
    shutdown(halfThenGone, SHUT_WR);
    // Polled as the heartbeat does until each client has sent enough to be
    // judged (bounded: the sender thread may start late).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        EXPECT_EQ(Poll(), 0);
        std::this_thread::yield();
    } while (first->WaitingClients() != 0 && std::chrono::steady_clock::now() < until);
    EXPECT_EQ(first->WaitingClients(), 0u);
    sender.join();  // ends because its peer is gone
    for (int fd : {garbled, halfThenGone}) EXPECT_TRUE(Dropped(fd));

    // Polled between connections: the listen backlog is short.
    std::vector<int> many;
    for (size_t i = 0; i < CSingleInstance::kMaxWaitingClients + 3; ++i) {
        many.push_back(Connect());
        EXPECT_EQ(Poll(), 0);
    }
    EXPECT_EQ(first->WaitingClients(), CSingleInstance::kMaxWaitingClients);
    EXPECT_TRUE(Dropped(many.back()));
    ASSERT_EQ(write(many.front(), "raise\n", 6), 6);
    EXPECT_EQ(Poll(), 1);
    for (int fd : many) close(fd);
    for (int fd : {huge, garbled, halfThenGone}) close(fd);
}

}  // namespace
