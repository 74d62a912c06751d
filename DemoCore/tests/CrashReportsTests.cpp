/*
 * Checks how a crash report text is parsed into a process name, bundle id, exception and short
 * tail, how a parsed report becomes an `app_crashed` error, and how the newest matching report in
 * a folder is found. The parsing tests use a fixture and small inline texts, each a JSON header
 * line followed by a JSON body. The search test copies fixtures into one folder and dates them
 * relative to a single start time, so the order of the files comes from the chosen offsets and not
 * from when they were copied.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "DemoCore/doctor/CrashReports.h"
#include "DoctorTestSupport.h"

namespace clipmoor {
namespace {

using namespace doctortest;
using namespace std::chrono_literals;
using SystemClock = std::chrono::system_clock;

// Splits the time into the whole seconds and leftover nanoseconds that `timespec` wants, so 12.5 s
// becomes 12 and 500000000. The cast truncates towards zero, so `when` must not lie before the
// epoch: the leftover would be negative, which `utimensat` rejects. Access and modification time
// get the same value.
void setModified(const fs::path& file, SystemClock::time_point when) {
    auto since = when.time_since_epoch();
    auto secondsPart = std::chrono::duration_cast<std::chrono::seconds>(since);
    timespec times[2];
    for (timespec& t : times) {
        t.tv_sec = secondsPart.count();
        t.tv_nsec = static_cast<long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(since - secondsPart).count());
    }
    // A fatal assertion leaves only this helper, so the calling test still runs on after a failure
    // here.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// Catches members read from the wrong place, a wrong precedence of header over body, and frame
// lines that mishandle symbols, offsets, image indices and source positions.
TEST(CrashReportsTests, ParsesTheTellingFactsOfAReport) {
    fs::path file = fixtures() / "crash/Demo-2025-06-01-120000.ips";
    std::optional<CrashLogs::Report> report = CrashLogs::Report::parse(readFile(file), file.string());
    ASSERT_TRUE(report);
    // The tail starts with the termination and message lines, followed by one line per frame:
    // image, two spaces, then the symbol or a hexadecimal address, with the source position in
    // brackets where there is one. A `?` stands in for an image that could not be named.
    CrashLogs::Report expected{
        file.string(),
        "Demo",
        "com.example.demo",
        "EXC_BREAKPOINT SIGTRAP KERN_INVALID_ADDRESS at 0x0000000000000000",
        {"termination: Trace/BPT trap: 5",
         "message: Demo/ContentView.swift:42: Fatal error: Unexpectedly found nil while unwrapping an "
         "Optional value",
         "libswiftCore.dylib  Swift._assertionFailure(_:_:file:line:flags:)",
         "Demo  ContentView.body.getter (ContentView.swift:42)", "?  0x1000", "?  0x0",
         "?  0xff (main.swift:0)", "?  0x0"},
    };
    EXPECT_EQ(*report, expected);

    ToolError error = CrashLogs::crashError(*report, "Demo App");
    EXPECT_EQ(error.code, "app_crashed");
    EXPECT_EQ(error.hint,
              "Demo App crashed (EXC_BREAKPOINT SIGTRAP KERN_INVALID_ADDRESS at 0x0000000000000000). "
              "Crash log: " +
                  file.string());
    // The cause is built from the first tail line, here the termination; with an empty tail there
    // is no cause, as the next test shows.
    EXPECT_EQ(error.cause, "Crashed in termination: Trace/BPT trap: 5");
    EXPECT_EQ(error.fix, std::nullopt);
    EXPECT_EQ(error.needsUser, std::nullopt);
    JSONValue tail(JSONValue::Array(expected.tail.begin(), expected.tail.end()));
    EXPECT_EQ(error.details, JSONValue::object({{"crash_log", file.string()},
                                                {"process", "Demo"},
                                                {"bundle_id", "com.example.demo"},
                                                {"exception", expected.exception},
                                                {"crash_tail", tail}}));
}

// Catches texts that are not JSON crash reports taken for one, and the fallbacks of the process
// name, the crashed thread, the frame count and the exception text.
TEST(CrashReportsTests, ParsingEdgeCases) {
    // A header with no line break after it is no report, even though it is valid JSON. `{}`
    // followed by a line break is accepted further down, with an empty body.
    EXPECT_EQ(CrashLogs::Report::parse(R"({"app_name":"Demo"})", "/r/Demo.ips"), std::nullopt);
    EXPECT_EQ(CrashLogs::Report::parse("Process: Demo [1]\n{}", "/r/Demo.crash"), std::nullopt);

    // Neither part names a process, so the name comes from the file name up to its first dash:
    // `Foo`. The signal is a number instead of a string and is ignored, which leaves no exception
    // text.
    auto report =
        CrashLogs::Report::parse("{}\n{\"exception\":{\"signal\":7}}", "/r/Foo-2025-01-01-120000.ips");
    ASSERT_TRUE(report);
    EXPECT_EQ(report->process, "Foo");
    EXPECT_EQ(report->bundleId, std::nullopt);
    EXPECT_EQ(report->exception, std::nullopt);
    EXPECT_TRUE(report->tail.empty());
    ToolError plain = CrashLogs::crashError(*report, "Foo");
    EXPECT_EQ(plain.hint, "Foo crashed. Crash log: /r/Foo-2025-01-01-120000.ips");
    EXPECT_EQ(plain.cause, std::nullopt);
    // Absent values stay in the details as empty JSON values, so a reader of the error finds the
    // same keys for every report.
    EXPECT_EQ(*plain.details->get("exception"), JSONValue());
    EXPECT_EQ(*plain.details->get("bundle_id"), JSONValue());

    report = CrashLogs::Report::parse(
        R"({}
{"procName":"Body","bundleInfo":{"CFBundleIdentifier":"com.example.body"},"exception":{"type":"EXC_CRASH"}})",
        "/r/NoDash.ips");
    EXPECT_EQ(report->process, "Body");
    EXPECT_EQ(report->bundleId, "com.example.body");
    EXPECT_EQ(report->exception, "EXC_CRASH");
    // Without a dash to cut at, the whole file name is used, extension included.
    EXPECT_EQ(CrashLogs::Report::parse("{}\n", "/r/NoDash.ips")->process, "NoDash.ips");

    // The first thread has 30 frames and `triggered` false, the second has no flag and no frames.
    // Choosing the second would give an empty tail, and a missing limit would give 30 lines
    // instead of f0 to f11.
    JSONValue::Array frames;
    for (int i = 0; i < 30; ++i)
        frames.push_back(JSONValue::object({{"symbol", "f" + std::to_string(i)}}));
    JSONValue body = JSONValue::object(
        {{"threads", JSONValue::array({JSONValue::object({{"triggered", false}, {"frames", frames}}),
                                       JSONValue::object({{"frames", JSONValue::array({})}})})}});
    report = CrashLogs::Report::parse("{}\n" + body.encode(), "/r/X.ips");
    ASSERT_EQ(report->tail.size(), 12u) << "no thread is triggered: the first thread's frames, at most 12";
    EXPECT_EQ(report->tail.front(), "?  f0");
    EXPECT_EQ(report->tail.back(), "?  f11");
}

// Catches reports found outside the time window, with the wrong extension, of another app, or not
// the newest; and a plain-text report taken for a JSON one.
TEST(CrashReportsTests, LatestReportFindsTheNewestMatchingReport) {
    DoctorFolder folder;
    SystemClock::time_point since = SystemClock::now();
    auto place = [&](const std::string& fixture, const std::string& name, SystemClock::duration offset) {
        fs::copy_file(fixtures() / "crash" / fixture, folder.path() / name);
        setModified(folder.path() / name, since + offset);
    };
    // This report is 1.5 s older than `since` and is still expected for `Demo`, so the window
    // opens a little before the given time.
    place("Demo-2025-06-01-120000.ips", "Demo-2025-06-01-120000.ips", -1500ms);
    place("Demo-2025-06-01-120000.ips", "Demo-old.ips", -2500ms);
    place("Demo-2025-06-01-121500.crash", "Demo-2025-06-01-121500.crash", 30s);  // plain text: never a report
    place("Demo-2025-06-01-120000.ips", "Demo-newest.IPS", 40s);                 // wrong extension case
    place("Demo-2025-06-01-120000.ips", "Demo-newest.ips.txt", 40s);
    place("Renamed-2025-06-01-120500.ips", "Renamed-2025-06-01-120500.ips", 5s);
    place("Helper-2025-06-01-121000.ips", "Helper-2025-06-01-121000.ips", 10s);

    struct Case {
        std::string process;
        std::optional<std::string> bundleId;
        std::optional<std::string> found;  // file name
    };
    // `SomethingElse` is in no file name, so that match has to come from the report's content. A
    // matching bundle id is enough even when the process name is wrong, and then the newest wins:
    // Helper at 10 s beats Demo at -1.5 s.
    for (const Case& c : std::vector<Case>{
             {"Demo", std::nullopt, "Demo-2025-06-01-120000.ips"},
             {"Renamed", std::nullopt, "Renamed-2025-06-01-120500.ips"},
             {"SomethingElse", std::nullopt, "Renamed-2025-06-01-120500.ips"},
             {"Helper", std::nullopt, "Helper-2025-06-01-121000.ips"},
             {"Nope", "com.example.demo", "Helper-2025-06-01-121000.ips"},
             {"Nope", "com.example.body", std::nullopt},
             {"Nope", std::nullopt, std::nullopt},
         }) {
        SCOPED_TRACE(c.process + " " + c.bundleId.value_or("-"));
        std::optional<CrashLogs::Report> report =
            CrashLogs::latestReport(c.process, c.bundleId, since, folder.str());
        if (!c.found) {
            EXPECT_EQ(report, std::nullopt);
            continue;
        }
        ASSERT_TRUE(report);
        EXPECT_EQ(report->path, (folder.path() / *c.found).string());
    }

    // Two matching reports: the later one wins.
    place("Demo-2025-06-01-120000.ips", "Demo-later.ips", 20s);
    // The later copy is placed only after the table has run: at 20 s it would also beat the Helper
    // report at 10 s that the bundle id case expects.
    EXPECT_EQ(CrashLogs::latestReport("Demo", std::nullopt, since, folder.str())->path,
              (folder.path() / "Demo-later.ips").string());
    // A folder that does not exist counts as having no reports and raises no error.
    EXPECT_EQ(CrashLogs::latestReport("Demo", std::nullopt, since, (folder.path() / "missing").string()),
              std::nullopt);
    EXPECT_EQ(CrashLogs::reportsDirectory("/home/dev"), "/home/dev/Library/Logs/DiagnosticReports");
}

}  // namespace
}  // namespace clipmoor
