/*
 * Writes a render plan as JSON and reads two JSON inputs, the resolved audio sources and the
 * result rectangles. The writer composes small converters for points, rectangles, timeline, audio
 * and sprites into one object, with camera states per frame on request. The readers check shapes
 * and numbers as they go and throw a bad request error that names the offending key, so a caller
 * gets either a complete value or an exception.
 */
#include "RenderCore/PlanJSON.h"

#include <charconv>
#include <cmath>
#include <string>

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/json/JSONCoding.h"

namespace clipmoor {

namespace {

using Object = JSONValue::Object;
using Array = JSONValue::Array;

// Geometry is written as plain arrays, so the order of the numbers is part of the format: x before
// y, then width before height.
JSONValue point(Point p) {
    return JSONValue::array({p.x, p.y});
}
JSONValue rect(const Rect& r) {
    return JSONValue::array({r.x, r.y, r.width, r.height});
}
JSONValue size(Size s) {
    return JSONValue::array({s.width, s.height});
}

// Keeps order and length, so an index in the JSON array is the index in the vector.
template <class T, class F>
JSONValue list(const std::vector<T>& values, F&& each) {
    Array out;
    out.reserve(values.size());
    for (const T& v : values)
        out.push_back(each(v));
    return JSONValue(std::move(out));
}

}  // namespace

// A specialization can't live in the unnamed namespace, which is why that namespace is closed and
// reopened around it. It must also come before the first use of json::toString on a reason. The
// array size has to match the entries: too small doesn't compile, too large leaves an entry with
// an empty name.
template <>
struct json::EnumStrings<RateZone::Reason> {
    using Reason = RateZone::Reason;
    static constexpr std::array<std::pair<Reason, std::string_view>, 7> values{{
        {Reason::action, "action"},
        {Reason::idle, "idle"},
        {Reason::typing, "typing"},
        {Reason::wait, "wait"},
        {Reason::slowMo, "slow_mo"},
        {Reason::manual, "manual"},
        {Reason::intro, "intro"},
    }};
};

namespace {

JSONValue zoomJSON(const ZoomBlock& z) {
    Object o{{"start_ms", z.startMs},
             {"end_ms", z.endMs},
             {"scale", z.scale},
             {"center", point(z.center)},
             {"enabled", z.enabled}};
    // The key is left out when the zoom has no step, rather than written as null.
    if (z.step)
        o["step"] = JSONValue(*z.step);
    return JSONValue(std::move(o));
}

JSONValue timeline(const EditTimeline& t) {
    return JSONValue::object(
        {{"segments", list(t.segments,
                           [](const EditTimeline::Segment& s) {
                               // Each segment is four numbers: start and end in the recording,
                               // then start and end in the output.
                               return JSONValue::array({s.rawStartMs, s.rawEndMs, s.outStartMs, s.outEndMs});
                           })},
         {"zones", list(t.zones,
                        [](const RateZone& z) {
                            return JSONValue::object({{"raw_start_ms", z.rawStartMs},
                                                      {"raw_end_ms", z.rawEndMs},
                                                      {"rate", z.rate},
                                                      {"reason", json::toString(z.reason)}});
                        })},
         {"hold_ms", t.holdMs},
         {"idle_out_ms", t.pacing.idleOutMs},
         {"pacing", t.pacing.mode == PacingMode::smart ? "smart" : "off"},
         {"removed", list(t.pacing.remove,
                          [](const TimeRange& r) {
                              return JSONValue::array({r.startMs, r.endMs});
                          })},
         {"cut_count", t.cutCount()}});
}

JSONValue audio(const AudioPlan& plan) {
    return JSONValue::object(
        {{"duration_ms", plan.durationMs},
         {"warnings", list(plan.warnings, [](const std::string& w) { return JSONValue(w); })},
         {"clips", list(plan.clips, [](const AudioPlan::Clip& c) {
              Object o{{"role", json::encode(c.role)},
                       {"file", c.source.url.string()},
                       {"track_start_ms", c.trackStartMs},
                       {"out_start_ms", c.outStartMs},
                       {"out_end_ms", c.outEndMs},
                       {"level_db", c.levelDb},
                       {"ramps", list(c.ramps, [](const AudioPlan::Ramp& r) {
                            // A ramp is written as its start and end time, followed by the values
                            // it goes from and to.
                            return JSONValue::array({r.startMs, r.endMs, r.from, r.to});
                        })}};
              // Like the step of a zoom, item is present in the JSON just for clips that have one.
              if (c.item)
                  o["item"] = JSONValue(*c.item);
              return JSONValue(std::move(o));
          })}});
}

// An empty sprite becomes null instead of being dropped, so later sprites keep their index.
JSONValue sprites(const std::vector<std::optional<Sprite>>& sprites) {
    return list(sprites, [](const std::optional<Sprite>& s) { return s ? toJSON(*s) : JSONValue(); });
}

// Throws in every case. The noreturn mark lets callers use a checked value right after the test
// without an else branch.
[[noreturn]] void refuse(const std::string& hint) {
    throw ToolError(std::string(codes::badRequest), hint);
}

// Accepts a null pointer, so the result of a key lookup can be passed in directly. A missing key,
// a value of another type, NaN and infinity all end in the same error.
double number(const JSONValue* value, const std::string& key) {
    const auto n = value ? value->numberValue() : std::nullopt;
    if (!n || !std::isfinite(*n))
        refuse(key + " must be a number.");
    return *n;
}

std::int64_t indexKey(const std::string& key, const std::string& where) {
    std::int64_t index = 0;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), index);
    // from_chars stops at the first character that isn't a digit, so the end must be compared too:
    // "12" gives 12, while "12a", "-1", an empty key and a number too large for int64 are refused.
    if (error != std::errc() || end != key.data() + key.size() || index < 0)
        refuse(where + " key \"" + key + "\" must be an index counted from 0.");
    return index;
}

AudioSource source(const JSONValue& value, const std::string& where) {
    if (!value.asObject())
        refuse(where + " must be an object.");
    AudioSource s;
    const auto url = value.get("url") ? value.get("url")->stringValue() : std::nullopt;
    if (!url)
        refuse(where + ".url must be a text.");
    s.url = *url;
    s.durationMs = number(value.get("duration_ms"), where + ".duration_ms");
    // Null counts as absent for lufs, bpm and loop, which leaves the field at its default.
    if (const JSONValue* lufs = value.get("lufs"); lufs && !lufs->isNull())
        s.lufs = number(lufs, where + ".lufs");
    if (const JSONValue* bpm = value.get("bpm"); bpm && !bpm->isNull())
        s.bpm = number(bpm, where + ".bpm");
    if (const JSONValue* beats = value.get("downbeats_ms")) {
        if (!beats->asArray())
            refuse(where + ".downbeats_ms must be a list of numbers.");
        // One bad entry refuses the whole list, and the message names the list rather than the
        // position.
        for (const JSONValue& b : *beats->asArray())
            s.downbeatsMs.push_back(number(&b, where + ".downbeats_ms"));
    }
    if (const JSONValue* loop = value.get("loop"); loop && !loop->isNull()) {
        const Array* a = loop->asArray();
        // The size is checked before the two elements are read by index below.
        if (!a || a->size() != 2)
            refuse(where + ".loop must be [start_ms, end_ms].");
        s.loop = TimeRange{number(&(*a)[0], where + ".loop"), number(&(*a)[1], where + ".loop")};
    }
    // A value that isn't a boolean counts as false here instead of being refused.
    if (const JSONValue* clean = value.get("clean_ending"))
        s.cleanEnding = clean->boolValue().value_or(false);
    return s;
}

}  // namespace

// The key names and units are what readers of this JSON depend on, so renaming a key changes the
// format. The log is needed just for the findings, which are computed during this call rather than
// stored in the plan.
JSONValue planJSON(const RenderPlan& plan, const TakeLog& log, bool cameraPerFrame) {
    Object o;
    o["output"] = json::encode(plan.output);
    o["kind"] = json::encode(plan.kind);
    o["duration_ms"] = plan.durationMs();
    o["frame_count"] = plan.frameCount();
    o["point_scale"] = plan.pointScale;
    o["source_size"] = size(plan.sourceSize);
    o["timeline"] = timeline(plan.timeline);
    // The zooms and raw_zooms lists share one converter, so a field added there shows up in both.
    o["zooms"] = list(plan.zooms, zoomJSON);
    o["raw_zooms"] = list(plan.rawZooms, zoomJSON);
    o["cues"] = list(plan.cues, [](const CaptionCue& c) {
        return JSONValue::object({{"start_ms", c.startMs},
                                  {"end_ms", c.endMs},
                                  {"text", c.text},
                                  {"step", c.step},
                                  {"top", c.top},
                                  {"look", json::encode(c.look)}});
    });
    o["audio"] = audio(plan.audio);
    o["cards"] = list(plan.cards, [](const CardShow& c) {
        return JSONValue::object({{"title", c.card.title},
                                  {"subtitle", JSONValue(c.card.subtitle)},
                                  {"start_ms", c.startMs},
                                  {"end_ms", c.endMs},
                                  {"is_title", c.isTitle}});
    });
    o["touches"] = list(plan.touches, [](const RenderTouch& t) {
        return JSONValue::object(
            {{"t_ms", t.tMs}, {"from", point(t.from)}, {"to", point(t.to)}, {"duration_ms", t.durationMs}});
    });
    o["cursor"] = list(plan.cursor, [](const CursorKey& k) {
        return JSONValue::object({{"t_ms", k.tMs}, {"point", point(k.point)}, {"click", k.click}});
    });
    o["pointer_path"] = list(plan.pointerPath, [](const PointerSample& s) {
        return JSONValue::array({s.tMs, s.point.x, s.point.y});
    });
    o["transitions"] = list(plan.transitions, [](double t) { return JSONValue(t); });
    // A caption without a band is written as null, which keeps the positions of the other bands.
    o["caption_bands"] =
        list(plan.captionBands, [](const std::optional<Rect>& r) { return r ? rect(*r) : JSONValue(); });
    o["hidden_captions"] = list(plan.hiddenCaptions, [](std::int64_t s) { return JSONValue(s); });
    const CameraFrame& f = plan.cameraFrame;
    o["camera_frame"] = JSONValue::object({{"canvas", size(f.canvas)},
                                           {"content", rect(f.content)},
                                           {"stage", rect(f.stage)},
                                           {"max_canvas_scale", f.maxCanvasScale},
                                           {"desktop", f.desktop},
                                           {"caption_band", f.captionBand}});
    // Background and frame are written as null when unset, so both keys are present in every plan.
    o["background"] = plan.background ? toJSON(*plan.background) : JSONValue();
    o["frame"] = plan.frame ? json::encode(*plan.frame) : JSONValue();
    o["style"] = json::encode(plan.style);
    o["layout"] = JSONValue::object({{"content", rect(plan.layout.content)},
                                     {"corner_radius", plan.layout.cornerRadius},
                                     {"bezel", plan.layout.bezel},
                                     {"content_scale", plan.layout.contentScale}});
    o["redactions"] = list(plan.redactions, [](const Redactor::Region& r) {
        return JSONValue::object({{"rect", rect(r.rect)},
                                  {"from_ms", JSONValue(r.fromMs)},
                                  {"to_ms", JSONValue(r.toMs)},
                                  {"style", json::encode(r.style)}});
    });
    o["artwork"] =
        JSONValue::object({{"captions", sprites(plan.artwork.captions)},
                           {"cards", sprites(plan.artwork.cards)},
                           {"cursor", plan.artwork.cursor ? size(*plan.artwork.cursor) : JSONValue()}});
    o["findings"] = list(plan.cutFindings(log), [](const CutFinding& f) { return f.json(); });
    // One state per frame makes the output grow with the length of the video, so it is written on
    // request, and without it the camera key is absent.
    if (cameraPerFrame) {
        Array states;
        const std::int64_t frames = plan.frameCount();
        states.reserve(static_cast<std::size_t>(frames));
        for (std::int64_t i = 0; i < frames; ++i) {
            // Frame i is sampled at i * 1000 / fps: at 30 fps frame 45 is 1500 ms. Multiplying as
            // doubles avoids the loss of an integer division.
            const CameraState s =
                plan.camera.state(static_cast<double>(i) * 1000 / static_cast<double>(plan.output.fps));
            // Each state is scale, then centre x and centre y.
            states.push_back(JSONValue::array({s.scale, s.cx, s.cy}));
        }
        o["camera"] = JSONValue(std::move(states));
    }
    return JSONValue(std::move(o));
}

// Music and clips may each be missing or null, which leaves them empty. The clip keys are
// positions in the document's audio list, the same index by which the audio planner looks up its
// sources.
ResolvedAudio resolvedAudioFromJSON(const JSONValue& value) {
    if (!value.asObject())
        refuse("--audio must be a JSON object with \"music\" and \"clips\".");
    ResolvedAudio resolved;
    if (const JSONValue* music = value.get("music"); music && !music->isNull())
        resolved.music = source(*music, "music");
    if (const JSONValue* clips = value.get("clips"); clips && !clips->isNull()) {
        if (!clips->asObject())
            refuse("clips must be an object keyed by audio entry index.");
        // Keys are compared as numbers, so "7" and "007" name the same clip and the one read later
        // replaces the other.
        for (const auto& [key, clip] : *clips->asObject())
            resolved.clips[indexKey(key, "clips")] = source(clip, "clips." + key);
    }
    return resolved;
}

// Reads one rectangle per step index, as x, y, width and height. An empty object gives an empty
// map, and one malformed entry refuses the whole input.
ResultRects resultRectsFromJSON(const JSONValue& value) {
    if (!value.asObject())
        refuse("--result-rects must be a JSON object keyed by step index.");
    ResultRects rects;
    for (const auto& [key, r] : *value.asObject()) {
        const Array* a = r.asArray();
        if (!a || a->size() != 4)
            refuse("result rect \"" + key + "\" must be [x, y, width, height].");
        // The step key serves as the label in number errors, so a bad value under "3" reads "3
        // must be a number."
        rects[indexKey(key, "result rect")] =
            Rect{number(&(*a)[0], key), number(&(*a)[1], key), number(&(*a)[2], key), number(&(*a)[3], key)};
    }
    return rects;
}

}  // namespace clipmoor
