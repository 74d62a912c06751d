/*
 * Reads the app's screen until it holds still, finds the element a selector means, and explains a
 * miss in terms an agent can act on. New reads go through adoptScreen, which keeps the current
 * screen, its digest and its number; the number forms the screen_id that ties an index to one
 * screen. Input is followed by settleAfterInput, while targeting starts with screenBeforeAction,
 * which skips the wait if nothing changed. Text for output passes through the masking in format
 * and formattedLine, while the stored screen keeps the real text for matching.
 */
#include <algorithm>

#include "DemoCore/errors/DiagnosticText.h"
#include "DemoCore/errors/ErrorCatalog.h"
#include "DemoCore/text/UnicodeText.h"
#include "DemoCore/tools/ToolNames.h"
#include "FlowEngine/ScreenFormatter.h"
#include "FlowEngine/Studio.h"
#include "SettleLimit.h"

namespace clipmoor {
namespace {

using Seconds = Studio::Seconds;

Seconds since(std::chrono::nanoseconds earlier, std::chrono::nanoseconds later) {
    return std::chrono::duration_cast<Seconds>(later - earlier);
}

std::string selectorText(const ElementSelector& selector) {
    return json::encode(selector).jsonString();
}

// Adds up the differences in position and size. A row that moved from y 100 to y 140 with the same
// size is 40 away.
double frameDistance(const Rect& a, const Rect& b) {
    return std::abs(a.x - b.x) + std::abs(a.y - b.y) + std::abs(a.width - b.width) +
           std::abs(a.height - b.height);
}

std::vector<std::string> namesOf(const UIElement& element) {
    std::vector<std::string> names;
    for (const auto* name : {&element.identifier, &element.label, &element.value}) {
        if (*name)
            names.push_back(**name);
    }
    return names;
}

bool closeEnough(const std::string& name, const std::string& term) {
    const std::size_t length = unicode::graphemes(term).size();
    // Up to 5 graphemes the limit is 3 edits, above that half the length: 3 for \"Login\", 4 for
    // \"Settings\".
    const std::size_t allowed = length <= 5 ? 3 : length / 2;
    if (DiagnosticText::editDistance(name, term) <= allowed)
        return true;
    const std::string lowerName = unicode::lowercased(name);
    const std::string lowerTerm = unicode::lowercased(term);
    // Containment counts in either direction whatever the edit distance: \"Save\" is 9 edits from
    // \"Save as draft\", over its limit of 3, but is still contained in it.
    return lowerName.find(lowerTerm) != std::string::npos || lowerTerm.find(lowerName) != std::string::npos;
}

}  // namespace

// Returns once two reads in a row, at least the stable time apart, have the same digest. The
// timeout is tested only after a read that differs, so there are at least two reads, and the call
// can outlast the timeout by a wait and a read.
ScreenState Studio::settle(AppDriver& driver, std::optional<std::int64_t> depth, Seconds timeout,
                           std::optional<Seconds> stable) {
    const Seconds stableTime = stable.value_or(driver.stableInterval());
    const auto start = clock_.monotonic();
    ScreenState previous = driver.snapshot(depth);
    std::string previousDigest = previous.digest();
    // Taken after the read, so that a slow snapshot does not count towards the stable time.
    auto mark = clock_.monotonic();
    for (;;) {
        const Seconds remaining = stableTime - since(mark, clock_.monotonic());
        if (remaining > Seconds::zero())
            sleep(remaining);
        ScreenState next = driver.snapshot(depth);
        std::string nextDigest = next.digest();
        if (nextDigest == previousDigest)
            return adoptScreen(std::move(next), std::move(nextDigest));
        const auto now = clock_.monotonic();
        if (since(start, now) > timeout) {
            // A screen that never holds still, such as one with a spinner, is adopted all the
            // same, marked as animating instead of failing the call.
            next.animating = true;
            return adoptScreen(std::move(next), std::move(nextDigest));
        }
        previous = std::move(next);
        previousDigest = std::move(nextDigest);
        mark = now;
    }
}

// The number goes up only when the digest changes, so an index given out earlier stays usable
// across identical reads. The screen is replaced even then, because the newer read carries the
// current element handles. The returned reference points into screen_ and shows the next screen
// after another adoption.
const ScreenState& Studio::adoptScreen(ScreenState screen, std::string digest) {
    if (!screen_ || digest != screenDigest_)
        ++screenNumber_;
    screen_ = std::move(screen);
    screenDigest_ = std::move(digest);
    return *screen_;
}

ScreenState Studio::screenBeforeAction(AppDriver& driver) {
    // One read is enough when it matches the adopted screen. Otherwise the screen may be in the
    // middle of a transition, so this read is dropped and settle starts afresh.
    ScreenState snapshot = driver.snapshot(std::nullopt);
    std::string digest = snapshot.digest();
    if (screen_ && digest == screenDigest_)
        return adoptScreen(std::move(snapshot), std::move(digest));
    return settle(driver, std::nullopt, settleLimit, std::nullopt);
}

ScreenState Studio::settleAfterInput(AppDriver& driver) {
    // Without this delay two equal reads could both show the screen from before the app reacted,
    // and settle would take that for a stable result.
    sleep(driver.reactionDelay());
    return settle(driver, std::nullopt, settleLimit, std::nullopt);
}

std::string Studio::screenId() const {
    return "s" + std::to_string(screenNumber_);
}

JSONValue Studio::format(const ScreenState& screen) const {
    if (maskedTexts_.empty())
        return ScreenFormatter::screen(screen, screenId());
    return ScreenFormatter::screen(ScreenFormatter::masked(screen, maskedTexts_), screenId());
}

std::string Studio::formattedLine(std::int64_t index, const UIElement& element) const {
    if (maskedTexts_.empty())
        return ScreenFormatter::line(index, element);
    // The masking works on a whole screen, so the element is wrapped in one of its own. The index
    // is passed separately and keeps its place on the real screen.
    ScreenState one;
    one.elements.push_back(element);
    return ScreenFormatter::line(index, ScreenFormatter::masked(one, maskedTexts_).elements.front());
}

JSONValue Studio::formattedScreen() const {
    return screen_ ? format(*screen_) : JSONValue();
}

UIElement Studio::resolveElement(const ElementSelector& selector, AppDriver& driver) {
    // An index wins over any other field of the selector and depends on screen_id instead of
    // matching.
    if (selector.index)
        return resolveIndex(*selector.index, selector.screenId, driver);
    if (!selector.id && !selector.label && !selector.value && !selector.role)
        throw ToolError(std::string(codes::badRequest),
                        "Give id, label, value, role or index (+ screen_id), or x and y.");
    const ScreenState screen = screenBeforeAction(driver);
    const std::vector<std::size_t> matches = selector.matches(screen.elements);
    // nth counts from 0 and defaults to the first match. With 3 matches, nth 2 gives the last one,
    // while nth 3 or a negative nth ends in the targeting error, which is given the match count.
    const std::int64_t position = selector.nth.value_or(0);
    if (position >= 0 && static_cast<std::uint64_t>(position) < matches.size())
        return screen.elements[matches[static_cast<std::size_t>(position)]];
    throw targetingError(selector, screen, matches.size());
}

UIElement Studio::resolveIndex(std::int64_t index, const std::optional<std::string>& screenIdText,
                               AppDriver& driver) {
    if (!screenIdText)
        throw ToolError(std::string(codes::badRequest),
                        "`index` needs the `screen_id` of the screen it came from.");
    // Checked before any new read, since the read may raise the screen number and a valid index
    // would then look stale.
    if (*screenIdText != screenId() || !screen_ || index < 0 ||
        static_cast<std::uint64_t>(index) >= screen_->elements.size()) {
        throw ToolError("stale_index",
                        "Index " + std::to_string(index) + " is from screen " + *screenIdText +
                            "; the current screen is " + screenId() +
                            ". Read it and target again (prefer id or label).",
                        formattedScreen());
    }
    // Copies, not references: screenBeforeAction replaces screen_, and the old element and its
    // neighbours are still needed to find it again.
    const UIElement element = screen_->elements[static_cast<std::size_t>(index)];
    const ScreenState old = *screen_;
    const std::string oldDigest = screenDigest_;
    screenBeforeAction(driver);
    // The same screen, read again: the element as this read gives it, since a desktop driver's handles
    // belong to its latest read only.
    if (screenDigest_ == oldDigest && static_cast<std::uint64_t>(index) < screen_->elements.size())
        return screen_->elements[static_cast<std::size_t>(index)];
    // The screen changed, so the element is described by its traits on the old screen and looked
    // up on the new one.
    const ElementSelector again = flowSelector(element, old);
    std::vector<std::size_t> candidates = again.matches(screen_->elements);
    // Among several matches the one nearest to the old frame wins. If the old row was at y 100 and
    // the candidates are at 140 and 300, the one at 140 is taken. The sort is stable, so equal
    // distances keep the order of the matches.
    std::stable_sort(candidates.begin(), candidates.end(), [&](std::size_t a, std::size_t b) {
        return frameDistance(screen_->elements[a].frame, element.frame) <
               frameDistance(screen_->elements[b].frame, element.frame);
    });
    if (candidates.empty()) {
        throw ToolError("stale_index",
                        "The screen changed and element " + std::to_string(index) + " is gone.",
                        formattedScreen());
    }
    return screen_->elements[candidates.front()];
}

ToolError Studio::targetingError(const ElementSelector& selector, const ScreenState& screen,
                                 std::size_t matches) const {
    std::optional<std::string> term;
    for (const auto* field : {&selector.id, &selector.label, &selector.value, &selector.role}) {
        // The first field given supplies the search term, in the order id, label, value, role. If
        // that one is empty, no similar names are looked up, even when a later field has text.
        if (*field && !term)
            term = **field;
    }
    std::vector<std::string> closestNames;
    if (term && !term->empty()) {
        std::vector<std::string> candidates;
        for (const UIElement& element : screen.elements) {
            for (std::string& name : namesOf(element))
                candidates.push_back(std::move(name));
        }
        // Ranking alone would offer names on any screen, however unlike the term, so closeEnough
        // drops the distant ones.
        for (std::string& name : ErrorCatalog::closest(*term, candidates, 5)) {
            if (closeEnough(name, *term))
                closestNames.push_back(std::move(name));
        }
    }
    // Leads from a name back to its element. When several elements share the name, the first one
    // on the screen stands for them all.
    auto carrier = [&](const std::string& name) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < screen.elements.size(); ++i) {
            const UIElement& e = screen.elements[i];
            if (e.identifier == name || e.label == name || e.value == name)
                return i;
        }
        return std::nullopt;
    };
    JSONValue::Array closestLines;
    for (const std::string& name : closestNames) {
        if (auto at = carrier(name))
            closestLines.emplace_back(formattedLine(static_cast<std::int64_t>(*at), screen.elements[*at]));
    }
    const std::string selectorJSON = selectorText(selector);
    JSONValue::Object details{{"selector", json::encode(selector)},
                              {"closest", JSONValue(closestLines)},
                              {"keyboard", JSONValue(screen.keyboard)},
                              {"alert", JSONValue(screen.alert)},
                              {"screen", format(screen)}};
    // Matches without a result mean that nth was out of range, so the count tells the agent which
    // values would work.
    if (matches >= 1)
        details.emplace("matches", JSONValue(static_cast<std::int64_t>(matches)));

    // An alert comes before the other explanations: the element may well exist underneath, and
    // hints about similar names would lead away from the real obstacle.
    if (screen.alert) {
        JSONValue::Array buttons;
        std::string joined;
        for (const UIElement& e : screen.elements) {
            if (e.role == "Button" && e.label) {
                // The separator depends on buttons still being empty, so the text has to be
                // extended before the button is added.
                joined += (buttons.empty() ? "" : ", ") + *e.label;
                buttons.emplace_back(*e.label);
            }
        }
        // Copied before the array is moved into details. The suggested tap uses the last labelled
        // button, or a null label when there is none.
        JSONValue lastButton = buttons.empty() ? JSONValue() : buttons.back();
        details.emplace("buttons", JSONValue(std::move(buttons)));
        std::vector<FixStep> fix{
            FixStep::toolCall("Answer it by tapping one of details.buttons.",
                              std::string(tools::name(ToolId::tap)),
                              JSONValue::object({{"label", lastButton}})),
            FixStep::toolCall(
                "For system permission prompts, pre-grant instead: prepare_ios with `privacy` (photos, "
                "camera, location, contacts, microphone, calendar, reminders...).",
                std::string(tools::name(ToolId::prepareIOS)),
                JSONValue::object({{"privacy", JSONValue::array({"photos"})}}))};
        return ToolError(
            "alert_blocking",
            "An alert (\"" + *screen.alert + "\") covers the screen, so " + selectorJSON +
                " is not reachable. Its buttons: " + joined + ".",
            ToolError::Advice{.fix = std::move(fix), .retryable = true, .details = JSONValue(details)});
    }

    std::string hint = matches == 0
                           ? "No element matches " + selectorJSON + " on screen " + screenId() + "."
                           : "Only " + std::to_string(matches) + " element(s) match " + selectorJSON +
                                 "; nth " + std::to_string(selector.nth.value_or(0)) + " is out of range.";
    if (!closestLines.empty()) {
        hint += " Closest: ";
        // The hint shows three of the closest lines at most; details.closest holds the full list.
        for (std::size_t i = 0; i < closestLines.size() && i < 3; ++i)
            hint += (i ? " | " : "") + *closestLines[i].asString();
    }
    if (screen.keyboard)
        hint += " The keyboard is up and may cover it: press dismiss_keyboard first.";
    std::vector<FixStep> fix;
    if (!closestNames.empty()) {
        if (auto at = carrier(closestNames.front())) {
            const UIElement& e = screen.elements[*at];
            // Prefers the id, then the label, even if the name matched another field. An element
            // found by its label \"Save\" with the id \"save_btn\" is suggested by that id. With
            // neither, the match must have come from the value, so it is present.
            JSONValue arguments = e.identifier ? JSONValue::object({{"id", *e.identifier}})
                                  : e.label    ? JSONValue::object({{"label", *e.label}})
                                               : JSONValue::object({{"value", JSONValue(e.value)}});
            fix.push_back(FixStep::toolCall("Target the closest match (check it is the element you mean).",
                                            std::string(tools::name(ToolId::tap)), std::move(arguments)));
        }
    }
    if (screen.keyboard) {
        fix.push_back(FixStep::toolCall("Hide the keyboard, then look again.",
                                        std::string(tools::name(ToolId::press)),
                                        JSONValue::object({{"key", "dismiss_keyboard"}})));
    }
    fix.push_back(FixStep::info(
        "Otherwise pick the element from details.screen (it may be further down: scroll first)."));
    // So short a list suggests that the tree is not ready or not exposed, in which case another
    // selector would not help.
    if (screen.elements.size() <= 2) {
        fix.push_back(
            FixStep::info("The screen lists almost no elements: it may still be loading (observe again), or "
                          "the app draws custom UI without accessibility (tap by x/y; suggest "
                          ".accessibilityIdentifier)."));
    }
    return ToolError(
        "element_not_found", std::move(hint),
        ToolError::Advice{.fix = std::move(fix), .retryable = true, .details = JSONValue(details)});
}

// Builds a selector that finds the element again from its most specific trait. An identifier
// stands alone, a label or value is narrowed by the role, and the role alone is the last resort.
ElementSelector Studio::flowSelector(const UIElement& element, const ScreenState& screen) {
    ElementSelector base;
    if (element.identifier) {
        base.id = element.identifier;
    } else if (element.label) {
        base.label = element.label;
        base.role = element.role;
    } else if (element.value) {
        base.value = element.value;
        base.role = element.role;
    } else {
        base.role = element.role;
    }
    const std::vector<std::size_t> matches = base.matches(screen.elements);
    for (std::size_t position = 0; position < matches.size(); ++position) {
        const UIElement& candidate = screen.elements[matches[position]];
        // The frame and role tell equal matches apart. The second of three \"Delete\" buttons gets
        // nth 1; the first gets no nth, because 0 is the default. If none agrees, nth stays unset
        // and the selector means the first match.
        if (candidate.frame == element.frame && candidate.role == element.role) {
            if (position > 0)
                base.nth = static_cast<std::int64_t>(position);
            break;
        }
    }
    return base;
}

std::optional<std::string> Studio::loginWallKind(const ScreenState& screen) {
    // Written in lower case because the screen texts are lowercased before the search.
    static const char* const phrases[] = {"sign in",
                                          "log in",
                                          "login",
                                          "sign up",
                                          "password",
                                          "continue with apple",
                                          "sign in with apple",
                                          "create account",
                                          "forgot password"};
    std::vector<std::string> texts;
    bool secure = false;
    for (const UIElement& e : screen.elements) {
        for (const auto* text : {&e.label, &e.value, &e.identifier}) {
            if (*text)
                texts.push_back(unicode::lowercased(**text));
        }
        secure = secure || unicode::lowercased(e.role).find("secure") != std::string::npos;
    }
    std::size_t hits = 0;
    for (const std::string& text : texts) {
        for (const char* phrase : phrases) {
            if (text.find(phrase) != std::string::npos) {
                // A text counts once, however many phrases it holds: \"Sign in with Apple\"
                // contains two of them but adds 1.
                ++hits;
                break;
            }
        }
    }
    // One matching text is not enough, since a main screen may mention a password somewhere; a
    // role containing \"secure\" is enough by itself. Label, value and identifier count
    // separately, so one button labelled \"Log in\" with the id \"login_button\" reaches 2.
    if (hits >= 2 || secure)
        return "a sign-in screen";
    auto has = [&](std::string_view whole) {
        return std::find(texts.begin(), texts.end(), whole) != texts.end();
    };
    // Whole texts are compared here, because short words such as \"next\" turn up inside ordinary
    // sentences.
    if (has("skip") && (has("next") || has("continue")))
        return "onboarding";
    for (const std::string& text : texts) {
        // The space after \"welcome\" means that \"Welcome back\" matches while \"Welcome\" alone
        // does not.
        if (text.find("get started") != std::string::npos || text.starts_with("welcome "))
            return "onboarding";
    }
    return std::nullopt;
}

// The warnings are built as ToolError values for their JSON form but not thrown, so the caller can
// go on. Both can apply at once, as on a screen whose single element reads \"Get started\".
std::vector<JSONValue> Studio::firstScreenWarnings(const ScreenState& screen) {
    std::vector<JSONValue> warnings;
    if (screen.elements.size() <= 1) {
        warnings.push_back(
            ToolError("accessibility_empty",
                      "The screen lists " + std::to_string(screen.elements.size()) +
                          " accessible element(s): the app may still be loading, or it draws its UI "
                          "without accessibility (games, canvases, custom views).")
                .json());
    }
    if (std::optional<std::string> kind = loginWallKind(screen)) {
        warnings.push_back(
            ToolError("login_wall", "The first screen looks like " + *kind +
                                        ": a demo usually needs the app's main screen. Use a demo or "
                                        "UI-test mode (launch_args/env) instead of real credentials.")
                .json());
    }
    return warnings;
}

}  // namespace clipmoor
