#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "IPC/IPCClient.h"
#include "IPC/IPCServer.h"
#include "IPCTestSupport.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::RawPeer;
using testing::SocketFolder;

// Gates that "wait" requests block on until a "release" request opens them; a test can wait for a
// request to have entered its gate, or to have left it.
struct Gates {
    std::mutex lock;
    std::condition_variable changed;
    std::set<std::string> open;
    std::multiset<std::string> entered;
    std::multiset<std::string> left;

    void wait(const std::string& key) {
        std::unique_lock guard(lock);
        entered.insert(key);
        changed.notify_all();
        changed.wait_for(guard, 10s, [&] { return open.contains(key); });
        left.insert(key);
        changed.notify_all();
    }
    void release(const std::string& key) {
        std::lock_guard guard(lock);
        open.insert(key);
        changed.notify_all();
    }
    // Whether `count` requests entered (or left) the gate within a few seconds.
    bool awaitEntered(const std::string& key, std::size_t count = 1) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, 10s, [&] { return entered.count(key) >= count; });
    }
    bool awaitLeft(const std::string& key) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, 10s, [&] { return left.contains(key); });
    }
};

Gates gates;

// The tools of the test handler: "echo" returns its arguments with the caller's pid, "sleep"
// waits arguments.ms first, "wait" and "release" use the gate arguments.key, "nan" and "huge"
// return what cannot be sent, "throw" throws, "wrong id" answers under another id.
IPCResponse testHandler(IPCRequest request) {
    if (request.tool == "sleep") {
        std::this_thread::sleep_for(
            std::chrono::milliseconds(request.arguments.get("ms")->intValue().value_or(0)));
    }
    if (request.tool == "wait")
        gates.wait(*request.arguments.get("key")->asString());
    if (request.tool == "release")
        gates.release(*request.arguments.get("key")->asString());
    if (request.tool == "nan")
        return IPCResponse(request.id, JSONValue(std::nan("")));
    if (request.tool == "huge")
        return IPCResponse(request.id, JSONValue(std::string(IPCFraming::maxFrameBytes, 'h')));
    if (request.tool == "throw")
        throw std::runtime_error("handler broke");
    if (request.tool == "wrong id")
        return IPCResponse(request.id + 1000, JSONValue("x"));
    return IPCResponse(request.id, JSONValue::object({{"arguments", request.arguments},
                                                      {"helper_pid", request.helperPid.value_or(-1)},
                                                      {"tool", request.tool}}));
}

class IPCServerTests : public ::testing::Test {
  protected:
    void SetUp() override {
        server = std::make_unique<IPCServer>(folder.socketPath(), testHandler);
        server->start();
    }

    SocketFolder folder;
    std::unique_ptr<IPCServer> server;
};

// Catches a socket reachable by other users, and a folder that cannot be created.
TEST_F(IPCServerTests, ListensInAPrivateFolder) {
    struct stat info {};
    ASSERT_EQ(::stat(fs::path(folder.socketPath()).parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(folder.socketPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Catches responses matched by order instead of id, and helper_pid trusted from the client.
TEST_F(IPCServerTests, ManyClientsWithConcurrentRequestsAreMatchedById) {
    constexpr int clients = 8;
    constexpr int requestsPerClient = 12;
    std::vector<std::future<void>> running;
    for (int c = 0; c < clients; ++c) {
        running.push_back(std::async(std::launch::async, [&, c] {
            RawPeer peer = RawPeer::connect(folder.socketPath());
            // Later requests sleep less, so they finish first.
            for (int r = 0; r < requestsPerClient; ++r) {
                peer.sendPayload(json::encodeText(IPCRequest{
                    r + 1, "sleep", JSONValue::object({{"ms", (requestsPerClient - r) * 10}, {"client", c}}),
                    std::nullopt, std::nullopt, 999999}));
            }
            std::vector<std::int64_t> order;
            for (int r = 0; r < requestsPerClient; ++r) {
                std::optional<IPCResponse> response = peer.nextResponse();
                ASSERT_TRUE(response);
                ASSERT_TRUE(response->result);
                const JSONValue& result = *response->result;
                EXPECT_EQ(result.get("arguments")->get("client")->intValue(), c);
                EXPECT_EQ(result.get("arguments")->get("ms")->intValue(),
                          (requestsPerClient - response->id + 1) * 10);
                EXPECT_EQ(result.get("helper_pid")->intValue(), ::getpid());
                order.push_back(response->id);
            }
            EXPECT_EQ(std::set<std::int64_t>(order.begin(), order.end()).size(),
                      std::size_t{requestsPerClient});
        }));
    }
    for (auto& client : running)
        client.get();
}

// Catches requests of one connection served one after another.
TEST_F(IPCServerTests, SlowRequestDoesNotHoldUpALaterOne) {
    RawPeer peer = RawPeer::connect(folder.socketPath());
    peer.sendRequest(1, "wait", JSONValue::object({{"key", "slow"}}));
    peer.sendRequest(2, "echo");
    EXPECT_EQ(peer.nextResponse()->id, 2);
    peer.sendRequest(3, "release", JSONValue::object({{"key", "slow"}}));
    std::set<std::int64_t> rest{peer.nextResponse()->id, peer.nextResponse()->id};
    EXPECT_EQ(rest, (std::set<std::int64_t>{1, 3}));
}

// Catches clients whose calls get each other's answers or ids.
TEST_F(IPCServerTests, ClientsCallInParallel) {
    std::vector<std::future<void>> running;
    for (int c = 0; c < 6; ++c) {
        running.push_back(std::async(std::launch::async, [&, c] {
            IPCClient client(folder.socketPath(), testing::testTimeoutMs);
            for (int r = 0; r < 20; ++r) {
                IPCResponse response =
                    client.call("echo", JSONValue::object({{"c", c}, {"r", r}}), "/work", "agent");
                EXPECT_EQ(response.id, r + 1);
                EXPECT_EQ(response.result->get("arguments")->get("c")->intValue(), c);
                EXPECT_EQ(response.result->get("arguments")->get("r")->intValue(), r);
            }
            EXPECT_FALSE(client.isClosed());
        }));
    }
    for (auto& client : running)
        client.get();
}

// Catches frames that only decode when they arrive in one piece.
TEST_F(IPCServerTests, FramesSplitAtEveryByteAreServed) {
    RawPeer peer = RawPeer::connect(folder.socketPath());
    const std::string frame = IPCFraming::encode(IPCRequest{0, "echo", JSONValue("split")});
    for (std::size_t cut = 1; cut < frame.size(); ++cut) {
        std::string numbered =
            IPCFraming::encode(IPCRequest{static_cast<std::int64_t>(cut), "echo", JSONValue("split")});
        peer.socket->write(numbered.substr(0, cut));
        std::this_thread::sleep_for(1ms);
        peer.socket->write(numbered.substr(cut));
        std::optional<IPCResponse> response = peer.nextResponse();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->id, static_cast<std::int64_t>(cut));
    }
}

// Catches a bad payload that ends the connection or goes unanswered although its id is known.
TEST_F(IPCServerTests, UnreadableRequestsAreAnsweredWhenTheirIdIsKnown) {
    RawPeer peer = RawPeer::connect(folder.socketPath());
    peer.sendRequest(1, "echo");
    peer.sendPayload("this is not json");
    peer.sendPayload(R"({"id":2,"tool":"echo"})");
    peer.sendRequest(3, "echo");

    std::map<std::int64_t, IPCResponse> responses;
    for (int i = 0; i < 3; ++i) {
        std::optional<IPCResponse> response = peer.nextResponse();
        ASSERT_TRUE(response);
        responses[response->id] = *response;
    }
    EXPECT_TRUE(responses.at(1).result);
    EXPECT_TRUE(responses.at(3).result);
    ASSERT_TRUE(responses.at(2).error);
    EXPECT_EQ(responses.at(2).error->code, "bad_request");
    EXPECT_NE(responses.at(2).error->hint.find("arguments"), std::string::npos);
}

// Catches a response that cannot be sent leaving its call to wait forever.
TEST_F(IPCServerTests, ResponsesThatCannotBeSentBecomeErrors) {
    IPCClient client(folder.socketPath(), testing::testTimeoutMs);
    struct Case {
        std::string tool;
        std::string hintPart;
    };
    for (const Case& c : std::vector<Case>{{"nan", "The response to nan could not be sent"},
                                           {"huge", "more than the 67108864"},
                                           {"throw", "handler broke"}}) {
        SCOPED_TRACE(c.tool);
        IPCResponse response = client.call(c.tool, nullptr);
        ASSERT_TRUE(response.error);
        EXPECT_EQ(response.error->code, "internal");
        EXPECT_NE(response.error->hint.find(c.hintPart), std::string::npos) << response.error->hint;
    }
    EXPECT_EQ(client.call("wrong id", nullptr).result, JSONValue("x"));
    EXPECT_EQ(client.call("echo", nullptr).id, 5);
}

// Catches a server that stops serving everybody when one client vanishes with a call running.
TEST_F(IPCServerTests, ClientVanishingMidRequestHarmsNoOne) {
    {
        RawPeer peer = RawPeer::connect(folder.socketPath());
        peer.sendRequest(1, "wait", JSONValue::object({{"key", "vanish"}}));
    }
    IPCClient other(folder.socketPath(), testing::testTimeoutMs);
    // Lets the vanished client's request finish; its answer then has nowhere to go.
    EXPECT_TRUE(other.call("release", JSONValue::object({{"key", "vanish"}})).result);
    ASSERT_TRUE(gates.awaitLeft("vanish"));
    EXPECT_TRUE(other.call("echo", nullptr).result);

    // A client that only closes its sending side still gets the answers in flight.
    RawPeer halfClosed = RawPeer::connect(folder.socketPath());
    halfClosed.sendRequest(7, "sleep", JSONValue::object({{"ms", 50}}));
    ::shutdown(halfClosed.socket->descriptor(), SHUT_WR);
    std::optional<IPCResponse> response = halfClosed.nextResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->id, 7);
    EXPECT_EQ(halfClosed.nextResponse(), std::nullopt);
}

// Catches an oversized header or foreign bytes answered, or read as a frame, or taking the
// server down.
TEST_F(IPCServerTests, OversizedHeadersAndGarbageCloseOnlyThatConnection) {
    for (const std::string& garbage :
         {std::string("\x04\x00\x00\x01", 4) + IPCFraming::encode(IPCRequest{1, "echo", nullptr}),
          std::string("GET / HTTP/1.1\r\nHost: x\r\n\r\n"), std::string("\xff\xff\xff\xff", 4)}) {
        RawPeer peer = RawPeer::connect(folder.socketPath());
        peer.socket->write(garbage);
        EXPECT_EQ(peer.nextResponse(), std::nullopt);
    }
    IPCClient client(folder.socketPath(), testing::testTimeoutMs);
    EXPECT_TRUE(client.call("echo", nullptr).result);
}

// Catches stop() deleting a file it does not own, leaving its own behind, or cutting off
// connections that are still being served.
TEST_F(IPCServerTests, StopKeepsLiveConnectionsAndRemovesTheSocket) {
    IPCClient connected(folder.socketPath(), testing::testTimeoutMs);
    RawPeer inFlight = RawPeer::connect(folder.socketPath());
    inFlight.sendRequest(1, "wait", JSONValue::object({{"key", "in flight at stop"}}));
    ASSERT_TRUE(gates.awaitEntered("in flight at stop"));
    server->stop();
    EXPECT_FALSE(fs::exists(folder.socketPath()));
    EXPECT_THROW(IPCClient{folder.socketPath()}, UnixSocket::SocketError);
    gates.release("in flight at stop");
    std::optional<IPCResponse> answered = inFlight.nextResponse();
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->id, 1);
    EXPECT_TRUE(connected.call("echo", nullptr).result);
    server.reset();  // ends the live connections instead of waiting for their clients
    EXPECT_TRUE(connected.isClosed());
}

// Catches a second copy stealing the socket of a live server, and its stop deleting it.
TEST_F(IPCServerTests, SecondServerLeavesALiveOneAlone) {
    IPCServer second(folder.socketPath(), testHandler);
    try {
        second.start();
        FAIL() << "the second server took the path";
    } catch (const UnixSocket::SocketError& error) {
        EXPECT_EQ(error.code(), EADDRINUSE);
        EXPECT_EQ(error.operation(), "listen " + folder.socketPath());
    }
    second.stop();
    IPCClient client(folder.socketPath(), testing::testTimeoutMs);
    EXPECT_TRUE(client.call("echo", nullptr).result);

    // Once the first has stopped, a new server takes over; the first's stop no longer touches it.
    server->stop();
    IPCServer third(folder.socketPath(), testHandler);
    third.start();
    server->stop();
    EXPECT_TRUE(IPCClient(folder.socketPath(), testing::testTimeoutMs).call("echo", nullptr).result);
}

// Catches a stale socket file from a crashed run blocking the start.
TEST_F(IPCServerTests, StartsOverASocketFileLeftByACrash) {
    server.reset();
    { auto crashed = UnixSocket::listen(folder.socketPath(), 1); }
    ASSERT_TRUE(fs::is_socket(folder.socketPath()));
    IPCServer restarted(folder.socketPath(), testHandler);
    restarted.start();
    EXPECT_TRUE(IPCClient(folder.socketPath(), testing::testTimeoutMs).call("echo", nullptr).result);
}

// Catches a peer of another user being served. Needs root to run a client as another user.
TEST_F(IPCServerTests, PeerOfAnotherUserIsClosedWithoutAnAnswer) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    ::chmod(folder.path().c_str(), 0755);
    ::chmod(fs::path(folder.socketPath()).parent_path().c_str(), 0755);
    ::chmod(folder.socketPath().c_str(), 0666);
    const std::string frame = IPCFraming::encode(IPCRequest{1, "echo", nullptr});
    auto [address, length] = UnixSocket::address(folder.socketPath());
    pid_t child = ::fork();
    if (child == 0) {
        // Only system calls here: the parent has threads.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0)
            ::_exit(11);
        if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) < 0)
            ::_exit(0);  // already closed
        char byte;
        ::_exit(::recv(fd, &byte, 1, 0) <= 0 ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The threads of this process.
std::size_t threadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// A server with small bounds whose log lines are kept, on a clock moved by hand.
struct BoundedServer {
    explicit BoundedServer(const std::string& path, std::size_t connections, std::size_t requestThreads)
        : server(path, testHandler,
                 IPCServer::Options{connections, requestThreads,
                                    [this](const std::string& line) {
                                        std::lock_guard guard(lock);
                                        lines.push_back(line);
                                        logged.notify_all();
                                    },
                                    &clock}) {
        server.start();
    }
    std::vector<std::string> log() {
        std::lock_guard guard(lock);
        return lines;
    }
    // Whether a line is logged within a few seconds.
    bool awaitLog() {
        std::unique_lock guard(lock);
        return logged.wait_for(guard, 10s, [this] { return !lines.empty(); });
    }

    testing::ManualClock clock;
    std::mutex lock;
    std::condition_variable logged;
    std::vector<std::string> lines;
    IPCServer server;
};

// Whether the peer is served: it gets the answer to an echo.
bool served(RawPeer& peer, std::int64_t id) {
    try {
        peer.sendRequest(id, "echo");
        std::optional<IPCResponse> response = peer.nextResponse();
        return response && response->id == id;
    } catch (const UnixSocket::SocketError&) {
        return false;  // closed by the server
    }
}

// Waits (a few seconds at most) until the threads of ended connections have gone.
bool threadsSettleAt(std::size_t bound) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (threadCount() > bound && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    return threadCount() <= bound;
}

// Catches idle connections locking every new client out (1,000 idle connections of one local
// peer made the app refuse all others), a thread per connection without limit, the wrong
// connection closed (one with a request running, or a busy one before the idle longest), and a
// replacement nobody is told of.
TEST(IPCServerBounds, ANewConnectionPastTheBoundReplacesTheOneIdleLongest) {
    testing::TemporaryFolder folder;
    const std::string path = (folder.path() / "run" / "ipc.sock").string();
    BoundedServer bounded(path, 4, 4);
    const std::size_t before = threadCount();
    std::vector<RawPeer> peers;
    for (int i = 0; i < 4; ++i) {
        peers.push_back(RawPeer::connect(path));
        ASSERT_TRUE(served(peers.back(), 1));
    }
    // Peer 0 calls again, and peer 2 runs a request: peer 1 has been idle longest.
    ASSERT_TRUE(served(peers[0], 2));
    peers[2].sendRequest(2, "wait", JSONValue::object({{"key", "replace"}}));
    ASSERT_TRUE(gates.awaitEntered("replace"));

    RawPeer newcomer = RawPeer::connect(path);
    EXPECT_TRUE(served(newcomer, 1));
    EXPECT_EQ(peers[1].nextResponse(), std::nullopt) << "the one idle longest is closed";
    EXPECT_TRUE(served(peers[0], 3));
    EXPECT_TRUE(served(peers[3], 2)) << "the next to go, but only when another one comes";

    // Forty more, one after another and kept open: each is served, and the threads stay bounded.
    std::vector<RawPeer> later;
    for (int i = 0; i < 40; ++i) {
        later.push_back(RawPeer::connect(path));
        EXPECT_TRUE(served(later.back(), 1));
    }
    EXPECT_TRUE(threadsSettleAt(before + 4 + 4));

    // The running request was never cut off.
    RawPeer releaser = RawPeer::connect(path);
    releaser.sendRequest(1, "release", JSONValue::object({{"key", "replace"}}));
    std::optional<IPCResponse> answer = peers[2].nextResponse();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->id, 2);
    EXPECT_EQ(bounded.log(), std::vector<std::string>{
                                 "IPC: 4 connections are open; each new one replaces the one idle longest"});
}

// Catches a connection that holds part of a frame counting as busy: 300 half-sent frames of one
// peer locked every new client out.
TEST(IPCServerBounds, AConnectionHoldingPartOfAFrameIsReplacedFirst) {
    testing::TemporaryFolder folder;
    const std::string path = (folder.path() / "run" / "ipc.sock").string();
    BoundedServer bounded(path, 3, 2);
    std::vector<RawPeer> peers;
    for (int i = 0; i < 3; ++i) {
        peers.push_back(RawPeer::connect(path));
        ASSERT_TRUE(served(peers.back(), 1));
    }
    // The newest connection holds half a frame; the server waits for its rest.
    peers[2].socket->write(IPCFraming::encode(IPCRequest{2, "echo", nullptr, {}, {}, {}}).substr(0, 10));
    ASSERT_TRUE(bounded.clock.awaitWaitUntil(bounded.clock.now() + 5s));

    RawPeer newcomer = RawPeer::connect(path);
    EXPECT_TRUE(served(newcomer, 1));
    EXPECT_EQ(peers[2].nextResponse(), std::nullopt);
    EXPECT_TRUE(served(peers[0], 2));
    EXPECT_TRUE(served(peers[1], 2));
}

// Catches new connections let in past the bound while every connection runs a request (a thread
// each), and a refusal nobody is told of.
TEST(IPCServerBounds, NewConnectionsAreRefusedWhileEveryConnectionRunsARequest) {
    testing::TemporaryFolder folder;
    const std::string path = (folder.path() / "run" / "ipc.sock").string();
    BoundedServer bounded(path, 2, 2);
    std::vector<RawPeer> busy;
    for (int i = 0; i < 2; ++i) {
        busy.push_back(RawPeer::connect(path));
        busy.back().sendRequest(1, "wait", JSONValue::object({{"key", "all busy"}}));
    }
    ASSERT_TRUE(gates.awaitEntered("all busy", 2));
    RawPeer refused = RawPeer::connect(path);
    EXPECT_FALSE(served(refused, 1));
    EXPECT_EQ(bounded.log(), std::vector<std::string>{"IPC: 2 connections are running requests; new "
                                                      "connections are refused until one ends"});
    gates.release("all busy");
    for (RawPeer& peer : busy) {
        std::optional<IPCResponse> answer = peer.nextResponse();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->id, 1);
    }
    // Once a request ends, a new connection is served again.
    RawPeer next = RawPeer::connect(path);
    EXPECT_TRUE(served(next, 1));
}

// Catches a peer that sends part of a frame and then nothing holding its connection for good,
// and the time a frame's rest waits unread behind a running request counted against the peer.
TEST(IPCServerBounds, ThePartOfAFrameWhoseRestIsLateClosesItsConnection) {
    testing::TemporaryFolder folder;
    const std::string path = (folder.path() / "run" / "ipc.sock").string();
    BoundedServer bounded(path, 8, 2);
    const std::string frame = IPCFraming::encode(IPCRequest{7, "echo", nullptr, {}, {}, {}});

    // The rest within the limit: served.
    RawPeer prompt = RawPeer::connect(path);
    prompt.socket->write(frame.substr(0, 6));
    ASSERT_TRUE(bounded.clock.awaitWaitUntil(bounded.clock.now() + 5s));
    bounded.clock.advance(4900ms);
    prompt.socket->write(frame.substr(6));
    std::optional<IPCResponse> answer = prompt.nextResponse();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->id, 7);

    // A frame's rest waiting behind a request that runs 10 s does not count.
    RawPeer pipelining = RawPeer::connect(path);
    pipelining.socket->write(
        IPCFraming::encode(IPCRequest{1, "wait", JSONValue::object({{"key", "behind"}}), {}, {}, {}}) +
        frame.substr(0, 6));
    ASSERT_TRUE(gates.awaitEntered("behind"));
    bounded.clock.advance(10s);
    gates.release("behind");
    answer = pipelining.nextResponse();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->id, 1);
    pipelining.socket->write(frame.substr(6));
    answer = pipelining.nextResponse();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->id, 7);
    EXPECT_TRUE(bounded.log().empty());

    // No rest within 5 s: closed, and told. A byte of it now and then does not extend the limit.
    // The clock moves on first, so the wait for this frame's rest is told from a late one for the
    // frame above.
    bounded.clock.advance(1s);
    RawPeer stalled = RawPeer::connect(path);
    stalled.socket->write(frame.substr(0, 6));
    ASSERT_TRUE(bounded.clock.awaitWaitUntil(bounded.clock.now() + 5s));
    bounded.clock.advance(3s);
    stalled.socket->write(frame.substr(6, 1));
    bounded.clock.advance(2s);
    EXPECT_EQ(stalled.nextResponse(), std::nullopt);
    EXPECT_EQ(bounded.log(), std::vector<std::string>{"IPC: a connection sent part of a request and not its "
                                                      "rest within 5000 ms; it was closed"});
    EXPECT_TRUE(served(prompt, 8)) << "other connections are untouched";
}

// Catches a local peer locking real clients out with a few hundred connections: half-sent frames
// and idle connections on the real bounds, then a client calls as the helper does.
TEST(IPCServerBounds, AClientIsServedBesideHundredsOfHostileConnections) {
    testing::TemporaryFolder folder;
    const std::string path = (folder.path() / "run" / "ipc.sock").string();
    IPCServer server(path, testHandler);
    server.start();
    const std::string half = IPCFraming::encode(IPCRequest{1, "echo", nullptr, {}, {}, {}}).substr(0, 9);
    std::vector<std::shared_ptr<UnixSocket>> hostile;
    for (int i = 0; i < 300; ++i) {
        hostile.push_back(UnixSocket::connect(path));
        try {
            hostile.back()->write(half);
        } catch (const UnixSocket::SocketError&) {
            // Already replaced by a later one.
        }
    }
    for (int i = 0; i < 300; ++i)
        hostile.push_back(UnixSocket::connect(path));
    IPCClient client(path, testing::testTimeoutMs);
    for (int call = 0; call < 3; ++call)
        EXPECT_FALSE(client.call("echo", JSONValue::object({})).error);
}

// Catches a thread per request without limit, and requests past the bound dropped or left waiting
// for a thread that never frees (every request thread blocked on a later request).
TEST(IPCServerBounds, RequestsPastTheThreadBoundAreStillAnswered) {
    testing::TemporaryFolder folder;
    const std::string path = (folder.path() / "run" / "ipc.sock").string();
    BoundedServer bounded(path, 8, 2);
    RawPeer waiting = RawPeer::connect(path);
    // The connection's own thread and both request threads each run one.
    for (int id = 1; id <= 3; ++id) {
        const std::string key = "bound " + std::to_string(id);
        waiting.sendRequest(id, "wait", JSONValue::object({{"key", key}}));
        ASSERT_TRUE(gates.awaitEntered(key));
    }
    const std::size_t busy = threadCount();
    // Every thread is taken: this one is read once one of the running requests ends.
    waiting.sendRequest(4, "wait", JSONValue::object({{"key", "bound 4"}}));
    // The watch sees it once the running request has run a tick.
    ASSERT_TRUE(bounded.awaitLog());

    IPCClient other(path, testing::testTimeoutMs);
    for (const char* key : {"bound 4", "bound 3", "bound 1", "bound 2"})
        EXPECT_TRUE(other.call("release", JSONValue::object({{"key", key}})).result);
    std::set<std::int64_t> answered;
    for (int i = 0; i < 4; ++i) {
        std::optional<IPCResponse> response = waiting.nextResponse();
        ASSERT_TRUE(response);
        answered.insert(response->id);
    }
    EXPECT_EQ(answered, (std::set<std::int64_t>{1, 2, 3, 4}));
    EXPECT_LE(threadCount(), busy + 1) << "a reader for the second connection, and no request thread more";
    const std::vector<std::string> log = bounded.log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(
        log.front(),
        "IPC: all 2 request threads are busy; a connection's next request waits for one of its own to end");
}

// Catches an answer to outside input that repeats it without bound: a request of exactly the
// largest frame, nearly all tool name, got an "internal" answer larger than a frame, which its
// reader could not take.
TEST_F(IPCServerTests, AnswersToTheLargestRequestStayInsideAFrame) {
    const std::string head = R"({"id":9,"tool":")";
    const std::string tail = R"(","arguments":null})";
    const std::string payload =
        head + std::string(IPCFraming::maxFrameBytes - head.size() - tail.size(), 't') + tail;
    ASSERT_EQ(payload.size(), IPCFraming::maxFrameBytes);
    RawPeer peer = RawPeer::connect(folder.socketPath());
    // Three passes over 64 MiB of JSON take minutes under the thread sanitizer.
    peer.socket->setTimeouts(300'000, 300'000);
    peer.sendPayload(payload);
    std::optional<IPCResponse> response = peer.nextResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->id, 9);
    ASSERT_TRUE(response->error);
    EXPECT_EQ(response->error->code, "internal");
    EXPECT_LT(response->error->hint.size(), 2000u);
    const std::size_t toolBytes = payload.size() - head.size() - tail.size();
    EXPECT_NE(response->error->hint.find("(" + std::to_string(toolBytes) + " bytes)"), std::string::npos)
        << response->error->hint.substr(0, 300);
}

// The client's side, against a scripted raw server.
class IPCClientTests : public ::testing::Test {
  protected:
    // Accepts one connection and runs the script on it.
    void serve(std::function<void(RawPeer&)> script) {
        fs::create_directories(fs::path(folder.socketPath()).parent_path());
        listener = UnixSocket::listen(folder.socketPath(), 1);
        thread = std::thread([this, script] {
            std::shared_ptr<UnixSocket> accepted = listener->accept();
            if (!accepted)
                return;
            RawPeer peer(std::move(accepted));
            peer.socket->setTimeouts(testing::testTimeoutMs, testing::testTimeoutMs);
            script(peer);
        });
    }
    // Lets a script that waits for the test go on.
    void release() {
        if (released)
            return;
        released = true;
        gate.set_value();
    }
    void waitForRelease() { gateFuture.wait(); }
    void TearDown() override {
        release();
        if (listener)
            listener->shutdown();
        if (thread.joinable())
            thread.join();
    }

    static IPCRequest nextRequest(RawPeer& peer) {
        return json::decodeText<IPCRequest>(*testing::readPayload(*peer.socket, peer.decoder, peer.pending));
    }
    static void answer(RawPeer& peer, const std::string& payload) { peer.sendPayload(payload); }

    SocketFolder folder;
    std::shared_ptr<UnixSocket> listener;
    std::promise<void> gate;
    std::shared_future<void> gateFuture = gate.get_future().share();
    bool released = false;
    std::thread thread;
};

// Catches ids reused after a failure, stale responses returned, and a second response in the
// same read lost.
TEST_F(IPCClientTests, MatchesResponsesByIdAndKeepsTheRest) {
    serve([&](RawPeer& peer) {
        IPCRequest first = nextRequest(peer);
        EXPECT_EQ(first.id, 1);
        EXPECT_EQ(first.helperPid, std::nullopt);
        EXPECT_EQ(first.cwd, "/here");
        answer(
            peer,
            R"({"id":1,"result":"x","error":{"code":"c","hint":"h","fix":[{"action":"bad","text":"t"}]}})");
        IPCRequest second = nextRequest(peer);
        EXPECT_EQ(second.id, 2);
        // An old answer, garbage, then the answer and the next call's answer in one write.
        peer.socket->write(IPCFraming::frame(R"({"id":1,"result":"old"})") + IPCFraming::frame("garbage") +
                           IPCFraming::frame(R"({"result":"no id"})") +
                           IPCFraming::frame(R"({"id":2,"result":"two"})") +
                           IPCFraming::frame(R"({"id":3,"result":"three"})"));
        waitForRelease();
        IPCRequest third = nextRequest(peer);
        EXPECT_EQ(third.id, 3);
    });
    IPCClient client(folder.socketPath(), testing::testTimeoutMs);
    try {
        client.call("first", nullptr, "/here");
        FAIL() << "an unreadable answer to this call was accepted";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.code, "internal");
    }
    EXPECT_FALSE(client.isClosed());
    EXPECT_EQ(client.call("second", nullptr).result, JSONValue("two"));
    release();
    EXPECT_EQ(client.call("third", nullptr).result, JSONValue("three"));  // already pending
}

// Catches a closed connection reported as a socket error, or a closed client reused.
TEST_F(IPCClientTests, AppClosingTheConnectionMakesTheClientUnreachable) {
    serve([&](RawPeer& peer) { nextRequest(peer); });
    IPCClient client(folder.socketPath(), testing::testTimeoutMs);
    try {
        client.call("tap", nullptr);
        FAIL() << "no error";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.code, "app_unreachable");
        EXPECT_EQ(error.hint, "Clipmoor closed the connection; it may have quit. Retry the call.");
    }
    EXPECT_TRUE(client.isClosed());
    EXPECT_THROW(client.call("tap", nullptr), ToolError);
}

// Catches a broken stream that fails every later call while the client claims to be open.
TEST_F(IPCClientTests, OversizedFrameClosesTheClient) {
    serve([&](RawPeer& peer) {
        nextRequest(peer);
        peer.socket->write(std::string("\x04\x00\x00\x01", 4));
        waitForRelease();
    });
    IPCClient client(folder.socketPath(), testing::testTimeoutMs);
    EXPECT_FALSE(client.isClosed());
    EXPECT_THROW(client.call("tap", nullptr), IPCFraming::FrameTooLarge);
    EXPECT_TRUE(client.isClosed());
    EXPECT_THROW(client.call("tap", nullptr), ToolError);
}

// Catches a time-out that never fires, or one that closes a stream that is still whole.
TEST_F(IPCClientTests, TimeOutFailsTheCallWithAReadError) {
    serve([&](RawPeer& peer) {
        IPCRequest first = nextRequest(peer);
        IPCRequest second = nextRequest(peer);
        // The late answer to the first call is skipped by its id.
        peer.sendPayload(json::encodeText(IPCResponse(first.id, JSONValue("late"))));
        peer.sendPayload(json::encodeText(IPCResponse(second.id, JSONValue("on time"))));
        waitForRelease();
    });
    IPCClient client(folder.socketPath(), 100);
    auto started = std::chrono::steady_clock::now();
    try {
        client.call("slow", nullptr);
        FAIL() << "no time-out";
    } catch (const UnixSocket::SocketError& error) {
        EXPECT_EQ(error.operation(), "read");
        EXPECT_EQ(error.code(), EAGAIN);
    }
    EXPECT_GE(std::chrono::steady_clock::now() - started, 90ms);
    EXPECT_FALSE(client.isClosed());
    EXPECT_EQ(client.call("fast", nullptr).result, JSONValue("on time"));
}

// Catches a request that cannot be encoded being half written, or its id being reused.
TEST_F(IPCClientTests, UnencodableRequestWritesNothing) {
    serve([&](RawPeer& peer) {
        IPCRequest request = nextRequest(peer);
        EXPECT_EQ(request.id, 2);
        EXPECT_EQ(request.tool, "fine");
        peer.sendPayload(json::encodeText(IPCResponse(request.id, JSONValue(true))));
    });
    IPCClient client(folder.socketPath(), testing::testTimeoutMs);
    EXPECT_THROW(client.call("nan", JSONValue(std::nan(""))), JSONEncodingError);
    EXPECT_EQ(client.call("fine", nullptr).result, JSONValue(true));
}

}  // namespace
}  // namespace clipmoor
