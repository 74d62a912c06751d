#pragma once
// Crash and hang records of earlier runs turned into "$exception" events at launch, each once.
// The records are the ".ips" reports the crash report helper writes into the reports folder
// (<support folder>/DiagnosticReports); they stay there for problem reports to attach.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "Identity/UserDefaults.h"
#include "Telemetry/CrashSummary.h"

namespace clipmoor::CrashReports {

// The reports folder below the app's support folder.
std::filesystem::path folder(const std::filesystem::path& supportDirectory);

// A report's summary: the build from its header, the signal, the termination reason and the
// crashed thread's frames ("<image>+<offset>"); none when the text is not such a report.
std::optional<CrashSummary> summary(std::string_view report);

// The exceptions of the reports (and the hang watchdog's "-hang.json" records) in the folder that were
// not reported yet, oldest name first; their
// names are kept under "TelemetryCrashReportsSeen" (only those still in the folder), so each is
// reported once even when two launches look at the same time.
std::vector<TelemetryException> collectNew(const std::filesystem::path& folder, UserDefaults& defaults);

}  // namespace clipmoor::CrashReports
