#pragma once
// The crash report of a filmed app that quit: the newest report of the app written since a moment,
// its few telling facts, and the "app_crashed" error that points the agent at it. Reports are in the
// JSON crash report format (".ips": a JSON header line, then a JSON body); nothing here fails.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/json/JSONValue.h"

namespace clipmoor::CrashLogs {

struct Report {
    std::string path;
    std::string process;
    std::optional<std::string> bundleId;
    // Exception type, signal and subtype joined with single spaces.
    std::optional<std::string> exception;
    // Termination reason, abort message, then up to 12 frames of the crashed thread.
    std::vector<std::string> tail;

    // No value when the text is not a JSON crash report (no line break, or a header that is not
    // JSON). The path is kept as given and names the process when the report does not.
    static std::optional<Report> parse(std::string_view text, const std::string& path);

    // "crash_log", "process", "bundle_id", "exception" (null when absent) and "crash_tail".
    JSONValue details() const;

    friend bool operator==(const Report&, const Report&) = default;
};

// The user's diagnostic reports folder: <home>/Library/Logs/DiagnosticReports. Callers may pass
// any other folder to latestReport; this is only the default.
std::string reportsDirectory(const std::string& home);

// The newest ".ips" or ".crash" report in the folder, modified no earlier than 2 s before `since`,
// whose process is `process`, whose bundle identifier equals `bundleId` (when both are known), or
// whose file name starts with the process name and "-". No value when none matches or the folder
// cannot be read.
std::optional<Report> latestReport(const std::string& process, const std::optional<std::string>& bundleId,
                                   std::chrono::system_clock::time_point since, const std::string& folder);

// "<app> crashed (<exception>). Crash log: <path>", caused "in" the first tail line, with the
// report's details.
ToolError crashError(const Report& report, const std::string& app);

}  // namespace clipmoor::CrashLogs
