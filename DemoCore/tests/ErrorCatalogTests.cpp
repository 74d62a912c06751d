/*
 * Pins down the built-in error catalogue: rows found by code that hold a category, texts, retry
 * advice and ordered steps for recovery. Some tests walk the whole catalogue and check rules that
 * its rows share; others compare it with tables written out here, so adding, moving or removing a
 * row also means changing the code list, the retry table and the count of 72. The remaining tests
 * cover what is built on the rows: the JSON document, the advice that ToolError takes from its
 * row, lookup by code and the ranking of similar names.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "BuildSettings/BuildSettings.h"
#include "DemoCore/errors/ErrorCatalog.h"
#include "DemoCore/errors/ToolError.h"

using clipmoor::ErrorCatalog;
using clipmoor::FixStep;
using clipmoor::JSONValue;
using clipmoor::ToolError;
using Category = ErrorCatalog::Category;

namespace {

const ErrorCatalog& catalog() {
    return ErrorCatalog::builtIn();
}

// Throws for an unknown code, so callers can use the result without a null check; GoogleTest
// reports the exception as a failure of the running test. The reference points at the catalogue's
// own row, not at a copy.
const ErrorCatalog::Entry& row(const std::string& code) {
    const ErrorCatalog::Entry* entry = catalog().entry(code);
    if (!entry)
        throw std::runtime_error("no row " + code);
    return *entry;
}

// Runs `sh -n -c command` (parse only, nothing is executed) and gives its exit status.
int shellSyntaxStatus(const std::string& command) {
    // fork returns 0 in the child, which turns into the shell, while the parent goes on to wait
    // for it. The command is passed as one argument, so its quotes reach sh unchanged.
    pid_t child = fork();
    if (child == 0) {
        // The argument list of execl is variadic and must end in a null of pointer type, hence the
        // cast.
        execl("/bin/sh", "sh", "-n", "-c", command.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl could not start the shell. _exit ends the child without running
        // the test program's exit handlers or flushing its copied output buffers, and 127 makes
        // the caller's check for 0 fail.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A shell ended by a signal has no exit status; -1 keeps that apart from the 0 of a clean
    // parse.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// Catches rows in the wrong category or order, missing or extra rows, and a broken join of the tables.
TEST(ErrorCatalog, CategoryTablesHoldTheirRowsInOrder) {
    // Order matters on both levels: the codes of all categories, read one after the other, must
    // give the catalogue's own order.
    const std::vector<std::pair<Category, std::vector<std::string>>> expected{
        {Category::setup,
         {"macos_too_old", "disk_low", "disk_full", "dependency_missing", "axe_missing", "axe_quarantined",
          "axe_broken", "folder_access_prompt", "folder_access_denied", "network_unreachable"}},
        {Category::xcode,
         {"xcode_missing", "xcode_select_clt", "xcode_license", "xcode_first_launch", "xcode_broken"}},
        {Category::simulator,
         {"runtime_missing", "runtime_too_old", "device_type_missing", "simulator_boot_failed",
          "coresimulator_stale", "simulator_accessibility_timeout"}},
        {Category::project,
         {"project_not_found", "project_ambiguous", "scheme_required", "scheme_not_found", "no_app_target"}},
        {Category::build,
         {"build_failed", "compile_error", "signing_failed", "packages_unresolved", "pods_missing",
          "carthage_missing", "swift_version_mismatch"}},
        {Category::app, {"launch_failed", "app_crashed", "login_wall", "accessibility_empty"}},
        {Category::targeting, {"element_not_found", "stale_index", "alert_blocking", "no_focused_field"}},
        {Category::take,
         {"not_prepared", "session_busy", "take_running", "no_take", "caption_required", "recorder_failed",
          "timeout", "driver", "command_failed"}},
        {Category::mac,
         {"permission_missing", "mac_app_not_found", "mac_no_window", "mac_no_status_item",
          "mac_status_item_menu", "window_offscreen", "multiple_displays"}},
        {Category::connection,
         {"app_unreachable", "updating", "rate_limited", "restart_required", "unsupported_version",
          "document_too_large", "document_damaged", "internal"}},
        {Category::exportMedia, {"export_invalid", "audio_unavailable", "take_not_found"}},
        {Category::request, {"bad_request", "not_found", "unknown_tool", "not_implemented"}},
    };
    std::vector<std::string> all;
    std::vector<Category> categories;
    for (const auto& [category, codes] : expected) {
        categories.push_back(category);
        // This loop proves that each listed code exists and sits in its category. It can't notice
        // extra rows or a wrong order; the comparison of the full lists below does that.
        for (const auto& code : codes) {
            SCOPED_TRACE(code);
            all.push_back(code);
            EXPECT_EQ(row(code).category, category);
        }
    }
    std::vector<std::string> actual;
    for (const auto& entry : catalog().all())
        actual.push_back(entry.code);
    EXPECT_EQ(actual, all);
    EXPECT_EQ(actual.size(), 72u);
    // The categories are compared in order too, so moving a block of the table means moving its
    // category as well.
    EXPECT_EQ(ErrorCatalog::allCategories(), categories);
}

// Catches a duplicated code, an unknown category, malformed fix steps, a sentence on a row that
// needs no user (or none where one is needed), a retry delay on a row that is not retryable and a
// documentation link formed any other way than base + "#" + code with hyphens.
TEST(ErrorCatalog, EveryRowIsWellFormed) {
    std::set<std::string> codes;
    for (const auto& entry : catalog().all()) {
        SCOPED_TRACE(entry.code);
        // insert reports false in second when the code was already in the set.
        EXPECT_TRUE(codes.insert(entry.code).second) << "duplicate code";
        EXPECT_FALSE(entry.code.empty());
        // Digits, capitals and hyphens are refused. Since a code can't contain a hyphen, replacing
        // underscores with hyphens for the link never gives two different codes the same anchor.
        EXPECT_TRUE(std::all_of(entry.code.begin(), entry.code.end(),
                                [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; }));
        auto id = ErrorCatalog::id(entry.category);
        ASSERT_FALSE(id.empty());
        // Going from category to id and back must end at the same category, which fails if two
        // categories in use share an id.
        EXPECT_EQ(ErrorCatalog::category(id), entry.category);
        EXPECT_FALSE(ErrorCatalog::title(entry.category).empty());
        EXPECT_FALSE(entry.title.empty());
        EXPECT_FALSE(entry.when.empty());
        // Holds in both directions: a row that needs the user has a sentence to relay, and a row
        // that doesn't has none.
        EXPECT_EQ(entry.tellUser.has_value(), entry.needsUser);
        if (entry.retryAfterMs) {
            EXPECT_TRUE(entry.retryable);
            EXPECT_GT(*entry.retryAfterMs, 0);
        }
        ASSERT_FALSE(entry.fix.empty());
        for (const FixStep& step : entry.fix) {
            SCOPED_TRACE(step.text);
            EXPECT_FALSE(step.text.empty());
            // The action decides which fields a step may fill. Only shell steps may set
            // needsPassword and only tool steps may have arguments, so a new action or field needs
            // its rule here.
            switch (step.action) {
                case FixStep::Action::shell:
                    ASSERT_TRUE(step.command.has_value());
                    EXPECT_FALSE(step.tool || step.url || step.arguments);
                    // Placeholders such as <scheme> are for the agent to fill in; everything else must parse.
                    if (step.command->find('<') == std::string::npos) {
                        // The test for '<' skips the whole command, so one with an input
                        // redirection goes unparsed as well. Parsing checks the syntax only, not
                        // whether the named programs exist.
                        EXPECT_EQ(shellSyntaxStatus(*step.command), 0);
                    }
                    break;
                case FixStep::Action::tool:
                    ASSERT_TRUE(step.tool.has_value());
                    EXPECT_FALSE(step.command || step.url || step.needsPassword);
                    if (step.arguments) {
                        // Arguments are optional, but when present they must be a JSON object and
                        // not a list or a plain value.
                        EXPECT_TRUE(step.arguments->asObject());
                    }
                    break;
                case FixStep::Action::openURL:
                    ASSERT_TRUE(step.url.has_value());
                    // The step carries the address twice, on its own and inside a command that
                    // opens it. The two must agree, and the quotes keep the shell from
                    // interpreting characters of the address.
                    EXPECT_EQ(step.command, "open \"" + *step.url + "\"");
                    EXPECT_FALSE(step.tool || step.arguments || step.needsPassword);
                    break;
                default:
                    // The remaining actions are advice in words, so the text is all they carry.
                    EXPECT_FALSE(step.command || step.tool || step.arguments || step.url ||
                                 step.needsPassword);
            }
        }
        // For example, stale_index becomes stale-index, and the link ends in #stale-index.
        std::string anchor = entry.code;
        std::replace(anchor.begin(), anchor.end(), '_', '-');
        EXPECT_EQ(catalog().docsURL(entry.code), std::string(clipmoor::build::docsBase) + "#" + anchor);
    }
    EXPECT_EQ(catalog().docsBase(), clipmoor::build::docsBase);
    // docsURL adds the '#' itself, so a base that ended in one would give links with two.
    EXPECT_NE(catalog().docsBase().back(), '#');
}

// Catches wrong retry advice, user flags or causes on individual rows.
TEST(ErrorCatalog, RetryAdviceUserFlagsAndCauses) {
    struct Case {
        std::string code;
        bool retryable;
        // Empty means that no delay is advised, which is not the same as a delay of 0. A row can
        // be retryable without a delay, as disk_low is.
        std::optional<std::int64_t> retryAfterMs;
        bool needsUser;
    };
    // Delays are in milliseconds, from 1000 for driver, which is one second, to 3600000 for
    // rate_limited, which is one hour.
    const std::vector<Case> cases{
        {"macos_too_old", false, {}, true},
        {"disk_low", true, {}, false},
        {"disk_full", true, {}, false},
        {"dependency_missing", false, {}, false},
        {"axe_missing", true, {}, false},
        {"axe_quarantined", true, {}, false},
        {"axe_broken", true, {}, false},
        {"folder_access_prompt", true, 5000, true},
        {"folder_access_denied", true, {}, true},
        {"network_unreachable", true, 30000, false},
        {"xcode_missing", false, {}, true},
        {"xcode_select_clt", false, {}, true},
        {"xcode_license", false, {}, true},
        {"xcode_first_launch", false, {}, true},
        {"xcode_broken", true, {}, false},
        {"runtime_missing", true, {}, false},
        {"runtime_too_old", true, {}, false},
        {"device_type_missing", true, {}, false},
        {"simulator_boot_failed", true, 5000, false},
        {"coresimulator_stale", true, 5000, false},
        {"simulator_accessibility_timeout", true, 60000, false},
        {"project_not_found", true, {}, false},
        {"project_ambiguous", true, {}, false},
        {"scheme_required", true, {}, false},
        {"scheme_not_found", true, {}, false},
        {"no_app_target", true, {}, false},
        {"build_failed", true, {}, false},
        {"compile_error", true, {}, false},
        {"signing_failed", true, {}, false},
        {"packages_unresolved", true, 10000, false},
        {"pods_missing", true, {}, false},
        {"carthage_missing", true, {}, false},
        {"swift_version_mismatch", false, {}, true},
        {"launch_failed", true, {}, false},
        {"app_crashed", true, {}, false},
        {"login_wall", false, {}, false},
        {"accessibility_empty", true, {}, false},
        {"element_not_found", true, {}, false},
        {"stale_index", true, {}, false},
        {"alert_blocking", true, {}, false},
        {"no_focused_field", true, {}, false},
        {"not_prepared", true, {}, false},
        {"session_busy", true, 30000, false},
        {"take_running", true, {}, false},
        {"no_take", false, {}, false},
        {"caption_required", true, {}, false},
        {"recorder_failed", true, {}, false},
        {"timeout", true, {}, false},
        {"driver", true, 1000, false},
        {"command_failed", true, {}, false},
        {"permission_missing", true, {}, true},
        {"mac_app_not_found", true, {}, false},
        {"mac_no_window", true, {}, false},
        {"mac_no_status_item", true, {}, false},
        {"mac_status_item_menu", false, {}, false},
        {"window_offscreen", true, {}, false},
        {"multiple_displays", false, {}, false},
        {"app_unreachable", true, 3000, false},
        {"updating", true, 15000, false},
        {"rate_limited", true, 3600000, false},
        {"restart_required", false, {}, true},
        {"unsupported_version", false, {}, false},
        {"document_too_large", false, {}, false},
        {"document_damaged", false, {}, false},
        {"internal", true, {}, false},
        {"export_invalid", true, {}, false},
        {"audio_unavailable", true, {}, false},
        {"take_not_found", false, {}, false},
        {"bad_request", true, {}, false},
        {"not_found", false, {}, false},
        {"unknown_tool", false, {}, false},
        {"not_implemented", false, {}, false},
    };
    // A row added to the catalogue without a line in this table makes the sizes differ. It is an
    // ASSERT because the comparison row by row means little once the table is out of step.
    ASSERT_EQ(cases.size(), catalog().all().size());
    // Only these two rows may have a cause, so giving one to another row fails until its code is
    // added here.
    const std::set<std::string> withCause{"disk_full", "audio_unavailable"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const auto& entry = row(c.code);
        EXPECT_EQ(entry.retryable, c.retryable);
        EXPECT_EQ(entry.retryAfterMs, c.retryAfterMs);
        EXPECT_EQ(entry.needsUser, c.needsUser);
        EXPECT_EQ(entry.cause.has_value(), withCause.count(c.code) == 1);
    }
}

// Catches the doctor step missing from a row that should send the agent to doctor, or placed wrongly.
TEST(ErrorCatalog, DoctorStepRows) {
    // Maps a code to the zero-based place of the doctor step among the row's steps: 0 for
    // dependency_missing means that doctor comes first. Rows not named here must not contain the
    // step at all.
    const std::map<std::string, std::size_t> positions{
        {"disk_low", 2},       {"dependency_missing", 0}, {"xcode_missing", 2},   {"xcode_select_clt", 1},
        {"xcode_license", 1},  {"xcode_first_launch", 1}, {"recorder_failed", 1}, {"driver", 2},
        {"command_failed", 1}, {"permission_missing", 4}, {"app_unreachable", 3}, {"internal", 1},
    };
    const FixStep& doctor = ErrorCatalog::doctorHint();
    EXPECT_EQ(doctor.action, FixStep::Action::tool);
    EXPECT_EQ(doctor.tool, "doctor");
    EXPECT_FALSE(doctor.command || doctor.arguments || doctor.url || doctor.needsPassword);
    for (const auto& entry : catalog().all()) {
        SCOPED_TRACE(entry.code);
        // All places are collected, not just the first, so a row that lists the doctor step twice
        // fails too. Steps are compared whole, so a doctor step with different wording does not
        // count as one.
        std::vector<std::size_t> found;
        for (std::size_t i = 0; i < entry.fix.size(); ++i) {
            if (entry.fix[i] == doctor)
                found.push_back(i);
        }
        auto expected = positions.find(entry.code);
        if (expected == positions.end()) {
            EXPECT_TRUE(found.empty());
        } else {
            EXPECT_EQ(found, std::vector<std::size_t>{expected->second});
        }
    }
}

// Catches tool steps that call the wrong tool or lose their arguments, and sudo steps without the
// password flag.
TEST(ErrorCatalog, ToolArgumentsAndPasswordSteps) {
    struct Case {
        std::string code;
        std::size_t step;
        std::string tool;
        std::string arguments;  // compact JSON, empty for none
    };
    // The number is the zero-based step within the row. The argument text must be written as
    // encode gives it, without spaces, because the comparison is between strings.
    const std::vector<Case> cases{
        {"project_not_found", 0, "list_targets", R"({"path":"."})"},
        {"session_busy", 1, "prepare_macos", R"({"take_over":true})"},
        {"mac_no_window", 0, "prepare_macos", R"({"menu_bar":true})"},
        {"mac_no_status_item", 0, "prepare_macos", R"({"menu_bar":true})"},
        {"driver", 1, "launch_app", R"({"fresh":true})"},
        {"launch_failed", 0, "launch_app", R"({"fresh":true})"},
        {"app_crashed", 2, "launch_app", R"({"fresh":true})"},
        {"internal", 2, "send_feedback", R"({"kind":"bug"})"},
        {"audio_unavailable", 2, "render", R"({"music":{"track":"none"}})"},
        {"alert_blocking", 1, "prepare_ios", R"({"privacy":["photos"]})"},
        {"runtime_missing", 1, "list_targets", ""},
        {"no_focused_field", 0, "type_text", ""},
        {"not_implemented", 0, "update_status", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // at() throws when a row has fewer steps than the case expects, which fails the test
        // instead of reading past the end.
        const auto& step = row(c.code).fix.at(c.step);
        EXPECT_EQ(step.tool, c.tool);
        // Absent arguments become "", while an empty object would encode as "{}", so the two can't
        // be confused.
        EXPECT_EQ(step.arguments ? step.arguments->encode() : "", c.arguments);
    }
    std::vector<std::string> withPassword;
    for (const auto& entry : catalog().all()) {
        for (const auto& step : entry.fix) {
            // rfind with position 0 only looks at the start, so this is true for commands that
            // begin with "sudo " and not for those that use it further on.
            bool sudo = step.command && step.command->rfind("sudo ", 0) == 0;
            // The flag and the sudo prefix must agree both ways, and an unset flag counts as
            // false.
            EXPECT_EQ(step.needsPassword.value_or(false), sudo) << entry.code;
            if (sudo)
                withPassword.push_back(entry.code);
        }
    }
    // A code is added once per sudo step, in catalogue order, so the list also shows that each of
    // these four rows has exactly one such step.
    EXPECT_EQ(withPassword, (std::vector<std::string>{"xcode_select_clt", "xcode_license",
                                                      "xcode_first_launch", "permission_missing"}));
}

// The rows a desktop session on Linux can answer with ask for nothing that exists only on a Mac (a
// settings pane, Finder, a Homebrew cask, /Applications, Spotlight, Spaces).
TEST(ErrorCatalog, RowsOfTheDesktopPathNameNoMacPlace) {
    for (const char* code : {"permission_missing", "mac_app_not_found", "mac_no_window", "mac_no_status_item",
                             "mac_status_item_menu", "app_unreachable", "restart_required",
                             "unsupported_version", "folder_access_denied", "folder_access_prompt"}) {
        SCOPED_TRACE(code);
        const ErrorCatalog::Entry& entry = row(code);
        // The line breaks keep the end of one text and the start of the next from forming a
        // forbidden word together.
        std::string text = entry.title + "\n" + entry.when + "\n" + entry.tellUser.value_or("");
        for (const FixStep& step : entry.fix) {
            text += "\n" + step.text + "\n" + step.command.value_or("") + "\n" + step.url.value_or("");
            // Steps that open an address are refused outright on these rows, whatever the address
            // is.
            EXPECT_NE(step.action, FixStep::Action::openURL);
        }
        // The search is case-sensitive and finds parts of words. "Space," and "Space." stand for
        // the Mac feature, so the ordinary word "space" in lower case stays allowed.
        for (const char* word : {"System Settings", "x-apple", "Finder", "macOS", "open -a", "brew ",
                                 "/Applications", "mdfind", "Space,", "Space."})
            EXPECT_EQ(text.find(word), std::string::npos) << word << " in: " << text;
    }
}

// Catches drift in the texts that are data of the catalogue: settings pane addresses and the
// sentences relayed to the user.
TEST(ErrorCatalog, LiteralTextsOfFullRows) {
    EXPECT_EQ(row("folder_access_denied").fix[0].command, "ls -ld <folder>");
    EXPECT_EQ(row("permission_missing").fix[1].command,
              "dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress");
    EXPECT_EQ(row("macos_too_old").fix[1].url,
              "x-apple.systempreferences:com.apple.Software-Update-Settings.extension");
    EXPECT_EQ(
        row("xcode_select_clt").tellUser,
        "Your Mac uses the Command Line Tools instead of Xcode. Please run this in Terminal and enter your "
        "password: sudo xcode-select --switch /Applications/Xcode.app/Contents/Developer");
    EXPECT_EQ(
        row("rate_limited").fix[1].text,
        "If it can't wait, ask the user to send it themselves with Help > Send Feedback\u2026 in Clipmoor.");
    // The bundle identifier comes from the build settings, so the expected command follows a build
    // with another identifier. The inner command reads the stored path when the step is run, and
    // the quotes around it keep a path with spaces in one piece.
    EXPECT_EQ(row("axe_quarantined").fix[0].command,
              std::string("xattr -d com.apple.quarantine \"$(defaults read ") +
                  clipmoor::build::releaseBundleID + " AXePath)\"");
    EXPECT_EQ(row("axe_missing").fix[0].command,
              std::string("defaults delete ") + clipmoor::build::releaseBundleID + " AXePath");
    // Only the fixed start of the command is compared; the address that follows is left open. The
    // doubled backslash in the source leaves a backslash and an n for curl to read as a line
    // break.
    EXPECT_EQ(row("network_unreachable")
                  .fix[0]
                  .command->rfind("curl -sS -m 5 -o /dev/null -w '%{http_code}\\n' ", 0),
              0u);
    EXPECT_EQ(row("network_unreachable").title.rfind("No connection to ", 0), 0u);
    EXPECT_EQ(row("disk_full").cause, "The disk ran out of space; the file being written is incomplete.");
}

// Catches a catalogue document with missing keys, keys written for absent fields or a changed order.
TEST(ErrorCatalog, DocumentForPrintErrors) {
    JSONValue document = catalog().json();
    ASSERT_TRUE(document.asObject());
    EXPECT_EQ(document.asObject()->size(), 4u);
    // Encoding shows the type as well: the number gives 1, while a string would give "1" with its
    // quotes.
    EXPECT_EQ(document.get("version")->encode(), "1");
    EXPECT_EQ(document.get("docs")->stringValue(), clipmoor::build::docsBase);
    const auto& categories = *document.get("categories")->asArray();
    ASSERT_EQ(categories.size(), 12u);
    // The category called exportMedia in the code is written as "export" in the document; that
    // word is reserved in C++ and can't name an enumerator.
    EXPECT_EQ(categories[10].encode(), R"({"id":"export","title":"Render and export"})");
    const auto& errors = *document.get("errors")->asArray();
    ASSERT_EQ(errors.size(), 72u);
    EXPECT_EQ(errors.front().get("code")->stringValue(), "macos_too_old");
    EXPECT_EQ(errors.back().get("code")->stringValue(), "not_implemented");

    JSONValue clt = row("xcode_select_clt").json(catalog());
    std::vector<std::string> keys;
    for (const auto& [key, value] : *clt.asObject())
        keys.push_back(key);
    // The keys come in alphabetical order. The row has no cause and no retry delay, so neither key
    // may appear, not even with a null value.
    EXPECT_EQ(keys, (std::vector<std::string>{"category", "code", "docs", "fix", "needs_user", "retryable",
                                              "tell_user", "title", "when"}));
    const auto& fix = *clt.get("fix")->asArray();
    // The first step is the sudo command and the second is the doctor step, in agreement with
    // place 1 in the doctor table above.
    EXPECT_EQ(fix[0].get("needs_password")->boolValue(), true);
    EXPECT_EQ(fix[1].encode(), ErrorCatalog::doctorHint().json().encode());
    EXPECT_TRUE(clt.get("docs")->stringValue()->ends_with("#xcode-select-clt"));

    JSONValue prompt = row("folder_access_prompt").json(catalog());
    EXPECT_EQ(prompt.get("retry_after_ms")->encode(), "5000");
    EXPECT_EQ(row("disk_full").json(catalog()).get("cause")->stringValue(), *row("disk_full").cause);
    // get gives a null pointer for a key that isn't there, so this proves that the delay was left
    // out and not written as null.
    EXPECT_EQ(row("stale_index").json(catalog()).get("retry_after_ms"), nullptr);

    std::string text = document.encode(true);
    EXPECT_NE(text, "null");
    EXPECT_LT(text.find("\"categories\""), text.find("\"docs\""));
    // Slashes in links and paths must be written plainly and not as \/, which JSON also permits.
    EXPECT_EQ(text.find("\\/"), std::string::npos);
}

// Catches recovery advice not reaching the agent form from the catalogue, or overriding the error's own.
TEST(ErrorCatalog, AgentFormFallsBackToTheRow) {
    // The error is made from a code and a message only, so the advice read below can only come
    // from the catalogue row.
    JSONValue updating = ToolError("updating", "relaunching").json();
    EXPECT_EQ(updating.get("retryable")->boolValue(), true);
    EXPECT_EQ(updating.get("retry_after_ms")->encode(), "15000");
    EXPECT_EQ(updating.get("category")->stringValue(), "connection");
    ASSERT_EQ(updating.get("fix")->asArray()->size(), 1u);
    EXPECT_EQ(updating.get("fix")->asArray()->at(0).get("action")->stringValue(), "wait");

    ToolError own("updating", "relaunching");
    // False is a value of its own here, not a missing one. The row says true, so a fallback that
    // tested for truth instead of presence would overwrite it.
    own.retryable = false;
    EXPECT_EQ(own.json().get("retryable")->boolValue(), false);

    JSONValue license = ToolError("xcode_license", "not accepted").json();
    EXPECT_EQ(license.get("needs_user")->boolValue(), true);
    EXPECT_EQ(license.get("tell_user")->stringValue(), row("xcode_license").tellUser);
}

// Catches a lookup that is not exact, and an index that keeps the last of two rows with one code.
TEST(ErrorCatalog, LookupIsExactAndKeepsTheFirstRow) {
    // The lookup folds neither case nor hyphens: the hyphenated form belongs to links and does not
    // find a row.
    EXPECT_EQ(catalog().entry("Stale_Index"), nullptr);
    EXPECT_EQ(catalog().entry("stale-index"), nullptr);
    EXPECT_EQ(catalog().entry(""), nullptr);
    EXPECT_EQ(ErrorCatalog::category("Export"), std::nullopt);
    // A catalogue can be built from any rows, so the constructor itself must cope with a repeated
    // code. Designated initializers leave the other fields at their defaults.
    ErrorCatalog small({ErrorCatalog::Entry{.code = "a_b", .title = "first"},
                        ErrorCatalog::Entry{.code = "a_b", .title = "second"}},
                       "https://example.test/help");
    ASSERT_NE(small.entry("a_b"), nullptr);
    EXPECT_EQ(small.entry("a_b")->title, "first");
    // No row has this code, yet a link comes back: docsURL forms it from the base and the code
    // alone.
    EXPECT_EQ(small.docsURL("some_new_code"), "https://example.test/help#some-new-code");
}

// Catches a ranking that puts a near miss before a substring match, loses the input order on ties,
// merges names that differ in case, or ignores the limit.
TEST(ErrorCatalog, ClosestNames) {
    struct Case {
        std::string name;
        std::vector<std::string> candidates;
        std::size_t limit;
        std::vector<std::string> expected;
    };
    // A candidate that contains the name, or is contained in it, comes before one that merely
    // looks similar: for "HomeView", "Home" precedes "HomeViev", though the latter is one letter
    // off. An equal name leads its group, and "MyAp", one letter short, comes before the longer
    // "MyAppTests". Exact repeats are returned once, as "iPhone 16 Pro" shows, but names that
    // differ in case all stay.
    const std::vector<Case> cases{
        {"iphone 16",
         {"iPad Air", "iPhone 16 Pro", "iPhone 16", "iPhone 16 Pro"},
         5,
         {"iPhone 16", "iPhone 16 Pro", "iPad Air"}},
        {"HomeView", {"HomeViev", "Home"}, 5, {"Home", "HomeViev"}},
        {"abc", {"xbc", "ayc"}, 5, {"xbc", "ayc"}},
        {"abc", {"ayc", "xbc"}, 5, {"ayc", "xbc"}},
        {"Home", {"home", "Home", "HOME"}, 5, {"home", "Home", "HOME"}},
        {"MyApp",
         {"MyAppTests", "MyApp", "Widget", "MyAppUITests", "Other", "MyAp"},
         3,
         {"MyApp", "MyAp", "MyAppTests"}},
        {"Caf\u00e9", {"Cafe", "Cafe\u0301"}, 5, {"Cafe\u0301", "Cafe"}},
        {"x", {}, 5, {}},
        {"x", {"x", "y"}, 0, {}},
        {"", {"bb", "a"}, 5, {"a", "bb"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorCatalog::closest(c.name, c.candidates, c.limit), c.expected);
    }
}
