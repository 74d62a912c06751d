/*
 * Runs six input operations against two inputs, the X11 one and the null one, while DISPLAY names
 * a server that cannot be reached. Each call must throw the same kind of error instead of silently
 * dropping the input. DISPLAY is changed for the whole process, so a scoped guard restores it when
 * the test ends.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <optional>
#include <string>

#include "DemoCore/time/Clock.h"
#include "MacDriver/MacInput.h"

namespace clipmoor {
namespace {

// DISPLAY set for one test, put back afterwards.
class DisplayVariable {
  public:
    explicit DisplayVariable(const char* value) {
        // The old value is copied into a string because setenv may invalidate the pointer getenv
        // returned.
        if (const char* old = ::getenv("DISPLAY"))
            saved_ = old;
        ::setenv("DISPLAY", value, 1);
    }
    // An empty saved_ means DISPLAY was unset before, which differs from being set to an empty
    // string.
    ~DisplayVariable() {
        if (saved_)
            ::setenv("DISPLAY", saved_->c_str(), 1);
        else
            ::unsetenv("DISPLAY");
    }

  private:
    std::optional<std::string> saved_;
};

TEST(MacInput, InputThatCannotBeSentIsADriverErrorOnEveryCall) {
    // A display number no server listens on: the display is missing at call time, not at start-up.
    const DisplayVariable display(":65000");
    const SystemClock clock;
    // Building the inputs happens outside the try block, so a throw here would fail the test.
    const std::shared_ptr<MacInput> inputs[] = {makeX11Input(clock), makeNullInput()};
    const KeyTarget target{1, "Notes"};
    const std::function<void(MacInput&)> operations[] = {
        [](MacInput& input) {
            input.click({10, 10}, false);
        },
        [](MacInput& input) {
            input.movePointer({10, 10});
        },
        [](MacInput& input) {
            input.drag({10, 10}, {20, 20}, 0.1, false);
        },
        [](MacInput& input) {
            input.scroll(0, 40, {10, 10}, false);
        },
        [&](MacInput& input) { input.type("a", target, std::chrono::duration<double>(0)); },
        [&](MacInput& input) { input.postKey(MacKeys::parse("return"), target); },
    };
    for (const std::shared_ptr<MacInput>& input : inputs) {
        for (const auto& operation : operations) {
            try {
                operation(*input);
                // This records a failure without throwing, so the remaining operations still run.
                ADD_FAILURE() << "input reported as sent without a display";
            } catch (const ToolError& error) {
                EXPECT_EQ(error.code, "driver");
                EXPECT_NE(error.hint.find("X display"), std::string::npos) << error.hint;
            }
        }
    }
}

}  // namespace
}  // namespace clipmoor
