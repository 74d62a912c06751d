#pragma once
// The diagnostics a report may carry: the doctor's result, the recent log lines and short summaries
// of recent crash reports, with private text masked (the one text redactor) and kept under the
// report's size limit by dropping the oldest log lines; and redacted copies of crash reports to
// attach. Stateless; the file routines block on the file system (call them off the main thread).

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/doctor/CrashReports.h"
#include "DemoCore/json/JSONValue.h"
#include "DemoCore/time/Clock.h"
#include "Feedback/FeedbackReport.h"

namespace clipmoor::feedback::FeedbackDiagnostics {

inline constexpr std::size_t maxLogLines = 300;
inline constexpr std::size_t maxLineCharacters = 2000;

// {"doctor", "recent_log", "crash_reports"}: the last 300 lines, each redacted and then cut to 2000
// characters (masking first, so a cut never leaves half a secret), then capped.
JSONValue payload(const std::optional<JSONValue>& doctor, const std::vector<std::string>& log,
                  const std::vector<CrashLogs::Report>& crashes, const std::filesystem::path& home);
// {"file", "process", "exception" (or null), "crash_tail"}.
JSONValue crashEntry(const CrashLogs::Report& report);
// Every key and text masked, recursively; numbers, Booleans and null unchanged.
JSONValue redacted(const JSONValue& value, const std::filesystem::path& home);
// Drops the oldest quarter of "recent_log" (at least one line) until the compact text fits.
JSONValue capped(JSONValue payload);

// The newest `limit` crash reports of the app or its MCP server in the folder (".ips"/".crash",
// named "Clipmoor-", "Clipmoor_", "clipmoor-mcp-" or "clipmoor-mcp_"), modified at most `days` ago.
std::vector<std::filesystem::path> crashReports(const std::filesystem::path& folder, std::size_t limit,
                                                SystemTime now, double days);
// The reports that parse, in order; files are read capped, regular files only.
std::vector<CrashLogs::Report> crashEntries(const std::vector<std::filesystem::path>& files);
// A redacted copy of each readable UTF-8 file in `destination` (made 0700), as attachments.
std::vector<FeedbackAttachment> redactedCopies(const std::vector<std::filesystem::path>& files,
                                               const std::filesystem::path& destination,
                                               const std::filesystem::path& home);

}  // namespace clipmoor::feedback::FeedbackDiagnostics
