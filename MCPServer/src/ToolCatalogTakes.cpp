// Recording takes and reusing them as flows.
#include <utility>
#include <vector>

#include "ToolCatalogParts.h"

namespace clipmoor::ToolCatalog::parts {
namespace {

// Only `title` is required. `preset_hint` is free text with no list of allowed values, so the
// names in its description are examples.
Tool startTake() {
    return {
        parts::nameOf(ToolId::startTake),
        "Start recording the app (simulator screen or window) and the step/event log. Launch the app (fresh) "
        "first. Returns the take_id.",
        objectSchema(
            {{"session_id", sessionProperty()},
             {"title", stringSchema("What the demo shows, e.g. \"Add and finish todos\".")},
             {"preset_hint", stringSchema("Intended output, e.g. app_preview, x_16x9, tiktok_9x16.")}},
            {"title"})};
}

// Takes no take_id: the recording to stop is found through the session, and session_id itself may
// be left out.
Tool endTake() {
    return {
        parts::nameOf(ToolId::endTake),
        "Stop recording; writes raw.mov, events.json and flow.yaml, and judges the take: `clean` plus "
        "`issues` "
        "(too few steps, too short, keyboard left open, no-op or failed steps) and `rendered_estimate_s`.",
        objectSchema({{"session_id", sessionProperty()}}, {})};
}

// The language keys are not known in advance, so the schema describes them through
// additionalProperties instead of named properties. Captions are matched by position: the second
// string under "de" belongs to the second captioned step, not to the second step.
Tool saveFlow() {
    // Maps a locale or language to its list of captions.
    JSONValue translations = JSONValue::object(
        {{"type", "object"},
         {"additionalProperties",
          JSONValue::object({{"type", "array"}, {"items", JSONValue::object({{"type", "string"}})}})},
         {"description",
          "Captions in other languages for localized replays: locale or language \u2192 one caption per "
          "captioned "
          "step, in the order save_flow returns them in `captions`, e.g. {\"de\": [\"Neues Element\", "
          "\u2026], "
          "\"ja\": [...]}."}});
    return {
        parts::nameOf(ToolId::saveFlow),
        "Save a take's steps as a named, replayable flow (flows/<name>.yaml in the project), optionally with "
        "caption translations that localized replays (replay_flow with locales) film instead.",
        objectSchema({{"take_id", stringSchema("Take to save.")},
                      {"name", stringSchema("Flow name, e.g. add-todos.")},
                      {"caption_translations", std::move(translations)}},
                     {"take_id", "name"})};
}

// A flow is given by `name` or by `path`, so neither is required. Locales and devices multiply:
// three locales on two devices give six takes, returned in `takes`. `take_over` is offered because
// a replay prepares its own target, as the prepare tools do.
Tool replayFlow() {
    return {
        parts::nameOf(ToolId::replayFlow),
        "Re-shoot a saved flow without an agent: prepares the target, launches fresh, runs every step with "
        "deterministic waits and records a new take. Returns its take_id and how it matched. With several "
        "locales "
        "or devices it shoots one take per combination and returns them all in `takes`.",
        objectSchema({{"name", stringSchema("Flow name from save_flow.")},
                      {"path", stringSchema("A flow .yaml file to replay instead of a saved flow name.")},
                      {"project", stringSchema("Library project of the flow (default: search all).")},
                      {"locales", arraySchema("Locales to shoot, e.g. [\"en_US\", \"de_DE\", \"ja_JP\"].")},
                      {"devices", arraySchema("Device types to shoot.")},
                      {"take_over", takeOverProperty()}},
                     {})};
}

// Works straight from a take, so no flow has to be saved first. It has no locales or devices,
// because the target and environment are those of the original take.
Tool retake() {
    return {
        parts::nameOf(ToolId::retake),
        "Replay the steps of an existing take as a new take (same target and environment), with no agent.",
        objectSchema({{"take_id", stringSchema("Take to re-shoot.")}, {"take_over", takeOverProperty()}},
                     {"take_id"})};
}

}  // namespace

// The order follows the work: record, stop, save, then replay. A builder left out of this list is
// not offered.
std::vector<Tool> buildTakeTools() {
    return {startTake(), endTake(), saveFlow(), replayFlow(), retake()};
}

}  // namespace clipmoor::ToolCatalog::parts
