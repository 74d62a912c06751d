#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "DemoCore/errors/ErrorCatalog.h"
#include "DemoCore/errors/ToolError.h"
#include "DemoCore/json/JSONCoding.h"

namespace clipmoor {
namespace {

// A small catalogue stands in for the built-in one so that every fallback rule is visible here.
const ErrorCatalog& testCatalog() {
    static const ErrorCatalog catalog(
        {
            {"stale_index",
             ErrorCatalog::Category::targeting,
             "Stale index",
             "when",
             std::nullopt,
             {FixStep::toolCall("Look again.", "screen")},
             true,
             std::nullopt,
             false,
             std::nullopt},
            {"xcode_license",
             ErrorCatalog::Category::xcode,
             "Licence",
             "when",
             std::string("Licence not accepted."),
             {FixStep::shell("Accept it.", "sudo xcodebuild -license accept", true)},
             false,
             std::nullopt,
             true,
             std::string("Please accept the Xcode licence.")},
            {"updating",
             ErrorCatalog::Category::connection,
             "Updating",
             "when",
             std::nullopt,
             {FixStep::wait("Wait.")},
             true,
             15000,
             false,
             std::nullopt},
        },
        "https://docs.example/troubleshooting");
    return catalog;
}

TEST(ToolErrorAgentForm, FillsRecoveryFieldsFromTheCatalogue) {
    ToolError error("stale_index", "The screen changed.");
    JSONValue form = error.json(testCatalog());
    EXPECT_EQ(form, JSONValue::object({
                        {"error", "stale_index"},
                        {"code", "stale_index"},
                        {"message", "The screen changed."},
                        {"hint", "The screen changed."},
                        {"retryable", true},
                        {"needs_user", false},
                        {"category", "targeting"},
                        {"fix", JSONValue::array({JSONValue::object(
                                    {{"action", "tool"}, {"text", "Look again."}, {"tool", "screen"}})})},
                        {"docs", "https://docs.example/troubleshooting#stale-index"},
                    }));
}

TEST(ToolErrorAgentForm, ErrorsOwnValuesWinAndEmptyFixSuppressesTheCatalogue) {
    ToolError error("updating", "Updating.",
                    ToolError::Advice{.fix = std::vector<FixStep>{}, .retryable = false});
    JSONValue form = error.json(testCatalog());
    EXPECT_EQ(form.get("fix"), nullptr);
    EXPECT_EQ(*form.get("retryable"), JSONValue(false));
    EXPECT_EQ(*form.get("retry_after_ms"), JSONValue(15000));
    EXPECT_EQ(form.jsonString().find("15000.0"), std::string::npos);
}

TEST(ToolErrorAgentForm, TellUserOnlyWhenTheUserMustAct) {
    ToolError quiet("xcode_license", "h",
                    ToolError::Advice{.needsUser = false, .tellUser = std::string("Say this.")});
    JSONValue quietForm = quiet.json(testCatalog());
    EXPECT_EQ(quietForm.get("tell_user"), nullptr);
    EXPECT_EQ(*quietForm.get("cause"), JSONValue("Licence not accepted."));

    JSONValue fromCatalogue = ToolError("xcode_license", "h").json(testCatalog());
    EXPECT_EQ(*fromCatalogue.get("needs_user"), JSONValue(true));
    EXPECT_EQ(*fromCatalogue.get("tell_user"), JSONValue("Please accept the Xcode licence."));
    const JSONValue& step = (*fromCatalogue.get("fix")->asArray())[0];
    EXPECT_EQ(*step.get("needs_password"), JSONValue(true));
}

TEST(ToolErrorAgentForm, UnknownCodeStillGetsADocsLinkAndOwnDocsWin) {
    JSONValue form = ToolError("brand_new_code", "h", JSONValue()).json(testCatalog());
    EXPECT_EQ(*form.get("retryable"), JSONValue(false));
    EXPECT_EQ(*form.get("needs_user"), JSONValue(false));
    EXPECT_EQ(form.get("category"), nullptr);
    EXPECT_EQ(form.get("fix"), nullptr);
    EXPECT_EQ(*form.get("docs"), JSONValue("https://docs.example/troubleshooting#brand-new-code"));
    ASSERT_NE(form.get("details"), nullptr) << "null details are still present in the agent form";
    EXPECT_TRUE(form.get("details")->isNull());

    ToolError linked("stale_index", "h");
    linked.docs = "https://elsewhere.example/x";
    EXPECT_EQ(*linked.json(testCatalog()).get("docs"), JSONValue("https://elsewhere.example/x"));
}

TEST(FixStepForms, FactoriesSetExactlyTheirFields) {
    FixStep open = FixStep::openURL("Open it.", "https://example.com/a b");
    EXPECT_EQ(open.json(), JSONValue::object({{"action", "open_url"},
                                              {"text", "Open it."},
                                              {"command", "open \"https://example.com/a b\""},
                                              {"url", "https://example.com/a b"}}));
    FixStep shell = FixStep::shell("Run.", "ls", false);
    EXPECT_FALSE(shell.needsPassword.has_value());
    EXPECT_EQ(json::encodeText(shell), R"({"action":"shell","command":"ls","text":"Run."})");
    EXPECT_EQ(json::encodeText(FixStep::shell("Run.", "ls", true)),
              R"({"action":"shell","command":"ls","needsPassword":true,"text":"Run."})");
    EXPECT_EQ(FixStep::editProject("e").json(),
              JSONValue::object({{"action", "edit_project"}, {"text", "e"}}));
    EXPECT_EQ(FixStep::askUser("a").json(), JSONValue::object({{"action", "ask_user"}, {"text", "a"}}));
}

// The coded form is what crosses the IPC channel: an error must come back equal.
TEST(ToolErrorCodedForm, RoundTripsEqual) {
    ToolError full(
        "timeout", "command timed out",
        ToolError::Advice{
            .cause = std::string("slow"),
            .fix = std::vector<FixStep>{FixStep::toolCall("t", "doctor", JSONValue::object({{"a", 1}})),
                                        FixStep::shell("s", "x", true)},
            .retryable = true,
            .retryAfterMs = 9007199254740993,
            .needsUser = true,
            .tellUser = std::string("Tell."),
            .details = JSONValue::object({{"path", "/tmp/x"}})});
    full.docs = "https://d.example/#timeout";
    ToolError emptyFix("x", "y", ToolError::Advice{.fix = std::vector<FixStep>{}});
    for (const ToolError& error : {full, emptyFix, ToolError("a", "b")}) {
        std::string text = json::encodeText(error);
        SCOPED_TRACE(text);
        EXPECT_EQ(json::decodeText<ToolError>(text), error);
    }
    EXPECT_NE(json::encodeText(emptyFix).find("\"fix\":[]"), std::string::npos);
    EXPECT_NE(json::encodeText(full).find("\"retryAfterMs\":9007199254740993"), std::string::npos);
}

TEST(ToolErrorCodedForm, NullDetailsReadBackAbsent) {
    ToolError error("a", "b", JSONValue());
    EXPECT_EQ(json::encodeText(error), R"({"code":"a","details":null,"hint":"b"})");
    EXPECT_FALSE(json::decodeText<ToolError>(json::encodeText(error)).details.has_value());
}

TEST(ToolErrorCodedForm, MalformedRecordsFailToRead) {
    const char* bad[] = {
        R"({"hint":"h"})",
        R"({"code":"c"})",
        R"({"code":1,"hint":"h"})",
        R"({"code":"c","hint":"h","fix":[{"action":"dance","text":"t"}]})",
        R"({"code":"c","hint":"h","fix":[{"action":"info"}]})",
        R"({"code":"c","hint":"h","retryAfterMs":1.5})",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(json::decodeText<ToolError>(text), JSONDecodingError);
    }
    EXPECT_NO_THROW(json::decodeText<ToolError>(R"({"code":"c","hint":"h","cause":null,"future_key":[1]})"));
}

// System errors whose message is in another language, as the user's locale makes them: only the
// error number can tell a full disk.
class TranslatedCategory final : public std::error_category {
  public:
    const char* name() const noexcept override { return "translated"; }
    std::string message(int) const override { return "Auf dem Gerät ist kein Speicherplatz mehr verfügbar"; }
    std::error_condition default_error_condition(int code) const noexcept override {
        return {code, std::generic_category()};
    }
};

TEST(ToolErrorConversion, RecognisesAFullDiskAndKeepsToolErrors) {
    ToolError original("stale_index", "x");
    EXPECT_EQ(ToolError::from(original), original);

    static const TranslatedCategory translated;
    const std::error_code noSpaceCode(ENOSPC, translated);
    std::system_error noSpace(noSpaceCode, "write take");
    EXPECT_EQ(ToolError::from(noSpace).code, "disk_full");
    std::filesystem::filesystem_error fsFull("copy", noSpaceCode);
    EXPECT_EQ(ToolError::from(fsFull).code, "disk_full");
    std::runtime_error described("write failed: No space left on device");
    EXPECT_EQ(ToolError::from(described).code, "disk_full");

    std::system_error other(std::make_error_code(std::errc::permission_denied), "open");
    ToolError internal = ToolError::from(other);
    EXPECT_EQ(internal.code, "internal");
    EXPECT_EQ(internal.hint, other.what());
}

// Catches the file system library's own text ("filesystem error: cannot open: …") reaching an agent
// as "internal" when the path is at fault: each answer names the path and says what to do, by the
// error number, whatever the language of the system's message.
TEST(ToolErrorConversion, APathThatCannotBeUsedIsNamedPlainly) {
    static const TranslatedCategory translated;
    const std::string path = "/home/dev/out/take-1-x_16x9.mp4";
    const struct {
        int number;
        std::string code;
        std::string hint;
    } cases[] = {
        {ENOENT, "not_found", path + " does not exist (it was removed, or a folder above it is missing)."},
        {EACCES, "folder_access_denied",
         "This user is not allowed to use " + path +
             ": its permissions, or those of a folder above it, leave out access."},
        {EPERM, "folder_access_denied",
         "This user is not allowed to use " + path +
             ": its permissions, or those of a folder above it, leave out access."},
        {ENOTDIR, "bad_request", path + " cannot be used: a part of it is a file, not a folder."},
        {EISDIR, "bad_request", path + " is a folder, not a file."},
        {EROFS, "bad_request", path + " is on a read-only file system: name a folder that can be written."},
        {ENAMETOOLONG, "bad_request", path + " is longer than a path can be here."},
        {ENOSPC, "disk_full", ""},
        {EIO, "internal", "cannot open: Auf dem Gerät ist kein Speicherplatz mehr verfügbar [" + path + "]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const std::filesystem::filesystem_error thrown("cannot open", path,
                                                       std::error_code(c.number, translated));
        const ToolError error = ToolError::from(thrown);
        EXPECT_EQ(error.code, c.code);
        if (!c.hint.empty()) {
            EXPECT_EQ(error.hint, c.hint);
        }
        if (c.code != "internal" && c.code != "disk_full") {
            ASSERT_TRUE(error.details);
            EXPECT_EQ(*error.details->get("path"), JSONValue(path));
        }
    }

    // Refused access gets steps of its own: the folder's owner and mode, then access or another folder.
    const ToolError denied = ToolError::from(std::filesystem::filesystem_error(
        "cannot open", path, std::make_error_code(std::errc::permission_denied)));
    const JSONValue agent = denied.json();
    EXPECT_EQ(agent.get("needs_user")->boolValue(), true);
    EXPECT_EQ(agent.get("fix")->asArray()->front().get("command")->stringValue(), "ls -ld " + path);
    EXPECT_NE(agent.get("tell_user")->stringValue()->find(path), std::string::npos);

    // An agent's huge path is quoted as an excerpt.
    const std::string huge(1 << 20, 'x');
    const ToolError missing = ToolError::from(std::filesystem::filesystem_error(
        "cannot open", "/" + huge, std::make_error_code(std::errc::no_such_file_or_directory)));
    EXPECT_LT(missing.json().jsonString().size(), 4096u);
    const ToolError hugeDenied = ToolError::from(std::filesystem::filesystem_error(
        "cannot open", "/" + huge, std::make_error_code(std::errc::permission_denied)));
    EXPECT_LT(hugeDenied.json().jsonString().size(), 4096u);
}

TEST(ToolErrorText, DescriptionAndWithHint) {
    ToolError error("timeout", "command timed out");
    EXPECT_EQ(error.description(), "timeout: command timed out");
    EXPECT_STREQ(error.what(), "timeout: command timed out");
    ToolError renamed = error.withHint("Takes: command timed out");
    EXPECT_EQ(renamed.hint, "Takes: command timed out");
    EXPECT_EQ(renamed.code, "timeout");
}

}  // namespace
}  // namespace clipmoor
