/*
 * Drives FeedbackClient against a scripted transport, checking what it sends and how it turns
 * answers into results or errors. Each test sets the answer function, calls the client, then looks
 * at the outcome or at the recorded requests. Statuses that mean failure become server errors, a
 * transport failure becomes offline or a cancellation, and a body that lacks required fields
 * becomes a decoding error.
 */
#include <gtest/gtest.h>

#include "DemoCore/json/JSONValue.h"
#include "Feedback/FeedbackClient.h"

using namespace clipmoor;
using namespace clipmoor::feedback;

namespace {

// Answers every request with one scripted response and keeps what was asked.
class OneAnswer final : public FeedbackHTTP {
  public:
    // Must be set before the first request, since calling an empty std::function throws
    // std::bad_function_call. A test that needs different replies branches on the request inside
    // it.
    std::function<FeedbackResponse(const FeedbackRequest&)> answer;
    std::vector<FeedbackRequest> seen;
    FeedbackResponse send(FeedbackRequest request, std::stop_token) override {
        // Recorded before answering, so a request whose answer throws is kept as well.
        seen.push_back(request);
        return answer(request);
    }
};

struct ClientFixture {
    // Declared before the client, because members are initialised in order and the client is built
    // from this pointer. The fixture keeps its share so that tests can script and read the
    // transport.
    std::shared_ptr<OneAnswer> http = std::make_shared<OneAnswer>();
    FeedbackClient client{"https://feedback.test/api", "feedback.test", http};
};

FeedbackError serverErrorFor(std::int64_t status, std::string body) {
    ClientFixture f;
    f.http->answer = [&](const FeedbackRequest&) { return FeedbackResponse{status, body}; };
    try {
        f.client.complete("fb_1", "tok");
    } catch (const FeedbackError& error) {
        return error;
    }
    // Reached only when complete() did not throw. The placeholder error lets the caller go on with
    // its comparisons after the failure is noted.
    ADD_FAILURE() << "no error for " << status;
    return FeedbackError::fileChanged("none");
}

}  // namespace

// Fault: an error shown without the service's hint, or retried when it must not be.
TEST(FeedbackClient, ServerErrorsCarryStatusCodeAndHint) {
    struct Case {
        std::int64_t status;
        std::string body;
        std::string code;
        std::string hint;
        bool retryable;
    };
    // Code and hint fall back separately: an "error" that is no string gives http_400 while the
    // hint beside it is kept. An empty body or one that is not JSON replaces both. Of these
    // statuses 429, 500, 503 and 599 may be retried; 499 and 0 mark the edges outside the 5xx
    // range.
    for (const Case& c : std::vector<Case>{
             {503, R"({"error":"overloaded","hint":"Try later."})", "overloaded", "Try later.", true},
             {404, "", "http_404", "The server answered 404.", false},
             {400, R"({"error":7,"hint":"Bad field."})", "http_400", "Bad field.", false},
             {429, "", "http_429", "The server answered 429.", true},
             {499, "", "http_499", "The server answered 499.", false},
             {500, "<html>", "http_500", "The server answered 500.", true},
             {599, "", "http_599", "The server answered 599.", true},
             {0, "", "http_0", "The server answered 0.", false},
         }) {
        SCOPED_TRACE(c.status);
        FeedbackError error = serverErrorFor(c.status, c.body);
        EXPECT_EQ(error, FeedbackError::server(c.status, c.code, c.hint));
        EXPECT_EQ(std::string(error.what()), c.hint);
        EXPECT_EQ(error.isRetryable(), c.retryable);
    }
    EXPECT_TRUE(FeedbackError::offline("feedback.test", "refused").isRetryable());
    EXPECT_FALSE(FeedbackError::fileChanged("a.png").isRetryable());
    EXPECT_EQ(std::string(FeedbackError::offline("feedback.test", "refused").what()),
              "Couldn't reach feedback.test (refused). Clipmoor will retry.");
}

// The same transport failure has two meanings, and the stop token tells them apart: without a stop
// it is offline and carries the transport's text, after a stop it is FeedbackCancelled.
TEST(FeedbackClient, NoAnswerIsOfflineAndAStopIsACancellation) {
    ClientFixture f;
    f.http->answer = [](const FeedbackRequest&) -> FeedbackResponse {
        throw FeedbackTransportFailure("Could not resolve host");
    };
    try {
        f.client.cancel("fb_1", "tok");
        FAIL();
    } catch (const FeedbackError& error) {
        EXPECT_EQ(error.kind(), FeedbackError::Kind::offline);
        EXPECT_EQ(error.detail(), "Could not resolve host");
    }
    std::stop_source stop;
    f.http->answer = [&](const FeedbackRequest&) -> FeedbackResponse {
        // The stop comes while the request is under way, so a check made only before sending would
        // not notice it.
        stop.request_stop();
        throw FeedbackTransportFailure("aborted by callback");
    };
    EXPECT_THROW(f.client.uploadPart(FeedbackTicket{"fb_1", "tok", 4, {}}, "a", 1, "abcd", stop.get_token()),
                 FeedbackCancelled);
}

// Fault: the token in the address (where logs and proxies see it), an unescaped id walking the
// path, or headers the service does not read.
TEST(FeedbackClient, RequestsOfTheContract) {
    ClientFixture f;
    f.http->answer = [](const FeedbackRequest& request) {
        // Completing a report is a POST too, so the end of the address is needed to recognise a
        // create.
        if (request.method == "POST" && request.url.ends_with("/v1/feedback"))
            return FeedbackResponse{
                // The unknown "extra" field must not stop the ticket from decoding.
                201, R"({"id":"fb_1","upload_token":"secret","part_size":4,"attachments":[],"extra":1})"};
        // Only whole numbers count as done and repeats merge, so "a" comes to {1, 4}. The entry
        // without an id is dropped, and "b", which has no list, gets an empty set.
        return FeedbackResponse{
            200, R"({"attachments":[{"id":"a","done":[1,2.5,"3",4,1]},{"done":[9]},{"id":"b"}]})"};
    };
    FeedbackReport report;
    report.message = "m";
    FeedbackTicket ticket = f.client.create(report);
    EXPECT_EQ(ticket, (FeedbackTicket{"fb_1", "secret", 4, {}}));
    // The slashes and the space must arrive escaped; a raw "fb/../x" would change which path is
    // addressed.
    f.client.uploadPart(FeedbackTicket{"fb/../x", "secret", 4, {}}, "a b", 3, "abc");
    DonePartsMap done = f.client.status("fb_1", "secret");
    EXPECT_EQ(done, (DonePartsMap{{"a", {1, 4}}, {"b", {}}}));
    f.client.complete("fb_1", "secret");
    f.client.cancel("fb_1", "secret");

    // The requests are in call order: create, part, status, complete, cancel. The indexes below
    // rely on it.
    ASSERT_EQ(f.http->seen.size(), 5u);
    using Headers = std::vector<std::pair<std::string, std::string>>;
    const auto& create = f.http->seen[0];
    EXPECT_EQ(create.url, "https://feedback.test/api/v1/feedback");
    // No authorization header here: the token exists only once this request has been answered.
    EXPECT_EQ(create.headers, (Headers{{"content-type", "application/json"}}));
    // Compared as parsed values, so the spacing of the encoded text does not matter.
    EXPECT_EQ(JSONValue::parse(*create.body), report.json());
    const auto& part = f.http->seen[1];
    EXPECT_EQ(part.method, "PUT");
    EXPECT_EQ(part.url, "https://feedback.test/api/v1/feedback/fb%2F..%2Fx/attachments/a%20b/parts/3");
    EXPECT_EQ(part.headers,
              (Headers{{"authorization", "Bearer secret"}, {"content-type", "application/octet-stream"}}));
    EXPECT_EQ(part.body, "abc");
    EXPECT_EQ(f.http->seen[2].method, "GET");
    EXPECT_FALSE(f.http->seen[2].body);
    EXPECT_EQ(f.http->seen[3].url, "https://feedback.test/api/v1/feedback/fb_1/complete");
    EXPECT_EQ(f.http->seen[3].body, "{}");
    EXPECT_EQ(f.http->seen[4].method, "DELETE");
    for (const auto& request : f.http->seen)
        EXPECT_EQ(request.url.find("secret"), std::string::npos);
}

// A ticket without its upload token and a status that is not JSON are decoding errors, not server
// errors. A status object without "attachments" is valid and means that no parts are known.
TEST(FeedbackClient, AnswersThatDoNotDecodeFail) {
    ClientFixture f;
    f.http->answer = [](const FeedbackRequest&) {
        return FeedbackResponse{201, R"({"id":"fb_1","part_size":4,"attachments":[]})"};
    };
    EXPECT_THROW(f.client.create(FeedbackReport{}), JSONDecodingError);
    f.http->answer = [](const FeedbackRequest&) { return FeedbackResponse{200, "not json"}; };
    EXPECT_THROW(f.client.status("fb_1", "t"), JSONDecodingError);
    f.http->answer = [](const FeedbackRequest&) { return FeedbackResponse{200, "{}"}; };
    EXPECT_TRUE(f.client.status("fb_1", "t").empty());
}
