#pragma once
// The app's problem reports: the feedback center over the build's feedback service (or, for tests
// of the built app, a loopback service named by CLIPMOOR_APP_TEST_FEEDBACK_BASE), the send_feedback
// tool, and the outbox loop. The windows show drafts through the center's seams.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "AppFeature/DiagnosticsLog.h"
#include "AppFeature/feedback/FeedbackTool.h"
#include "Identity/AppIdentity.h"
#include "Identity/BundleVersion.h"
#include "Identity/UserDefaults.h"

namespace clipmoor {

class AppFeedback {
  public:
    struct Inputs {
        MainExecutor& main;
        const AppIdentity& identity;
        const EnvironmentMap& environment;
        std::filesystem::path home;
        std::filesystem::path bundle;
        // The folder the crash handler writes the app's and its server's crash reports into; a
        // report's diagnostics and the Send Feedback window's Crash Reports read them there.
        std::filesystem::path crashReports;
        const UserDefaults& defaults;
        DiagnosticsLog& log;
        std::filesystem::path libraryRoot;
    };

    explicit AppFeedback(Inputs inputs);

    FeedbackCenter& center() { return *center_; }
    std::shared_ptr<FeedbackTool> tool() const { return tool_; }
    // The doctor's report for a report's diagnostics, once the services can give it (any thread).
    void setDoctor(std::function<JSONValue()> doctor) { doctor_ = std::move(doctor); }

    // The center's window seams, once the windows exist (they are made after the center).
    struct Windows {
        std::function<void(const std::shared_ptr<FeedbackDraft>&)> present;
        std::function<void(const feedback::SentFeedback&)> notice;
        std::function<std::filesystem::path(const std::filesystem::path&)> captureWindow;
    };
    void setWindows(Windows windows) { windows_ = std::move(windows); }

    // The service's address: a loopback address from CLIPMOOR_APP_TEST_FEEDBACK_BASE, else the build's.
    static std::string serviceBase(const EnvironmentMap& environment);
    // The host part of an address ("api.clipmoor.app").
    static std::string hostOf(const std::string& url);

  private:
    SystemClock clock_;
    std::function<JSONValue()> doctor_;
    Windows windows_;
    std::unique_ptr<FeedbackCenter> center_;
    std::shared_ptr<FeedbackTool> tool_;
};

}  // namespace clipmoor
