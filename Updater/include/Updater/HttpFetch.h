#pragma once
// The updater's HTTP client (libcurl). Addresses must be https, or http to a literal loopback
// address (127.0.0.0/8, [::1]), which only local test servers use; redirects may lead to https
// only. TLS verification is always on and every transfer is bounded in time and size.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace clipmoor::updater {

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

bool isAllowedUpdateURL(const std::string& url);

// The body of a 2xx answer, at most `maxBytes` long. Throws FetchError for a refused address, a
// transfer error, an error status, a body over the cap, or `cancel` becoming true.
std::string fetchText(const std::string& url, std::uint64_t maxBytes, const FetchLimits& limits,
                      const std::atomic<bool>& cancel);

// Writes the body into a new file (which must not exist), which must come to exactly `length`
// bytes; throws FetchError as fetchText does and also for a shorter body. The file may be left
// behind on failure.
void fetchToFile(const std::string& url, const std::filesystem::path& file, std::uint64_t length,
                 const FetchLimits& limits, const std::atomic<bool>& cancel);

}  // namespace clipmoor::updater
