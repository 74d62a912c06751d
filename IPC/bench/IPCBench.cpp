// The channel's cost: a small request's round trip (client → server → handler → client) beside
// the anchor, a bare socketpair echo of the same frame bytes in the same run; and the throughput of
// 16 clients calling at once.

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

#include "IPC/IPCClient.h"
#include "IPC/IPCServer.h"
#include "TestSupport/TemporaryFolder.h"

namespace {

using namespace clipmoor;

const JSONValue& smallArguments() {
    static const JSONValue arguments =
        JSONValue::object({{"selector", "label:Continue"}, {"timeout_ms", 500}});
    return arguments;
}

IPCResponse echo(IPCRequest request) {
    return IPCResponse(request.id, request.arguments);
}

// The frame the client sends for one small call, and the one it gets back.
std::size_t frameBytes() {
    return IPCFraming::encode(IPCRequest{1, "tap", smallArguments(), std::string("/work"), {}, {}}).size();
}

bool writeAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool readAll(int fd, char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t read = ::recv(fd, bytes, size, 0);
        if (read <= 0)
            return false;
        bytes += read;
        size -= static_cast<std::size_t>(read);
    }
    return true;
}

// The anchor: the same number of bytes each way over a connected pair of local sockets, echoed by
// a thread, with no framing, JSON or handler.
void BM_SocketpairEcho(benchmark::State& state) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        state.SkipWithError("socketpair failed");
        return;
    }
    const std::size_t size = frameBytes();
    std::thread echoer([fd = ends[1], size] {
        std::string buffer(size, '\0');
        while (readAll(fd, buffer.data(), size) && writeAll(fd, buffer.data(), size)) {
        }
    });
    std::string out(size, 'x');
    std::string in(size, '\0');
    for (auto _ : state) {
        if (!writeAll(ends[0], out.data(), size) || !readAll(ends[0], in.data(), size)) {
            state.SkipWithError("echo failed");
            break;
        }
    }
    ::shutdown(ends[0], SHUT_RDWR);
    echoer.join();
    ::close(ends[0]);
    ::close(ends[1]);
    state.counters["frame_bytes"] = static_cast<double>(size);
}

struct Channel {
    testing::TemporaryFolder folder{"ipc-bench"};
    std::string path = (folder.path() / "run" / "ipc.sock").string();
    IPCServer server{path, echo};
    Channel() { server.start(); }
};

// One small request's round trip through the real client and server.
void BM_RequestRoundTrip(benchmark::State& state) {
    Channel channel;
    IPCClient client(channel.path, 10'000);
    for (auto _ : state) {
        IPCResponse response = client.call("tap", smallArguments(), std::string("/work"));
        benchmark::DoNotOptimize(response);
    }
    state.counters["frame_bytes"] = static_cast<double>(frameBytes());
}

// Calls per second with 16 clients, each on its own connection, calling one after another.
void BM_SixteenClients(benchmark::State& state) {
    static std::unique_ptr<Channel> channel;
    if (state.thread_index() == 0)
        channel = std::make_unique<Channel>();
    // Every thread waits at the start and end of the loop, so the channel exists meanwhile.
    std::unique_ptr<IPCClient> client;
    for (auto _ : state) {
        if (!client) {
            state.PauseTiming();
            client = std::make_unique<IPCClient>(channel->path, 10'000);
            state.ResumeTiming();
        }
        IPCResponse response = client->call("tap", smallArguments(), std::string("/work"));
        benchmark::DoNotOptimize(response);
    }
    client.reset();
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
        channel.reset();
}

}  // namespace

BENCHMARK(BM_SocketpairEcho)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RequestRoundTrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SixteenClients)->Threads(16)->UseRealTime()->Unit(benchmark::kMicrosecond);
