// The review of a cut: actions cut away, hidden under a card, played too fast, outside the zoomed
// camera or covered by a caption, and captions too short to read.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <unordered_set>

#include "DemoCore/text/TrimmedText.h"
#include "DemoCore/text/UnicodeText.h"
#include "RenderCore/CutFinding.h"
#include "RenderCore/RenderPlan.h"
#include "Text.h"

namespace clipmoor {

namespace {

using Code = CutFinding::Code;

constexpr double underCardOpacity = 0.5;
constexpr double spedUpRate = 1.5;
// A share of the shorter output side: 10.8 pixels for 1920 × 1080.
constexpr double frameMargin = 0.01;
// Both radii are in points; cutFindings scales them to output pixels.
constexpr double iosTouchRadius = 20;
constexpr double macTouchRadius = 11;
constexpr double captionLookAheadMs = 100;
constexpr double charactersPerSecond = 15;
constexpr double shortestReadMs = 1000;

// Where on the recorded screen an action took place. An empty result leaves the event out of the
// review. Typing falls back from its point to the centre of its field, and swipes and scrolls
// count by where they start, for iOS targets only.
std::optional<Point> actionPosition(const TakeEvent& e, TargetKind kind) {
    switch (e.kind) {
        case TakeEvent::Kind::tap:
            return e.point;
        case TakeEvent::Kind::type:
            if (e.point)
                return e.point;
            if (e.rect)
                return e.rect->center();
            return std::nullopt;
        case TakeEvent::Kind::swipe:
        case TakeEvent::Kind::scroll:
            if (kind != TargetKind::ios)
                return std::nullopt;
            return e.from ? e.from : e.point;
        default:
            return std::nullopt;
    }
}

std::string label(const TakeEvent& e) {
    std::string text = e.kind == TakeEvent::Kind::type     ? "Typing"
                       : e.kind == TakeEvent::Kind::scroll ? "The scroll"
                       : e.kind == TakeEvent::Kind::swipe  ? "The swipe"
                                                           : "The tap";
    if (e.step)
        text += " of step " + std::to_string(rendertext::stepNumber(*e.step));
    return text;
}

std::string lowerFirst(std::string text) {
    // The cast matters: std::tolower is undefined for negative values, which a plain char can hold
    // for bytes outside ASCII.
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// Spaces and tabs (and other white space that is no line break) off both ends.
std::string key(const CutFinding& f) {
    // Identifies a finding when duplicates are dropped. Findings of the same code and step share a
    // key, such as "action_cut/3", even if they come from different events; without a step the
    // whole raw millisecond takes its place, as in "action_cut/raw1234".
    std::string k(CutFinding::rawValue(f.code));
    k += "/";
    k += f.step ? std::to_string(*f.step) : "raw" + std::to_string(rendertext::truncatedMs(f.rawMs));
    return k;
}

}  // namespace

template <>
struct json::EnumStrings<CutFinding::Code> {
    using Code = CutFinding::Code;
    // This specialisation has to come before the first code that converts a Code with
    // json::toString or json::enumFromString, which is why rawValue is defined below it.
    static constexpr std::array<std::pair<Code, std::string_view>, 6> values{{
        {Code::captionCoversAction, "caption_covers_action"},
        {Code::actionOffScreen, "action_off_screen"},
        {Code::actionUnderCard, "action_under_card"},
        {Code::actionSpedUp, "action_sped_up"},
        {Code::actionCut, "action_cut"},
        {Code::captionShort, "caption_short"},
    }};
};

// Stops the build when a code is added to allCodes but gets no string above.
static_assert(json::EnumStrings<CutFinding::Code>::values.size() == CutFinding::allCodes.size());

std::string_view CutFinding::rawValue(Code code) {
    return json::toString(code);
}

std::optional<CutFinding::Code> CutFinding::fromRawValue(std::string_view raw) {
    return json::enumFromString<Code>(raw);
}

JSONValue CutFinding::json() const {
    JSONValue::Object object;
    object["code"] = JSONValue(std::string(rawValue(code)));
    object["raw_ms"] = JSONValue(rendertext::roundedMs(rawMs));
    object["message"] = JSONValue(message);
    object["fix"] = JSONValue(fix);
    if (outMs)
        object["out_s"] = JSONValue(std::ceil(*outMs / 100) / 10);
    if (step)
        object["step"] = JSONValue(*step);
    return JSONValue(std::move(object));
}

// Checks the actions in log order, then the captions, and finally drops duplicates and sorts. For
// an action the checks run from cut, through card, speed and camera, to captions. Being cut, under
// a card or off screen ends the review of that action, as the later checks would say nothing
// useful about it; being sped up does not, so such an action can get further findings.
std::vector<CutFinding> RenderPlan::cutFindings(const TakeLog& log) const {
    const double W = static_cast<double>(output.width);
    const double H = static_cast<double>(output.height);
    const double end = durationMs();
    const Normalizer normalize = normalizer();
    std::vector<CutFinding> findings;

    for (const TakeEvent& e : log.events) {
        const auto position = actionPosition(e, kind);
        if (!position)
            continue;
        const double raw = e.tMs;
        // An action that the timeline reports as removed gets no finding at all. The check below
        // is for the others that have no kept time or fall at or after the end.
        if (timeline.isRemoved(raw))
            continue;
        // Each finding for this action starts as a copy of base. Its output time is filled in only
        // after the cut check, so a cut action carries none.
        CutFinding base;
        base.rawMs = raw;
        if (e.step)
            base.step = rendertext::stepNumber(*e.step);
        const std::string name = label(e);
        const auto rawWhole = rendertext::truncatedMs(raw);

        const auto out = timeline.keptOutMs(raw);
        if (!out || !(*out < end)) {
            CutFinding f = base;
            f.code = Code::actionCut;
            f.message = rendertext::printf("%s at %.1f s raw is not in the video (trimmed or cut).", name,
                                           raw / 1000);
            f.fix = rendertext::printf(
                "If the video needs it, widen render trim (or a larger length_s) so it keeps raw %d ms; "
                "otherwise "
                "ignore this.",
                rawWhole);
            findings.push_back(std::move(f));
            continue;
        }
        base.outMs = *out;

        // A card at half opacity or less still lets the action be seen, so the fading part of a
        // card is mostly not reported.
        if (const auto shown = card(*out); shown && shown->opacity > underCardOpacity) {
            const bool title = cards[shown->index].isTitle;
            CutFinding f = base;
            f.code = Code::actionUnderCard;
            f.message = name + (title ? " happens while the title card covers the screen."
                                      : " happens while the end card covers the screen.");
            f.fix = title ? "Shorten title_card duration_ms or start the take earlier (trim)."
                          : "Shorten end_card duration_ms or trim the end after the last action.";
            findings.push_back(std::move(f));
            continue;
        }

        if (const double r = timeline.rate(*out); r > spedUpRate) {
            CutFinding f = base;
            f.code = Code::actionSpedUp;
            f.message = rendertext::printf("%s plays at %.1f× speed; viewers cannot follow it.", name, r);
            f.fix = rendertext::printf(
                "Keep raw %d-%d ms at 1×: end the render speed segment before it (or drop it).",
                rendertext::truncatedMs(raw - 500), rendertext::truncatedMs(raw + 1000));
            findings.push_back(std::move(f));
        }

        // From recorded coordinates to a share of the content, then to output pixels inside the
        // content rectangle, before the camera is applied.
        const Point n = normalize.point(*position);
        Point p{n.x * layout.content.width + layout.content.x,
                n.y * layout.content.height + layout.content.y};
        const CameraState camera = this->camera.state(*out);
        const double s = camera.scale;
        if (s > 1.0005) {
            // Subtracts the left or top edge of the part the camera shows, then enlarges. With s =
            // 2, cx = 0.5 and W = 1000, the view starts at 0.25, so x = 300 moves to 2 × 0.05 ×
            // 1000 = 100. At a scale of about 1 the point is left as it is.
            p = Point{s * (p.x / W - (camera.cx - 0.5 / s)) * W, s * (p.y / H - (camera.cy - 0.5 / s)) * H};
        }
        const double m = frameMargin * std::min(W, H);
        // Slightly outside still passes, so that an action right at the edge is not reported.
        if (p.x < -m || p.y < -m || p.x > W + m || p.y > H + m) {
            CutFinding f = base;
            f.code = Code::actionOffScreen;
            f.message = name + " is outside the frame: the camera is zoomed elsewhere.";
            f.fix = rendertext::printf(
                "render zooms: center the zoom around raw %d ms on [%.2f, %.2f] or disable it (enabled: "
                "false), or "
                "style.zoom 'subtle'.",
                rawWhole, std::clamp(n.x, 0.0, 1.0), std::clamp(n.y, 0.0, 1.0));
            findings.push_back(std::move(f));
            continue;
        }

        // The touch mark grows with the zoom, while caption frames are in final output pixels, so
        // p and the radius must both be in zoomed pixels before they are compared.
        const double radius = pointScale * (kind == TargetKind::ios ? iosTouchRadius : macTouchRadius) *
                              layout.contentScale * s;
        // Asks for the cues 100 ms after the action, so a caption about to appear over it counts
        // as well.
        for (const std::size_t i : activeCues(*out + captionLookAheadMs)) {
            // A cue whose image could not be made has an empty entry and covers nothing.
            if (i >= artwork.captions.size() || !artwork.captions[i])
                continue;
            const Rect& frame = artwork.captions[i]->frame;
            // The frame is widened by the radius on each side, so a caption that only touches the
            // edge of the mark counts as covering it.
            if (!(frame.x - radius <= p.x && p.x <= frame.x + frame.width + radius &&
                  frame.y - radius <= p.y && p.y <= frame.y + frame.height + radius))
                continue;
            const CaptionCue& cue = cues[i];
            std::string cueKey;
            if (cue.step >= 0) {
                cueKey = "{step: " + std::to_string(rendertext::stepNumber(cue.step));
            } else {
                // Free captions carry negative steps: -1 is index 0 and -2 is index 1. When the
                // list has no start for that index, the cue's output start is mapped back to raw
                // time.
                const auto span = static_cast<std::size_t>(-(cue.step + 1));
                const double start = span < freeCaptionRawStarts.size() ? freeCaptionRawStarts[span]
                                                                        : timeline.rawMs(cue.startMs);
                cueKey = rendertext::printf("{start_ms: %g", start);
            }
            CutFinding f = base;
            f.code = Code::captionCoversAction;
            f.message = "The caption \"" + cue.text + "\" covers " + lowerFirst(name) + " on screen.";
            f.fix = "render captions [" + cueKey + ", style: {position: \"" +
                    (p.y > H * 0.5 ? "top" : "bottom") + "\"}}] (or shorten it).";
            findings.push_back(std::move(f));
        }
    }

    for (const CaptionCue& cue : cues) {
        // Only the part before the end of the video counts. A cue that starts at or after the end
        // gets zero or less and is not reported.
        const double shown = std::min(end, cue.endMs) - cue.startMs;
        // Counts characters as a reader sees them, so an emoji built from several code points is
        // one. At 15 per second, 45 characters need 3000 ms. Line breaks are not in the trimmed
        // set, so they count.
        double need = static_cast<double>(unicode::graphemes(ascii::trimmed(cue.text, " \t\v\f")).size()) *
                      1000 / charactersPerSecond;
        bool fires;
        if (need < shortestReadMs) {
            // Under 15 characters the need would fall below a second, so it is raised to 1000 ms,
            // which the message then quotes too. In both branches a shortfall of up to 1 ms is let
            // through.
            need = shortestReadMs;
            fires = shown > 0 && shown < shortestReadMs - 1;
        } else {
            fires = shown > 0 && shown < need - 1;
        }
        if (!fires)
            continue;
        const double raw = timeline.rawMs(cue.startMs);
        CutFinding f;
        f.code = Code::captionShort;
        // Findings for captions take their time from the start of the cue, both in the output and
        // mapped back to the raw recording.
        f.outMs = cue.startMs;
        f.rawMs = raw;
        f.message = rendertext::printf("The caption \"%s\" shows for %.1f s; it needs about %.1f s to read.",
                                       cue.text, shown / 1000, need / 1000);
        if (cue.step >= 0) {
            f.step = rendertext::stepNumber(cue.step);
            f.fix = rendertext::printf(
                "Fewer words, or keep the step at normal speed longer: a render speed segment {from_ms: %d, "
                "to_ms: "
                "%d, rate: 1}.",
                rendertext::truncatedMs(raw), rendertext::truncatedMs(raw + need));
        } else {
            f.fix = "Give the free caption a later end_ms, or fewer words.";
        }
        findings.push_back(std::move(f));
    }

    std::unordered_set<std::string> seen;
    std::vector<CutFinding> unique;
    // The first finding for a key is kept, so this has to run before sorting, while findings are
    // still in the order they were made.
    for (CutFinding& f : findings)
        if (seen.insert(key(f)).second)
            unique.push_back(std::move(f));
    // Findings with an output time come first, by that time, and cut actions follow by raw time.
    // Equal times fall back to raw time, and full ties keep the order in which they were found
    // because the sort is stable.
    std::stable_sort(unique.begin(), unique.end(), [](const CutFinding& a, const CutFinding& b) {
        if (a.outMs.has_value() != b.outMs.has_value())
            return a.outMs.has_value();
        if (a.outMs && *a.outMs != *b.outMs)
            return *a.outMs < *b.outMs;
        return a.rawMs < b.rawMs;
    });
    return unique;
}

}  // namespace clipmoor
