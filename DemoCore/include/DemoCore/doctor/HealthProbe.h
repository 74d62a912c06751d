#pragma once
// Whether the maker's service answers: one GET of "/healthz", bounded by a time-out, on a fresh
// connection with no cookies, caches or stored credentials.

#include <chrono>
#include <string>
#include <string_view>

namespace clipmoor::HealthProbe {

inline constexpr std::chrono::milliseconds defaultTimeout{4000};

// "https://<host>/healthz"
std::string serviceURL(std::string_view host);

// True when the server answers with an HTTP status below 500; false on a transport error, a
// time-out, a status of 500 or more, or a URL that may not be fetched (the rules of
// DemoCore/net/HttpClient.h: https, http only to a loopback address). Redirects are not followed.
// Never throws.
bool answers(const std::string& url, std::chrono::milliseconds timeout = defaultTimeout);

}  // namespace clipmoor::HealthProbe
