#pragma once
// A replayable flow: the filmed app, its device and app environment, and the ordered steps with
// their viewer-facing captions. Flows are YAML files (see FlowYAML.h); FlowTarget also travels in
// the JSON documents, and the step enumerations in the take log.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/documents/ElementSelector.h"
#include "DemoCore/geometry/Geometry.h"
#include "DemoCore/json/JSONCoding.h"

namespace clipmoor {

enum class TargetKind { ios, macos };

// `auto` is spelt `automatic` in code; its text is still "auto".
enum class ZoomChoice { automatic, on, off };

struct FlowTarget {
    TargetKind kind = TargetKind::ios;
    std::optional<std::string> project;
    std::optional<std::string> scheme;
    std::optional<std::string> configuration;
    std::optional<std::string> bundleId;
    std::optional<std::string> appPath;
    std::optional<std::string> device;
    std::optional<std::string> os;
    std::optional<Size> windowSize;
    std::optional<bool> menuBar;
    std::optional<std::string> menuBarLabel;

    bool operator==(const FlowTarget&) const = default;

    static auto jsonFields() {
        return std::tuple{json::field("kind", &FlowTarget::kind),
                          json::field("project", &FlowTarget::project),
                          json::field("scheme", &FlowTarget::scheme),
                          json::field("configuration", &FlowTarget::configuration),
                          json::field("bundle_id", &FlowTarget::bundleId),
                          json::field("app_path", &FlowTarget::appPath),
                          json::field("device", &FlowTarget::device),
                          json::field("os", &FlowTarget::os),
                          json::field("window_size", &FlowTarget::windowSize),
                          json::field("menu_bar", &FlowTarget::menuBar),
                          json::field("menu_bar_item", &FlowTarget::menuBarLabel)};
    }
};

struct FlowEnvironment {
    std::optional<std::string> statusBar;
    std::optional<std::string> appearance;
    std::optional<std::string> locale;
    std::optional<std::vector<std::string>> launchArgs;
    std::optional<std::map<std::string, std::string>> env;
    std::optional<bool> freshInstall;

    bool operator==(const FlowEnvironment&) const = default;

    static auto jsonFields() {
        return std::tuple{json::field("status_bar", &FlowEnvironment::statusBar),
                          json::field("appearance", &FlowEnvironment::appearance),
                          json::field("locale", &FlowEnvironment::locale),
                          json::field("launch_args", &FlowEnvironment::launchArgs),
                          json::field("env", &FlowEnvironment::env),
                          json::field("fresh_install", &FlowEnvironment::freshInstall)};
    }
};

// A caption with its translations; written as plain text when there are none, else as a mapping
// with "default" beside the locale keys.
struct LocalizedCaption {
    std::string text;
    std::map<std::string, std::string> translations;

    // The translation for the locale (keys compared with "-" as "_" and lower-cased, then by the
    // language part alone), else the text.
    std::string textFor(const std::optional<std::string>& locale) const;
    // Translations under their normalised keys; of two keys that normalise alike the first one kept.
    std::map<std::string, std::string> normalizedTranslations() const;
    // From the mapping form: "default" gives the text, else "en", else the smallest key. `onEmpty`
    // must throw the reader's error for an empty mapping.
    static LocalizedCaption fromMap(std::map<std::string, std::string> map,
                                    const std::function<void()>& onEmpty);

    bool operator==(const LocalizedCaption&) const = default;
};

struct FlowStep {
    enum class Action { tap, typeText, swipe, scroll, press, waitFor, mark };
    static constexpr std::array<Action, 7> allActions{Action::tap,    Action::typeText, Action::swipe,
                                                      Action::scroll, Action::press,    Action::waitFor,
                                                      Action::mark};

    Action action = Action::tap;
    std::optional<std::string> id;
    std::optional<std::string> label;
    std::optional<std::string> value;
    std::optional<std::string> role;
    std::optional<std::int64_t> nth;
    std::optional<double> x;
    std::optional<double> y;
    std::optional<std::string> text;
    std::optional<ElementSelector> target;
    std::optional<bool> submit;
    std::optional<bool> mask;
    std::optional<std::string> direction;
    std::optional<Point> from;
    std::optional<Point> to;
    std::optional<std::int64_t> durationMs;
    std::optional<double> amount;
    std::optional<std::string> key;
    std::optional<bool> gone;
    std::optional<std::int64_t> timeoutMs;
    std::optional<std::int64_t> stableMs;
    std::optional<Rect> rect;
    std::optional<std::string> emphasis;
    std::optional<ZoomChoice> zoom;
    std::optional<LocalizedCaption> localizedCaption;

    FlowStep() = default;
    // The selector's id, label, value, role and nth become the step's own fields (its index and
    // screen id are dropped); a caption starts without translations.
    FlowStep(Action action, const std::optional<ElementSelector>& selector,
             const std::optional<std::string>& caption);

    ElementSelector selector() const { return ElementSelector{id, label, value, role, nth, {}, {}}; }
    std::optional<Point> point() const;
    std::optional<std::string> caption() const;
    // Absent removes the caption with its translations; a text keeps the translations.
    void setCaption(const std::optional<std::string>& caption);
    std::optional<std::string> captionFor(const std::optional<std::string>& locale) const;

    bool operator==(const FlowStep&) const = default;

    static auto jsonFields() {
        return std::tuple{json::field("action", &FlowStep::action),
                          json::field("id", &FlowStep::id),
                          json::field("label", &FlowStep::label),
                          json::field("value", &FlowStep::value),
                          json::field("role", &FlowStep::role),
                          json::field("nth", &FlowStep::nth),
                          json::field("x", &FlowStep::x),
                          json::field("y", &FlowStep::y),
                          json::field("text", &FlowStep::text),
                          json::field("target", &FlowStep::target),
                          json::field("submit", &FlowStep::submit),
                          json::field("mask", &FlowStep::mask),
                          json::field("direction", &FlowStep::direction),
                          json::field("from", &FlowStep::from),
                          json::field("to", &FlowStep::to),
                          json::field("duration_ms", &FlowStep::durationMs),
                          json::field("amount", &FlowStep::amount),
                          json::field("key", &FlowStep::key),
                          json::field("gone", &FlowStep::gone),
                          json::field("timeout_ms", &FlowStep::timeoutMs),
                          json::field("stable_ms", &FlowStep::stableMs),
                          json::field("rect", &FlowStep::rect),
                          json::field("emphasis", &FlowStep::emphasis),
                          json::field("zoom", &FlowStep::zoom),
                          json::field("caption", &FlowStep::localizedCaption)};
    }
};

struct Flow {
    std::int64_t version = 1;
    std::optional<std::string> name;
    std::optional<std::string> title;
    std::optional<std::string> sourceTake;
    FlowTarget target;
    FlowEnvironment environment;
    std::vector<FlowStep> steps;

    bool operator==(const Flow&) const = default;

    static auto jsonFields() {
        return std::tuple{
            json::field("version", &Flow::version), json::field("name", &Flow::name),
            json::field("title", &Flow::title),     json::field("source_take", &Flow::sourceTake),
            json::field("target", &Flow::target),   json::field("environment", &Flow::environment),
            json::field("steps", &Flow::steps)};
    }
};

}  // namespace clipmoor

namespace clipmoor::json {

template <>
struct EnumStrings<TargetKind> {
    static constexpr std::array<std::pair<TargetKind, std::string_view>, 2> values{
        {{TargetKind::ios, "ios"}, {TargetKind::macos, "macos"}}};
};

template <>
struct EnumStrings<ZoomChoice> {
    static constexpr std::array<std::pair<ZoomChoice, std::string_view>, 3> values{
        {{ZoomChoice::automatic, "auto"}, {ZoomChoice::on, "on"}, {ZoomChoice::off, "off"}}};
};

template <>
struct EnumStrings<FlowStep::Action> {
    using A = FlowStep::Action;
    static constexpr std::array<std::pair<A, std::string_view>, 7> values{{{A::tap, "tap"},
                                                                           {A::typeText, "type_text"},
                                                                           {A::swipe, "swipe"},
                                                                           {A::scroll, "scroll"},
                                                                           {A::press, "press"},
                                                                           {A::waitFor, "wait_for"},
                                                                           {A::mark, "mark"}}};
};

// The same form as in flow files: text, or an object with "default" beside the locale keys.
template <>
struct Coder<LocalizedCaption> {
    static JSONValue encode(const LocalizedCaption& caption);
    static LocalizedCaption decode(const JSONValue& value, const CodingPath& path);
};

}  // namespace clipmoor::json
