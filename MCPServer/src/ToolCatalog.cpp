/*
 * Describes the tools offered to the client and the JSON schemas of their arguments. Small schema
 * builders are combined into tool lists for setup, actions, takes and media, which all() joins in
 * that order. The JSON answer, the hash, the name list and the lookup all derive from all(), so
 * they cannot disagree. Each list is built on first use and then kept unchanged for the life of
 * the process.
 */
#include "MCPServer/ToolCatalog.h"

#include <utility>

#include "DemoCore/json/StableHash.h"
#include "ToolCatalogParts.h"

namespace clipmoor::ToolCatalog {

namespace parts {

JSONValue booleanSchema(std::string description) {
    return JSONValue::object({{"type", "boolean"}, {"description", std::move(description)}});
}

JSONValue numberSchema(std::string description) {
    return JSONValue::object({{"type", "number"}, {"description", std::move(description)}});
}

JSONValue arrayOf(JSONValue items, std::string description) {
    return JSONValue::object(
        {{"type", "array"}, {"items", std::move(items)}, {"description", std::move(description)}});
}

// Adds a description to a finished schema, for builders such as objectSchema() that take none.
JSONValue described(const JSONValue& schema, std::string description) {
    return schema.setting("description", JSONValue(std::move(description)));
}

}  // namespace parts

// Arguments not listed in the properties are ruled out by the schema, so a misspelled name counts
// as an error instead of being silently ignored. A name in the required list should also be in the
// properties: nothing here checks that.
JSONValue objectSchema(Properties properties, const std::vector<std::string>& required) {
    JSONValue::Array names;
    for (const auto& name : required)
        names.emplace_back(name);
    return JSONValue::object({{"type", "object"},
                              {"properties", JSONValue(std::move(properties))},
                              {"required", JSONValue(std::move(names))},
                              {"additionalProperties", false}});
}

// Without allowed values any string fits. With them the schema gets an enum, so {"on", "off"}
// admits just those two; an empty list would admit nothing.
JSONValue stringSchema(std::string description, const std::optional<std::vector<std::string>>& allowed) {
    JSONValue::Object schema{{"type", "string"}, {"description", JSONValue(std::move(description))}};
    if (allowed) {
        JSONValue::Array values;
        for (const auto& value : *allowed)
            values.emplace_back(value);
        schema.emplace("enum", JSONValue(std::move(values)));
    }
    return JSONValue(std::move(schema));
}

// The minimum is inclusive: 0 admits 0 and rejects -1. Without one, negative numbers fit as well.
JSONValue integerSchema(std::string description, std::optional<std::int64_t> minimum) {
    JSONValue::Object schema{{"type", "integer"}, {"description", JSONValue(std::move(description))}};
    if (minimum)
        schema.emplace("minimum", JSONValue(*minimum));
    return JSONValue(std::move(schema));
}

JSONValue arraySchema(std::string description) {
    return parts::arrayOf(JSONValue::object({{"type", "string"}}), std::move(description));
}

// Both bounds get the same count, so the length is exact: a count of 4 admits neither three nor
// five numbers.
JSONValue numberArraySchema(std::string description, int count) {
    return JSONValue::object({{"type", "array"},
                              {"items", JSONValue::object({{"type", "number"}})},
                              {"minItems", count},
                              {"maxItems", count},
                              {"description", std::move(description)}});
}

// Here the keys are free and the values must be strings, the opposite of objectSchema(), which
// fixes the keys.
JSONValue mapSchema(std::string description) {
    return JSONValue::object({{"type", "object"},
                              {"additionalProperties", JSONValue::object({{"type", "string"}})},
                              {"description", std::move(description)}});
}

JSONValue captionStyleSchema(std::string description) {
    // None of these is required, so an empty object is a valid style. The colour formats and the
    // contrast rule stand only in the descriptions; the schema itself accepts any string there.
    Properties properties{
        {"preset",
         stringSchema("pill (default: white bold on a dark pill), plain (text with a soft shadow), bold "
                      "(large heavy title), lower_third (left panel with an accent bar).",
                      std::vector<std::string>{"pill", "plain", "bold", "lower_third"})},
        {"position",
         stringSchema("auto (default: bottom, top while the iOS keyboard is up), top, center, bottom. "
                      "Positions stay inside each preset's safe area.",
                      std::vector<std::string>{"auto", "top", "center", "bottom"})},
        {"size", stringSchema("s, m (default), l, xl; scales with the output.",
                              std::vector<std::string>{"s", "m", "l", "xl"})},
        {"weight", stringSchema("Font weight (default by preset).",
                                std::vector<std::string>{"regular", "medium", "semibold", "bold", "heavy"})},
        {"text_color", stringSchema("#RRGGBB (default white).")},
        {"background", stringSchema("#RRGGBB, #RRGGBBAA or none. Text/background contrast must be >= 3:1.")},
    };
    return parts::described(objectSchema(std::move(properties), {}), std::move(description));
}

JSONValue cardSchema(std::string description) {
    // Only the title is required. The word limit and the 1000-6000 range are advice in the text,
    // not bounds the schema enforces.
    Properties properties{
        {"title", stringSchema("Big text (<= 6 words).")},
        {"subtitle", stringSchema("Smaller line under it.")},
        {"duration_ms", parts::numberSchema("1000-6000.")},
    };
    return parts::described(objectSchema(std::move(properties), {"title"}), std::move(description));
}

// Shared by reference, so a tool that adds arguments of its own must work on a copy. The rule that
// index needs screen_id is stated in the text alone; the schema accepts either without the other.
const Properties& selectorProperties() {
    static const Properties properties{
        {"id", stringSchema("Accessibility identifier (preferred).")},
        {"label", stringSchema("Accessibility label: exact, else case-insensitive contains.")},
        {"value", stringSchema("Element value, e.g. the placeholder of an unlabeled text field.")},
        {"role",
         stringSchema("Role from the screen list (Button, TextField, Cell, CheckBox...) to narrow matches.")},
        {"nth", integerSchema("0-based pick among several matches.", 0)},
        {"index", integerSchema("Element number from the screen `screen_id` (requires screen_id).", 0)},
        {"screen_id",
         stringSchema("The screen `index` refers to; an older screen is rejected (stale_index).")},
    };
    return properties;
}

JSONValue selectorObject() {
    // objectSchema() takes the properties by value, so the shared map is copied and stays intact.
    // With nothing required, an empty selector passes the schema.
    return objectSchema(selectorProperties(), {});
}

// The schema cannot mark itself as required; that is up to the required list of the object it is
// placed in. The wording is part of the catalog, so editing it also changes hash().
const JSONValue& captionProperty() {
    static const JSONValue schema =
        stringSchema("Viewer-facing caption for this step (<= 8 words). Required while recording.");
    return schema;
}

const JSONValue& zoomProperty() {
    // The planner's choice, auto, is described as the default but not set by the schema; an absent
    // value stays absent.
    static const JSONValue schema = stringSchema(
        "Camera for this step: auto (default, the planner decides), on (always frame this step's "
        "element), off (keep the full view).",
        std::vector<std::string>{"auto", "on", "off"});
    return schema;
}

const JSONValue& sessionProperty() {
    static const JSONValue schema =
        stringSchema("Session from prepare_ios / prepare_macos (default: the current one).");
    return schema;
}

const JSONValue& takeOverProperty() {
    static const JSONValue schema = parts::booleanSchema(
        "Replace another agent's session on this computer (quits its app). Only after a session_busy error, "
        "when "
        "that "
        "agent is done or stuck; default false.");
    return schema;
}

// This and the three lists below are built when first asked for. Their builders must not call
// all() or anything derived from it: entering a static again while it is being initialized is
// undefined behaviour.
const std::vector<Tool>& setupTools() {
    static const std::vector<Tool> tools = parts::buildSetupTools();
    return tools;
}

const std::vector<Tool>& actionTools() {
    static const std::vector<Tool> tools = parts::buildActionTools();
    return tools;
}

const std::vector<Tool>& takeTools() {
    static const std::vector<Tool> tools = parts::buildTakeTools();
    return tools;
}

const std::vector<Tool>& mediaTools() {
    static const std::vector<Tool> tools = parts::buildMediaTools();
    return tools;
}

const std::vector<Tool>& all() {
    static const std::vector<Tool> tools = [] {
        std::vector<Tool> list;
        // The order of the groups is the order the client sees, and it goes into the hash, so
        // moving a group counts as a changed catalog.
        for (const auto* group : {&setupTools(), &actionTools(), &takeTools(), &mediaTools()}) {
            list.insert(list.end(), group->begin(), group->end());
        }
        return list;
    }();
    return tools;
}

const JSONValue& json() {
    static const JSONValue value = [] {
        JSONValue::Array entries;
        for (const auto& entry : all()) {
            // Only these three fields reach the client. Anything else a Tool holds affects neither
            // this answer nor the hash.
            entries.push_back(JSONValue::object({{"name", entry.name},
                                                 {"description", entry.description},
                                                 {"inputSchema", entry.inputSchema}}));
        }
        return JSONValue(std::move(entries));
    }();
    return value;
}

// Covers names, descriptions and schemas. A resumed helper compares it with the hash of the
// process before it and announces a changed tool list when the two differ, so even a reworded
// description leads to a notification.
const std::string& hash() {
    static const std::string text = StableHash::hex(json().encode());
    return text;
}

// Compares names exactly, including case, and returns the first match. The pointer stays valid as
// long as the process runs normally, since it points into the static list; null means there is no
// such tool.
const Tool* tool(std::string_view name) {
    for (const auto& entry : all()) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

// In catalog order, as callTool() lists them in its answer to an unknown name.
const std::vector<std::string>& names() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> result;
        for (const auto& entry : all())
            result.push_back(entry.name);
        return result;
    }();
    return list;
}

}  // namespace clipmoor::ToolCatalog
