/*
 * Answers client requests from an in-memory report table, with each request passing through send()
 * and then answer(). send() runs the hook, checks for a stop, records the request and looks for a
 * matching injection; answer() sees only requests that no injection took. It routes by method and
 * number of path segments. Reports, records and injections share one mutex, which send() holds
 * from the recording until the answer is built.
 */
#include "FeedbackTesting/FakeFeedbackService.h"

#include <sstream>

#include "DemoCore/json/JSONCoding.h"

namespace clipmoor::feedback::testing {

namespace {
// Empty pieces are dropped, so "/v1/feedback/fb_1" gives {"v1", "feedback", "fb_1"} and the id
// sits at index 2. Percent escapes stay encoded.
std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> segments;
    std::stringstream in(path);
    std::string segment;
    while (std::getline(in, segment, '/'))
        if (!segment.empty())
            segments.push_back(segment);
    return segments;
}
}  // namespace

FeedbackResponse FakeFeedbackService::send(FeedbackRequest request, std::stop_token stop) {
    // A copy runs: a hook may clear or replace itself while it runs.
    if (const auto hook = onRequest)
        hook(request);
    // Checked after the hook, so a stop requested there cancels this very request, which is then
    // not recorded.
    if (stop.stop_requested())
        throw FeedbackCancelled();
    std::string path = request.url.substr(std::string(fakeBase).size());
    // Taken only after the hook has run: the mutex is not recursive, and a hook may call inject()
    // or requests(), which lock it too.
    std::lock_guard guard(lock_);
    requests_.push_back(request.method + " " + path);
    full_.push_back(request);
    for (auto it = injections_.begin(); it != injections_.end(); ++it) {
        if (it->method == request.method && path.find(it->pathPart) != std::string::npos) {
            // Copied out first, because the erase below invalidates the iterator. Both ways out
            // leave the loop at once, so it is not advanced afterwards.
            std::int64_t status = it->status;
            if (--it->times == 0)
                injections_.erase(it);
            if (status == 0)
                throw FeedbackTransportFailure("Connection refused");
            return FeedbackResponse{
                status, R"({"error":"injected","hint":"Injected )" + std::to_string(status) + R"(."})"};
        }
    }
    return answer(request.method, split(path), request);
}

FeedbackResponse FakeFeedbackService::answer(const std::string& method,
                                             const std::vector<std::string>& segments,
                                             const FeedbackRequest& request) {
    if (method == "POST" && segments.size() == 2) {
        JSONValue body = JSONValue::parse(*request.body);
        // Braced initialisers run left to right, so the first report gets the id "fb_1" and the
        // token "tok-2".
        FeedbackTicket ticket{
            "fb_" + std::to_string(nextId_++), "tok-" + std::to_string(nextId_), partSize, {}};
        Stored stored;
        int index = 0;
        for (const JSONValue& file : *body.get("attachments")->asArray()) {
            std::int64_t size = *file.get("size")->intValue();
            // Rounds up: with partSize 4, 4 bytes make 1 part and 5 bytes make 2. An empty file
            // still has one part.
            std::int64_t parts = size == 0 ? 1 : (size - 1) / partSize + 1;
            ticket.attachments.push_back(
                {"att" + std::to_string(++index), *file.get("name")->asString(), parts});
        }
        // Runs before the ticket is stored, so an edited id or token is the one later requests
        // must use. The mutex is held here, so this callback must not call the locking methods.
        if (editTicket)
            editTicket(ticket);
        stored.token = ticket.uploadToken;
        stored.attachments = ticket.attachments;
        reports_[ticket.id] = stored;
        lastId_ = ticket.id;
        return FeedbackResponse{201, json::encodeText(ticket)};
    }
    auto found = segments.size() >= 3 ? reports_.find(segments[2]) : reports_.end();
    if (found == reports_.end())
        return FeedbackResponse{404, R"({"error":"not_found","hint":"No such report."})"};
    Stored& stored = found->second;
    bool authorized = false;
    for (const auto& [name, value] : request.headers)
        authorized |= name == "authorization" && value == "Bearer " + stored.token;
    if (!authorized)
        return FeedbackResponse{401, ""};
    if (method == "PUT" && segments.size() == 7) {
        // Segments 4 and 6 are the attachment id and part number; sending a part again replaces
        // its bytes.
        stored.parts[segments[4]][std::stoll(segments[6])] = *request.body;
        return FeedbackResponse{200, ""};
    }
    if (method == "GET" && segments.size() == 3) {
        JSONValue::Array attachments;
        for (const auto& attachment : stored.attachments) {
            JSONValue::Array done;
            // The map is ordered, so part numbers come out ascending. An attachment without parts
            // gets an empty list.
            for (const auto& [part, bytes] : stored.parts[attachment.id])
                done.emplace_back(part);
            attachments.push_back(
                JSONValue::object({{"id", attachment.id}, {"done", JSONValue(std::move(done))}}));
        }
        return FeedbackResponse{
            200, JSONValue::object({{"attachments", JSONValue(std::move(attachments))}}).encode()};
    }
    if (method == "POST" && segments.size() == 4 && segments[3] == "complete") {
        stored.completed = true;
        return FeedbackResponse{200, "{}"};
    }
    if (method == "DELETE" && segments.size() == 3) {
        // The report stays in the table, so report() can still return it after a cancel.
        stored.cancelled = true;
        return FeedbackResponse{204, ""};
    }
    return FeedbackResponse{400, ""};
}

}  // namespace clipmoor::feedback::testing
