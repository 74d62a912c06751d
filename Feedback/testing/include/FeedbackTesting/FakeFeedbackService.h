#pragma once
// The feedback service of the tests, in memory behind the transport seam: it keeps reports, their
// parts and their states as the real one does, records every request, and answers with injected
// statuses or transport failures where a test asks for them.

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Feedback/FeedbackClient.h"

namespace clipmoor::feedback::testing {

class FakeFeedbackService final : public FeedbackHTTP {
  public:
    struct Stored {
        std::string token;
        std::vector<FeedbackTicket::Attachment> attachments;
        std::map<std::string, std::map<std::int64_t, std::string>> parts;
        bool completed = false;
        bool cancelled = false;
    };
    struct Injection {
        std::string method;
        std::string pathPart;     // matched anywhere in the path
        std::int64_t status = 0;  // 0: no answer (transport failure)
        int times = 1;
    };

    std::int64_t partSize = 4;
    // Called before each request is answered (a test cancels from here).
    std::function<void(const FeedbackRequest&)> onRequest;
    // Replaces the ticket the service hands out (bad tickets).
    std::function<void(FeedbackTicket&)> editTicket;

    void inject(Injection injection) {
        std::lock_guard guard(lock_);
        injections_.push_back(std::move(injection));
    }
    // "METHOD path" of every request, the base address left out.
    std::vector<std::string> requests() const {
        std::lock_guard guard(lock_);
        return requests_;
    }
    std::vector<FeedbackRequest> fullRequests() const {
        std::lock_guard guard(lock_);
        return full_;
    }
    std::size_t count(const std::string& methodAndPathPart) const {
        std::size_t n = 0;
        for (const std::string& request : requests())
            n += request.find(methodAndPathPart) != std::string::npos;
        return n;
    }
    Stored report(const std::string& id) const {
        std::lock_guard guard(lock_);
        return reports_.at(id);
    }
    std::string lastId() const {
        std::lock_guard guard(lock_);
        return lastId_;
    }

    FeedbackResponse send(FeedbackRequest request, std::stop_token stop) override;

  private:
    FeedbackResponse answer(const std::string& method, const std::vector<std::string>& segments,
                            const FeedbackRequest& request);

    mutable std::mutex lock_;
    std::vector<Injection> injections_;
    std::vector<std::string> requests_;
    std::vector<FeedbackRequest> full_;
    std::map<std::string, Stored> reports_;
    std::string lastId_;
    int nextId_ = 1;
};

inline constexpr const char* fakeBase = "https://feedback.test/api";

}  // namespace clipmoor::feedback::testing
