/*
 * Checks how doctor rows become JSON and how a report sums up a list of them. The rows are built
 * by hand, plain ones by a local helper and failing ones from a ToolError through
 * DoctorCheck::failing, so no tool is run and no machine state matters. A report is made from a
 * vector of rows and its JSON is compared with the verdict, summary, next step and first fix that
 * the order and status of those rows call for. The later doctor run tests rely on these forms when
 * they read a report.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DemoCore/doctor/DoctorReport.h"
#include "DoctorTestSupport.h"

namespace clipmoor {
namespace {

using Status = DoctorCheck::Status;

DoctorCheck row(std::string id, std::string title, Status status) {
    // Composed before title is moved into the row; built inside the return after that move, it
    // would read a moved-from string.
    std::string detail = "detail of " + title;
    return DoctorCheck{std::move(id), std::move(title), status, std::move(detail), std::nullopt};
}

// A code without a catalogue entry and without fix steps of its own.
ToolError uncatalogued(std::string hint) {
    return ToolError("made_up_code", std::move(hint));
}

// Catches a wrong status, a detail that is not the hint, and a lost error.
TEST(DoctorCheckTests, FailingRowTakesStatusAndDetailFromTheError) {
    ToolError error("disk_low", "Only 1.0 GB free on the volume of /x; builds need more.");
    DoctorCheck failed = DoctorCheck::failing("disk", "Disk space", error, false);
    // Compares the whole row, so the stored error counts as well as the hint copied into detail.
    EXPECT_EQ(failed, (DoctorCheck{"disk", "Disk space", Status::fail, error.hint, error}));
    // The last argument turns the same error into a warning: false gives fail, true gives warn.
    EXPECT_EQ(DoctorCheck::failing("disk", "Disk space", error, true).status, Status::warn);
}

// Catches an "error" key written as null on plain rows, and an error not in its agent form.
TEST(DoctorCheckTests, JSONHasTheErrorKeyOnlyWhenThereIsAnError) {
    JSONValue plain = row("macos", "macOS version", Status::ok).json();
    // Equality on the whole object also fails on an extra key, which is how an "error" key holding
    // null would show up.
    EXPECT_EQ(plain, JSONValue::object({{"id", "macos"},
                                        {"title", "macOS version"},
                                        {"status", "ok"},
                                        {"detail", "detail of macOS version"}}));
    ToolError error("xcode_missing", "Xcode is not installed.");
    JSONValue failed = DoctorCheck::failing("xcode", "Xcode", error, false).json();
    EXPECT_EQ(*failed.get("status"), JSONValue("fail"));
    EXPECT_EQ(*failed.get("error"), error.json());
    EXPECT_EQ(failed.get("error")->get("needs_user")->boolValue(), true);  // from the catalogue

    for (auto [status, text] : {std::pair{Status::ok, "ok"},
                                {Status::warn, "warn"},
                                {Status::fail, "fail"},
                                {Status::skip, "skip"}}) {
        EXPECT_EQ(json::enumFromString<Status>(text), status);
    }
    // "error" is a key of a row and not a status word, so parsing it must give no status.
    EXPECT_EQ(json::enumFromString<Status>("error"), std::nullopt);
}

// Catches skip or warn rows counted as problems, a wrong summary form, and next/first_fix written
// when they must not be (or missing when they must be).
TEST(DoctorReportTests, SummaryVerdictAndNextStepFollowTheRows) {
    ToolError needsUser("xcode_license",
                        "The Xcode license has not been accepted.");  // catalogue: needs user
    // With no catalogue entry and no steps of its own, its fix is null, which is why the cases led
    // by it expect first_fix to be JSONValue().
    ToolError noFix = uncatalogued("Something odd.");
    struct Case {
        std::string name;
        std::vector<DoctorCheck> rows;
        bool ok;
        std::string summary;
        std::optional<std::string> next;
        // Has three states: nullopt expects no first_fix key, JSONValue() expects the key with a
        // null value, and anything else is the fix itself. It must be set whenever next is,
        // because the loop dereferences it then.
        std::optional<JSONValue> firstFix;
    };
    // Starts with a space because it is appended to the next sentence. One failure that needs the
    // user is enough to add it, and two such failures still add it once.
    const std::string relay =
        " Some fixes need the user: relay their `tell_user` sentence and wait for them.";
    // The first failing row decides next and first_fix. With Xcode failing without an error and
    // Disk space failing with one, the summary counts 2 problems but neither key is written: the
    // report does not move on to the second failure. Warnings are counted in the summary only when
    // nothing fails, so one failure and one warning read "1 problem(s)".
    std::vector<Case> cases{
        {"no rows", {}, true, "All checks passed: ready to film.", std::nullopt, std::nullopt},
        {"ok and skip",
         {row("a", "A", Status::ok), row("b", "B", Status::skip)},
         true,
         "All checks passed: ready to film.",
         std::nullopt,
         std::nullopt},
        {"two warnings",
         {row("a", "A", Status::warn), row("b", "B", Status::ok), row("c", "C", Status::warn)},
         true,
         "Ready, with 2 warning(s).",
         std::nullopt,
         std::nullopt},
        {"fail and warn",
         {row("w", "Warned", Status::warn), DoctorCheck::failing("disk", "Disk space", noFix, false)},
         false,
         "1 problem(s): Disk space.",
         "Fix \"Disk space\" first: follow checks[\"disk\"].error.fix, then call doctor again.",
         JSONValue()},
        {"first failure without error",
         {row("xcode", "Xcode", Status::fail), DoctorCheck::failing("disk", "Disk space", needsUser, false)},
         false,
         "2 problem(s): Xcode, Disk space.",
         std::nullopt,
         std::nullopt},
        {"only the second failure needs the user",
         {DoctorCheck::failing("disk", "Disk space", noFix, false), row("x", "Skipped", Status::skip),
          DoctorCheck::failing("xcode_license", "Xcode license", needsUser, false)},
         false,
         "2 problem(s): Disk space, Xcode license.",
         "Fix \"Disk space\" first: follow checks[\"disk\"].error.fix, then call doctor again." + relay,
         JSONValue()},
        {"first failure needs the user, once",
         {DoctorCheck::failing("xcode_license", "Xcode license", needsUser, false),
          DoctorCheck::failing("xcode_license2", "Again", needsUser, false)},
         false,
         "2 problem(s): Xcode license, Again.",
         "Fix \"Xcode license\" first: follow checks[\"xcode_license\"].error.fix, then call doctor again." +
             relay,
         *needsUser.json().get("fix")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoctorReport report{c.rows};
        JSONValue json = report.json();
        EXPECT_EQ(json.get("ok")->boolValue(), c.ok);
        EXPECT_EQ(json.get("summary")->stringValue(), c.summary);
        // These two assertions stop the case before the loop indexes the checks array by the
        // number of rows.
        ASSERT_NE(json.get("checks"), nullptr);
        ASSERT_EQ(json.get("checks")->asArray()->size(), c.rows.size());
        for (std::size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ((*json.get("checks")->asArray())[i], c.rows[i].json());
        if (c.next) {
            EXPECT_EQ(json.get("next")->stringValue(), c.next);
            ASSERT_NE(json.get("first_fix"), nullptr);
            EXPECT_EQ(*json.get("first_fix"), *c.firstFix);
        } else {
            // get() returns a null pointer for an absent key, so this tells a missing key from one
            // whose value is null.
            EXPECT_EQ(json.get("next"), nullptr);
            EXPECT_EQ(json.get("first_fix"), nullptr);
        }
    }
}

// Catches failures and warnings lists that reorder or mix statuses.
TEST(DoctorReportTests, FailuresAndWarningsKeepReportOrder) {
    // Alternates the statuses so that a grouped or reversed list would show, and ends with a skip
    // row that belongs to neither list.
    DoctorReport report{{row("a", "A", Status::fail), row("b", "B", Status::warn),
                         row("c", "C", Status::fail), row("d", "D", Status::warn),
                         row("e", "E", Status::skip)}};
    std::vector<std::string> failed;
    for (const auto& r : report.failures())
        failed.push_back(r.id);
    std::vector<std::string> warned;
    for (const auto& r : report.warnings())
        warned.push_back(r.id);
    EXPECT_EQ(failed, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(warned, (std::vector<std::string>{"b", "d"}));
}

}  // namespace
}  // namespace clipmoor
