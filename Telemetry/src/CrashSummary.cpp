/*
 * Builds the telemetry's exceptions for crashes and hangs, and flattens a nested call-stack tree
 * into a list of frame texts. fromTree() follows one path through the tree, while
 * exceptionFromCrash() and exceptionFromHang() take frames that are already text and add kind,
 * area, type, message and extras. Nothing is kept between calls, and a tree that cannot be parsed
 * gives an empty list.
 */
#include "Telemetry/CrashSummary.h"

#include <cmath>
#include <limits>

namespace clipmoor {
namespace {

// All or nothing: one member that is no object rejects the whole array, so callers may treat each
// item as an object.
const JSONValue::Array* arrayOfObjects(const JSONValue* value) {
    if (value == nullptr || value->asArray() == nullptr)
        return nullptr;
    for (const JSONValue& item : *value->asArray()) {
        if (item.asObject() == nullptr)
            return nullptr;
    }
    return value->asArray();
}

std::string frameText(const JSONValue& frame) {
    const JSONValue* name = frame.get("binaryName");
    const JSONValue* offset = frame.get("offsetIntoBinaryTextSegment");
    const auto binary = name ? name->stringValue() : std::nullopt;
    const auto at = offset ? offset->intValue() : std::nullopt;
    return binary.value_or("?") + "+" + std::to_string(at.value_or(0));
}

}  // namespace

namespace CrashFrames {

std::vector<std::string> fromTree(std::string_view json) {
    JSONValue tree;
    try {
        tree = JSONValue::parse(json);
    } catch (const std::exception&) {
        return {};
    }
    if (tree.asObject() == nullptr)
        return {};
    const JSONValue::Array* stacks = arrayOfObjects(tree.get("callStacks"));
    if (stacks == nullptr || stacks->empty())
        return {};
    // The first stack marked threadAttributed wins; if none is marked, the front one stands.
    const JSONValue* chosen = &stacks->front();
    for (const JSONValue& stack : *stacks) {
        const JSONValue* attributed = stack.get("threadAttributed");
        if (attributed && attributed->boolValue() == true) {
            chosen = &stack;
            break;
        }
    }
    std::vector<std::string> frames;
    const JSONValue::Array* level = arrayOfObjects(chosen->get("callStackRootFrames"));
    while (level != nullptr && !level->empty() && frames.size() < maxFrames) {
        const JSONValue& first = level->front();
        frames.push_back(frameText(first));
        // Only the first child is followed: a root A with children B and C gives A, B and then B's
        // own first child, in order from the root inward.
        level = arrayOfObjects(first.get("subFrames"));
    }
    return frames;
}

}  // namespace CrashFrames

TelemetryException exceptionFromCrash(const CrashSummary& summary) {
    TelemetryException x;
    x.kind = "crash";
    x.area = "crash";
    if (summary.signal)
        x.type = "signal_" + std::to_string(*summary.signal);
    else if (summary.exceptionType)
        x.type = "exc_" + std::to_string(*summary.exceptionType);
    else
        x.type = "crash";
    // Set after type, which serves as the message when there is no termination reason.
    x.message = summary.terminationReason.value_or(x.type);
    x.frames = summary.frames;
    x.extra["crashed_version"] = summary.appVersion;
    if (summary.exceptionCode)
        x.extra["exception_code"] = *summary.exceptionCode;
    return x;
}

TelemetryException exceptionFromHang(double seconds, const std::string& version,
                                     const std::vector<std::string>& frames) {
    // A duration from a damaged record must not overflow the conversion.
    constexpr double largest = static_cast<double>(std::numeric_limits<std::int64_t>::max() / 2);
    double milliseconds = seconds * 1000;
    // NaN and negative values become 0 and infinity the largest value; 1e308 seconds overflows to
    // infinity in the multiplication and ends there too.
    if (!std::isfinite(milliseconds) || milliseconds < 0)
        milliseconds = std::isnan(milliseconds) || milliseconds < 0 ? 0 : largest;
    milliseconds = std::min(milliseconds, largest);
    const auto ms = static_cast<std::int64_t>(milliseconds);
    // The bucket comes from the clamped value, and its lower bounds are inclusive: 2.5 s is
    // "1-3s", exactly 3 s is "3-10s".
    const double clamped = milliseconds / 1000;
    const char* bucket = clamped < 1 ? "lt1s" : clamped < 3 ? "1-3s" : clamped < 10 ? "3-10s" : "10s+";

    TelemetryException x;
    x.kind = "hang";
    x.area = "hang";
    x.type = "unknown";
    if (!frames.empty()) {
        x.type = frames.front();
        // For "libc.so.6+16", "Clipmoor+512" the type is "Clipmoor+512"; without such a frame the
        // first one stays.
        for (const std::string& frame : frames) {
            if (frame.starts_with("Clipmoor")) {
                x.type = frame;
                break;
            }
        }
    }
    x.message = "Main thread hung for " + std::to_string(ms) + " ms";
    x.frames = frames;
    x.extra["hang_ms"] = ms;
    x.extra["hang_bucket"] = bucket;
    x.extra["crashed_version"] = version;
    return x;
}

}  // namespace clipmoor
