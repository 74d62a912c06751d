#pragma once
// The client of the feedback service's HTTP API, version 1: create a report and get its ticket,
// upload attachments in numbered parts, ask which parts the service holds, complete, cancel. Each
// call is one request, sent once; retries and order belong to the uploader. The service is reached
// through the `FeedbackHTTP` seam: the real one is DemoCore's HTTP client (no redirects, https or
// loopback only), tests use a scripted fake or a loopback service.
//
// The upload token travels only in the Authorization header and is never written to a log or an
// error text. A client is an immutable value; calls may run on any thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "DemoCore/json/JSONCoding.h"
#include "Feedback/FeedbackReport.h"

namespace clipmoor::feedback {

// The errors of the feedback path; what() is the text shown to the user.
class FeedbackError : public std::runtime_error {
  public:
    enum class Kind { server, offline, fileChanged };

    // The service answered outside 200-299: `hint` is the text shown.
    static FeedbackError server(std::int64_t status, std::string code, std::string hint);
    // No answer: "Couldn't reach <host> (<reason>). Clipmoor will retry."
    static FeedbackError offline(const std::string& serviceHost, std::string reason);
    // "<name> changed or was removed before it was sent. Attach it again."
    static FeedbackError fileChanged(std::string name);

    Kind kind() const { return kind_; }
    std::int64_t status() const { return status_; }
    const std::string& code() const { return code_; }
    // The hint, the offline reason or the attachment's name.
    const std::string& detail() const { return detail_; }
    // Offline, or a server status of 429 or 500 and above: tried again, and the report waits.
    bool isRetryable() const;

    friend bool operator==(const FeedbackError& a, const FeedbackError& b) {
        return a.kind_ == b.kind_ && a.status_ == b.status_ && a.code_ == b.code_ && a.detail_ == b.detail_;
    }

  private:
    FeedbackError(Kind kind, std::string text, std::int64_t status, std::string code, std::string detail);
    Kind kind_;
    std::int64_t status_ = 0;
    std::string code_;
    std::string detail_;
};

// The transfer ended because the caller asked it to stop.
class FeedbackCancelled : public std::runtime_error {
  public:
    FeedbackCancelled() : std::runtime_error("The upload was cancelled.") {}
};

struct FeedbackTicket {
    struct Attachment {
        std::string id;
        std::string name;
        std::int64_t parts = 0;
        static auto jsonFields() {
            return std::tuple{json::field("id", &Attachment::id), json::field("name", &Attachment::name),
                              json::field("parts", &Attachment::parts)};
        }
        friend bool operator==(const Attachment&, const Attachment&) = default;
    };

    std::string id;
    std::string uploadToken;
    std::int64_t partSize = 0;
    std::vector<Attachment> attachments;

    static auto jsonFields() {
        return std::tuple{json::field("id", &FeedbackTicket::id),
                          json::field("upload_token", &FeedbackTicket::uploadToken),
                          json::field("part_size", &FeedbackTicket::partSize),
                          json::field("attachments", &FeedbackTicket::attachments)};
    }
    friend bool operator==(const FeedbackTicket&, const FeedbackTicket&) = default;
};

// Attachment id on the service -> part numbers it already holds.
using DonePartsMap = std::map<std::string, std::set<std::int64_t>>;

struct FeedbackRequest {
    std::string method;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
};

struct FeedbackResponse {
    std::int64_t status = 0;
    std::string body;
};

// The seam to the service. Fails only when no answer arrived: FeedbackTransportFailure (the reason
// in what()), or FeedbackCancelled when `stop` was requested during the transfer.
class FeedbackHTTP {
  public:
    virtual ~FeedbackHTTP() = default;
    // The request is taken whole, so a part's bytes are handed on without another copy.
    virtual FeedbackResponse send(FeedbackRequest request, std::stop_token stop) = 0;
};

class FeedbackTransportFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// DemoCore's HTTP client: `timeout` per request (60 s in the app), no redirects, the stop token
// cancels the transfer.
std::shared_ptr<FeedbackHTTP> makeNetworkFeedbackHTTP(
    std::chrono::milliseconds timeout = std::chrono::seconds(60));

class FeedbackClient {
  public:
    // `base` is the service's address (https, or http to loopback in tests); `serviceHost` the host
    // name people see in the offline text.
    FeedbackClient(std::string base, std::string serviceHost, std::shared_ptr<FeedbackHTTP> http);

    const std::string& serviceHost() const { return serviceHost_; }

    FeedbackTicket create(const FeedbackReport& report, std::stop_token stop = {}) const;
    void uploadPart(const FeedbackTicket& ticket, const std::string& attachment, std::int64_t part,
                    std::string_view data, std::stop_token stop = {}) const;
    DonePartsMap status(const std::string& id, const std::string& token, std::stop_token stop = {}) const;
    void complete(const std::string& id, const std::string& token, std::stop_token stop = {}) const;
    void cancel(const std::string& id, const std::string& token, std::stop_token stop = {}) const;

    // The body of a 2xx answer; FeedbackError::server for another status, ::offline without an
    // answer, FeedbackCancelled when stopped.
    std::string perform(FeedbackRequest request, std::stop_token stop) const;

  private:
    std::string address(std::initializer_list<std::string_view> segments) const;

    std::string base_;
    std::string serviceHost_;
    std::shared_ptr<FeedbackHTTP> http_;
};

}  // namespace clipmoor::feedback
