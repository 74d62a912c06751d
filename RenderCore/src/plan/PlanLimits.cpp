/*
 * Refuses plan inputs whose numbers later steps could not work with, by throwing a bad_request
 * error that names the field or length at fault. The checks follow the order in which their inputs
 * come to exist: raw times first, then positions put through the normalizer, then the length of
 * the cut, which needs a finished timeline. They change nothing and return nothing, so a check
 * that comes back means its inputs passed. The first bad value ends the check.
 */
#include "PlanLimits.h"

#include <cmath>
#include <optional>
#include <string>

#include "DemoCore/errors/BadRequest.h"
#include "DemoCore/errors/ToolError.h"
#include "RenderCore/RenderPlan.h"
#include "Text.h"

namespace clipmoor::planlimits {

namespace {

// One bound serves both the raw take and the finished cut. The refusals in checkTimes and checkCut
// spell out "4 hours" in their text, so a change of the limit has to be made there as well.
constexpr double limitMs = RenderPlan::maximumDurationMs;

void finite(double value, const std::string& field) {
    if (!std::isfinite(value))
        throw badRequest(field + " is not a finite number.");
}

// An absent time passes; only a value that is present has to be finite.
void finite(const std::optional<double>& value, const std::string& field) {
    if (value)
        finite(*value, field);
}

// Builds the path of one list element for a message, counting from 0: at("steps", 2, "t_ms") gives
// "steps[2].t_ms".
std::string at(const char* list, std::size_t i, const char* key) {
    return std::string(list) + "[" + std::to_string(i) + "]." + key;
}

// Expects a point that is already normalised. A raw position can be finite and still overflow when
// multiplied by the scale, which is why the message speaks of range.
void finitePoint(Point p, const std::string& field) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        throw badRequest(field + " is out of range: its position in the recording is not a finite number.");
}

// Tests the sides as well as the corner, but only for being finite: a zero or negative width
// passes.
void finiteRect(const Rect& r, const std::string& field) {
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !std::isfinite(r.height))
        throw badRequest(field + " is out of range: its position in the recording is not a finite number.");
}

}  // namespace

// Only the take's duration has a range here. The other times just have to be finite, so a negative
// time, or one past the end of the take, gets through and is left to the timeline.
void checkTimes(const TakeLog& log, const RenderDocument& document) {
    // The range is tested in the positive and then negated so that NaN is refused too, as
    // comparisons with it are false. Exactly 0 and exactly the limit both pass.
    if (!(log.durationMs >= 0 && log.durationMs <= limitMs))
        throw badRequest(
            rendertext::printf("duration_ms %g: a take can be planned when it lasts 0 to %.0f ms (4 hours).",
                               log.durationMs, limitMs));
    for (std::size_t i = 0; i < log.steps.size(); ++i) {
        finite(log.steps[i].tMs, at("steps", i, "t_ms"));
        finite(log.steps[i].endMs, at("steps", i, "end_ms"));
    }
    for (std::size_t i = 0; i < log.events.size(); ++i)
        finite(log.events[i].tMs, at("events", i, "t_ms"));
    if (log.pointer)
        for (std::size_t i = 0; i < log.pointer->size(); ++i)
            finite((*log.pointer)[i].tMs, at("pointer", i, "t_ms"));
    if (log.keyboard)
        for (std::size_t i = 0; i < log.keyboard->size(); ++i) {
            // The message says keyboard_intervals although the member is called keyboard.
            finite((*log.keyboard)[i].startMs, at("keyboard_intervals", i, "start_ms"));
            finite((*log.keyboard)[i].endMs, at("keyboard_intervals", i, "end_ms"));
        }

    if (document.trim) {
        finite(document.trim->startMs, "trim.start_ms");
        finite(document.trim->endMs, "trim.end_ms");
    }
    if (document.zooms)
        for (std::size_t i = 0; i < document.zooms->size(); ++i) {
            finite((*document.zooms)[i].startMs, at("zooms", i, "start_ms"));
            finite((*document.zooms)[i].endMs, at("zooms", i, "end_ms"));
        }
    if (document.speed)
        for (std::size_t i = 0; i < document.speed->size(); ++i) {
            finite((*document.speed)[i].fromMs, at("speed", i, "from_ms"));
            finite((*document.speed)[i].toMs, at("speed", i, "to_ms"));
        }
    if (document.remove)
        for (std::size_t i = 0; i < document.remove->size(); ++i) {
            finite((*document.remove)[i].fromMs, at("remove", i, "from_ms"));
            finite((*document.remove)[i].toMs, at("remove", i, "to_ms"));
        }
    if (document.texts)
        for (std::size_t i = 0; i < document.texts->size(); ++i) {
            finite((*document.texts)[i].startMs, at("texts", i, "start_ms"));
            finite((*document.texts)[i].endMs, at("texts", i, "end_ms"));
        }
    if (document.audio)
        for (std::size_t i = 0; i < document.audio->size(); ++i)
            finite((*document.audio)[i].startMs, at("audio", i, "start_ms"));
    // The ranges sit two optionals deep, so the music has to be tested before its ranges are
    // reached.
    if (document.music && document.music->volumeRanges)
        for (std::size_t i = 0; i < document.music->volumeRanges->size(); ++i) {
            finite((*document.music->volumeRanges)[i].fromMs, at("music.volume_ranges", i, "from_ms"));
            finite((*document.music->volumeRanges)[i].toMs, at("music.volume_ranges", i, "to_ms"));
        }
    if (document.titleCard)
        finite(document.titleCard->durationMs, "title_card.duration_ms");
    if (document.endCard)
        finite(document.endCard->durationMs, "end_card.duration_ms");
}

void checkPositions(const TakeLog& log, const RenderDocument& document, const RenderNormalizer& normalize) {
    // The scale comes first because each position below is multiplied by it. A NaN scale would
    // otherwise be reported as a bad position of some event, and a scale of 0 would put all
    // positions on the origin and pass.
    if (!(std::isfinite(normalize.scale) && normalize.scale > 0))
        throw badRequest(
            rendertext::printf("display: the recording has %g pixels per point; it must be a finite number "
                               "above 0 (check display.scale "
                               "and display.size).",
                               normalize.scale));
    for (std::size_t i = 0; i < log.events.size(); ++i) {
        // The four positions are independent of one another; whichever of them the event carries
        // are tested.
        const TakeEvent& e = log.events[i];
        if (e.point)
            finitePoint(normalize.point(*e.point), at("events", i, "point"));
        if (e.from)
            finitePoint(normalize.point(*e.from), at("events", i, "from"));
        if (e.to)
            finitePoint(normalize.point(*e.to), at("events", i, "to"));
        if (e.rect)
            finiteRect(normalize.rect(*e.rect), at("events", i, "rect"));
    }
    if (log.pointer)
        for (std::size_t i = 0; i < log.pointer->size(); ++i)
            finitePoint(normalize.point((*log.pointer)[i].point), at("pointer", i, "point"));
    if (const auto regions = document.redactionRegions())
        for (std::size_t i = 0; i < regions->size(); ++i)
            finiteRect(normalize.rect((*regions)[i].rect), at("redact", i, "rect"));
}

void checkCut(const EditTimeline& timeline) {
    // A take within the limit does not settle the length of its cut, so the output is measured
    // separately. As in checkTimes, the negated comparison also refuses NaN.
    if (!(timeline.durationMs() <= limitMs))
        throw badRequest(
            rendertext::printf("The cut would last %.0f s, over the 4 hours a video can be: raise the speed "
                               "(speed rates) or trim the take.",
                               timeline.durationMs() / 1000));
}

}  // namespace clipmoor::planlimits
