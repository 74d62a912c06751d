/*
 * Covers what the studio does around its tool handlers: the order of checks before a call, the
 * issues a failing call leaves on a running take, the status report, shutdown and the probing of
 * folders. Many tests assert that the fake driver saw no calls, which is how they show that a
 * refusal came early enough. Calls go through the fixture's helpers, except where a test needs to
 * pass a working directory itself.
 */
#include <gtest/gtest.h>

#include "DemoCore/doctor/FolderAccessProbe.h"
#include "StudioFixture.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor::testing {
namespace {

TEST_F(StudioTest, NamesWithoutAHandlerAreUnknownEvenWhenOnlyTheCaseDiffers) {
    prepare(signInScreen());
    for (const char* name : {"Tap", "frobnicate", ""}) {
        // The caller and the take-over flag are given on purpose: an unknown name must be refused
        // before either can make this process the owner.
        const ToolError error = failure(name, args(R"({"take_over": true})"), StudioCaller{42, "agent"});
        EXPECT_EQ(error.code, "unknown_tool");
        EXPECT_EQ(error.hint, "Clipmoor does not implement " + std::string(name) + ".");
    }
    EXPECT_TRUE(driver->calls().empty());
    EXPECT_FALSE(StudioTestAccess::owner(*studio));
    // A long name is not echoed whole.
    EXPECT_EQ(failure(std::string(5000, 'x')).hint,
              "Clipmoor does not implement " + std::string(200, 'x') + "… (5000 bytes).");
}

TEST_F(StudioTest, SessionToolsCheckArgumentsBeforeAnythingElse) {
    EXPECT_EQ(failure("prepare_ios", args(R"({"launch_args": "x"})")).code, "bad_request");
    EXPECT_EQ(failure("observe", args(R"({"depth": 1.5})")).code, "bad_request");
    EXPECT_EQ(failure("replay_flow", args(R"({"locales": "de"})")).code, "bad_request");
    // The bad prepare_ios call must fail before the provider is asked, so no preparation is on
    // record.
    EXPECT_TRUE(provider->iosPreparations.empty());
    // A provider without drivers answers for itself.
    EXPECT_EQ(failure("prepare_macos").code, "not_implemented");
}

TEST_F(StudioTest, ActionsWithoutASessionAreNotPrepared) {
    // The running take must not change the answer: without a prepared app even mark is refused.
    startTake();
    for (const char* tool : {"tap", "type_text", "swipe", "scroll", "press", "wait_for", "mark"}) {
        const ToolError error = failure(tool);
        EXPECT_EQ(error.code, "not_prepared") << tool;
        EXPECT_EQ(error.hint, "No app is prepared: call prepare_ios or prepare_macos first.");
    }
    EXPECT_TRUE(driver->calls().empty());
}

TEST_F(StudioTest, ArgumentErrorsComeBeforeTheHandler) {
    prepare(signInScreen());
    const ToolError error = failure("tap", args(R"({"nth": 1.5})"));
    EXPECT_EQ(error.code, "bad_request");
    EXPECT_TRUE(error.hint.starts_with("Invalid argument nth: ")) << error.hint;
    EXPECT_TRUE(driver->calls().empty());
}

TEST_F(StudioTest, RelativeWorkingDirectoryIsRefused) {
    prepare(signInScreen());
    // An empty directory counts as relative and is refused as well, unlike no directory at all.
    for (const char* cwd : {"projects/app", ""}) {
        try {
            studio->handle("tap", args(R"({"label": "Email"})"), std::string(cwd), std::nullopt);
            // Reached only if the call did not throw, which would otherwise pass unnoticed.
            ADD_FAILURE();
        } catch (const ToolError& error) {
            EXPECT_EQ(error.code, "bad_request");
        }
    }
    EXPECT_TRUE(driver->calls().empty());
    EXPECT_NO_THROW(studio->handle("tap", args(R"({"label": "Email"})"), std::string("/work"), std::nullopt));
}

TEST_F(StudioTest, FailuresDuringATakeBecomeOneIssuePerMessage) {
    prepare(signInScreen());
    TakeBuilder& take = startTake();
    driver->failNext("snapshot", ToolError("driver", "AX failed"));
    EXPECT_EQ(failure("tap", args(R"({"label": "Email", "caption": "Open"})")).code, "driver");
    driver->failNext("snapshot", ToolError("driver", "AX failed again"));
    failure("tap", args(R"({"label": "Email", "caption": "Open"})"));
    failure("tap", args(R"({"label": "Email"})"));  // caption_required: not the take's trouble
    failure("tap", args(R"({"nth": "x"})"));        // bad_request
    // The issue text is built from the tool and the error code, not the driver's hint. "AX failed"
    // and "AX failed again" therefore give the same message and are stored once, and the two
    // argument errors add nothing.
    ASSERT_EQ(take.issues.size(), 1u);
    EXPECT_EQ(take.issues[0].code, "tool_failed");
    EXPECT_EQ(take.issues[0].message, "tap failed during the take: driver");
    EXPECT_FALSE(take.issues[0].step);
}

TEST_F(StudioTest, StatusReportsSessionAppAndTake) {
    EXPECT_EQ(studio->status(), args(R"({"app": null, "session": null, "take": null})"));
    prepare(signInScreen());
    startTake();
    EXPECT_EQ(studio->status(), args(R"({"app": "Demo", "session": "session-1", "take": "take-1"})"));
}

TEST_F(StudioTest, ShutdownStopsTheTakeClosesTheDriverAndShutsDownOwnDevices) {
    auto recorder = std::make_shared<FakeRecorder>();
    // The recorder fails while stopping, and shutdown must still close the driver, shut down the
    // devices and clear the owner.
    recorder->stopFailure = ToolError("recorder_failed", "gone");
    prepare(signInScreen());
    startTake(recorder);
    StudioTestAccess::setOwner(*studio, SessionOwner{StudioCaller{7, "a"}, std::nullopt, clock.elapsed()});
    studio->shutdown();
    EXPECT_EQ(recorder->stops, 1);
    EXPECT_EQ(driver->count("close"), 1u);
    EXPECT_EQ(provider->shutDowns, 1);
    EXPECT_EQ(provider->prefix, "clipmoor-");
    EXPECT_EQ(studio->status(), args(R"({"app": null, "session": null, "take": null})"));
    EXPECT_FALSE(StudioTestAccess::owner(*studio));
    // It still answers afterwards.
    EXPECT_EQ(failure("tap").code, "not_prepared");
    // With nothing left to stop, a second shutdown must not fail, and it asks the provider again
    // to shut down its devices.
    studio->shutdown();
    EXPECT_EQ(provider->shutDowns, 2);
}

TEST_F(StudioTest, FolderAccessProbesTheFoldersOfEachToolInOrder) {
    TemporaryFolder root;
    for (const char* name : {"home", "library", "derived"})
        std::filesystem::create_directory(root / name);
    StudioSettings settings;
    settings.libraryRoot = root / "library";
    settings.derivedDataRoot = root / "derived";
    std::vector<std::string> probed;
    // The probe returns an errno value, with 0 for a readable folder. Only the derived data folder
    // is denied, so the two before it pass and the order of all three can be seen.
    FolderAccess folders(
        [&](const std::string& path) {
            probed.push_back(path);
            return path == settings.derivedDataRoot.string() ? EACCES : 0;
        },
        (root / "home").string());
    studio = makeStudio(&folders, root / "home", settings);
    EXPECT_EQ(failure("prepare_ios").code, "folder_access_denied");
    EXPECT_EQ(probed, (std::vector<std::string>{(root / "home").string(), settings.libraryRoot.string(),
                                                settings.derivedDataRoot.string()}));
    // Cleared so that the loop below sees only the next three calls; none of them may touch the
    // derived data folder, which prepare_ios alone is shown to need.
    probed.clear();
    EXPECT_EQ(failure("prepare_macos").code, "not_implemented");
    EXPECT_EQ(failure("tap").code, "not_prepared");
    EXPECT_EQ(failure("Tap").code, "unknown_tool");
    for (const std::string& path : probed)
        EXPECT_NE(path, settings.derivedDataRoot.string());
}

}  // namespace
}  // namespace clipmoor::testing
