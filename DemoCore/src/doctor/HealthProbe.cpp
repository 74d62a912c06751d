#include "DemoCore/doctor/HealthProbe.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace clipmoor::HealthProbe {
namespace {

void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct URLPart {
    void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, URLPart>;

CurlText part(CURLU* url, CURLUPart which) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, 0) != CURLUE_OK)
        return nullptr;
    return CurlText(text);
}

// The scheme the URL may be fetched with: "https", or "http" for a numeric loopback host; empty
// when the URL may not be fetched at all.
std::string allowedScheme(const std::string& address) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK)
        return {};
    CurlText scheme = part(url.get(), CURLUPART_SCHEME);
    CurlText host = part(url.get(), CURLUPART_HOST);
    if (!scheme || !host)
        return {};
    std::string_view schemeText(scheme.get());
    std::string_view hostText(host.get());
    if (schemeText == "https")
        return "https";
    if (schemeText == "http" && (hostText == "127.0.0.1" || hostText == "[::1]"))
        return "http";
    return {};
}

// The body is not needed; reading it only keeps the connection flowing until the answer is complete.
size_t discardBody(char*, size_t size, size_t count, void*) {
    return size * count;
}

}  // namespace

std::string serviceURL(std::string_view host) {
    return "https://" + std::string(host) + "/healthz";
}

bool answers(const std::string& url, std::chrono::milliseconds timeout) {
    std::string scheme = allowedScheme(url);
    if (scheme.empty())
        return false;
    initialiseOnce();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
    if (!handle)
        return false;
    CURL* curl = handle.get();
    long milliseconds = static_cast<long>(timeout.count());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, scheme.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, milliseconds);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, milliseconds);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discardBody);
    if (curl_easy_perform(curl) != CURLE_OK)
        return false;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status < 500;
}

}  // namespace clipmoor::HealthProbe
