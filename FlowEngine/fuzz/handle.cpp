// Fuzzed tool names and arguments through the studio's entry: every outcome is a result or a
// ToolError, and every call ends within bounded virtual time.
//
// Input: the first byte chooses the target kind and whether a take runs; the first line after it
// is the tool name, the rest the arguments (JSON; other text is sent as a JSON string).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FlowEngine/Studio.h"
#include "FlowEngineTesting/FakeDriver.h"
#include "FlowEngineTesting/StudioTestAccess.h"

using namespace clipmoor;

namespace {

ScreenState screen(bool keyboard) {
    UIElement field = testing::element("TextField", "Email", Rect(20, 200, 360, 44), "email", "a@b.c");
    field.focused = keyboard;
    ScreenState made =
        testing::screenOf({testing::element("StaticText", "Welcome", Rect(24, 96, 345, 41)), field,
                           testing::element("Button", "Sign in", Rect(20, 300, 360, 44)),
                           testing::element("Button", "Sign in", Rect(20, 360, 360, 44))},
                          "Welcome");
    made.keyboard = keyboard;
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t choice = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t newline = text.find('\n');
    const std::string tool = text.substr(0, newline);
    const std::string rest = newline == std::string::npos ? std::string() : text.substr(newline + 1);
    JSONValue arguments = JSONValue::Object{};
    if (!rest.empty()) {
        try {
            arguments = JSONValue::parse(rest);
        } catch (const std::exception&) {
            arguments = JSONValue(rest);
        }
    }

    testing::ManualClock clock;
    clock.passWaits();
    auto driver =
        std::make_shared<testing::FakeDriver>(clock, choice & 1 ? TargetKind::macos : TargetKind::ios);
    driver->canSetValue = (choice & 8) != 0;
    driver->changing = (choice & 16) != 0;
    driver->show(screen((choice & 4) != 0));
    driver->onInput = [](testing::FakeDriver& d, const std::string& input) {
        if (input.starts_with("tap"))
            d.show(screen(true));
    };
    Studio studio(Studio::Dependencies{
        .settings = {},
        .drivers = std::make_shared<testing::FakeProvider>(),
        .ownership = SessionOwnership{.idleLimit = SessionOwnership::Seconds(900),
                                      .isAlive = [](const ProcessIdentity&) { return true; },
                                      .startTime = {}},
        .clock = clock,
        .folders = nullptr,
        .home = "/home/fuzz",
        .doctor = {}});
    StudioTestAccess::setSession(studio, StudioSession{"session-1", driver, "demo"});
    if (choice & 2)
        StudioTestAccess::setTake(
            studio, StudioTestAccess::take(static_cast<std::uint64_t>(clock.monotonic().count())));

    const double start = clock.monotonicSeconds();
    for (int call = 0; call < 2; ++call) {
        try {
            studio.handle(tool, arguments, std::nullopt, StudioCaller{100 + call, std::nullopt});
        } catch (const ToolError&) {
            // The one kind of failure the entry may give.
        }
        // The longest wait is a minute of polling plus a settle and the step spacing.
        if (clock.monotonicSeconds() - start > 2 * 70.0)
            std::abort();
    }
    studio.shutdown();
    return 0;
}
