// Saved flows and replays: save_flow with caption translations, replay_flow (one take or a batch of
// devices and locales) and retake.

#include <algorithm>

#include "DemoCore/documents/DocumentCoding.h"
#include "DemoCore/documents/SafePathComponent.h"
#include "DemoCore/errors/BadRequest.h"
#include "DemoCore/text/Excerpt.h"
#include "DemoCore/text/TrimmedText.h"
#include "FlowEngine/Studio.h"
#include "SettleLimit.h"

namespace clipmoor {
namespace {

using Seconds = Studio::Seconds;
// Turns takes into named flows and films flows again as new takes. Saving reads the flow kept in
// the take's folder, merges caption translations into it and writes it to the take's project. Both
// replay calls end in `replay`, which finds or prepares a matching session, relaunches the app,
// records the steps through `perform` and compares the result with the source take. `session_` and
// `take_` carry the state between these stages, so a replay can't begin while a take is running.
// This constant is the wait for a step that sets no timeout of its own.
constexpr Seconds stepWait{20.0};

// Uses the JSON spelling of the action, so `perform` and the error texts get the same word as the
// stored form.
std::string actionWord(FlowStep::Action action) {
    return json::encode(action).stringValue().value_or("");
}

// A take id becomes a folder name: one safe component, or the call is refused before any lookup.
void requireTakeId(const std::string& takeId) {
    if (!isSafePathComponent(takeId))
        throw badRequest("`take_id` must be a take id such as take-20250131-091500, not a path.");
}

// The flow a take was filmed from. An imported take has none, which is the call's mistake, not the
// app's: said plainly instead of the file system's error. A filmed take whose flow is gone or
// unreadable is damaged, and the answer names the file.
Flow takeFlow(const FoundTake& found, const std::filesystem::path& takeFolder) {
    const std::filesystem::path file = takeFolder / "flow.yaml";
    std::error_code error;
    // Both conditions are needed: an imported take that does have a flow file is read normally.
    // With the error-code overload, a failed lookup counts as no file instead of throwing.
    if (found.log.importedFrom && !std::filesystem::is_regular_file(file, error))
        throw badRequest(found.log.takeId +
                         " was imported from a recording, so it has no steps to save as a flow or replay.");
    return DocumentCoding::readTakeFlow(file);
}

JSONValue optionalText(const std::optional<std::string>& text) {
    return text ? JSONValue(*text) : JSONValue();
}

// An index or a role alone is enough here, which is looser than the test `runFlowStep` applies to
// a tap's own selector.
bool namesElement(const ElementSelector& selector) {
    return selector.id || selector.label || selector.value || selector.role || selector.index;
}

std::string ratio(std::size_t count, std::size_t of) {
    return std::to_string(count) + "/" + std::to_string(of);
}

}  // namespace

// Lists are matched by position among the captioned steps, not among all steps. If steps 1, 3 and
// 4 have captions, the second text under "de" goes to step 3. Keys are applied one after another,
// so a bad later key throws with earlier ones already merged; `saveFlow` writes only after this
// returns, so a half-merged flow isn't stored.
void Studio::applyCaptionTranslations(const std::map<std::string, std::vector<std::string>>& translations,
                                      Flow& flow) {
    std::vector<std::size_t> captioned;
    for (std::size_t i = 0; i < flow.steps.size(); ++i) {
        if (flow.steps[i].localizedCaption)
            captioned.push_back(i);
    }
    // std::map orders its keys by bytes: code-point order for UTF-8.
    for (const auto& [key, list] : translations) {
        // "default" is the caption's own text in the stored form; a key of that name would replace it.
        if (key.empty() || key == "default")
            throw badRequest("caption_translations keys are locales or languages (de, pt-BR), not \"" + key +
                             "\".");
        // The count must match even where a caption needs no translation, because a shorter list
        // couldn't tell which step was left out. A blank entry holds the place.
        if (list.size() != captioned.size()) {
            std::string texts;
            for (std::size_t j = 0; j < captioned.size(); ++j)
                texts += (j ? " | " : "") + flow.steps[captioned[j]].localizedCaption->text;
            throw badRequest("caption_translations." + key + " has " + std::to_string(list.size()) +
                             " captions; the flow has " + std::to_string(captioned.size()) +
                             " captioned steps: " + texts);
        }
        // A blank text leaves an existing translation for that key as it was; any other text
        // replaces it.
        for (std::size_t j = 0; j < list.size(); ++j) {
            std::string text(ascii::trimmed(list[j]));
            if (!text.empty())
                flow.steps[captioned[j]].localizedCaption->translations.insert_or_assign(key,
                                                                                         std::move(text));
        }
    }
}

// `position` is zero-based and printed one-based: position 0 with translations gives "1. Open the
// menu [de, fr]". Keys appear in map order.
std::string Studio::captionListEntry(std::size_t position, const FlowStep& step) {
    std::string line = std::to_string(position + 1) + ". ";
    if (!step.localizedCaption)
        return line;
    line += step.localizedCaption->text;
    const auto& translations = step.localizedCaption->translations;
    if (!translations.empty()) {
        std::string keys;
        for (const auto& entry : translations)
            keys += (keys.empty() ? "" : ", ") + entry.first;
        line += " [" + keys + "]";
    }
    return line;
}

// The file is written only after the take is found, its flow is read and the translations are
// accepted, so a refused call leaves no flow behind.
JSONValue Studio::saveFlow(const FlowArgs& arguments) {
    if (!arguments.takeId || !arguments.name || arguments.name->empty())
        throw badRequest("`take_id` and `name` are required.");
    requireTakeId(*arguments.takeId);
    const std::optional<FoundTake> found = library_.findTake(*arguments.takeId);
    if (!found) {
        throw ToolError("not_found", "No take " + excerpt(*arguments.takeId) + " in the library (" +
                                         settings_.libraryRoot.string() + ").");
    }
    Flow flow = takeFlow(*found, library_.takeDirectory(found->project, *arguments.takeId));
    // The slug replaces any name the flow carried from the take, and it is also what the answer
    // returns as `flow`.
    const std::string name = ProjectLibrary::slug(*arguments.name);
    flow.name = name;
    if (arguments.captionTranslations)
        applyCaptionTranslations(*arguments.captionTranslations, flow);
    const std::filesystem::path path = library_.flowURL(found->project, *arguments.name);
    DocumentCoding::writeFlow(flow, path);

    JSONValue::Array captions;
    // `position` advances only for captioned steps, which keeps the numbering aligned with the
    // translation lists: captions on steps 2 and 5 are listed as 1 and 2.
    std::size_t position = 0, markCaptions = 0;
    for (const FlowStep& step : flow.steps) {
        if (!step.localizedCaption)
            continue;
        captions.emplace_back(captionListEntry(position++, step));
        if (step.action == FlowStep::Action::mark)
            ++markCaptions;
    }
    // `steps` counts what the take logged and `flow_steps` what the saved flow holds; the two are
    // separate lists and may differ in length.
    JSONValue::Object result{{"ok", JSONValue(true)},
                             {"flow", JSONValue(name)},
                             {"project", JSONValue(found->project)},
                             {"path", JSONValue(path.string())},
                             {"steps", JSONValue(static_cast<std::int64_t>(found->log.steps.size()))},
                             {"flow_steps", JSONValue(static_cast<std::int64_t>(flow.steps.size()))},
                             {"captions", JSONValue(std::move(captions))}};
    if (markCaptions > 0) {
        result.emplace(
            "captions_note",
            JSONValue("`captions` is in caption_translations order and includes " +
                      std::to_string(markCaptions) +
                      " mark caption(s), so its numbers can differ from end_take's step numbers."));
    }
    if (!found->log.clean)
        result.emplace("warning",
                       JSONValue("This take was not clean; the flow replays its steps as recorded."));
    return JSONValue(std::move(result));
}

// A path wins over a name when both are given. At most one locale and one device make a single
// take with `replay`'s own result; more of either make a batch with one entry per combination.
JSONValue Studio::replayFlow(const FlowArgs& arguments, const std::filesystem::path& directory) {
    const std::vector<std::string> locales = arguments.locales.value_or(std::vector<std::string>{});
    const std::vector<std::string> devices = arguments.devices.value_or(std::vector<std::string>{});
    Flow flow;
    std::string replayName;
    if (arguments.path) {
        std::filesystem::path path = *arguments.path;
        const std::string& text = *arguments.path;
        // Only the caller's own home is expanded: "~/flows/a.yaml" goes under `home_`, while
        // "~other/a.yaml" stays a relative path. The size test lets "~" and "~/" both mean home
        // itself.
        if (text == "~" || text.starts_with("~/"))
            path = home_ / (text.size() > 2 ? text.substr(2) : std::string());
        // An absolute path, including one just expanded from `~`, discards `directory` here.
        path = (directory / path).lexically_normal();
        std::error_code error;
        if (!std::filesystem::exists(path, error))
            throw ToolError("not_found", "No flow file at " + path.string() + ".");
        flow = DocumentCoding::readFlow(path);
        // A flow without a name is called after its file, so "demos/intro.yaml" replays as
        // "intro".
        replayName = flow.name.value_or(path.stem().string());
    } else {
        if (!arguments.name)
            throw badRequest("`name` (or `path`) is required.");
        const std::optional<ProjectLibrary::FoundFlow> found =
            library_.findFlow(*arguments.name, arguments.project);
        if (!found)
            throw ToolError("not_found", "No flow named " + *arguments.name + ". Save one with save_flow.");
        flow = DocumentCoding::readFlow(found->path);
        replayName = flow.name.value_or(*arguments.name);
    }

    // On this route errors go straight to the caller as exceptions, unlike in the batch below. An
    // omitted list leaves the flow's own locale or device in place.
    if (locales.size() <= 1 && devices.size() <= 1) {
        Flow single = flow;
        if (locales.size() == 1)
            single.environment.locale = locales.front();
        if (devices.size() == 1)
            single.target.device = devices.front();
        return replay(single, replayName, directory);
    }
    // An empty list becomes one entry with the flow's own value, which may itself be unset, so the
    // loops below still run once for it.
    const std::vector<std::optional<std::string>> deviceList =
        devices.empty() ? std::vector<std::optional<std::string>>{flow.target.device}
                        : std::vector<std::optional<std::string>>(devices.begin(), devices.end());
    const std::vector<std::optional<std::string>> localeList =
        locales.empty() ? std::vector<std::optional<std::string>>{flow.environment.locale}
                        : std::vector<std::optional<std::string>>(locales.begin(), locales.end());
    JSONValue::Array takes;
    std::size_t clean = 0;
    // Devices form the outer loop, so all locales of one device are filmed before the next: two
    // devices and three locales give six takes. `sessionForFlow` can then often keep the session
    // and change only its locale.
    for (const std::optional<std::string>& device : deviceList) {
        for (const std::optional<std::string>& locale : localeList) {
            Flow combination = flow;
            combination.target.device = device;
            combination.environment.locale = locale;
            JSONValue entry;
            try {
                entry = replay(combination, replayName, directory);
            } catch (...) {
                // A failed combination becomes an entry with its error, and the remaining ones
                // still run.
                entry = JSONValue::object(
                    {{"clean", JSONValue(false)}, {"error", ToolError::fromCurrentException().json()}});
            }
            JSONValue::Object object = entry.asObject() ? *entry.asObject() : JSONValue::Object{};
            object.insert_or_assign("locale", optionalText(locale));
            object.insert_or_assign("device", optionalText(device));
            // Only an explicit true counts, so an entry with an error or without the flag is not
            // clean.
            if (const JSONValue* flag = entry.get("clean"); flag && flag->boolValue() == true)
                ++clean;
            takes.emplace_back(std::move(object));
        }
    }
    // Taken before `takes` is moved into the result. With five clean takes of six, `clean_takes`
    // is "5/6" and `ok` is false.
    const std::size_t count = takes.size();
    return JSONValue::object(
        {{"ok", JSONValue(clean == count)},
         {"replay_of", JSONValue(replayName)},
         {"clean_takes", JSONValue(ratio(clean, count))},
         {"takes", JSONValue(std::move(takes))},
         {"next",
          JSONValue("render / export each take_id (captions keep the flow's wording in every locale).")}});
}

// Films the take's stored flow again, with the take id as the replay's name. The comparison
// afterwards follows the flow's `sourceTake`, not this id.
JSONValue Studio::retake(const FlowArgs& arguments, const std::filesystem::path& directory) {
    if (!arguments.takeId)
        throw badRequest("`take_id` is required.");
    requireTakeId(*arguments.takeId);
    const std::optional<FoundTake> found = library_.findTake(*arguments.takeId);
    if (!found)
        throw ToolError("not_found", "No take " + excerpt(*arguments.takeId) + " in the library.");
    const Flow flow = takeFlow(*found, library_.takeDirectory(found->project, *arguments.takeId));
    return replay(flow, *arguments.takeId, directory);
}

// Errors before the take starts are thrown to the caller. Once it is recording, a failing step is
// caught instead, so the take is still finished and returned with the error attached.
JSONValue Studio::replay(const Flow& flow, const std::string& replayOf,
                         const std::filesystem::path& directory) {
    if (take_)
        throw ToolError("take_running", "End the running take first.");
    const StudioSession current = sessionForFlow(flow, directory);
    // The relaunch and the settling come before `startTake`, so the steps begin from a fresh start
    // of the app and the launch stays outside the take.
    current.driver->relaunch(true);
    settle(*current.driver, std::nullopt, settleLimit, std::nullopt);
    SessionArgs start;
    start.title = flow.title.value_or(replayOf);
    startTake(start);
    // Relies on `startTake` having set `take_`; the mark must be made before `finishTake` produces
    // the log.
    take_->builder.replayOf = replayOf;

    std::optional<ToolError> failure;
    // The first failure ends the run, since later steps expect the screen the failed one should
    // have reached. Numbers in the message are one-based: index 2 reads "Step 3 (tap) failed: ".
    for (std::size_t i = 0; i < flow.steps.size(); ++i) {
        try {
            runFlowStep(flow.steps[i], *current.driver);
        } catch (...) {
            const ToolError error = ToolError::fromCurrentException();
            // The step's own code with the step named in front; nothing else of the error is kept.
            ToolError kept;
            kept.code = error.code;
            kept.hint = "Step " + std::to_string(i + 1) + " (" + actionWord(flow.steps[i].action) +
                        ") failed: " + error.hint;
            failure = std::move(kept);
            break;
        }
    }
    // Tested again because the steps ran in between, and `finishTake` needs a running take.
    if (!take_)
        throw ToolError(std::string(codes::internal), "The replay take was lost.");
    const TakeLog log = finishTake();
    JSONValue result = takeResult(log);
    JSONValue::Object object = *result.asObject();
    object.insert_or_assign("replay_of", JSONValue(replayOf));
    // Counts the steps in the new take's log, not those in the flow, so a replay that stopped
    // early shows how far the recording got.
    object.insert_or_assign("steps_run", JSONValue(static_cast<std::int64_t>(log.steps.size())));
    object.insert_or_assign("match", compareWithSourceTake(log, flow.sourceTake));
    if (failure) {
        object.insert_or_assign("error", failure->json());
        // Set after `takeResult`, so it overrides a clean verdict that knows nothing of the failed
        // step.
        object.insert_or_assign("clean", JSONValue(false));
    }
    return JSONValue(std::move(object));
}

// A flow that names no device accepts whichever one the session has. The other fields must be
// equal, and an unset one matches only another unset one.
bool Studio::sessionTargetMatches(const FlowTarget& current, const FlowTarget& wanted) {
    return current.kind == wanted.kind && current.appPath == wanted.appPath &&
           current.bundleId == wanted.bundleId && current.project == wanted.project &&
           current.scheme == wanted.scheme && (!wanted.device || wanted.device == current.device);
}

// Keeps the current session when its target fits and its locale already fits or can be switched.
// Otherwise it prepares a new one from the flow, and `requireSession` returns what was prepared.
StudioSession Studio::sessionForFlow(const Flow& flow, const std::filesystem::path& directory) {
    if (session_ && sessionTargetMatches(session_->driver->target(), flow.target)) {
        AppDriver& driver = *session_->driver;
        if (driver.environment().locale != flow.environment.locale)
            driver.setLocale(flow.environment.locale);
        // The locale is read back from the driver rather than assumed, so a switch that didn't
        // take effect falls through to a full prepare.
        if (driver.environment().locale == flow.environment.locale)
            return *session_;
    }
    if (flow.target.kind == TargetKind::macos)
        prepare(PrepareMac(flow), directory);
    else
        prepare(PrepareIOS(flow), directory);
    return requireSession();
}

// Waits for the elements the step names, then passes it to `perform` as if it were a direct action
// call, so replayed and live steps share one implementation.
void Studio::runFlowStep(const FlowStep& step, AppDriver& driver) {
    // Milliseconds become fractional seconds: 1500 gives 1.5.
    const Seconds timeout =
        step.timeoutMs ? Seconds(static_cast<double>(*step.timeoutMs) / 1000.0) : stepWait;
    const ElementSelector own = step.selector();
    // A tap that gives only coordinates, a role or an index doesn't wait here, as none of these
    // identifies an element well enough to wait for.
    if (step.action == FlowStep::Action::tap && (own.id || own.label || own.value))
        waitFor(own, false, timeout, driver);
    // Applies to any action with a target. A tap that also passed the test above waits twice, each
    // time with the full timeout.
    if (step.target && namesElement(*step.target))
        waitFor(*step.target, false, timeout, driver);
    // Fields are copied one by one, so a field added to `FlowStep` has no effect in replays until
    // it is copied here too.
    ActionArgs a;
    a.id = step.id;
    a.label = step.label;
    a.value = step.value;
    a.role = step.role;
    a.nth = step.nth;
    a.x = step.x;
    a.y = step.y;
    a.text = step.text;
    a.target = step.target;
    a.submit = step.submit;
    a.mask = step.mask;
    a.direction = step.direction;
    a.durationMs = step.durationMs;
    a.amount = step.amount;
    a.key = step.key;
    a.gone = step.gone;
    // Passes the step's own optional value, not the default computed above, so `perform` can still
    // tell that none was set.
    a.timeoutMs = step.timeoutMs;
    a.stableMs = step.stableMs;
    a.emphasis = step.emphasis;
    // Points and rectangles become plain number lists whose order matters: x, y, then width and
    // height for `rect`.
    if (step.from)
        a.from = std::vector<double>{step.from->x, step.from->y};
    if (step.to)
        a.to = std::vector<double>{step.to->x, step.to->y};
    if (step.rect)
        a.rect = std::vector<double>{step.rect->x, step.rect->y, step.rect->width, step.rect->height};
    if (step.zoom)
        a.zoom = json::encode(*step.zoom).stringValue();
    // The wording follows the locale the driver has now, which lets one flow show different
    // translations across a batch.
    a.caption = step.captionFor(driver.environment().locale);
    perform(actionWord(step.action), a);
}

// Informational only: no source, an unusable id, a missing take or a `ToolError` during lookup
// gives an empty object, and the replay's result stands.
JSONValue Studio::compareWithSourceTake(const TakeLog& log,
                                        const std::optional<std::string>& sourceTake) const {
    // The id comes from the flow rather than the call, so it gets the same path check as `take_id`
    // before the lookup, but without refusing the replay.
    if (!sourceTake || !isSafePathComponent(*sourceTake))
        return JSONValue::Object{};
    std::optional<FoundTake> source;
    try {
        source = library_.findTake(*sourceTake);
    } catch (const ToolError&) {
        // A source log too large to read is compared with nothing, like a missing one.
    }
    if (!source)
        return JSONValue::Object{};
    const std::vector<TakeStep>& r = log.steps;
    const std::vector<TakeStep>& s = source->log.steps;
    // Steps are paired by position up to the shorter log, so one extra step early on shifts every
    // later pair. The ratios still divide by the source's length: four replayed steps against
    // five, three with equal digests and the fourth equal only in title, give "3/5" for structure
    // and "4/5" for title or structure.
    const std::size_t pairs = std::min(r.size(), s.size());
    std::size_t sameStructure = 0, sameTitleOrStructure = 0;
    for (std::size_t i = 0; i < pairs; ++i) {
        const bool structure = r[i].screenDigest == s[i].screenDigest;
        sameStructure += structure ? 1 : 0;
        sameTitleOrStructure += (structure || r[i].screenTitle == s[i].screenTitle) ? 1 : 0;
    }
    return JSONValue::object(
        {{"compared_with", JSONValue(*sourceTake)},
         {"steps", JSONValue(ratio(r.size(), s.size()))},
         {"same_screen_title_or_structure", JSONValue(ratio(sameTitleOrStructure, s.size()))},
         {"same_structure", JSONValue(ratio(sameStructure, s.size()))}});
}

}  // namespace clipmoor
