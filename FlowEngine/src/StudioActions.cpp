/*
 * Carries out the action tools on the prepared app and writes them into the running take. perform
 * checks the caption, keeps the spacing between steps and picks the method. The input methods
 * share one path: read the screen, find the target, send the input, let the screen settle, then
 * recordStep and actionResult. wait_for, mark and a press that fails to close the keyboard add to
 * the flow without adding a step. take_, screen_ and maskedTexts_ live on between calls, so this
 * code relies on the gate that handle holds.
 */
#include <algorithm>
#include <cmath>

#include "DemoCore/errors/BadRequest.h"
#include "DemoCore/text/UnicodeText.h"
#include "DemoCore/tools/ToolNames.h"
#include "FlowEngine/ActionGeometry.h"
#include "FlowEngine/ScreenFormatter.h"
#include "FlowEngine/Studio.h"
#include "SettleLimit.h"

namespace clipmoor {
namespace {

using Seconds = Studio::Seconds;
using Action = FlowStep::Action;
// A swipe longer than this is no gesture an agent means; the driver would hold the gate for it.
constexpr std::int64_t longestSwipeMs = 10000;
// Masked texts remembered for hiding in returned screens, newest last.
constexpr std::size_t rememberedMasks = 64;

// Spaces, tabs and the other space separators; line breaks stay.
bool isBlank(std::string_view text) {
    static const std::string_view separators[] = {"\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
                                                  "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009",
                                                  "\u200A", "\u202F", "\u205F", "\u3000"};
    // Strips one separator after another from the front until nothing is left or another character
    // shows up. An empty text is blank too, so perform refuses a missing caption and one made of
    // spaces alike.
    while (!text.empty()) {
        if (text.front() == ' ' || text.front() == '\t') {
            text.remove_prefix(1);
            continue;
        }
        bool removed = false;
        for (std::string_view separator : separators) {
            if (text.starts_with(separator)) {
                text.remove_prefix(separator.size());
                removed = true;
                break;
            }
        }
        if (!removed)
            return false;
    }
    return true;
}

JSONValue pointJSON(Point p) {
    return JSONValue::array({p.x, p.y});
}

bool validDirection(const std::optional<std::string>& direction) {
    return direction &&
           (*direction == "up" || *direction == "down" || *direction == "left" || *direction == "right");
}

TakeEvent event(TakeEvent::Kind kind) {
    TakeEvent made;
    made.kind = kind;
    return made;
}

}  // namespace

JSONValue Studio::perform(const std::string& tool, const ActionArgs& arguments) {
    // A copy of the shared pointer, so the driver lives until this call ends even if the session
    // is replaced.
    const std::shared_ptr<AppDriver> driver = requireSession().driver;
    const bool input = isInputAction(tool);
    // Refused before the spacing wait and before the driver is used, so the app is untouched and
    // the call can be repeated with a caption. Outside a take the caption is optional.
    if (take_ && input && isBlank(arguments.caption.value_or(""))) {
        throw ToolError("caption_required",
                        "A take is recording: give this step a viewer-facing `caption` (<= 8 words).");
    }
    if (input)
        keepStepSpacing();
    // dispatch lets through just the names in actionTools, so the default branch stands for mark.
    switch (tools::named(tool).value_or(ToolId::mark)) {
        case ToolId::tap:
            return tap(arguments, *driver);
        case ToolId::typeText:
            return typeText(arguments, *driver);
        case ToolId::swipe:
            return swipe(arguments, *driver);
        case ToolId::scroll:
            return scroll(arguments, *driver);
        case ToolId::press:
            return press(arguments, *driver);
        case ToolId::waitFor:
            return waitForTool(arguments, *driver);
        default:
            return mark(arguments);
    }
}

// Sleeps for what is left of the step spacing, measured from the time of the previous step. With a
// spacing of 1.5 s and a step 400 ms ago it sleeps 1100 ms. The first step of a take does not
// wait, and neither does a call outside a take.
void Studio::keepStepSpacing() {
    if (!take_ || take_->builder.steps.empty())
        return;
    const double since = take_->builder.takeTime(hostNow()) - take_->builder.steps.back().tMs;
    const double wait = settings_.stepSpacing.count() * 1000.0 - since;
    if (wait > 0)
        sleep(std::chrono::milliseconds(static_cast<std::int64_t>(std::floor(wait))));
}

// Appends one step to the take and does nothing when none is recording. The record comes by value
// because its event and its flow step are moved into the builder.
void Studio::recordStep(StepRecord r) {
    if (!take_)
        return;
    TakeBuilder& b = take_->builder;
    const std::string afterDigest = r.after.digest();
    // Must run before the new step is added: it corrects the last step in the list, which at this
    // point is still the previous one.
    if (r.lateChangeCheck)
        b.noteUnchangedScreen(r.before);
    // Counted from 0 and shared by the step and its events. Messages and answers count from 1.
    const auto index = static_cast<std::int64_t>(b.steps.size());
    const double time = b.takeTime(r.at);
    // Taken out now, since flowStep is moved away at the end of this method.
    const std::optional<std::string> caption = r.flowStep.caption();
    if (caption) {
        TakeEvent captionEvent = event(TakeEvent::Kind::caption);
        captionEvent.tMs = time;
        captionEvent.text = caption;
        captionEvent.step = index;
        b.events.push_back(std::move(captionEvent));
    }
    // The caption, the action and a screen change of one step carry the same time, so their order
    // in the list is what tells them apart.
    r.event.tMs = time;
    r.event.step = index;
    b.events.push_back(std::move(r.event));
    const bool changed = r.before.digest() != afterDigest;
    // A screenChange event needs a new title as well. When the content changes under the same
    // title, just the step's screenChanged flag records it.
    if (changed && r.before.title != r.after.title) {
        TakeEvent change = event(TakeEvent::Kind::screenChange);
        change.tMs = time;
        change.label = r.after.title;
        change.step = index;
        b.events.push_back(std::move(change));
    }
    TakeStep step;
    step.index = index;
    step.action = r.flowStep.action;
    step.caption = caption;
    step.tMs = time;
    step.ok = r.ok;
    step.note = r.note;
    step.screenChanged = changed;
    step.screenTitle = r.after.title;
    // This is the structure digest, whereas settledDigests below gets the full one.
    // noteUnchangedScreen compares with the full digest, so the two must not be mixed up.
    step.screenDigest = r.after.structureDigest();
    // In this file typeText is the one that passes an end, as typing goes on for a while after its
    // start time.
    if (r.end)
        step.endMs = b.takeTime(*r.end);
    step.zoom = r.flowStep.zoom;
    if (b.target.kind == TargetKind::ios)
        step.keyboard = r.after.keyboard;
    // Steps and settledDigests have to grow together: noteUnchangedScreen looks up a step's digest
    // by its position and gives up when digests are missing.
    b.steps.push_back(std::move(step));
    b.settledDigests.push_back(afterDigest);
    b.flowSteps.push_back(std::move(r.flowStep));
}

// Adds the outcome, the current screen and, during a take, the number of steps so far. After the
// first tap that number is 1, while the step's index is 0; a wait_for that follows still reports
// 1.
JSONValue Studio::actionResult(JSONValue::Object object, bool ok) const {
    object.insert_or_assign("ok", JSONValue(ok));
    object.insert_or_assign("screen", formattedScreen());
    if (take_ && !take_->builder.steps.empty())
        object.insert_or_assign("step", JSONValue(static_cast<std::int64_t>(take_->builder.steps.size())));
    return JSONValue(std::move(object));
}

JSONValue Studio::tap(const ActionArgs& arguments, AppDriver& driver) {
    const ScreenState before = screenBeforeAction(driver);
    FlowStep flow(Action::tap, std::nullopt, arguments.caption);
    flow.zoom = arguments.zoomMode();
    // A tap counts as a point tap when both coordinates and no selector field are given. If x and
    // y come together with an id or an index, the element wins and the point is ignored.
    const bool pointTap = arguments.x && arguments.y && !arguments.id && !arguments.label &&
                          !arguments.value && !arguments.index;
    std::optional<UIElement> element;
    Point point;
    JSONValue tapped;
    if (pointTap) {
        point = Point{*arguments.x, *arguments.y};
        flow.x = point.x;
        flow.y = point.y;
        tapped = JSONValue::object({{"point", pointJSON(point)}});
    } else {
        // Has to come before flowSelector, which is given *screen_ and so needs a current screen
        // to be present.
        element = resolveElement(arguments.selector(), driver);
        point = element->tapPoint();
        const ElementSelector named = flowSelector(*element, *screen_);
        // A role by itself does not tell elements apart well enough, so without id, label or value
        // the flow falls back to the tapped point.
        if (named.id || named.label || named.value) {
            flow.id = named.id;
            flow.label = named.label;
            flow.value = named.value;
            flow.role = named.role;
            flow.nth = named.nth;
        } else {
            flow.x = point.x;
            flow.y = point.y;
        }
        // masked works on whole screens, so the element is put into a screen of its own to have
        // remembered texts hidden before it is summarised.
        ScreenState shown;
        shown.elements.push_back(*element);
        tapped = ScreenFormatter::summary(ScreenFormatter::masked(shown, maskedTexts_).elements.front());
    }
    // For a point tap `element` is empty and the driver has just the point to go by.
    const TapOutcome outcome = driver.tap(element, point);
    const ScreenState after = settleAfterInput(driver);
    TakeEvent tapEvent = event(TakeEvent::Kind::tap);
    tapEvent.point = point;
    if (element) {
        // The frame as it was before the tap; the element may have moved or gone by now.
        tapEvent.rect = element->frame;
        tapEvent.label = element->label;
        tapEvent.id = element->identifier;
    }
    recordStep(StepRecord{before, after, outcome.time, std::move(flow), std::move(tapEvent)});
    return actionResult({{"tapped", tapped}, {"method", JSONValue(outcome.method)}}, true);
}

JSONValue Studio::typeText(const ActionArgs& arguments, AppDriver& driver) {
    if (!arguments.text || arguments.text->empty())
        throw badRequest("`text` is required.");
    const std::string& text = *arguments.text;
    const bool masked = arguments.mask == true;
    FlowStep flow(Action::typeText, std::nullopt, arguments.caption);
    flow.zoom = arguments.zoomMode();
    flow.text = text;
    flow.submit = arguments.submit;
    flow.mask = arguments.mask;
    // Remembered before anything is typed, so the text is known for hiding even if a later step of
    // this call throws. A repeated text is not added again, and the 65th drops the oldest.
    if (masked && std::find(maskedTexts_.begin(), maskedTexts_.end(), text) == maskedTexts_.end()) {
        maskedTexts_.push_back(text);
        if (maskedTexts_.size() > rememberedMasks)
            maskedTexts_.erase(maskedTexts_.begin());
    }

    std::optional<UIElement> field;
    if (arguments.target) {
        field = resolveElement(*arguments.target, driver);
        flow.target = flowSelector(*field, *screen_);
        // This tap gives the field the focus and is part of the typing step, not a step of its
        // own. `before` is read after it, so the focus change does not count as an effect of the
        // typing.
        driver.tap(field, field->tapPoint());
    }
    ScreenState before = settle(driver, std::nullopt, settleLimit, std::nullopt);
    // On iOS either an open keyboard or a focused text input is enough to go on; the call fails
    // when both are missing. Other targets skip this check.
    if (driver.kind() == TargetKind::ios && !before.keyboard &&
        std::none_of(before.elements.begin(), before.elements.end(),
                     [](const UIElement& e) { return e.isTextInput() && e.focused; })) {
        throw ToolError("no_focused_field",
                        "No keyboard is shown: tap the text field first (or pass `target`).");
    }
    const std::uint64_t typingStart = driver.type(text);
    const std::uint64_t typingEnd = hostNow();
    ScreenState after = settleAfterInput(driver);
    // Looks through the text inputs on the whole screen, not just the target, and treats curly and
    // straight quotes as equal.
    bool verified = TypedText::isVisible(text, after);
    // When the keystrokes did not arrive, the text is set directly in the target or, without one,
    // in the input that had the focus before typing.
    if (!verified) {
        std::optional<UIElement> into = field;
        if (!into) {
            for (const UIElement& e : before.elements) {
                if (e.isTextInput() && e.focused) {
                    into = e;
                    break;
                }
            }
        }
        if (into) {
            std::string old;
            // Elements of two screen reads are matched by an equal frame. The old value comes from
            // the screen before typing, so keystrokes that did arrive are not doubled: a field
            // with "Hi " and the typed text "Bob" is set to "Hi Bob" even if it shows "Hi B" by
            // now.
            for (const UIElement& e : before.elements) {
                if (e.frame == into->frame && e.isTextInput()) {
                    old = e.value.value_or("");
                    break;
                }
            }
            // The field as the screen read after typing shows it: a desktop app's elements are
            // reached through the screen they were read from, and that one is newer.
            for (const UIElement& e : after.elements) {
                if (e.frame == into->frame && e.isTextInput()) {
                    into = e;
                    break;
                }
            }
            // If the driver cannot set the value, `verified` stays false and the step is recorded
            // as failed.
            if (driver.setValue(old + text, *into)) {
                after = settle(driver, std::nullopt, settleLimit, std::nullopt);
                verified = TypedText::isVisible(text, after);
            }
        }
    }
    // Return is pressed after the check, because submitting can clear the field or leave the
    // screen and the text could no longer be found.
    if (arguments.submit == true) {
        driver.press("return");
        after = settleAfterInput(driver);
    }
    TakeEvent typeEvent = event(TakeEvent::Kind::type);
    typeEvent.text = masked ? ScreenFormatter::bullets(text) : text;
    typeEvent.masked = arguments.mask;
    if (field) {
        typeEvent.rect = field->frame;
        typeEvent.label = field->label;
    }
    // The last argument asks for the late change check and is set just without a target. With one,
    // the focusing tap has already altered the screen, and that difference must not be credited to
    // the previous step. An unverified text makes the step not ok, which CleanTakeCheck reports as
    // failed_step.
    recordStep(
        StepRecord{before, after, typingStart, std::move(flow), std::move(typeEvent), verified,
                   verified ? std::nullopt : std::optional<std::string>("typed text not found in a field"),
                   typingEnd, !arguments.target.has_value()});
    JSONValue::Object answer{{"typed", JSONValue(masked ? std::string("(masked)") : text)},
                             {"verified", JSONValue(verified)}};
    if (!verified) {
        answer.emplace("warning",
                       JSONValue("The text did not show up in a field (keystrokes lost?). Check the screen; "
                                 "retype or retake."));
    }
    return actionResult(std::move(answer), verified);
}

JSONValue Studio::swipe(const ActionArgs& arguments, AppDriver& driver) {
    const ScreenState before = screenBeforeAction(driver);
    FlowStep flow(Action::swipe, std::nullopt, arguments.caption);
    flow.zoom = arguments.zoomMode();
    std::optional<Point> from = ActionArgs::point(arguments.from);
    // `to` is read just when `from` gave a point, so half a pair counts as no pair and the
    // direction is used instead.
    std::optional<Point> to = from ? ActionArgs::point(arguments.to) : std::nullopt;
    Point start, end;
    if (from && to) {
        start = *from;
        end = *to;
        flow.from = start;
        flow.to = end;
    } else {
        if (!arguments.direction)
            throw badRequest("Give `direction` (optionally with `target`) or `from` and `to`.");
        // The whole screen is the area unless a target narrows it. For "up" on a screen of 390 by
        // 844 the distance is 0.35 * 844 = 295.4, so the swipe goes from y 717.4 to y 126.6.
        Rect area(before.size);
        if (arguments.target) {
            const UIElement element = resolveElement(*arguments.target, driver);
            flow.target = flowSelector(element, screen_ ? *screen_ : before);
            area = element.frame;
        }
        // A word other than the four directions makes swipePoints throw, so nothing has been sent
        // to the app by then. The flow keeps the direction instead of the computed points, which
        // would hold for this screen size alone.
        std::tie(start, end) = swipePoints(*arguments.direction, area, before.size);
        flow.direction = arguments.direction;
    }
    // Both bounds are allowed. Without a duration the swipe takes 0.3 s, and the flow leaves the
    // field unset.
    if (arguments.durationMs && (*arguments.durationMs < 0 || *arguments.durationMs > longestSwipeMs))
        throw badRequest("`duration_ms` must be between 0 and 10000.");
    flow.durationMs = arguments.durationMs;
    const Seconds duration =
        arguments.durationMs ? Seconds(static_cast<double>(*arguments.durationMs) / 1000.0) : Seconds(0.3);
    const std::uint64_t time = driver.swipe(start, end, duration);
    const ScreenState after = settleAfterInput(driver);
    TakeEvent swipeEvent = event(TakeEvent::Kind::swipe);
    swipeEvent.from = start;
    swipeEvent.to = end;
    recordStep(StepRecord{before, after, time, std::move(flow), std::move(swipeEvent)});
    return actionResult({{"swiped", JSONValue::object({{"from", pointJSON(start)}, {"to", pointJSON(end)}})}},
                        true);
}

JSONValue Studio::scroll(const ActionArgs& arguments, AppDriver& driver) {
    // Checked first, so a wrong direction costs no screen read.
    if (!validDirection(arguments.direction))
        throw badRequest("direction must be up, down, left or right.");
    const ScreenState before = screenBeforeAction(driver);
    // Kept between 0.1 and 0.8, with 0.5 when nothing is given: a request for 2 scrolls by 0.8.
    // The flow stores the bounded amount, not the one asked for.
    const double amount = std::min(std::max(arguments.amount.value_or(0.5), 0.1), 0.8);
    FlowStep flow(Action::scroll, std::nullopt, arguments.caption);
    flow.direction = arguments.direction;
    flow.amount = amount;
    // Stays empty without a target, which leaves it to the driver where to scroll; before.size
    // tells it the screen's extent.
    std::optional<Rect> area;
    if (arguments.target) {
        const UIElement element = resolveElement(*arguments.target, driver);
        flow.target = flowSelector(element, screen_ ? *screen_ : before);
        area = element.frame;
    }
    const Gesture gesture = driver.scroll(*arguments.direction, area, amount, before.size);
    const ScreenState after = settleAfterInput(driver);
    TakeEvent scrollEvent = event(TakeEvent::Kind::scroll);
    // The driver chooses the points of the gesture, so the event takes them from its answer.
    scrollEvent.from = gesture.from;
    scrollEvent.to = gesture.to;
    recordStep(StepRecord{before, after, gesture.time, std::move(flow), std::move(scrollEvent)});
    return actionResult({{"scrolled", JSONValue(*arguments.direction)}}, true);
}

JSONValue Studio::press(const ActionArgs& arguments, AppDriver& driver) {
    // Lower case from here on, so "Return" and "return" mean the same key for the driver, the flow
    // and the comparison below.
    const std::string key = unicode::lowercased(arguments.key.value_or(""));
    if (key.empty())
        throw badRequest("`key` is required.");
    const ScreenState before = screenBeforeAction(driver);
    FlowStep flow(Action::press, std::nullopt, arguments.caption);
    flow.key = key;
    const std::uint64_t time = driver.press(key);
    const ScreenState after = settleAfterInput(driver);
    JSONValue::Object answer{{"pressed", JSONValue(key)}};
    // The app kept its keyboard. The press goes into the flow without its caption, but the take
    // gets neither step nor event, so it does not show up as a step that changed nothing.
    // keyboardStuck_ remembers the case beyond this call.
    if (key == "dismiss_keyboard" && after.keyboard) {
        keyboardStuck_ = true;
        flow.setCaption(std::nullopt);
        if (take_)
            take_->builder.flowSteps.push_back(std::move(flow));
        answer.emplace("warning",
                       JSONValue("This app keeps its keyboard open; nothing was recorded for this press. "
                                 "Carry on: end_take will not count the open keyboard against the take."));
        return actionResult(std::move(answer), false);
    }
    TakeEvent pressEvent = event(TakeEvent::Kind::press);
    pressEvent.key = key;
    recordStep(StepRecord{before, after, time, std::move(flow), std::move(pressEvent)});
    return actionResult(std::move(answer), true);
}

// Puts a caption and an optional area on the take's timeline at the current moment. It needs no
// driver and adds no step, so it counts neither for the number of steps nor for the spacing
// between them.
JSONValue Studio::mark(const ActionArgs& arguments) {
    if (!arguments.caption || arguments.caption->empty())
        throw badRequest("`caption` is required.");
    if (!take_)
        throw ToolError("no_take", "mark only works while a take is recording.");
    std::optional<Rect> area;
    if (arguments.rect) {
        // Four numbers are required because the next lines read r[0] to r[3] without a check.
        if (arguments.rect->size() != 4)
            throw badRequest("rect is [x, y, width, height].");
        const std::vector<double>& r = *arguments.rect;
        area = Rect(r[0], r[1], r[2], r[3]);
    }
    TakeBuilder& b = take_->builder;
    TakeEvent markEvent = event(TakeEvent::Kind::mark);
    markEvent.tMs = b.takeTime(hostNow());
    markEvent.rect = area;
    markEvent.label = arguments.emphasis;
    markEvent.text = arguments.caption;
    FlowStep flow(Action::mark, std::nullopt, arguments.caption);
    flow.rect = area;
    flow.emphasis = arguments.emphasis;
    b.events.push_back(std::move(markEvent));
    b.flowSteps.push_back(std::move(flow));
    return JSONValue::object({{"ok", true}, {"marked", JSONValue(*arguments.caption)}});
}

JSONValue Studio::waitForTool(const ActionArgs& arguments, AppDriver& driver) {
    std::int64_t timeoutMs = 10000;
    // Bounded to 100 to 60000 ms: 50 becomes 100 and 90000 becomes 60000. The flow below stores
    // the value as it was asked for.
    if (arguments.timeoutMs)
        timeoutMs = *arguments.timeoutMs <= 100 ? 100 : std::min<std::int64_t>(*arguments.timeoutMs, 60000);
    const Seconds timeout(static_cast<double>(timeoutMs) / 1000.0);
    const ElementSelector selector = arguments.selector();
    FlowStep flow(Action::waitFor, std::nullopt, std::nullopt);
    flow.target = selector.withoutScreenIndex();
    flow.gone = arguments.gone;
    flow.timeoutMs = arguments.timeoutMs;
    flow.stableMs = arguments.stableMs;
    // An index alone also leads to waitFor, which refuses it with an explanation. With no selector
    // field at all the call waits for the screen to be still.
    if (selector.id || selector.label || selector.value || selector.role || selector.index) {
        waitFor(selector, arguments.gone == true, timeout, driver);
    } else {
        // Stillness longer than the time-out could never be seen; the flow keeps what was asked.
        const std::int64_t stableMs =
            std::clamp<std::int64_t>(arguments.stableMs.value_or(400), 0, timeoutMs);
        settle(driver, std::nullopt, timeout, Seconds(static_cast<double>(stableMs) / 1000.0));
    }
    // A wait that times out in waitFor throws before this line, so it does not enter the flow.
    if (take_)
        take_->builder.flowSteps.push_back(std::move(flow));
    return actionResult({}, true);
}

// Polls the screen until the element is present, or absent when `gone` is set, and throws a
// timeout error otherwise. The screen is read before the deadline is looked at, so even the
// shortest time-out gets one look, and a sleep that runs past the deadline is followed by one
// more.
void Studio::waitFor(const ElementSelector& selector, bool gone, Seconds timeout, AppDriver& driver) {
    // An index names a position on an old screen, not an element to wait for; a negative nth would
    // make any number of matches count as present.
    if (!selector.id && !selector.label && !selector.value && !selector.role)
        throw badRequest("wait_for needs id, label, value or role: `index` names no element to wait for.");
    if (selector.nth && *selector.nth < 0)
        throw badRequest("`nth` must be 0 or more.");
    const auto deadline = clock_.monotonic() + std::chrono::duration_cast<std::chrono::nanoseconds>(timeout);
    for (;;) {
        ScreenState snapshot = driver.snapshot(std::nullopt);
        std::string digest = snapshot.digest();
        // Each snapshot becomes the current screen, so the error below and the next call refer to
        // the latest state.
        const ScreenState& current = adoptScreen(std::move(snapshot), std::move(digest));
        const std::size_t count = selector.matches(current.elements).size();
        // nth counts from 0: nth 2 asks for the third match and so needs more than two. The cast
        // keeps the comparison unsigned and relies on the check for negative values above.
        const bool present = selector.nth ? count > static_cast<std::uint64_t>(*selector.nth) : count > 0;
        // One test for both wishes: with `gone` false it ends on presence, with `gone` true on
        // absence.
        if (present != gone) {
            // The element can appear in the middle of an animation, so the screen gets time to
            // come to rest before the next action reads it.
            settle(driver, std::nullopt, settleLimit, std::nullopt);
            return;
        }
        if (clock_.monotonic() < deadline) {
            sleep(Seconds(0.2));
            continue;
        }
        // Whole seconds, rounded down: a time-out of 1500 ms is reported as 1 s.
        const std::string seconds = std::to_string(static_cast<std::int64_t>(std::floor(timeout.count())));
        const std::string text = json::encode(selector).jsonString();
        throw ToolError(
            std::string(codes::timeout),
            text + (gone ? " is still present after " : " is not on screen after ") + seconds + " s.",
            formattedScreen());
    }
}

}  // namespace clipmoor
