/*
 * Models a take's log as plain value types, with the tables that map them to JSON. TakeLog is the
 * root and owns its steps, events, issues, pointer samples and keyboard ranges by value. Records
 * stored as objects tie each member to its key in jsonFields(), while the specialisations at the
 * end supply the event kind texts and the array form of a pointer sample. Equality is memberwise
 * throughout, so a NaN time makes a log unequal even to itself.
 */
#pragma once
// events.json, a take's log: what was filmed and when, the agent's steps with their captions, the
// timed events, the problems found at the end, and where known the display, the pointer track and
// the keyboard intervals. Times are raw take milliseconds from the origin that `clock` names.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/documents/Flow.h"
#include "DemoCore/documents/SchemaVersion.h"
#include "DemoCore/documents/TimeRange.h"
#include "DemoCore/geometry/Geometry.h"

namespace clipmoor {

// The initialisers serve steps built in code only. The table gives no fallbacks, so a stored step
// without `ok` is an error and does not read as false.
struct TakeStep {
    std::int64_t index = 0;
    FlowStep::Action action = FlowStep::Action::tap;
    std::optional<std::string> caption;
    double tMs = 0;
    bool ok = false;
    bool screenChanged = false;
    std::optional<std::string> screenTitle;
    std::optional<std::string> screenDigest;
    std::optional<std::string> note;
    std::optional<double> endMs;
    // Three states: absent means nothing was recorded, which differs from a recorded false. Test
    // the optional before its value.
    std::optional<bool> keyboard;
    std::optional<ZoomChoice> zoom;

    bool operator==(const TakeStep&) const = default;

    // A new member joins the defaulted == by itself, but it is written and read only once it has a
    // row here. Making it optional keeps older logs readable, since a missing required key fails.
    static auto jsonFields() {
        return std::tuple{json::field("index", &TakeStep::index),
                          json::field("action", &TakeStep::action),
                          json::field("caption", &TakeStep::caption),
                          json::field("t_ms", &TakeStep::tMs),
                          json::field("ok", &TakeStep::ok),
                          json::field("screen_changed", &TakeStep::screenChanged),
                          json::field("screen_title", &TakeStep::screenTitle),
                          json::field("screen_digest", &TakeStep::screenDigest),
                          json::field("note", &TakeStep::note),
                          json::field("end_ms", &TakeStep::endMs),
                          json::field("keyboard", &TakeStep::keyboard),
                          json::field("zoom", &TakeStep::zoom)};
    }
};

// One flat record serves all kinds. Just the time and the kind are required, and the type does not
// tie a kind to its fields, so a reader must test each optional even after checking `kind`.
struct TakeEvent {
    // Logs store the texts from EnumStrings below, not these numbers, so reordering is harmless to
    // saved files. A new kind needs a text there too.
    enum class Kind { tap, swipe, scroll, type, press, caption, mark, screenChange };

    double tMs = 0;
    Kind kind = Kind::tap;
    std::optional<Point> point;
    std::optional<Rect> rect;
    std::optional<Point> from;
    std::optional<Point> to;
    std::optional<std::string> label;
    std::optional<std::string> id;
    std::optional<std::string> text;
    std::optional<std::string> key;
    std::optional<bool> masked;
    std::optional<std::int64_t> step;

    // The fields an action records at once; from, to, key and masked are set afterwards where needed.
    static TakeEvent make(double tMs, Kind kind, std::optional<Point> point, std::optional<Rect> rect,
                          std::optional<std::string> label, std::optional<std::string> id,
                          std::optional<std::string> text, std::optional<std::int64_t> step);

    bool operator==(const TakeEvent&) const = default;

    static auto jsonFields() {
        return std::tuple{json::field("t_ms", &TakeEvent::tMs),      json::field("kind", &TakeEvent::kind),
                          json::field("point", &TakeEvent::point),   json::field("rect", &TakeEvent::rect),
                          json::field("from", &TakeEvent::from),     json::field("to", &TakeEvent::to),
                          json::field("label", &TakeEvent::label),   json::field("id", &TakeEvent::id),
                          json::field("text", &TakeEvent::text),     json::field("key", &TakeEvent::key),
                          json::field("masked", &TakeEvent::masked), json::field("step", &TakeEvent::step)};
    }
};

struct TakeIssue {
    std::string code;
    std::string message;
    std::optional<std::int64_t> step;

    bool operator==(const TakeIssue&) const = default;

    static auto jsonFields() {
        return std::tuple{json::field("code", &TakeIssue::code), json::field("message", &TakeIssue::message),
                          json::field("step", &TakeIssue::step)};
    }
};

struct TakeDisplay {
    double scale = 1;
    // In points, not pixels. With a width of 400 and a video 1200 pixels wide the width ratio is
    // 3, whatever `scale` holds.
    std::optional<Size> size;
    std::optional<bool> inferred;

    // The guess for a target: Mac 1 with its window size; iOS 2 for a device named with "iPad", else 3.
    static TakeDisplay inferredFrom(const FlowTarget& target);
    // Video pixels per point: the width ratio when the size is known, else the scale.
    double pixelsPerPoint(double videoWidth) const;

    bool operator==(const TakeDisplay&) const = default;

    static auto jsonFields() {
        return std::tuple{json::field("scale", &TakeDisplay::scale), json::field("size", &TakeDisplay::size),
                          json::field("inferred", &TakeDisplay::inferred)};
    }
};

// Written as the array [t_ms, x, y], each rounded to 0.1.
struct PointerSample {
    double tMs = 0;
    Point point;

    // Compares the unrounded values, so a sample at 12.34 ms, written as 12.3, no longer equals
    // itself after a round trip.
    bool operator==(const PointerSample&) const = default;
};

struct TakeLog {
    static constexpr const char* newClock =
        "CLOCK_UPTIME_RAW; t_ms relative to the recorder's first-frame marker";

    SchemaVersion schemaVersion;
    std::string takeId;
    std::string project;
    std::string title;
    std::string createdAt;
    // Serves as a file name, so it has to be a single path component as SafePathComponent.h
    // defines it: no "/" and not "..".
    std::string video;
    std::string clock;
    // Kept as an integer because a double holds single nanoseconds exactly only up to 2^53, which
    // is about 104 days.
    std::uint64_t t0HostNs = 0;
    double durationMs = 0;
    FlowTarget target;
    std::optional<std::string> replayOf;
    std::vector<TakeStep> steps;
    std::vector<TakeEvent> events;
    std::vector<TakeIssue> issues;
    std::optional<std::vector<std::string>> notes;
    // In seconds, unlike the millisecond times around it.
    double renderedEstimateS = 0;
    bool clean = false;
    std::optional<TakeDisplay> display;
    // An absent list and an empty one are different values, also for ==: absent says the track is
    // not known, empty says it holds no samples.
    std::optional<std::vector<PointerSample>> pointer;
    std::optional<std::vector<TimeRange>> keyboard;
    std::optional<std::string> importedFrom;

    // Declaring the constructor below removes the implicit default one. Decoding needs it back,
    // because a record is first created empty and then filled field by field.
    TakeLog() = default;
    // A new log: schema 4, the new clock text, no steps, events or issues, not clean.
    TakeLog(std::string takeId, std::string project, std::string title, std::string createdAt,
            std::string video, std::uint64_t t0HostNs, FlowTarget target);

    bool operator==(const TakeLog&) const = default;

    // The member `keyboard` is stored as "keyboard_intervals" here, while the key "keyboard" of a
    // step holds a boolean. Renaming a key makes saved logs lose that field or fail to read.
    static auto jsonFields() {
        return std::tuple{json::field("schema_version", &TakeLog::schemaVersion),
                          json::field("take_id", &TakeLog::takeId),
                          json::field("project", &TakeLog::project),
                          json::field("title", &TakeLog::title),
                          json::field("created_at", &TakeLog::createdAt),
                          json::field("video", &TakeLog::video),
                          json::field("clock", &TakeLog::clock),
                          json::field("t0_host_ns", &TakeLog::t0HostNs),
                          json::field("duration_ms", &TakeLog::durationMs),
                          json::field("target", &TakeLog::target),
                          json::field("replay_of", &TakeLog::replayOf),
                          json::field("steps", &TakeLog::steps),
                          json::field("events", &TakeLog::events),
                          json::field("issues", &TakeLog::issues),
                          json::field("notes", &TakeLog::notes),
                          json::field("rendered_estimate_s", &TakeLog::renderedEstimateS),
                          json::field("clean", &TakeLog::clean),
                          json::field("display", &TakeLog::display),
                          json::field("pointer", &TakeLog::pointer),
                          json::field("imported_from", &TakeLog::importedFrom),
                          json::field("keyboard_intervals", &TakeLog::keyboard)};
    }
};

// A take as the library finds it: the folder name of its project and its log.
struct FoundTake {
    // Comes from the folder, whereas `log.project` comes from the log's own text. Nothing in this
    // type makes the two agree.
    std::string project;
    TakeLog log;
};

}  // namespace clipmoor

namespace clipmoor::json {

template <>
struct EnumStrings<TakeEvent::Kind> {
    using K = TakeEvent::Kind;
    // The size is spelled out, so it must grow with the enum. Raising it without adding a row
    // would leave a zero-filled pair, which maps an empty text to tap.
    static constexpr std::array<std::pair<K, std::string_view>, 8> values{
        {{K::tap, "tap"},
         {K::swipe, "swipe"},
         {K::scroll, "scroll"},
         {K::type, "type"},
         {K::press, "press"},
         {K::caption, "caption"},
         {K::mark, "mark"},
         {K::screenChange, "screen_change"}}};
};

// PointerSample has no field table, so its array form needs this specialisation. It must be
// declared before any code that codes a log's `pointer` list.
template <>
struct Coder<PointerSample> {
    static JSONValue encode(const PointerSample& sample);
    static PointerSample decode(const JSONValue& value, const CodingPath& path);
};

}  // namespace clipmoor::json

// Must stay consistent with ==: issues with the same code, message and step have to give the same
// hash, or unordered containers would miss them.
template <>
struct std::hash<clipmoor::TakeIssue> {
    std::size_t operator()(const clipmoor::TakeIssue& issue) const noexcept;
};
