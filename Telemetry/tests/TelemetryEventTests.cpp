// The event vocabulary as it goes on the wire: exact property keys, and the "$exception" map built
// from the exception record (frames, cuts, redaction, fingerprint).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Telemetry/TelemetryEvent.h"

namespace clipmoor {
namespace {

std::set<std::string> keys(const JSONValue::Object& object) {
    std::set<std::string> out;
    for (const auto& [key, value] : object)
        out.insert(key);
    return out;
}

// Catches an optional key sent empty instead of left out, a missing key, and a list sent as an array
// where the service expects text.
TEST(TelemetryEvent, PropertyKeysPerCase) {
    struct Case {
        const char* name;
        TelemetryEvent event;
        std::set<std::string> keys;
    };
    const std::vector<Case> cases = {
        {"tool call without code or client",
         TelemetryEvent::mcpToolCalled("tap", true, 12, {}, {}),
         {"tool", "success", "duration_ms"}},
        {"tool call with both",
         TelemetryEvent::mcpToolCalled("tap", false, 12, "no_take", "claude"),
         {"tool", "success", "duration_ms", "error_code", "client"}},
        {"onboarding step",
         TelemetryEvent::onboardingStep("welcome", "next", true),
         {"step", "action", "is_first"}},
        {"permission requested",
         TelemetryEvent::permissionRequested("accessibility", "onboarding"),
         {"permission", "from"}},
        {"doctor",
         TelemetryEvent::doctorResult(true, {}, false),
         {"ok", "failed_checks", "failed_count", "is_first"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keys(c.event.wireProperties("/home/me")), c.keys);
    }
    const auto doctor = TelemetryEvent::doctorResult(true, {}, false).wireProperties("");
    EXPECT_EQ(doctor.at("failed_checks"), JSONValue(""));
    EXPECT_EQ(doctor.at("failed_count"), JSONValue(0));
    EXPECT_EQ(
        TelemetryEvent::doctorResult(false, {"xcode", "axe"}, false).wireProperties("").at("failed_checks"),
        JSONValue("xcode,axe"));
}

const JSONValue::Object& onlyEntry(const JSONValue::Object& wire) {
    return *wire.at("$exception_list").asArray()->at(0).asObject();
}

std::vector<std::string> functions(const JSONValue::Object& wire) {
    std::vector<std::string> out;
    const JSONValue::Object& stack = *onlyEntry(wire).at("stacktrace").asObject();
    for (const JSONValue& frame : *stack.at("frames").asArray())
        out.push_back(*frame.get("function")->stringValue());
    return out;
}

// Catches an exception sent with no frames (the service drops it), more than 40 frames, a type cut
// in the fingerprint, a home path or address left in the message, a message cut inside a character,
// and extra properties that override the exception's own keys.
TEST(TelemetryEvent, ExceptionWireMap) {
    TelemetryException x;
    x.kind = "crash";
    x.area = "crash";
    x.type = std::string(100, 't');
    x.message = "cannot open /home/me/Movies/a.mov for jane@example.com " + std::string(400, 'e');
    x.extra = {{"kind", "overridden"}, {"crashed_version", "1.0 (1)"}};
    const TelemetryEvent event = TelemetryEvent::exception(x);
    EXPECT_EQ(event.name, "$exception");
    EXPECT_TRUE(event.isUrgent());

    const JSONValue::Object wire = event.wireProperties("/home/me");
    EXPECT_EQ(functions(wire), std::vector<std::string>{"crash"});
    EXPECT_EQ(onlyEntry(wire).at("type"), JSONValue(std::string(80, 't')));
    EXPECT_EQ(wire.at("$exception_fingerprint"), JSONValue("crash:" + std::string(100, 't')));
    const std::string value = *onlyEntry(wire).at("value").stringValue();
    EXPECT_TRUE(value.starts_with("cannot open ~/Movies/a.mov for <email> ")) << value;
    EXPECT_EQ(value.size(), 300u);
    EXPECT_EQ(wire.at("kind"), JSONValue("crash"));
    EXPECT_EQ(wire.at("where"), JSONValue("crash"));
    EXPECT_EQ(wire.at("crashed_version"), JSONValue("1.0 (1)"));
    EXPECT_EQ(onlyEntry(wire).at("mechanism"),
              JSONValue(JSONValue::Object{{"handled", false}, {"synthetic", false}}));

    for (int i = 0; i < 41; ++i)
        x.frames.push_back("Clipmoor+" + std::to_string(i));
    x.kind = "error";
    x.message = std::string(299, 'a') + "e\xCC\x81" + "tail";  // an accented e as two code points
    const JSONValue::Object error = TelemetryEvent::exception(x).wireProperties("");
    EXPECT_EQ(functions(error).size(), 40u);
    EXPECT_EQ(functions(error).back(), "Clipmoor+39");
    EXPECT_EQ(*onlyEntry(error).at("value").stringValue(), std::string(299, 'a') + "e\xCC\x81");
    EXPECT_FALSE(TelemetryEvent::exception(x).isUrgent());
}

}  // namespace
}  // namespace clipmoor
