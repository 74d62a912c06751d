/*
 * Checks a feedback report from its making to its JSON forms. Validation returns the first problem
 * as text, or nothing when the report may be sent. The form for the service trims text and leaves
 * out local paths, while the stored form has to give back an equal report. The remaining tests
 * cover what goes into a report: attachment names, the files accepted as attachments, and the
 * hardware name read from a file. Most tests start from a complete report and change only the
 * fields they are about.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "DemoCore/json/JSONCoding.h"
#include "Feedback/AttachmentPolicy.h"
#include "Feedback/FeedbackReport.h"
#include "TestSupport/TemporaryFolder.h"

using namespace clipmoor;
using namespace clipmoor::feedback;

namespace {

// Fills in the whole environment, so a test shows what is left out by clearing fields. Email,
// diagnostics and attachments are left for the test to set.
FeedbackReport reportWith(std::string message) {
    FeedbackReport report;
    report.message = std::move(message);
    report.environment =
        FeedbackEnvironment{"1.2.0", "42", "stable", "Debian 12", "ThinkPad", "x86_64", "id-1"};
    return report;
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file when
// the caller goes on.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

// Fault: a report sent with an empty or oversized message, a bad address or oversized diagnostics,
// or the checks answering in the wrong order.
TEST(FeedbackReportValidation, FirstProblemInOrder) {
    // `expected` without a value means that the report is valid.
    struct Case {
        const char* name;
        std::string message;
        std::optional<std::string> email;
        std::optional<JSONValue> diagnostics;
        std::vector<FeedbackAttachment> attachments;
        std::optional<std::string> expected;
    };
    // Three-byte characters: 20000 of them pass although their bytes exceed 20000.
    std::string euros;
    // 20000 characters of 3 bytes make 60000 bytes, so a limit that counted bytes would refuse
    // this text.
    for (int i = 0; i < 20000; ++i)
        euros += "\xE2\x82\xAC";
    // {"a":"…"} is 8 bytes around the text.
    std::string fits(524288 - 8, 'a');
    std::string badFile = "bad.exe";
    // Blanks are trimmed before counting: two blanks, 20000 letters and a newline are 20003
    // characters and still pass. Diagnostics are measured as encoded JSON, so 524280 letters plus
    // 8 bytes reach exactly 524288 and pass, and one more letter fails. The cases with "before" in
    // their names break two rules at once; they fix the order message, address, diagnostics,
    // attachments, because only the earlier problem may be returned.
    std::vector<Case> cases = {
        {"blank message", " \n\t ", std::nullopt, std::nullopt, {}, "Write a message first."},
        {"20000 characters",
         "  " + std::string(20000, 'x') + "\n",
         std::nullopt,
         std::nullopt,
         {},
         std::nullopt},
        {"20000 three-byte characters", euros, std::nullopt, std::nullopt, {}, std::nullopt},
        {"20001 characters",
         std::string(20001, 'x'),
         std::nullopt,
         std::nullopt,
         {},
         "The message is too long (20000 characters at most)."},
        {"address with blanks", "m", "  me@example.com \n", std::nullopt, {}, std::nullopt},
        {"address of blanks", "m", "   ", std::nullopt, {}, std::nullopt},
        {"no dot after the at sign",
         "m",
         "me@example",
         std::nullopt,
         {},
         "me@example doesn't look like an email address."},
        {"white space inside",
         "m",
         "me @example.com",
         std::nullopt,
         {},
         "me @example.com doesn't look like an email address."},
        {"two at signs",
         "m",
         "a@b@example.com",
         std::nullopt,
         {},
         "a@b@example.com doesn't look like an email address."},
        {"diagnostics at the limit", "m", std::nullopt, JSONValue::object({{"a", fits}}), {}, std::nullopt},
        {"diagnostics a byte over",
         "m",
         std::nullopt,
         JSONValue::object({{"a", fits + "a"}}),
         {},
         "The diagnostics are too large to send."},
        {"empty message before bad address", "", "bad", std::nullopt, {}, "Write a message first."},
        {"bad address before diagnostics",
         "m",
         "bad",
         JSONValue::object({{"a", fits + "a"}}),
         {},
         "bad doesn't look like an email address."},
        {"diagnostics before attachments",
         "m",
         std::nullopt,
         JSONValue::object({{"a", fits + "a"}}),
         {FeedbackAttachment::withSize("/tmp/bad.exe", std::nullopt, 1, AttachmentOrigin::file)},
         "The diagnostics are too large to send."},
        {"attachment problem last",
         "m",
         std::nullopt,
         std::nullopt,
         {FeedbackAttachment::withSize("/tmp/bad.exe", std::nullopt, 1, AttachmentOrigin::file)},
         "bad.exe: this file type can't be attached. Zip it, or use a video, image, text, log, JSON, YAML, "
         "PDF or "
         "ZIP file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FeedbackReport report = reportWith(c.message);
        report.email = c.email;
        report.diagnostics = c.diagnostics;
        report.attachments = c.attachments;
        // Comparing the optionals covers both outcomes: a wrong text, and a problem where none was
        // expected or the reverse.
        EXPECT_EQ(report.validate(), c.expected);
    }
}

// Fault: the service receiving empty keys as nulls, file paths, or untrimmed text.
TEST(FeedbackReportJSON, SentObjectLeavesOutWhatIsAbsent) {
    FeedbackReport report = reportWith("  it broke \n");
    report.email = " me@example.com ";
    // Empty build and channel strings and the unset hardware must drop their keys. The install id
    // is different: it is set, though empty, so it goes out as "".
    report.environment.appBuild.clear();
    report.environment.channel.clear();
    report.environment.hardware.reset();
    report.environment.installID = "";
    report.mcpClient = MCPClientInfo{"Editor", std::nullopt};
    report.attachments = {
        FeedbackAttachment::withSize("/home/me/secret/a.png", std::nullopt, 7, AttachmentOrigin::screenshot)};
    // Email and message are expected without their outer blanks, and the client without a version
    // has only its name.
    JSONValue expected = JSONValue::parse(R"({
        "kind": "bug", "message": "it broke", "source": "app",
        "app": {"version": "1.2.0"}, "os": {"version": "Debian 12", "arch": "x86_64"},
        "attachments": [{"name": "a.png", "size": 7, "origin": "screenshot"}],
        "email": "me@example.com", "mcp_client": {"name": "Editor"}, "install_id": ""})");
    EXPECT_EQ(report.json(), expected);
    // Only the file's name may leave the machine; its folder can reveal the user's name or other
    // private facts.
    EXPECT_EQ(report.json().jsonString().find("/home/me"), std::string::npos);

    // With the version gone too, "app" stays as an empty object instead of vanishing.
    report.environment.appVersion.clear();
    EXPECT_EQ(*report.json().get("app"), JSONValue(JSONValue::Object{}));
}

// Unlike the sent form, the stored one keeps the message untrimmed, so a report read back from the
// outbox equals the one that was saved.
TEST(FeedbackReportJSON, StoredFormRoundTripsAndRefusesUnknownValues) {
    FeedbackReport report = reportWith("  keep my blanks ");
    report.email = "me@example.com";
    report.source = ReportSource::mcp;
    report.mcpClient = MCPClientInfo{"Editor", "1.2"};
    report.diagnostics = JSONValue::object({{"n", 3}});
    report.attachments = {
        FeedbackAttachment::withSize("/tmp/a b%.png", std::nullopt, 9, AttachmentOrigin::crashReport)};
    std::string text = json::encodeText(report);
    // The blank becomes %20 and the percent sign %25. Without escaping the percent sign, a name
    // that contains something like "%20" would be read back as another path.
    EXPECT_NE(text.find("file:///tmp/a%20b%25.png"), std::string::npos) << text;
    EXPECT_EQ(json::decodeText<FeedbackReport>(text), report);

    // Keeps the key and swaps only the value, so "kind":"bug" becomes "kind":"other". The search
    // relies on the encoder writing no blank after the colon.
    for (std::string bad : {std::string(R"("kind":"bug")"), std::string(R"("origin":"crash_report")")}) {
        std::string broken = text;
        broken.replace(broken.find(bad), bad.size(), bad.substr(0, bad.find(':')) + R"(:"other")");
        EXPECT_THROW(json::decodeText<FeedbackReport>(broken), JSONDecodingError) << bad;
    }
    // Both prefixes are 7 characters long, so only the scheme changes; an attachment address that
    // is not a file URL must be refused on reading.
    std::string noURL = text;
    noURL.replace(noURL.find("file://"), 7, "http://");
    EXPECT_THROW(json::decodeText<FeedbackReport>(noURL), JSONDecodingError);
}

TEST(FeedbackAttachmentNames, Cleaned) {
    std::string longStem(246, 'n');
    struct Case {
        std::string name;
        std::string expected;
    };
    // Names are held to 200 bytes by cutting the stem first. 246 letters plus ".MOV" become 196
    // letters plus ".mov", with the extension in lower case. A long name without an extension
    // still gives one byte to the dot: 199 letters and ".". When the extension itself is too long
    // it is cut as well, here to "x." and 198 letters. A name of blanks becomes "file".
    std::vector<Case> cases = {
        {"a/b\\c.txt", "a-b-c.txt"},
        {"   ", "file"},
        {"  report.log \n", "report.log"},
        {longStem + ".MOV", std::string(196, 'n') + ".mov"},
        {std::string(250, 'n'), std::string(199, 'n') + "."},
        {"x." + std::string(260, 'e'), "x." + std::string(198, 'e')},
    };
    for (const Case& c : cases) {
        // Only the first 20 characters go into the trace, which keeps failure output readable for
        // the long names.
        SCOPED_TRACE(c.name.substr(0, 20));
        std::string cleaned = FeedbackAttachment::cleanName(c.name);
        EXPECT_EQ(cleaned, c.expected);
        EXPECT_LE(cleaned.size(), 200u);
    }
    EXPECT_EQ((MCPClientInfo{"Editor", "1.2"}).displayName(), "Editor 1.2");
    EXPECT_EQ((MCPClientInfo{"Editor", std::nullopt}).displayName(), "Editor");
}

// Fault: a FIFO or device attached (its open blocks the upload forever), a link sent as something
// else than the user saw, or a folder attached.
TEST(FeedbackAttachmentFiles, OnlyRegularFilesWithLinksResolved) {
    clipmoor::testing::TemporaryFolder folder;
    writeFile(folder / "real.log", "0123456789");
    std::filesystem::create_symlink(folder / "real.log", folder / "link.log");
    // The link's name looks like a log, but its target is a device without end, so the target's
    // type has to decide.
    std::filesystem::create_symlink("/dev/zero", folder / "zero.log");
    ASSERT_EQ(::mkfifo((folder / "pipe.log").c_str(), 0600), 0);
    std::filesystem::create_directory(folder / "dir.log");

    auto real = FeedbackAttachment::make(folder / "real.log", std::nullopt, AttachmentOrigin::file);
    ASSERT_TRUE(real);
    EXPECT_EQ(real->size, 10);
    EXPECT_EQ(real->name, "real.log");

    auto link = FeedbackAttachment::make(folder / "link.log", std::nullopt, AttachmentOrigin::file);
    ASSERT_TRUE(link);
    // The attachment holds the resolved target, so pointing the link elsewhere later does not
    // change which file is sent. The expected path is made canonical too, since the temporary
    // folder may itself lie behind a link.
    EXPECT_EQ(link->url, std::filesystem::canonical(folder / "real.log"));
    EXPECT_EQ(link->size, 10);

    // These names share the accepted .log ending, so a refusal can only come from what is, or is
    // not, at the path.
    for (const char* refused : {"zero.log", "pipe.log", "dir.log", "missing.log"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(FeedbackAttachment::make(folder / refused, std::nullopt, AttachmentOrigin::file));
    }
}

TEST(FeedbackEnvironmentHardware, ReadsTheProductName) {
    clipmoor::testing::TemporaryFolder folder;
    writeFile(folder / "name", "ThinkPad X1\n");
    // Once the newline is trimmed nothing is left, and that counts as no name instead of an empty
    // one.
    writeFile(folder / "empty", "\n");
    // These two bytes are not valid UTF-8, so they could not be put into the report's JSON as
    // text.
    writeFile(folder / "bad", "\xff\xfe");
    EXPECT_EQ(FeedbackEnvironment::hardwareModel(folder / "name"), "ThinkPad X1");
    EXPECT_EQ(FeedbackEnvironment::hardwareModel(folder / "empty"), std::nullopt);
    EXPECT_EQ(FeedbackEnvironment::hardwareModel(folder / "bad"), std::nullopt);
    EXPECT_EQ(FeedbackEnvironment::hardwareModel(folder / "missing"), std::nullopt);
}
