/*
 * Each record is a plain struct of optionals plus a static `jsonFields()` table that ties a wire
 * key to a member by pointer, so one table describes the record's JSON form. A field left out of a
 * call stays empty, which lets a handler tell "not given" from false, zero or an empty list. The
 * two prepare records can also be built from a saved flow, so a replay and an agent's call reach
 * preparation in the same shape. Small helpers such as `selector()` and `menuBarRequest()` turn
 * raw fields into the values handlers work with.
 */
#pragma once
// The argument records of the filming tools: the wire keys agents send, decoded before a handler
// runs. Records apply no defaults and check nothing beyond JSON types; the handler that reads a
// field judges its value.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DemoCore/documents/ElementSelector.h"
#include "DemoCore/documents/Flow.h"
#include "DemoCore/errors/BadRequest.h"
#include "DemoCore/errors/ToolError.h"
#include "DemoCore/geometry/Geometry.h"
#include "DemoCore/json/JSONCoding.h"

namespace clipmoor {

// `project` and `project_name` are separate wire keys with separate members, so filling one leaves
// the other empty.
struct PrepareIOS {
    std::optional<std::string> project, scheme, configuration, appPath, device, os, locale, appearance;
    std::optional<std::vector<std::string>> launchArgs;
    std::optional<std::map<std::string, std::string>> env;
    std::optional<std::vector<std::string>> privacy, photos;
    // The list's length is not fixed by its type: an array of one or three numbers decodes as well
    // as one of two, so count the entries before indexing.
    std::optional<std::vector<double>> location;
    std::optional<std::string> statusBar, projectName;

    // Declared because the constructor from a Flow would otherwise suppress the implicit one, and
    // a record could no longer start out empty.
    PrepareIOS() = default;
    // The preparation a saved iOS flow replays with.
    explicit PrepareIOS(const Flow& flow);

    // Compares member by member: an absent list differs from an empty one, and `location` must
    // match exactly, without tolerance.
    bool operator==(const PrepareIOS&) const = default;

    // Each entry has its own type, since the member pointers differ, hence the tuple and the
    // deduced return type. A new member needs a row here too; without one the code still compiles,
    // but its key is not tied to the record. Renaming a member is free, while changing a key
    // string changes what agents must send.
    static auto jsonFields() {
        return std::tuple{json::field("project", &PrepareIOS::project),
                          json::field("scheme", &PrepareIOS::scheme),
                          json::field("configuration", &PrepareIOS::configuration),
                          json::field("app_path", &PrepareIOS::appPath),
                          json::field("device", &PrepareIOS::device),
                          json::field("os", &PrepareIOS::os),
                          json::field("locale", &PrepareIOS::locale),
                          json::field("appearance", &PrepareIOS::appearance),
                          json::field("launch_args", &PrepareIOS::launchArgs),
                          json::field("env", &PrepareIOS::env),
                          json::field("privacy", &PrepareIOS::privacy),
                          json::field("photos", &PrepareIOS::photos),
                          json::field("location", &PrepareIOS::location),
                          json::field("status_bar", &PrepareIOS::statusBar),
                          json::field("project_name", &PrepareIOS::projectName)};
    }
};

struct PrepareMac {
    std::optional<std::string> appPath, bundleId;
    std::optional<std::vector<double>> windowSize;
    std::optional<bool> keepWindowSize;
    std::optional<std::string> locale;
    std::optional<std::vector<std::string>> launchArgs;
    std::optional<std::map<std::string, std::string>> env;
    std::optional<std::string> projectName;
    // Read this together with `menuBarItem` through `menuBarRequest()` rather than directly: a
    // label sent as "  Timer " comes back as "Timer", and one of spaces alone as none.
    std::optional<bool> menuBar;
    std::optional<std::string> menuBarItem;

    PrepareMac() = default;
    // The preparation a saved Mac flow replays with.
    explicit PrepareMac(const Flow& flow);

    // Menu-bar mode wanted, and the item's label trimmed of spaces and tabs (none when blank).
    std::pair<bool, std::optional<std::string>> menuBarRequest() const;

    bool operator==(const PrepareMac&) const = default;

    // The rows need not follow the declaration order (`launch_args` stands before
    // `keep_window_size` here), because each key finds its member by pointer and not by position.
    static auto jsonFields() {
        return std::tuple{json::field("app_path", &PrepareMac::appPath),
                          json::field("bundle_id", &PrepareMac::bundleId),
                          json::field("window_size", &PrepareMac::windowSize),
                          json::field("launch_args", &PrepareMac::launchArgs),
                          json::field("keep_window_size", &PrepareMac::keepWindowSize),
                          json::field("locale", &PrepareMac::locale),
                          json::field("env", &PrepareMac::env),
                          json::field("project_name", &PrepareMac::projectName),
                          json::field("menu_bar", &PrepareMac::menuBar),
                          json::field("menu_bar_item", &PrepareMac::menuBarItem)};
    }
};

// Shared by launching, observing, taking screenshots and starting or ending a take, so a field
// being present does not mean that the running handler uses it.
struct SessionArgs {
    std::optional<std::string> sessionId;
    std::optional<bool> fresh;
    std::optional<std::int64_t> depth;
    std::optional<std::string> title, presetHint;

    static auto jsonFields() {
        return std::tuple{
            json::field("session_id", &SessionArgs::sessionId), json::field("fresh", &SessionArgs::fresh),
            json::field("depth", &SessionArgs::depth), json::field("title", &SessionArgs::title),
            json::field("preset_hint", &SessionArgs::presetHint)};
    }
};

// Serves saving, replaying and retaking a flow.
struct FlowArgs {
    std::optional<std::string> takeId, name, project;
    std::optional<std::vector<std::string>> locales, devices;
    std::optional<std::string> path;
    // Has the same type as the parameter of `Studio::applyCaptionTranslations`, so it can be
    // handed over without conversion.
    std::optional<std::map<std::string, std::vector<std::string>>> captionTranslations;

    static auto jsonFields() {
        return std::tuple{json::field("take_id", &FlowArgs::takeId),
                          json::field("name", &FlowArgs::name),
                          json::field("project", &FlowArgs::project),
                          json::field("locales", &FlowArgs::locales),
                          json::field("devices", &FlowArgs::devices),
                          json::field("path", &FlowArgs::path),
                          json::field("caption_translations", &FlowArgs::captionTranslations)};
    }
};

// One record for all seven action tools. It must stay free of rules that hold for a single tool,
// since `Studio::perform` receives it whichever tool was called.
struct ActionArgs {
    // `selector()` passes these and `screenId` on by position, so their order there must match
    // ElementSelector's members. With only `label` "Save" and `nth` 1 sent, the other five parts
    // stay empty.
    std::optional<std::string> id, label, value, role;
    std::optional<std::int64_t> nth, index;
    std::optional<std::string> screenId;
    // Two independent optionals: a call can carry `x` without `y`, so test both before forming a
    // point.
    std::optional<double> x, y;
    std::optional<std::string> caption, text;
    // A nested selector, apart from the flat fields above; `selector()` does not look at it.
    std::optional<ElementSelector> target;
    // Setting `mask` leaves `text` in this record readable. Only the JSON copy from
    // `argumentsForObservers` carries bullets, "abc" becoming three, so log that copy and not the
    // record.
    std::optional<bool> submit, mask;
    std::optional<std::string> direction;
    // Kept as raw arrays until `point()` converts them: [10, 20] passes, while [10] and [10, 20,
    // 30] throw.
    std::optional<std::vector<double>> from, to;
    std::optional<std::int64_t> durationMs;
    std::optional<double> amount;
    std::optional<std::string> key;
    std::optional<bool> gone;
    // Whole milliseconds, whereas `Studio::waitFor` takes seconds: 1500 here is 1.5 there.
    std::optional<std::int64_t> stableMs, timeoutMs;
    std::optional<std::vector<double>> rect;
    // `zoom` stays text so that an unknown word survives decoding and `zoomMode()` can reject it
    // with its own message.
    std::optional<std::string> emphasis, zoom;

    // The flat selector: id, label, value, role, nth, index and screen_id.
    ElementSelector selector() const { return ElementSelector{id, label, value, role, nth, index, screenId}; }
    // Throws bad_request "Unknown `zoom` ..." for anything but auto, on and off.
    std::optional<ZoomChoice> zoomMode() const;
    // Throws bad_request "Points are [x, y]." unless the array holds exactly two numbers.
    static std::optional<Point> point(const std::optional<std::vector<double>>& numbers);

    static auto jsonFields() {
        return std::tuple{json::field("id", &ActionArgs::id),
                          json::field("label", &ActionArgs::label),
                          json::field("value", &ActionArgs::value),
                          json::field("role", &ActionArgs::role),
                          json::field("nth", &ActionArgs::nth),
                          json::field("index", &ActionArgs::index),
                          json::field("screen_id", &ActionArgs::screenId),
                          json::field("x", &ActionArgs::x),
                          json::field("y", &ActionArgs::y),
                          json::field("caption", &ActionArgs::caption),
                          json::field("text", &ActionArgs::text),
                          json::field("target", &ActionArgs::target),
                          json::field("submit", &ActionArgs::submit),
                          json::field("mask", &ActionArgs::mask),
                          json::field("direction", &ActionArgs::direction),
                          json::field("from", &ActionArgs::from),
                          json::field("to", &ActionArgs::to),
                          json::field("duration_ms", &ActionArgs::durationMs),
                          json::field("amount", &ActionArgs::amount),
                          json::field("key", &ActionArgs::key),
                          json::field("gone", &ActionArgs::gone),
                          json::field("stable_ms", &ActionArgs::stableMs),
                          json::field("timeout_ms", &ActionArgs::timeoutMs),
                          json::field("rect", &ActionArgs::rect),
                          json::field("emphasis", &ActionArgs::emphasis),
                          json::field("zoom", &ActionArgs::zoom)};
    }
};

// The arguments as observers, logs and telemetry may see them: a masked type_text's `text`
// replaced by bullets, one per character. Other calls are returned unchanged.
JSONValue argumentsForObservers(std::string_view tool, const JSONValue& arguments);

}  // namespace clipmoor
