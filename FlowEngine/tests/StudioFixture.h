/*
 * The fixture owns a manual clock, a fake driver and a fake provider, and builds a studio over
 * them in its constructor. A test puts a session into the studio with prepare, or a take with
 * startTake; both go through StudioTestAccess, not through tool calls. Tools are then run with
 * call, or with failure where an error is expected. The studio's callbacks hold this fixture's
 * address and use its log lines and its set of live processes, so a studio from makeStudio must
 * not outlive the fixture.
 */
#pragma once
// A studio over the fake driver on a manual clock, with the calls the tests make.

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "FlowEngine/Studio.h"
#include "FlowEngineTesting/FakeDriver.h"
#include "FlowEngineTesting/StudioTestAccess.h"

namespace clipmoor::testing {

class StudioTest : public ::testing::Test {
  protected:
    StudioTest() {
        // The studio's waits pass at once, moving the clock to their deadlines.
        clock.passWaits();
        studio = makeStudio();
    }

    std::unique_ptr<Studio> makeStudio(FolderAccess* folders = nullptr,
                                       std::filesystem::path home = "/home/agent",
                                       StudioSettings settings = defaultSettings()) {
        return std::make_unique<Studio>(Studio::Dependencies{
            .settings = settings,
            .drivers = provider,
            .ownership = ownership(),
            .clock = clock,
            .folders = folders,
            .home = std::move(home),
            .doctor = {},
            .environment = environment,
            .log = [this](const std::string& line) { logged.push_back(line); },
        });
    }

    static StudioSettings defaultSettings() {
        StudioSettings settings;
        settings.libraryRoot = "/library";
        settings.derivedDataRoot = "/derived";
        return settings;
    }

    SessionOwnership ownership() {
        // Only the process id is looked up, and at the time of the question, so a test can end a
        // process after the studio is made by erasing its id from `alive`.
        return SessionOwnership{
            .idleLimit = SessionOwnership::Seconds(900),
            .isAlive = [this](const ProcessIdentity& p) { return alive.contains(p.pid); },
            .startTime = [](std::int32_t) { return std::optional<std::uint64_t>(); },
        };
    }

    void prepare(ScreenState screen, TargetKind kind = TargetKind::ios) {
        // A change of kind replaces the driver, so whatever a test scripted on the old one is
        // gone.
        if (kind != driver->kind())
            driver = std::make_shared<FakeDriver>(clock, kind);
        driver->show(std::move(screen));
        StudioTestAccess::setSession(*studio, StudioSession{"session-1", driver, "demo"});
    }

    TakeBuilder& startTake(std::shared_ptr<TakeRecorder> recorder = nullptr) {
        // The take starts at the clock's present reading.
        StudioTestAccess::setTake(
            *studio, StudioTestAccess::take(static_cast<std::uint64_t>(clock.monotonic().count()),
                                            driver->kind(), std::move(recorder)));
        return *StudioTestAccess::builder(*studio);
    }

    JSONValue call(const std::string& tool, JSONValue arguments = JSONValue::Object{},
                   std::optional<StudioCaller> caller = std::nullopt) {
        return studio->handle(tool, arguments, std::nullopt, caller);
    }

    ToolError failure(const std::string& tool, JSONValue arguments = JSONValue::Object{},
                      std::optional<StudioCaller> caller = std::nullopt) {
        try {
            call(tool, std::move(arguments), caller);
        } catch (const ToolError& error) {
            return error;
        }
        // ADD_FAILURE marks the test failed and goes on; FAIL would not compile here, because it
        // returns from a void function only.
        ADD_FAILURE() << tool << " did not fail";
        return ToolError();
    }

    static JSONValue args(std::string_view text) { return JSONValue::parse(text); }

    // Declared before the driver, whose initialiser uses it.
    ManualClock clock;
    std::shared_ptr<FakeDriver> driver = std::make_shared<FakeDriver>(clock);
    std::shared_ptr<FakeProvider> provider = std::make_shared<FakeProvider>();
    // The machine as list_targets and the doctor see it; none unless a test sets one first.
    std::shared_ptr<StudioEnvironment> environment;
    std::vector<std::string> logged;
    std::set<std::int32_t> alive;
    // Declared last, so it is destroyed first, while the members its callbacks use still exist.
    std::unique_ptr<Studio> studio;
};

// Two buttons share the label "Sign in" and differ only in place, at y 300 and y 360.
inline ScreenState signInScreen() {
    return screenOf({element("StaticText", "Welcome back", Rect(24, 96, 345, 41)),
                     element("TextField", "Email", Rect(20, 200, 360, 44), "email"),
                     element("Button", "Sign in", Rect(20, 300, 360, 44)),
                     element("Button", "Sign in", Rect(20, 360, 360, 44))},
                    "Welcome");
}

}  // namespace clipmoor::testing
