/*
 * Talks to the feedback service and turns each exchange into a result or an exception. Creating a
 * report yields a ticket; its id and token authorize the part uploads, and the status, complete
 * and cancel calls take an id and token too. All these calls go through perform, which separates a
 * cancel, an unreachable service and a refusal. Nothing is retried here: the caller asks
 * isRetryable and decides.
 */
#include "Feedback/FeedbackClient.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "DemoCore/net/HttpClient.h"
#include "FileURL.h"

namespace clipmoor::feedback {

FeedbackError::FeedbackError(Kind kind, std::string text, std::int64_t status, std::string code,
                             std::string detail)
    : std::runtime_error(std::move(text)),
      kind_(kind),
      status_(status),
      code_(std::move(code)),
      detail_(std::move(detail)) {}

// The hint serves as both the shown text and the detail. It is copied, not moved, because both
// arguments read it and their evaluation order is not fixed.
FeedbackError FeedbackError::server(std::int64_t status, std::string code, std::string hint) {
    return FeedbackError(Kind::server, hint, status, std::move(code), hint);
}

FeedbackError FeedbackError::offline(const std::string& serviceHost, std::string reason) {
    return FeedbackError(Kind::offline,
                         "Couldn't reach " + serviceHost + " (" + reason + "). Clipmoor will retry.", 0, {},
                         reason);
}

FeedbackError FeedbackError::fileChanged(std::string name) {
    return FeedbackError(Kind::fileChanged,
                         name + " changed or was removed before it was sent. Attach it again.", 0, {}, name);
}

// Being offline, 429 and statuses from 500 up may pass with time. Other statuses, such as 404, and
// a changed file would fail the same way again.
bool FeedbackError::isRetryable() const {
    return kind_ == Kind::offline || (kind_ == Kind::server && (status_ == 429 || status_ >= 500));
}

namespace {

class NetworkFeedbackHTTP final : public FeedbackHTTP {
  public:
    explicit NetworkFeedbackHTTP(std::chrono::milliseconds timeout) : timeout_(timeout) {}
    FeedbackResponse send(FeedbackRequest request, std::stop_token stop) override {
        // The network layer watches an atomic flag, not a stop token, so the callback carries the
        // stop over. The flag is declared first and so destroyed last: the callback's destructor
        // waits for a running callback, which may still write to it. If the stop was already
        // requested, the callback runs at once.
        std::atomic<bool> cancelled{false};
        std::stop_callback onStop(stop, [&] { cancelled = true; });
        net::HttpRequest http;
        http.method = std::move(request.method);
        http.url = std::move(request.url);
        http.headers = std::move(request.headers);
        if (request.body)
            http.body = std::move(*request.body);
        // Connecting gets at most 15 s of the total: a 120 s timeout allows 15 s to connect, a 5 s
        // timeout allows 5 s.
        http.options.limits.connectTimeout =
            std::min<std::chrono::milliseconds>(timeout_, std::chrono::seconds(15));
        http.options.limits.totalTimeout = timeout_;
        // The report and its bearer token are meant for the address in the request, so redirects
        // are not followed.
        http.options.redirects = net::Redirects::none;
        http.options.cancel = &cancelled;
        try {
            net::HttpResponse response = net::send(http);
            return FeedbackResponse{response.status, std::move(response.body)};
        } catch (const net::FetchError& error) {
            // An aborted transfer arrives as the same FetchError as a network failure; the flag
            // and the token tell them apart.
            if (cancelled || stop.stop_requested())
                throw FeedbackCancelled();
            throw FeedbackTransportFailure(error.what());
        }
    }

  private:
    std::chrono::milliseconds timeout_;
};

}  // namespace

std::shared_ptr<FeedbackHTTP> makeNetworkFeedbackHTTP(std::chrono::milliseconds timeout) {
    return std::make_shared<NetworkFeedbackHTTP>(timeout);
}

FeedbackClient::FeedbackClient(std::string base, std::string serviceHost, std::shared_ptr<FeedbackHTTP> http)
    : base_(std::move(base)), serviceHost_(std::move(serviceHost)), http_(std::move(http)) {}

std::string FeedbackClient::address(std::initializer_list<std::string_view> segments) const {
    std::string url = base_;
    // A slash is added only where none is present, so bases ending in "/api" and "/api/" both give
    // "/api/v1/feedback". Segments are encoded one by one; the separating slashes are added here,
    // unencoded.
    for (std::string_view segment : segments) {
        if (url.empty() || url.back() != '/')
            url += '/';
        url += percentEncodedSegment(segment);
    }
    return url;
}

std::string FeedbackClient::perform(FeedbackRequest request, std::stop_token stop) const {
    // A stop requested before the call leaves the service untouched.
    if (stop.stop_requested())
        throw FeedbackCancelled();
    FeedbackResponse response;
    try {
        response = http_->send(std::move(request), stop);
    } catch (const FeedbackCancelled&) {
        throw;
    } catch (const std::exception& error) {
        // A failure after a stop counts as the cancel; reported as offline, it would look
        // retryable.
        if (stop.stop_requested())
            throw FeedbackCancelled();
        throw FeedbackError::offline(serviceHost_, error.what());
    }
    if (response.status >= 200 && response.status <= 299)
        return std::move(response.body);
    // An error answer need not be JSON. A 502 with an HTML page gets the code "http_502" and the
    // text "The server answered 502."
    std::optional<JSONValue> body;
    try {
        body = JSONValue::parse(response.body);
    } catch (const JSONDecodingError&) {
    }
    // These pointers lead into body, which must stay alive until the throw below has copied the
    // strings.
    const std::string* code =
        body ? (body->get("error") ? body->get("error")->asString() : nullptr) : nullptr;
    const std::string* hint = body ? (body->get("hint") ? body->get("hint")->asString() : nullptr) : nullptr;
    std::string status = std::to_string(response.status);
    throw FeedbackError::server(response.status, code ? *code : "http_" + status,
                                hint ? *hint : "The server answered " + status + ".");
}

FeedbackTicket FeedbackClient::create(const FeedbackReport& report, std::stop_token stop) const {
    std::string body = perform(FeedbackRequest{"POST",
                                               address({"v1", "feedback"}),
                                               {{"content-type", "application/json"}},
                                               report.json().encode()},
                               stop);
    return json::decodeText<FeedbackTicket>(body);
}

void FeedbackClient::uploadPart(const FeedbackTicket& ticket, const std::string& attachment,
                                std::int64_t part, std::string_view data, std::stop_token stop) const {
    // The address names the attachment and the part number, so sending a part again goes to the
    // same place. The data is copied into the request, which then owns its body.
    perform(
        FeedbackRequest{
            "PUT",
            address({"v1", "feedback", ticket.id, "attachments", attachment, "parts", std::to_string(part)}),
            {{"authorization", "Bearer " + ticket.uploadToken}, {"content-type", "application/octet-stream"}},
            std::string(data)},
        stop);
}

DonePartsMap FeedbackClient::status(const std::string& id, const std::string& token,
                                    std::stop_token stop) const {
    std::string body = perform(
        FeedbackRequest{"GET", address({"v1", "feedback", id}), {{"authorization", "Bearer " + token}}, {}},
        stop);
    JSONValue answer = JSONValue::parse(body);
    // Reads leniently: {"attachments":[{"id":"a","done":[1,2]},{"id":"b"}]} gives a with parts 1
    // and 2, and b with an empty set. Without an attachments array the map is empty.
    DonePartsMap done;
    const JSONValue* attachments = answer.get("attachments");
    if (!attachments || !attachments->asArray())
        return done;
    for (const JSONValue& element : *attachments->asArray()) {
        const JSONValue* id = element.get("id");
        if (!id || !id->asString())
            continue;
        std::set<std::int64_t> parts;
        if (const JSONValue* list = element.get("done"); list && list->asArray())
            for (const JSONValue& number : *list->asArray())
                if (auto value = number.intValue())
                    parts.insert(*value);
        // An attachment with nothing uploaded is still listed; a repeated id keeps its last set.
        done[*id->asString()] = std::move(parts);
    }
    return done;
}

void FeedbackClient::complete(const std::string& id, const std::string& token, std::stop_token stop) const {
    // The answer's body is ignored: returning without an exception means a 2xx status.
    perform(FeedbackRequest{"POST",
                            address({"v1", "feedback", id, "complete"}),
                            {{"authorization", "Bearer " + token}, {"content-type", "application/json"}},
                            "{}"},
            stop);
}

void FeedbackClient::cancel(const std::string& id, const std::string& token, std::stop_token stop) const {
    // A refusal throws as in the other calls, so a caller that merely cleans up has to handle it.
    perform(
        FeedbackRequest{
            "DELETE", address({"v1", "feedback", id}), {{"authorization", "Bearer " + token}}, {}},
        stop);
}

}  // namespace clipmoor::feedback
