// The one HTTP client against a real server on 127.0.0.1: which addresses it fetches, its caps,
// redirects and cancellation, and the digests downloads are checked with.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "DemoCore/documents/AtomicFile.h"
#include "DemoCore/net/HttpClient.h"
#include "DemoCore/net/Sha256.h"
#include "TestSupport/LoopbackServer.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor::net {
namespace {

using clipmoor::testing::LoopbackServer;
using namespace std::chrono_literals;

std::string failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const FetchError& error) {
        return error.what();
    }
    ADD_FAILURE() << "no FetchError";
    return {};
}

// Catches downloads over plain http from the network, or from schemes curl would also speak.
TEST(HttpClientTests, OnlyHttpsOrLoopbackHttpIsAllowed) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"https://updates.clipmoor.app/appcast.xml?channel=stable", true},
        {"HTTPS://updates.clipmoor.app/a", true},
        {"http://127.0.0.1:8080/appcast.xml", true},
        {"http://127.1.2.3/a", true},
        {"http://[::1]:9000/a", true},
        {"http://updates.clipmoor.app/appcast.xml", false},
        {"http://localhost/a", false},
        {"http://128.0.0.1/a", false},
        {"http://127.0.0.1.evil.test/a", false},
        {"ftp://127.0.0.1/a", false},
        {"file:///etc/passwd", false},
        {"not a url", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(isAllowedURL(c.url), c.allowed);
    }
    EXPECT_TRUE(isLoopbackURL("https://127.0.0.1:9/t"));
    EXPECT_TRUE(isLoopbackURL("http://[::1]:9/t"));
    EXPECT_FALSE(isLoopbackURL("https://127.evil.test/t"));
    EXPECT_FALSE(isLoopbackURL("https://analytics.clipmoor.app/t"));
    EXPECT_THROW(fetchText("http://10.0.0.1/appcast.xml", 100, {}), FetchError);
    EXPECT_EQ(answerStatus("http://10.0.0.1/healthz", {1s, 1s}), std::nullopt);
}

// Catches a body over the cap kept, an error status taken as a body, a redirect followed where the
// caller did not allow it, and a redirect to plain http followed at all.
TEST(HttpClientTests, CapsStatusesAndRedirects) {
    LoopbackServer server;
    server.serve("/body", "twelve bytes");
    server.answer("/missing", {404, "no", {}});
    server.answer("/moved", {302, "", {"Location: " + server.url("/body")}});
    EXPECT_EQ(fetchText(server.url("/body"), 12, {}), "twelve bytes");
    EXPECT_NE(failureOf([&] { fetchText(server.url("/body"), 11, {}); }).find("larger than expected"),
              std::string::npos);
    try {
        fetchText(server.url("/missing"), 100, {});
        ADD_FAILURE() << "a 404 was taken as a body";
    } catch (const FetchError& error) {
        EXPECT_EQ(error.status(), 404);
    }
    for (const Redirects redirects : {Redirects::none, Redirects::httpsOnly}) {
        SCOPED_TRACE(static_cast<int>(redirects));
        EXPECT_THROW(fetchText(server.url("/moved"), 100, {.redirects = redirects}), FetchError);
    }
    EXPECT_EQ(server.hits("/body"), 2) << "the redirect to http was followed";
    EXPECT_EQ(answerStatus(server.url("/moved"), {}), 302);
    EXPECT_EQ(answerStatus(server.url("/missing"), {}), 404);
}

// Catches a download of the wrong length accepted, an existing file written over, and a stalled
// or cancelled transfer that does not end.
TEST(HttpClientTests, DownloadsAreExactAndStalledOrCancelledOnesEnd) {
    LoopbackServer server;
    clipmoor::testing::TemporaryFolder folder;
    server.serve("/archive", "0123456789");
    fetchToFile(server.url("/archive"), folder / "a", 10, {});
    EXPECT_EQ(readFileContents(folder / "a"), "0123456789");
    EXPECT_THROW(fetchToFile(server.url("/archive"), folder / "a", 10, {}), FetchError);
    EXPECT_NE(failureOf([&] { fetchToFile(server.url("/archive"), folder / "b", 11, {}); }).find("not 11"),
              std::string::npos);

    server.hold("/archive");
    EXPECT_THROW(fetchText(server.url("/archive"), 100, {.limits = {5s, 300ms}}), FetchError);
    const std::atomic<bool> cancelled{true};
    EXPECT_EQ(failureOf([&] { fetchText(server.url("/archive"), 100, {.cancel = &cancelled}); }),
              "The transfer was cancelled");
    server.release("/archive");
}

// Catches a request that loses its method, headers or body on the way, a status other than 2xx
// taken as a failure (the caller judges it), a redirect followed, a value that smuggles in a header
// of its own, and an answer over the cap kept.
TEST(HttpClientTests, SendsAnyMethodWithHeadersAndBody) {
    LoopbackServer server;
    server.answer("/batch/", {204, "", {}});
    server.answer("/moved", {302, "", {"Location: " + server.url("/batch/")}});
    server.serve("/large", std::string(2000, 'x'));
    const std::string body = R"({"api_key":"k","batch":[]})";
    const HttpResponse sent = send({.method = "POST",
                                    .url = server.url("/batch/"),
                                    .headers = {{"content-type", "application/json"}},
                                    .body = body});
    EXPECT_EQ(sent.status, 204);
    const auto requests = server.requests("/batch/");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, body);
    EXPECT_NE(requests[0].head.find("\r\ncontent-type: application/json"), std::string::npos)
        << requests[0].head;
    EXPECT_EQ(requests[0].head.find("Expect:"), std::string::npos) << requests[0].head;

    EXPECT_EQ(send({.method = "PUT", .url = server.url("/moved"), .body = "part"}).status, 302);
    EXPECT_EQ(server.requests("/moved").at(0).method, "PUT");
    EXPECT_EQ(server.hits("/batch/"), 1) << "the redirect was followed";

    EXPECT_THROW(send({.url = server.url("/large"), .maxResponseBytes = 1999}), FetchError);
    EXPECT_EQ(send({.url = server.url("/large"), .maxResponseBytes = 2000}).body.size(), 2000u);
    EXPECT_THROW(send({.method = "POST",
                       .url = server.url("/batch/"),
                       .headers = {{"x-note", "a\r\nx-evil: 1"}},
                       .body = ""}),
                 FetchError);
    EXPECT_EQ(server.hits("/batch/"), 1);
}

// Catches plain http to a host that is not a loopback literal getting as far as a look-up or a
// connection: the refusal comes from the address alone.
TEST(HttpClientTests, SendRefusesPlainHttpToOtherHosts) {
    for (const char* url :
         {"http://analytics.invalid/batch/", "http://localhost:1/batch/", "ftp://127.0.0.1/x"}) {
        SCOPED_TRACE(url);
        EXPECT_NE(
            failureOf([&] { send({.method = "POST", .url = url, .body = "{}"}); }).find("Refused address"),
            std::string::npos);
    }
}

// Catches a digest that is not SHA-256 in lower-case hex, and a FIFO or link hashed (or waited on).
TEST(HttpClientTests, Sha256OfBytesAndFiles) {
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    clipmoor::testing::TemporaryFolder folder;
    std::string large(200000, 'a');
    writeFileAtomically(folder / "large", large);
    EXPECT_EQ(sha256HexOfFile(folder / "large"), sha256Hex(large));
    std::filesystem::create_symlink(folder / "large", folder / "link");
    EXPECT_THROW(sha256HexOfFile(folder / "link"), std::filesystem::filesystem_error);
    EXPECT_THROW(sha256HexOfFile(folder / "missing"), std::filesystem::filesystem_error);
    EXPECT_THROW(sha256HexOfFile(folder.path()), std::filesystem::filesystem_error);
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    EXPECT_THROW(sha256HexOfFile(folder / "fifo"), std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace clipmoor::net
