// A child program crashed on purpose under the real handler and report helper: it dies by its
// signal, its report parses and names the function, and the next launch turns it into one
// "$exception" event whose first frame addr2line maps back to that function.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "DemoCore/doctor/CrashReports.h"
#include "DemoCore/documents/AtomicFile.h"
#include "DemoCore/process/ChildProcess.h"
#include "DemoCore/process/Shell.h"
#include "Telemetry/CrashReports.h"
#include "TestSupport/BuildPaths.h"
#include "TestSupport/Eventually.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

using namespace std::chrono_literals;

#if defined(CLIPMOOR_CRASH_CHILD)

std::vector<std::filesystem::path> reportsIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == ".ips")
            found.push_back(entry.path());
    return found;
}

// The function addr2line names at an offset of the crash child.
std::string functionAt(const std::string& frame) {
    const std::string offset = frame.substr(frame.find('+') + 1);
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%llx", std::stoull(offset));
    const auto found = Shell::find("addr2line", {});
    if (!found)
        return "(no addr2line)";
    const auto result = Shell::run(*found, {"-f", "-C", "-e", CLIPMOOR_CRASH_CHILD, hex});
    return result.stdoutText().substr(0, result.stdoutText().find('\n'));
}

// Catches a crash that leaves no report (a handler on the crashed stack, a worker thread started
// without an alternate stack of its own, a helper not allowed to
// trace), a process that does not die by its own signal afterwards, frames that start inside the
// handler rather than at the crash, and a report turned into an event at every launch.
TEST(CrashHandler, CrashedChildIsReportedOnce) {
    struct Case {
        const char* how;
        int signal;
        const char* function;  // the first frame's, when it is the child's own
    };
    for (const Case& c : {Case{"null", SIGSEGV, "writeThroughNull"}, Case{"recursion", SIGSEGV, "recurse"},
                          Case{"thread", SIGSEGV, "writeThroughNull"},
                          Case{"thread-recursion", SIGSEGV, "recurse"}, Case{"abort", SIGABRT, nullptr}}) {
        SCOPED_TRACE(c.how);
        testing::TemporaryFolder folder;
        const std::filesystem::path reports = folder / "DiagnosticReports";
        const Shell::Result result = Shell::run(
            CLIPMOOR_CRASH_CHILD, {CLIPMOOR_CRASH_REPORT, reports.string(), c.how}, {.timeout = 60s});
        EXPECT_EQ(result.status, c.signal) << result.stderr;
        const auto written = reportsIn(reports);
        ASSERT_EQ(written.size(), 1u) << result.stderr;
        EXPECT_EQ(std::filesystem::status(written[0]).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        const auto text = readRegularFile(written[0], 1 << 20);
        ASSERT_TRUE(text);
        const auto parsed = CrashLogs::Report::parse(*text, written[0].string());
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->process, "crash-child");
        std::string tail;
        for (const std::string& line : parsed->tail)
            tail += line + "\n";
        EXPECT_NE(tail.find(c.function ? c.function : "abort"), std::string::npos) << tail;

        UserDefaults defaults(folder / "defaults.json");
        const auto exceptions = CrashReports::collectNew(reports, defaults);
        ASSERT_EQ(exceptions.size(), 1u);
        EXPECT_EQ(exceptions[0].type, "signal_" + std::to_string(c.signal));
        EXPECT_EQ(exceptions[0].extra.at("crashed_version"), JSONValue("1.0 (7)"));
        ASSERT_FALSE(exceptions[0].frames.empty());
        if (c.function) {
            EXPECT_TRUE(exceptions[0].frames[0].starts_with("crash-child+")) << exceptions[0].frames[0];
            EXPECT_NE(functionAt(exceptions[0].frames[0]).find(c.function), std::string::npos)
                << exceptions[0].frames[0] << " " << functionAt(exceptions[0].frames[0]);
        }
        EXPECT_TRUE(CrashReports::collectNew(reports, defaults).empty()) << "reported twice";
    }
}

std::optional<double> hangSeconds(const std::filesystem::path& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (!entry.path().string().ends_with("-hang.json"))
            continue;
        if (auto text = readRegularFile(entry.path(), 1 << 16)) {
            // The parsed record outlives the pointer into it.
            const JSONValue record = JSONValue::parse(*text);
            if (const JSONValue* seconds = record.get("hang_seconds"))
                return seconds->numberValue();
        }
    }
    return std::nullopt;
}

// A child whose main thread stalls is killed 2 s into the hang, as a user ends a frozen app. Catches
// a hang that leaves no record when the process dies in it (the record must be on disk while the
// hang lasts), a sample that does not show the stalled main thread, and a hang reported at every
// launch.
TEST(HangWatchdog, HungChildKilledIsReportedOnceAtTheNextLaunch) {
    testing::TemporaryFolder folder;
    const std::filesystem::path reports = folder / "DiagnosticReports";
    auto child =
        ChildProcess::spawn(CLIPMOOR_CRASH_CHILD, {CLIPMOOR_CRASH_REPORT, reports.string(), "hang"}, {});
    ASSERT_TRUE(testing::eventually([&] { return hangSeconds(reports).value_or(0) >= 2.0; }, 30s))
        << hangSeconds(reports).value_or(-1);
    child->signal(SIGKILL);
    child->waitForExit();
    EXPECT_EQ(child->exitStatus(), 128 + SIGKILL);

    UserDefaults defaults(folder / "defaults.json");
    const auto exceptions = CrashReports::collectNew(reports, defaults);
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_EQ(exceptions[0].kind, "hang");
    EXPECT_EQ(exceptions[0].extra.at("crashed_version"), JSONValue("1.0 (7)"));
    const auto ms = exceptions[0].extra.at("hang_ms").intValue().value_or(0);
    EXPECT_GE(ms, 2000);
    EXPECT_LT(ms, 10000);
    EXPECT_TRUE(std::any_of(exceptions[0].frames.begin(), exceptions[0].frames.end(),
                            [](const std::string& frame) {
                                return frame.starts_with("crash-child+") &&
                                       functionAt(frame).find("stallMainThread") != std::string::npos;
                            }))
        << (exceptions[0].frames.empty() ? "no frames" : exceptions[0].frames.front());
    EXPECT_TRUE(CrashReports::collectNew(reports, defaults).empty()) << "reported twice";
}

#endif

// Catches a damaged or foreign file taken for a report, and a summary that loses the signal,
// reason or frames of the crashed thread.
TEST(CrashReports, SummaryOfAReport) {
    EXPECT_FALSE(CrashReports::summary("no line break"));
    EXPECT_FALSE(CrashReports::summary("{}\nnot json"));
    const auto made = CrashReports::summary(
        R"j({"app_name":"Clipmoor","app_version":"1.2 (3)"})j"
        "\n"
        R"({"signal_number":11,"termination":{"indicator":"Segmentation fault: 11"},"usedImages":[{"name":"Clipmoor"}],)"
        R"("threads":[{"frames":[{"imageIndex":0,"imageOffset":1}]},{"triggered":true,"frames":[{"imageIndex":0,)"
        R"("imageOffset":4660},{"imageIndex":9,"imageOffset":2}]}]})");
    ASSERT_TRUE(made);
    EXPECT_EQ(*made, (CrashSummary{.appVersion = "1.2 (3)",
                                   .signal = 11,
                                   .terminationReason = "Segmentation fault: 11",
                                   .frames = {"Clipmoor+4660", "?+2"}}));
}

}  // namespace
}  // namespace clipmoor
