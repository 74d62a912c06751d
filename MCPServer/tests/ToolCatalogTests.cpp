#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "DemoCore/json/StableHash.h"
#include "DemoCore/tools/ToolNames.h"
#include "MCPServer/ToolCatalog.h"

namespace clipmoor {
namespace {

const std::set<std::string> vocabulary{
    "type",    "description", "properties", "required", "additionalProperties", "enum", "items",
    "minimum", "maximum",     "minItems",   "maxItems"};
const std::set<std::string> types{"object", "string", "integer", "number", "boolean", "array"};

std::vector<std::string> strings(const JSONValue& array) {
    std::vector<std::string> result;
    for (const auto& element : *array.asArray())
        result.push_back(*element.asString());
    return result;
}

// Walks a schema and reports every rule it breaks, with the path where it happens.
void checkSchema(const JSONValue& schema, const std::string& path, std::vector<std::string>& problems) {
    const auto* object = schema.asObject();
    if (!object) {
        problems.push_back(path + ": not an object");
        return;
    }
    for (const auto& [key, value] : *object) {
        if (!vocabulary.count(key))
            problems.push_back(path + ": keyword " + key);
    }
    const JSONValue* type = schema.get("type");
    if (!type || !type->asString() || !types.count(*type->asString()))
        problems.push_back(path + ": type");
    if (type && type->asString() && *type->asString() == "object") {
        const JSONValue* properties = schema.get("properties");
        const JSONValue* additional = schema.get("additionalProperties");
        // Map-like objects carry a value schema instead of properties.
        bool mapLike = additional && additional->asObject();
        // redact_auto is a plain object that accepts unknown members.
        bool plain = path.ends_with("redact_auto");
        if (mapLike) {
            if (properties || schema.get("required"))
                problems.push_back(path + ": map with properties");
            checkSchema(*additional, path + "{}", problems);
        } else if (!plain) {
            if (!additional || *additional != JSONValue(false))
                problems.push_back(path + ": additionalProperties");
            const JSONValue* required = schema.get("required");
            if (!required || !required->asArray()) {
                problems.push_back(path + ": required");
            } else {
                for (const auto& name : strings(*required)) {
                    if (!properties || !properties->get(name))
                        problems.push_back(path + ": requires unknown " + name);
                }
            }
        }
        if (!properties && !mapLike)
            problems.push_back(path + ": no properties");
        if (properties) {
            for (const auto& [name, property] : *properties->asObject()) {
                checkSchema(property, path + "." + name, problems);
            }
        }
    }
    if (const JSONValue* items = schema.get("items"))
        checkSchema(*items, path + "[]", problems);
}

// Fault: a tool lost, added or moved, or an entry with members a client does not expect.
TEST(ToolCatalogTest, ListsTheTwentySixToolsInOrderWithThreeMembersEach) {
    const std::vector<std::string> expected{
        "list_targets", "prepare_ios",   "prepare_macos", "launch_app", "observe",    "screenshot",
        "doctor",       "update_status", "send_feedback", "tap",        "type_text",  "swipe",
        "scroll",       "press",         "wait_for",      "mark",       "start_take", "end_take",
        "save_flow",    "replay_flow",   "retake",        "render",     "storyboard", "export",
        "list_music",   "import_video"};
    EXPECT_EQ(ToolCatalog::names(), expected);
    EXPECT_EQ(ToolCatalog::setupTools().size(), 9u);
    EXPECT_EQ(ToolCatalog::actionTools().size(), 7u);
    EXPECT_EQ(ToolCatalog::takeTools().size(), 5u);
    EXPECT_EQ(ToolCatalog::mediaTools().size(), 5u);
    const auto& entries = *ToolCatalog::json().asArray();
    ASSERT_EQ(entries.size(), 26u);
    for (const auto& entry : entries) {
        ASSERT_EQ(entry.asObject()->size(), 3u);
        EXPECT_TRUE(entry.get("name")->asString());
        EXPECT_FALSE(entry.get("description")->asString()->empty());
        EXPECT_TRUE(entry.get("inputSchema")->asObject());
    }
}

// Fault: the catalogue and the one list of tools that the app routes by drift apart (a tool the
// agent sees that the app has no route for, or the other way round).
TEST(ToolCatalogTest, DescribesExactlyTheToolsOfTheSharedListInItsOrder) {
    std::vector<std::string> shared;
    for (const auto& [id, name] : tools::all)
        shared.emplace_back(name);
    EXPECT_EQ(ToolCatalog::names(), shared);
}

// Fault: an object schema that accepts unknown keys or lacks its required list, a keyword outside
// the vocabulary, or a required name that is not a property.
TEST(ToolCatalogTest, EverySchemaFollowsTheConventions) {
    for (const auto& tool : ToolCatalog::all()) {
        SCOPED_TRACE(tool.name);
        std::vector<std::string> problems;
        checkSchema(tool.inputSchema, tool.name, problems);
        EXPECT_EQ(problems, std::vector<std::string>{});
    }
}

// Fault: wrong required names or order, which clients enforce before the call reaches us.
TEST(ToolCatalogTest, RequiredNamesPerTool) {
    struct Case {
        std::string tool;
        std::vector<std::string> required;
    };
    const std::vector<Case> cases{
        {"list_targets", {}},    {"prepare_ios", {}},
        {"send_feedback", {}},   {"tap", {}},
        {"type_text", {"text"}}, {"scroll", {"direction"}},
        {"press", {"key"}},      {"wait_for", {}},
        {"mark", {"caption"}},   {"start_take", {"title"}},
        {"end_take", {}},        {"save_flow", {"take_id", "name"}},
        {"replay_flow", {}},     {"retake", {"take_id"}},
        {"render", {"take_id"}}, {"storyboard", {"take_id"}},
        {"export", {"take_id"}}, {"list_music", {}},
        {"import_video", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        const auto* tool = ToolCatalog::tool(c.tool);
        ASSERT_NE(tool, nullptr);
        EXPECT_EQ(strings(*tool->inputSchema.get("required")), c.required);
    }
    const JSONValue& render = ToolCatalog::tool("render")->inputSchema;
    const JSONValue* zoomItem = render.get("properties")->get("zooms")->get("items");
    EXPECT_EQ(strings(*zoomItem->get("required")),
              (std::vector<std::string>{"start_ms", "end_ms", "scale", "center"}));
    EXPECT_EQ(strings(*render.get("properties")->get("title_card")->get("required")),
              std::vector<std::string>{"title"});
}

// Fault: selector properties at the wrong level (tap and wait_for take them flat, the others in `target`).
TEST(ToolCatalogTest, SelectorPropertiesSitWhereEachToolExpectsThem) {
    const std::vector<std::string> selector{"id", "label", "value", "role", "nth", "index", "screen_id"};
    for (const std::string flat : {"tap", "wait_for"}) {
        const JSONValue* properties = ToolCatalog::tool(flat)->inputSchema.get("properties");
        for (const auto& name : selector)
            EXPECT_TRUE(properties->get(name)) << flat << "." << name;
    }
    for (const std::string nested : {"type_text", "swipe", "scroll"}) {
        const JSONValue* properties = ToolCatalog::tool(nested)->inputSchema.get("properties");
        EXPECT_FALSE(properties->get("id")) << nested;
        const JSONValue* target = properties->get("target");
        ASSERT_TRUE(target) << nested;
        EXPECT_EQ(*target, ToolCatalog::selectorObject());
        EXPECT_EQ(target->get("properties")->asObject()->size(), selector.size());
    }
    EXPECT_FALSE(ToolCatalog::tool("scroll")->inputSchema.get("properties")->get("zoom"));
    EXPECT_FALSE(ToolCatalog::tool("press")->inputSchema.get("properties")->get("zoom"));
}

// Fault: keys out of order, escaped slashes or a changed text in the wire form of an entry.
TEST(ToolCatalogTest, CompactEntryIsByteExact) {
    const auto& entries = *ToolCatalog::json().asArray();
    EXPECT_EQ(
        entries[13].encode(),
        R"({"description":"Press a key or button: return, backspace, escape, tab, space, home (iOS), dismiss_keyboard, or a macOS shortcut like cmd+n. Returns the new screen.","inputSchema":{"additionalProperties":false,"properties":{"caption":{"description":"Viewer-facing caption for this step (<= 8 words). Required while recording.","type":"string"},"key":{"description":"Key name or shortcut.","type":"string"}},"required":["key"],"type":"object"},"name":"press"})");
    std::string text = ToolCatalog::json().encode();
    EXPECT_NE(text.find("play at 1\u00d7"), std::string::npos);
    EXPECT_NE(
        text.find(
            "\"fps\":{\"description\":\"60 for appstore_header / appstore_search_3x2 (Apple allows 30 or "
            "60).\",\"enum\":[30,60],\"type\":\"integer\"}"),
        std::string::npos);
    EXPECT_NE(
        text.find("\"frames\":{\"description\":\"Evenly spaced frames across the cut, 4-24 (default 12).\","
                  "\"maximum\":24,\"minimum\":4,\"type\":\"integer\"}"),
        std::string::npos);
}

// Fault: export's composed preset list drifting from its fixed text.
TEST(ToolCatalogTest, ExportPresetsDescriptionIsComposed) {
    EXPECT_EQ(
        *ToolCatalog::tool("export")->inputSchema.get("properties")->get("presets")->get("description"),
        JSONValue(
            "Output presets: app_preview_iphone, app_preview_iphone_55, app_preview_ipad, "
            "app_preview_mac, appstore_header, appstore_search_3x2, x_16x9, x_1x1, x_9x16, tiktok_9x16, "
            "youtube_16x9, linkedin_16x9, linkedin_1x1, readme_gif."));
}

// Fault: a lookup that ignores case or blanks and forwards a tool the catalogue does not have.
TEST(ToolCatalogTest, LookupIsExact) {
    ASSERT_NE(ToolCatalog::tool("tap"), nullptr);
    EXPECT_EQ(ToolCatalog::tool("tap")->name, "tap");
    for (const char* name : {"Tap", " tap", "tap ", "", "nope"})
        EXPECT_EQ(ToolCatalog::tool(name), nullptr) << name;
}

// Fault: a hash over another text than the compact catalogue, or one that misses a one-character change.
TEST(ToolCatalogTest, HashIsTheStableHashOfTheCompactCatalogue) {
    const std::string& hash = ToolCatalog::hash();
    EXPECT_EQ(hash, StableHash::hex(ToolCatalog::json().encode()));
    EXPECT_FALSE(hash.empty());
    EXPECT_LE(hash.size(), 16u);
    EXPECT_NE(hash[0], '0');
    JSONValue::Array changed = *ToolCatalog::json().asArray();
    changed[0] =
        changed[0].setting("description", JSONValue(*changed[0].get("description")->asString() + "!"));
    EXPECT_NE(StableHash::hex(JSONValue(changed).encode()), hash);
}

}  // namespace
}  // namespace clipmoor
