/*
 * Checks the diagnostics sent with a report: masking of private text, the cuts that keep the
 * payload small, and the choice and copying of crash files. The home folder is passed in as a
 * fixed path, so masked results do not depend on the machine. File tests work in a temporary
 * folder and set modification times themselves, since selection goes by age and name.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Feedback/AttachmentPolicy.h"
#include "Feedback/FeedbackDiagnostics.h"
#include "TestSupport/TemporaryFolder.h"

using namespace clipmoor;
using namespace clipmoor::feedback;
namespace fs = std::filesystem;

namespace {

const fs::path home = "/home/tess";

std::vector<std::string> lines(int count, std::size_t length = 10) {
    std::vector<std::string> out;
    for (int i = 1; i <= count; ++i) {
        std::string line = "line " + std::to_string(i) + " ";
        line.resize(std::max(length, line.size()), 'x');
        out.push_back(line);
    }
    return out;
}

// Two JSON documents, one per line: a short header, then the report itself, as .ips files have it.
const char* crashText = R"({"app_name":"Clipmoor","bundleID":"app.clipmoor.Clipmoor","name":"Clipmoor"}
{"procName":"Clipmoor","exception":{"type":"SIGSEGV"},"threads":[]})";

// The stream is a temporary and closes at the end of its statement; a write flushed after the time
// was set would replace that time.
void touch(const fs::path& path, const std::string& text, fs::file_time_type modified) {
    std::ofstream(path) << text;
    fs::last_write_time(path, modified);
}

}  // namespace

TEST(FeedbackDiagnostics, PayloadKeepsTheLastLinesMaskedThenCut) {
    // Of 350 lines the last 300 are kept, so the first one left is number 51.
    std::vector<std::string> log = lines(350);
    // The secret straddles the cut: masking first means no half of it survives.
    log.back() = std::string(1990, 'a') + " me@example.com and " + std::string(600, 'b');
    CrashLogs::Report crash{"/home/tess/Library/Logs/DiagnosticReports/Clipmoor-1.ips",
                            "Clipmoor",
                            "app.clipmoor",
                            std::nullopt,
                            {"frame /home/tess/src/a.cpp"}};
    JSONValue payload = FeedbackDiagnostics::payload(std::nullopt, log, {crash}, home);
    EXPECT_TRUE(payload.get("doctor")->isNull());
    const auto& recent = *payload.get("recent_log")->asArray();
    ASSERT_EQ(recent.size(), 300u);
    EXPECT_EQ(recent.front(), JSONValue("line 51 xx"));
    const std::string& last = *recent.back().asString();
    // 1990 letters plus " <email> a" make exactly 2000 characters. Cutting before masking would
    // have left " me@exampl", which is no longer recognisable as an address.
    EXPECT_EQ(last.size(), 2000u);
    EXPECT_EQ(last.find("me@"), std::string::npos);
    EXPECT_NE(last.find("<email>"), std::string::npos);
    // The full path is reduced to the file name, a missing exception becomes null, and the home
    // folder is masked in the frames too.
    EXPECT_EQ(*payload.get("crash_reports"),
              JSONValue::parse(R"([{"file":"Clipmoor-1.ips","process":"Clipmoor",
        "exception":null,"crash_tail":["frame ~/src/a.cpp"]}])"));

    // Masking reaches object keys and nested arrays, and leaves numbers and booleans as they are.
    JSONValue doctor = JSONValue::object({{"/home/tess/x", JSONValue::array({"at /home/tess/y", 3, true})}});
    EXPECT_EQ(FeedbackDiagnostics::redacted(doctor, home), JSONValue::parse(R"({"~/x":["at ~/y",3,true]})"));
}

// Fault: a report refused for diagnostics the collector could have shrunk, or the doctor's result cut.
TEST(FeedbackDiagnostics, CappingDropsTheOldestQuarterOfTheLog) {
    JSONValue payload = JSONValue::object(
        {{"doctor", JSONValue()}, {"recent_log", JSONValue::Array{}}, {"crash_reports", JSONValue::Array{}}});
    JSONValue::Array log;
    for (const std::string& line : lines(300, 1990))
        log.emplace_back(line);
    JSONValue big = payload.setting("recent_log", JSONValue(log));
    // Each line takes 1990 characters plus quotes and a comma, so 300 of them come to about 597900
    // bytes, well over the limit.
    ASSERT_GT(big.jsonString().size(), 590000u);
    JSONValue capped = FeedbackDiagnostics::capped(big);
    EXPECT_LE(capped.jsonString().size(), AttachmentPolicy::maxDiagnosticsBytes);
    // 300 -> 225 (75 dropped) fits no more than 262 lines of about 2 kB.
    EXPECT_EQ(capped.get("recent_log")->asArray()->size(), 225u);
    // Index 75 is the first survivor, which shows that the lines were taken from the old end.
    EXPECT_EQ(capped.get("recent_log")->asArray()->front(), log[75]);

    // The doctor's text alone is over the limit. The log is emptied, the doctor's result stays
    // whole, and the payload is then still too large: capping gives up only the log here.
    JSONValue hugeDoctor = big.setting("doctor", JSONValue(std::string(600000, 'd')));
    JSONValue kept = FeedbackDiagnostics::capped(hugeDoctor);
    EXPECT_TRUE(kept.get("recent_log")->asArray()->empty());
    EXPECT_EQ(kept.get("doctor")->asString()->size(), 600000u);

    // Exactly at the limit: unchanged.
    std::string pad(AttachmentPolicy::maxDiagnosticsBytes - std::string(R"({"recent_log":["",""]})").size(),
                    'p');
    // The pad is the limit less the size of the same object with empty strings, so the encoded
    // text meets the limit to the byte. The second, empty entry would be lost or kept visibly if
    // capping started too early.
    JSONValue exact = JSONValue::object({{"recent_log", JSONValue::array({pad, ""})}});
    ASSERT_EQ(exact.jsonString().size(), AttachmentPolicy::maxDiagnosticsBytes);
    EXPECT_EQ(FeedbackDiagnostics::capped(exact), exact);
}

// Selection needs the app's name with its separator, a lower-case .ips or .crash ending and an age
// of at most 30 days, and lists the newest first. The files with wrong names are the newest, so
// one accepted by mistake would come out at the front.
TEST(FeedbackDiagnostics, CrashReportFilesOfTheAppOnly) {
    clipmoor::testing::TemporaryFolder folder;
    // Whole seconds keep the edge exact: an age of 30 days is accepted and one second more is not.
    SystemTime now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    auto fileTime = [&](std::chrono::seconds age) { return std::chrono::file_clock::from_sys(now - age); };
    touch(folder / "Clipmoor-2024-01-01.ips", crashText, fileTime(std::chrono::seconds(100)));
    touch(folder / "clipmoor-mcp_2024-01-01.crash", "not a report", fileTime(std::chrono::seconds(200)));
    touch(folder / "Other-2024.ips", crashText, fileTime(std::chrono::seconds(1)));
    touch(folder / "Clipmoor-2024.IPS", crashText, fileTime(std::chrono::seconds(1)));
    touch(folder / "Clipmoor.ips", crashText, fileTime(std::chrono::seconds(1)));
    touch(folder / "Clipmoor-edge.ips", crashText, fileTime(std::chrono::seconds(30 * 86400)));
    touch(folder / "Clipmoor-old.ips", crashText, fileTime(std::chrono::seconds(30 * 86400 + 1)));

    auto found = FeedbackDiagnostics::crashReports(folder.path(), 5, now, 30);
    EXPECT_EQ(found, (std::vector<fs::path>{folder / "Clipmoor-2024-01-01.ips",
                                            folder / "clipmoor-mcp_2024-01-01.crash",
                                            folder / "Clipmoor-edge.ips"}));
    EXPECT_EQ(FeedbackDiagnostics::crashReports(folder.path(), 1, now, 30).size(), 1u);
    EXPECT_TRUE(FeedbackDiagnostics::crashReports(folder / "missing", 5, now, 30).empty());

    auto entries = FeedbackDiagnostics::crashEntries(found);
    // Three files were found, but the one holding "not a report" cannot be parsed and is left out
    // without an error.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].process, "Clipmoor");
}

TEST(FeedbackDiagnostics, RedactedCopiesKeepTheirNames) {
    clipmoor::testing::TemporaryFolder folder;
    std::ofstream(folder / "Clipmoor-1.ips") << "at /home/tess/secret";
    std::ofstream(folder / "Clipmoor-2.crash") << "plain";
    // These bytes are not valid UTF-8, so no copy of this file is made; the other two still come
    // back, in the order given.
    std::ofstream(folder / "Clipmoor-3.crash") << "\xff\xfe bad";
    auto copies = FeedbackDiagnostics::redactedCopies(
        {folder / "Clipmoor-1.ips", folder / "Clipmoor-2.crash", folder / "Clipmoor-3.crash"},
        folder / "copies", home);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].name, "Clipmoor-1.ips");
    EXPECT_EQ(copies[1].name, "Clipmoor-2.crash");
    EXPECT_EQ(copies[0].origin, AttachmentOrigin::crashReport);
    // Read back from the copy's own path, to check that the masked text is what was written to
    // disk.
    std::ifstream in(copies[0].url);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "at ~/secret");
}
