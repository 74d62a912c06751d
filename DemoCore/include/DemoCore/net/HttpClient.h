#pragma once
// The one HTTP client (libcurl), for every request that leaves the process: the health probe, the
// update feed and archive, the built-in music. Addresses must be https, or http to a literal
// loopback address (127.0.0.0/8, [::1]), where only local test servers live. TLS verification is
// always on, every transfer is bounded in time and its body in size, and redirects are not followed
// unless the caller allows them to https addresses. All functions may be called from any thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace clipmoor::net {

class FetchError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    FetchError(const std::string& what, long status) : std::runtime_error(what), status_(status) {}

    // The HTTP status of an answer that was refused for its status; 0 for every other failure.
    long status() const { return status_; }

  private:
    long status_ = 0;
};

struct FetchLimits {
    std::chrono::milliseconds connectTimeout = std::chrono::seconds(15);
    std::chrono::milliseconds totalTimeout = std::chrono::minutes(10);
};

enum class Redirects {
    // A 3xx answer is the answer (an error status for the fetches).
    none,
    // Followed (at most 5) to https addresses only: download hosts hand files to their mirrors.
    httpsOnly,
};

struct FetchOptions {
    FetchLimits limits;
    Redirects redirects = Redirects::none;
    // Checked while the transfer runs; true ends it with "cancelled".
    const std::atomic<bool>* cancel = nullptr;
};

// https, or http to a literal loopback address.
bool isAllowedURL(const std::string& url);
// http or https to a literal loopback address: where the local test servers live.
bool isLoopbackURL(const std::string& url);

// One request of any method with its own headers and body (an upload, a service call).
struct HttpRequest {
    std::string method = "GET";
    std::string url;
    // Sent as given, besides the transfer's own (Host, Content-Length, User-Agent, Accept).
    std::vector<std::pair<std::string, std::string>> headers;
    // Sent for every method but GET and HEAD, also when empty.
    std::string body;
    // The answer's body is read up to this many bytes; a longer one fails the request.
    std::uint64_t maxResponseBytes = 1024 * 1024;
    FetchOptions options;
};

struct HttpResponse {
    long status = 0;
    std::string body;
};

// Performs the request and gives the answer whatever its status (the caller judges it). Throws
// FetchError for a refused address, a transfer error or time-out, an answer over the cap, or
// cancellation. Neither the body nor the headers are ever written to a log.
HttpResponse send(const HttpRequest& request);

// The body of a 2xx answer to a GET, at most `maxBytes` long. Throws FetchError for a refused
// address, a transfer error or time-out, an error status, a body over the cap, or cancellation.
std::string fetchText(const std::string& url, std::uint64_t maxBytes, const FetchOptions& options);

// Writes the body into a new file (which must not exist; mode 0600), which must come to exactly
// `length` bytes; throws FetchError as fetchText does and also for a shorter body. The file may be
// left behind on failure.
void fetchToFile(const std::string& url, const std::filesystem::path& file, std::uint64_t length,
                 const FetchOptions& options);

// The status of one GET on a fresh connection (no cookies, caches or reused connections), its body
// read and dropped, redirects not followed; none for a refused address, a transport failure or a
// time-out. Never throws.
std::optional<long> answerStatus(const std::string& url, const FetchLimits& limits);

}  // namespace clipmoor::net
