/*
 * Runs the Python service as a child process and talks to it over HTTP. The constructor learns the
 * port from a file the child writes and builds base_ from it; control() and state() depend on that
 * address, and the destructor ends the child.
 */
#include "FeedbackTesting/LoopbackFeedbackService.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "DemoCore/documents/AtomicFile.h"
#include "DemoCore/net/HttpClient.h"

namespace clipmoor::feedback::testing {

LoopbackFeedbackService::LoopbackFeedbackService(const std::filesystem::path& script,
                                                 const std::filesystem::path& folder) {
    // The folder must hold no port file from an earlier run, since the first one that can be read
    // ends the wait.
    const std::filesystem::path portFile = folder / "feedback-service.port";
    child_ = ChildProcess::spawn("/usr/bin/python3", {script.string(), portFile.string()}, {});
    // Waiting on a real child: it writes its port once it listens.
    for (int i = 0; i < 1000; ++i) {
        if (std::optional<std::string> port = readRegularFile(portFile, 16)) {
            base_ = "http://127.0.0.1:" + *port;
            return;
        }
        // A child that has exited will write no port, so the wait ends early instead of using up
        // its 1000 rounds of 10 ms.
        if (!child_->isRunning())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("the feedback service did not start");
}

LoopbackFeedbackService::~LoopbackFeedbackService() {
    child_->end(2);
}

void LoopbackFeedbackService::control(const JSONValue& settings) const {
    net::HttpRequest request;
    request.method = "POST";
    request.url = base_ + "/_control";
    request.body = settings.encode();
    request.headers = {{"content-type", "application/json"}};
    if (net::send(request).status != 200)
        throw std::runtime_error("the feedback service refused the control request");
}

JSONValue LoopbackFeedbackService::state() const {
    net::HttpRequest request;
    request.url = base_ + "/_state";
    // The state lists the reports and requests so far, so the response may grow to 64 MiB.
    request.maxResponseBytes = 64 * 1024 * 1024;
    return JSONValue::parse(net::send(request).body);
}

}  // namespace clipmoor::feedback::testing
