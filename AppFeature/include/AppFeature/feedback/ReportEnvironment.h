#pragma once
// What a problem report says about the app and the machine, and the diagnostics it may carry.
// Nothing is cached: every report gets fresh values.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/json/JSONValue.h"
#include "DemoCore/time/Clock.h"
#include "Feedback/FeedbackReport.h"

namespace clipmoor {

struct ReportFacts {
    // The bundle's CFBundleShortVersionString and CFBundleVersion, when they are texts.
    std::optional<std::string> shortVersion;
    std::optional<std::string> bundleVersion;
    std::string channel;
    // The system's name as people read it ("Debian GNU/Linux 12 (bookworm)").
    std::string systemName;
    std::optional<std::string> hardware;
    std::string arch;
    std::optional<std::string> installID;
};

// "0.0.0" and "0" stand for a missing version and build.
feedback::FeedbackEnvironment reportEnvironment(const ReportFacts& facts);

// The diagnostics payload: the doctor's report ({"error": "doctor did not finish"} when it throws),
// the app's newest 5 crash reports of the last 30 days, and the log snapshot taken last (so lines
// logged meanwhile are in it). Blocks on the doctor: call it off the main thread.
JSONValue collectReportDiagnostics(const std::function<JSONValue()>& doctor,
                                   const std::function<std::vector<std::string>()>& recentLog,
                                   const std::filesystem::path& crashReportsFolder,
                                   const std::filesystem::path& home, SystemTime now);

}  // namespace clipmoor
