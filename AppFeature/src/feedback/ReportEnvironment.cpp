/*
 * Turns facts about the app and its machine into the environment of a feedback report, and gathers
 * the diagnostics that go with it. Both functions keep no state: the sources and the current time
 * come in as arguments.
 */
#include "AppFeature/feedback/ReportEnvironment.h"

#include "Feedback/FeedbackDiagnostics.h"

namespace clipmoor {

feedback::FeedbackEnvironment reportEnvironment(const ReportFacts& facts) {
    // Absent versions get placeholders, 0.0.0 and 0, so both fields hold a text in every report.
    return feedback::FeedbackEnvironment{facts.shortVersion.value_or("0.0.0"),
                                         facts.bundleVersion.value_or("0"),
                                         facts.channel,
                                         facts.systemName,
                                         facts.hardware,
                                         facts.arch,
                                         facts.installID};
}

JSONValue collectReportDiagnostics(const std::function<JSONValue()>& doctor,
                                   const std::function<std::vector<std::string>()>& recentLog,
                                   const std::filesystem::path& crashReportsFolder,
                                   const std::filesystem::path& home, SystemTime now) {
    JSONValue report;
    try {
        // Whatever the doctor throws, the report goes on with an error entry in its place, so a
        // broken check does not cost the log and crash entries.
        report = doctor();
    } catch (...) {
        report = JSONValue::object({{"error", "doctor did not finish"}});
    }
    std::vector<CrashLogs::Report> crashes = feedback::FeedbackDiagnostics::crashEntries(
        feedback::FeedbackDiagnostics::crashReports(crashReportsFolder, 5, now, 30));
    return feedback::FeedbackDiagnostics::payload(report, recentLog(), crashes, home);
}

}  // namespace clipmoor
