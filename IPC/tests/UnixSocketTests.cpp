#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <thread>

#include "IPC/UnixSocket.h"
#include "IPCTestSupport.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;
using testing::SocketFolder;

std::size_t openDescriptors() {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
}

template <class Body>
UnixSocket::SocketError socketErrorOf(Body body) {
    try {
        body();
    } catch (const UnixSocket::SocketError& error) {
        return error;
    }
    ADD_FAILURE() << "no SocketError was thrown";
    return UnixSocket::SocketError("none", 0);
}

// A connected pair through a real listener.
struct Pair {
    std::shared_ptr<UnixSocket> listener;
    std::shared_ptr<UnixSocket> client;
    std::shared_ptr<UnixSocket> server;

    explicit Pair(const std::string& path) {
        fs::create_directories(fs::path(path).parent_path());
        listener = UnixSocket::listen(path, 8);
        client = UnixSocket::connect(path);
        server = listener->accept();
    }
};

// Catches an address built past the limit, and descriptors leaked by the failure.
TEST(UnixSocketTests, PathLimitIs103Bytes) {
    std::string fits = "/tmp/" + std::string(UnixSocket::maxPathBytes - 5, 's');
    ASSERT_EQ(fits.size(), 103u);
    ::unlink(fits.c_str());
    auto listener = UnixSocket::listen(fits, 1);
    EXPECT_NE(UnixSocket::connect(fits), nullptr);
    listener->removeBoundFile();

    const std::string tooLong = fits + "x";
    const std::size_t before = openDescriptors();
    for (auto attempt : {+[](const std::string& p) { UnixSocket::listen(p, 1); },
                         +[](const std::string& p) { UnixSocket::connect(p); }}) {
        auto error = socketErrorOf([&] { attempt(tooLong); });
        EXPECT_EQ(error.operation(), "socket path too long");
        EXPECT_EQ(error.code(), ENAMETOOLONG);
    }
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_FALSE(fs::exists(tooLong));
}

// Catches a stale socket file blocking the start, a live server's socket stolen by a second
// listener, and a stranger's file deleted.
TEST(UnixSocketTests, ListenReplacesOnlyAStaleSocketFile) {
    SocketFolder folder;
    const std::string path = (folder.path() / "ipc.sock").string();
    {
        auto earlier = UnixSocket::listen(path, 1);  // dropped without removing its file
    }
    ASSERT_TRUE(fs::is_socket(path));
    ::chmod(path.c_str(), 0666);
    auto listener = UnixSocket::listen(path, 1);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto refused = socketErrorOf([&] { UnixSocket::listen(path, 1); });
    EXPECT_EQ(refused.operation(), "listen " + path);
    EXPECT_EQ(refused.code(), EADDRINUSE);
    auto client = UnixSocket::connect(path);
    EXPECT_NE(listener->accept(), nullptr);  // the first listener still owns the path

    const std::string file = (folder.path() / "notes").string();
    std::ofstream(file) << "keep";
    EXPECT_EQ(socketErrorOf([&] { UnixSocket::listen(file, 1); }).code(), EADDRINUSE);
    EXPECT_TRUE(fs::is_regular_file(file));
}

// Catches a stopping server deleting the socket of the server that replaced its file.
TEST(UnixSocketTests, RemovesOnlyTheFileItBound) {
    SocketFolder folder;
    const std::string path = (folder.path() / "ipc.sock").string();
    auto first = UnixSocket::listen(path, 1);
    ::unlink(path.c_str());
    auto second = UnixSocket::listen(path, 1);
    first->removeBoundFile();
    EXPECT_TRUE(fs::is_socket(path));
    second->removeBoundFile();
    EXPECT_FALSE(fs::exists(path));
}

// Catches a connect error that does not name the path.
TEST(UnixSocketTests, ConnectWithoutListenerNamesThePath) {
    SocketFolder folder;
    const std::string path = (folder.path() / "none.sock").string();
    auto error = socketErrorOf([&] { UnixSocket::connect(path); });
    EXPECT_EQ(error.operation(), "connect " + path);
    EXPECT_EQ(error.code(), ENOENT);
    EXPECT_EQ(std::string(error.what()), "connect " + path + ": No such file or directory");
}

// Catches descriptors that a child started meanwhile would inherit.
TEST(UnixSocketTests, EveryDescriptorClosesOnExec) {
    SocketFolder folder;
    Pair pair((folder.path() / "ipc.sock").string());
    for (const auto& socket : {pair.listener, pair.client, pair.server}) {
        EXPECT_TRUE(::fcntl(socket->descriptor(), F_GETFD) & FD_CLOEXEC);
    }
}

// Catches the peer's identity read from the wrong place.
TEST(UnixSocketTests, KnowsThePeer) {
    SocketFolder folder;
    Pair pair((folder.path() / "ipc.sock").string());
    EXPECT_TRUE(pair.server->peerIsSameUser());
    EXPECT_EQ(pair.server->peerPID(), ::getpid());
}

// Catches lines lost or joined when they arrive together, a partial line taken as a line, and a
// limit that never fires.
TEST(UnixSocketTests, ReadsLines) {
    SocketFolder folder;
    Pair pair((folder.path() / "ipc.sock").string());
    pair.client->write("a\nb\r\n");
    EXPECT_EQ(pair.server->readLine(16), "a");
    pair.client->shutdown();  // the second line must come from the buffer alone
    EXPECT_EQ(pair.server->readLine(16), "b\r");
    EXPECT_EQ(pair.server->readLine(16), std::nullopt);

    Pair partial((folder.path() / "partial.sock").string());
    partial.client->write("abc");
    partial.client->shutdown();
    EXPECT_EQ(partial.server->readLine(16), std::nullopt);

    Pair limited((folder.path() / "limited.sock").string());
    EXPECT_EQ(socketErrorOf([&] { limited.server->readLine(0); }).code(), EMSGSIZE);
    limited.client->write(std::string(10, 'x'));
    auto error = socketErrorOf([&] {
        for (;;)
            limited.server->readLine(4);
    });
    EXPECT_EQ(error.operation(), "line too long");

    // The limit is tested only before a further read: a long line that arrives whole is returned.
    Pair whole((folder.path() / "whole.sock").string());
    whole.client->write(std::string(10, 'x') + "\n");
    EXPECT_EQ(whole.server->readLine(4), std::string(10, 'x'));
}

// Catches a check that blocks, misses a closed peer, or takes waiting bytes for a close.
TEST(UnixSocketTests, TellsWhenThePeerHasClosed) {
    SocketFolder folder;
    Pair pair((folder.path() / "ipc.sock").string());
    EXPECT_FALSE(pair.client->isPeerClosed());
    pair.server->write("x");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(pair.client->isPeerClosed());
    EXPECT_EQ(pair.client->read(1), "x");
    pair.server.reset();
    EXPECT_TRUE(pair.client->isPeerClosed());
}

// Catches a write to a vanished peer that kills the process with SIGPIPE.
TEST(UnixSocketTests, WritingToAClosedPeerFailsWithoutASignal) {
    SocketFolder folder;
    Pair pair((folder.path() / "ipc.sock").string());
    pair.server.reset();
    auto error = socketErrorOf([&] {
        for (int i = 0; i < 100; ++i)
            pair.client->write(std::string(65536, 'x'));
    });
    EXPECT_EQ(error.operation(), "write");
    EXPECT_EQ(error.code(), EPIPE);
}

// Catches time-outs that are never set, so a silent peer blocks forever.
TEST(UnixSocketTests, ReceiveTimeOutFailsTheRead) {
    SocketFolder folder;
    Pair pair((folder.path() / "ipc.sock").string());
    pair.client->setTimeouts(50, 50);
    auto error = socketErrorOf([&] { pair.client->read(10); });
    EXPECT_EQ(error.operation(), "read");
    EXPECT_TRUE(error.code() == EAGAIN || error.code() == EWOULDBLOCK);
}

// Catches a shut listener that keeps accept blocked.
TEST(UnixSocketTests, ShutdownEndsABlockedAccept) {
    SocketFolder folder;
    auto listener = UnixSocket::listen((folder.path() / "ipc.sock").string(), 1);
    std::thread accepting([&] { EXPECT_EQ(listener->accept(), nullptr); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    listener->shutdown();
    accepting.join();
}

}  // namespace
}  // namespace clipmoor
