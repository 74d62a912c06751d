#pragma once
// The python feedback service of the v1 contract (Feedback/testing/feedback_service.py) on
// 127.0.0.1, started for one test and ended with it; faults are injected through its control path.

#include <filesystem>
#include <memory>
#include <string>

#include "DemoCore/json/JSONValue.h"
#include "DemoCore/process/ChildProcess.h"

namespace clipmoor::feedback::testing {

class LoopbackFeedbackService {
  public:
    // Starts the script and waits (real time, at most 10 s) until it listens; throws
    // std::runtime_error when it does not.
    LoopbackFeedbackService(const std::filesystem::path& script, const std::filesystem::path& folder);
    ~LoopbackFeedbackService();

    // "http://127.0.0.1:<port>"
    const std::string& base() const { return base_; }
    // POSTs the control object ({"inject": [...], "part_size": n, "ticket": {...}}).
    void control(const JSONValue& settings) const;
    // {"reports": {...}, "requests": [...]}
    JSONValue state() const;

  private:
    std::unique_ptr<ChildProcess> child_;
    std::string base_;
};

}  // namespace clipmoor::feedback::testing
