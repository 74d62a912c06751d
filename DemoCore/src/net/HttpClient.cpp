/*
 * Makes HTTP(S) requests with libcurl and returns the body as text, as a new file or as a full
 * response, or just the status. Each request first passes allowedScheme and then gets its own
 * handle from makeHandle, so requests share nothing here but libcurl's one-time global set-up. The
 * body flows through writeBody into a Sink, which also carries the size limit, the cancel flag and
 * the reason a callback stopped the transfer. perform reads those reasons once libcurl returns and
 * turns them into a FetchError; answerStatus goes without a Sink and reports failure as an empty
 * optional.
 */
#include "DemoCore/net/HttpClient.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <mutex>

#include "DemoCore/process/FileDescriptor.h"

namespace clipmoor::net {
namespace {

// libcurl pairs each kind of object with its own free function, so each deleter here belongs to
// one kind and they cannot be swapped. unique_ptr does not call them for a null pointer.
struct EasyFree {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct URLFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct PartFree {
    void operator()(char* part) const { curl_free(part); }
};
using Easy = std::unique_ptr<CURL, EasyFree>;

// Copies one part out of a parsed address. libcurl allocates the raw string, so it goes into a
// PartFree owner before the copy, which may throw. A part the address lacks gives an empty
// optional.
std::optional<std::string> urlPart(CURLU* url, CURLUPart which) {
    char* raw = nullptr;
    if (curl_url_get(url, which, &raw, 0) != CURLUE_OK || raw == nullptr)
        return std::nullopt;
    std::unique_ptr<char, PartFree> part(raw);
    return std::string(part.get());
}

// A numeric loopback address only: a name (even "localhost") could be made to resolve elsewhere.
bool isLoopbackLiteral(const std::string& host) {
    // libcurl hands back an IPv6 host with its brackets, which inet_pton does not take: "[::1]"
    // has 5 characters, and substr(1, 3) leaves "::1". The size check keeps "[]" out of this
    // branch.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        in6_addr address{};
        return inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &address) == 1 &&
               IN6_IS_ADDR_LOOPBACK(&address);
    }
    in_addr address{};
    // In host byte order the top 8 bits are the first octet, so the whole block starting with 127
    // counts as loopback, not one single address. A name fails in inet_pton, which does no lookup.
    return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

// "https", or "http" for a loopback host; none for any other address.
std::optional<std::string> allowedScheme(const std::string& url) {
    std::unique_ptr<CURLU, URLFree> parsed(curl_url());
    // Flags of 0 mean libcurl guesses no scheme, so an address without one is refused here instead
    // of being taken as http.
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    const auto scheme = urlPart(parsed.get(), CURLUPART_SCHEME);
    const auto host = urlPart(parsed.get(), CURLUPART_HOST);
    if (!scheme || !host || host->empty())
        return std::nullopt;
    if (*scheme == "https" || (*scheme == "http" && isLoopbackLiteral(*host)))
        return scheme;
    return std::nullopt;
}

void ensureGlobalInit() {
    static std::once_flag once;
    // Concurrent first requests wait here until the set-up is done; curl_easy_init would otherwise
    // run it implicitly, which is not thread-safe in every libcurl build.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A handle with the rules every request keeps: the address's own protocol only, TLS verified, no
// signals (threads), both time-outs, redirects as asked.
Easy makeHandle(const std::string& url, const std::string& scheme, const FetchLimits& limits,
                Redirects redirects) {
    ensureGlobalInit();
    Easy easy(curl_easy_init());
    if (!easy)
        return easy;
    CURL* e = easy.get();
    // libcurl copies string options, so url and scheme need not outlive this call. That does not
    // hold for the header list, the POST body and the Sink pointers that callers set later.
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, scheme == "http" ? "http,https" : "https");
    if (redirects == Redirects::httpsOnly) {
        // With this, a redirect that leads from https to plain http ends the transfer with an
        // error instead of being followed.
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    } else {
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    }
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // curl_easy_setopt is variadic and reads a long here, so the casts, like the L suffixes above,
    // are needed for the right argument size. The total limit includes the connection phase, and
    // libcurl takes a total of 0 as no limit.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeout.count()));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.totalTimeout.count()));
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Clipmoor");
    return easy;
}

// Where the body goes; the callbacks run inside libcurl and must not throw.
struct Sink {
    // Non-null sends the body to this string; null sends it to the file descriptor. The string is
    // borrowed and must stay in place until the transfer ends.
    std::string* text = nullptr;
    FileDescriptor file;
    std::uint64_t received = 0;
    std::uint64_t maxBytes = 0;
    // This flag and writeFailed tell perform why writeBody stopped, since libcurl reports both
    // cases as the same write error.
    bool overflow = false;
    bool writeFailed = false;
    const std::atomic<bool>* cancel = nullptr;
};

size_t writeBody(char* data, size_t size, size_t count, void* context) noexcept {
    auto& sink = *static_cast<Sink*>(context);
    const std::size_t bytes = size * count;
    // Checked before anything is stored, so the target does not grow past the limit: with maxBytes
    // 10 and 8 received, a piece of 3 makes 11 and is refused whole. Returning a count other than
    // the one offered makes libcurl abort.
    if (sink.received + bytes > sink.maxBytes) {
        sink.overflow = true;
        return 0;
    }
    try {
        if (sink.text != nullptr) {
            sink.text->append(data, bytes);
        } else {
            std::size_t done = 0;
            // write may take fewer bytes than asked, so the loop goes on from where it stopped
            // until the piece is stored.
            while (done < bytes) {
                const ssize_t written = ::write(sink.file.get(), data + done, bytes - done);
                if (written <= 0) {
                    sink.writeFailed = true;
                    return 0;
                }
                done += static_cast<std::size_t>(written);
            }
        }
    } catch (...) {
        sink.writeFailed = true;
        return 0;
    }
    sink.received += bytes;
    return bytes;
}

// libcurl calls this regularly, even while no data arrives, so a stalled transfer can be cancelled
// too. A nonzero result aborts; a null flag means the transfer cannot be cancelled.
int progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
    const std::atomic<bool>* cancel = static_cast<Sink*>(context)->cancel;
    return cancel != nullptr && cancel->load() ? 1 : 0;
}

struct SlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Headers = std::unique_ptr<curl_slist, SlistFree>;

// The gate for the calls that throw: no handle is made for a refused address. answerStatus takes
// the same two steps itself because it must not throw for them.
Easy checkedHandle(const std::string& url, const FetchOptions& options) {
    const auto scheme = allowedScheme(url);
    if (!scheme)
        throw FetchError("Refused address " + url + ": only https is fetched");
    Easy easy = makeHandle(url, *scheme, options.limits, options.redirects);
    if (!easy)
        throw FetchError("Cannot start a transfer");
    return easy;
}

// Runs the transfer into the sink and gives the answer's status; throws for everything but an
// answer that arrived whole.
long perform(CURL* e, const std::string& url, Sink& sink, const FetchOptions& options) {
    sink.cancel = options.cancel;
    // Lets libcurl refuse an answer whose announced length is too large before its body is read.
    // libcurl takes 0 as no limit, but writeBody still refuses the first byte then.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink.maxBytes));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &sink);
    // libcurl leaves out the progress callback by default; without this line the cancel flag would
    // go unread during the transfer.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &sink);
    const CURLcode result = curl_easy_perform(e);
    // The order of these checks matters: a cancel or a stopped write also makes result an error,
    // and the general message below would hide the cause. A cancel that comes just as the answer
    // completes still throws.
    if (options.cancel != nullptr && options.cancel->load())
        throw FetchError("The transfer was cancelled");
    if (sink.overflow || result == CURLE_FILESIZE_EXCEEDED)
        throw FetchError("The answer from " + url + " is larger than expected");
    if (sink.writeFailed)
        throw FetchError("Cannot store the answer from " + url);
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    // Arises only with CURLOPT_FAILONERROR, which transfer sets and send does not. So send returns
    // a 404 with its body, while a fetch throws with the status in the error.
    if (result == CURLE_HTTP_RETURNED_ERROR)
        throw FetchError("Cannot fetch " + url + ": status " + std::to_string(status), status);
    if (result != CURLE_OK)
        throw FetchError("Cannot fetch " + url + ": " + curl_easy_strerror(result));
    return status;
}

void transfer(const std::string& url, Sink& sink, const FetchOptions& options) {
    Easy easy = checkedHandle(url, options);
    curl_easy_setopt(easy.get(), CURLOPT_FAILONERROR, 1L);
    const long status = perform(easy.get(), url, sink, options);
    // FAILONERROR covers 400 and above only. A redirect that is not followed, such as a 302, ends
    // as a success for libcurl and is refused here.
    if (status < 200 || status > 299)
        throw FetchError("Cannot fetch " + url + ": status " + std::to_string(status), status);
}

// The body of a status check is not needed; reading it only lets the answer complete.
size_t discardBody(char*, size_t size, size_t count, void*) noexcept {
    return size * count;
}

}  // namespace

bool isAllowedURL(const std::string& url) {
    return allowedScheme(url).has_value();
}

// Stricter than allowedScheme: https needs a loopback host here too.
bool isLoopbackURL(const std::string& url) {
    std::unique_ptr<CURLU, URLFree> parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return false;
    const auto scheme = urlPart(parsed.get(), CURLUPART_SCHEME);
    const auto host = urlPart(parsed.get(), CURLUPART_HOST);
    return scheme && host && (*scheme == "http" || *scheme == "https") && isLoopbackLiteral(*host);
}

std::string fetchText(const std::string& url, std::uint64_t maxBytes, const FetchOptions& options) {
    std::string body;
    Sink sink;
    sink.text = &body;
    sink.maxBytes = maxBytes;
    transfer(url, sink, options);
    return body;
}

void fetchToFile(const std::string& url, const std::filesystem::path& file, std::uint64_t length,
                 const FetchOptions& options) {
    Sink sink;
    // O_EXCL makes the call fail if the name exists, even as a symbolic link, so an existing file
    // is not overwritten. Mode 0600 keeps the content to its owner.
    sink.file = FileDescriptor(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!sink.file)
        throw FetchError("Cannot create " + file.string());
    // The expected length doubles as the limit. For a length of 1000, byte 1001 stops the transfer
    // as too large, and an answer of 999 bytes is caught by the count after closing.
    sink.maxBytes = length;
    transfer(url, sink, options);
    // Closing reports a write-back that failed.
    if (sink.file.close() != 0)
        throw FetchError("Cannot store the answer from " + url);
    if (sink.received != length) {
        throw FetchError("The download from " + url + " has " + std::to_string(sink.received) +
                         " bytes, not " + std::to_string(length));
    }
}

HttpResponse send(const HttpRequest& request) {
    Easy easy = checkedHandle(request.url, request.options);
    CURL* e = easy.get();
    Headers headers;
    auto addHeader = [&headers](const std::string& line) {
        // The append returns the head of the same list, now longer, or null with the old list
        // intact. The owner must let go of the old pointer before taking the new one, or reset
        // would free the list it is about to hold.
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (grown == nullptr)
            throw FetchError("Cannot start a transfer");
        (void)headers.release();
        headers.reset(grown);
    };
    for (const auto& [name, value] : request.headers) {
        // A line break would let a value add headers of its own.
        if ((name + value).find_first_of("\r\n") != std::string::npos)
            throw FetchError("Refused a request header holding a line break");
        addHeader(name + ": " + value);
    }
    // No "Expect: 100-continue" round trip before a larger body.
    addHeader("Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    if (request.method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        // libcurl keeps this pointer without copying; request outlives perform, so the bytes stay
        // valid. The explicit size lets the body hold zero bytes.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        // A method such as PUT is sent as a POST with its name replaced, so it carries the body in
        // the same way.
        if (request.method != "POST")
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    HttpResponse response;
    Sink sink;
    sink.text = &response.body;
    sink.maxBytes = request.maxResponseBytes;
    response.status = perform(e, request.url, sink, request.options);
    return response;
}

std::optional<long> answerStatus(const std::string& url, const FetchLimits& limits) {
    const auto scheme = allowedScheme(url);
    if (!scheme)
        return std::nullopt;
    Easy easy = makeHandle(url, *scheme, limits, Redirects::none);
    if (!easy)
        return std::nullopt;
    CURL* e = easy.get();
    // The status has to come from a new connection, which is closed afterwards.
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    // Without a write callback libcurl would print the body to standard output.
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, discardBody);
    // FAILONERROR is not set, so a 404 or 500 is returned as a status. An empty result means a
    // refused address, no handle or a transfer that failed.
    if (curl_easy_perform(e) != CURLE_OK)
        return std::nullopt;
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

}  // namespace clipmoor::net
