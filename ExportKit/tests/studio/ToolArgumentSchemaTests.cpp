// The tool-argument contract is written twice: the input schemas clipmoor-mcp shows agents
// (`--print-tools`) and the field tables that decode the arguments in the app (FlowEngine's tool
// records, the media tools' records here). Decoding ignores unknown keys, so a key renamed on one
// side only would be dropped without a word; this compares both sides for every tool, nested
// objects and array items included.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "DemoCore/json/JSONCoding.h"
#include "DemoCore/process/Shell.h"
#include "DemoCore/tools/ToolNames.h"
#include "ExportKit/studio/MediaArgs.h"
#include "FlowEngine/ToolArguments.h"
#include "TestSupport/BuildPaths.h"

namespace clipmoor {
namespace {

template <class T>
struct Element {
    using type = T;
};
template <class T>
struct Element<std::optional<T>> : Element<T> {};
template <class T>
struct Element<std::vector<T>> : Element<T> {};

using Keys = std::set<std::string>;

// The object schema of a property: its own, or its items' for an array.
const JSONValue* objectOf(const JSONValue* schema) {
    if (!schema || !schema->asObject())
        return nullptr;
    if (const JSONValue* items = schema->get("items"))
        return objectOf(items);
    return schema;
}

Keys propertiesOf(const JSONValue& schema) {
    Keys keys;
    if (const JSONValue* properties = schema.get("properties"); properties && properties->asObject()) {
        for (const auto& [key, value] : *properties->asObject())
            keys.insert(key);
    }
    return keys;
}

// Every schema property the record does not decode, "<where>.<key>", down through nested records
// whose schema lists properties of their own. `readElsewhere` holds keys of the top level that the
// app reads outside the record.
struct Findings {
    std::set<std::string> unknown;   // "<tool>.<path>.<key>" shown but not decoded
    std::set<std::string> compared;  // "<tool>.<path>" of every object compared
};

template <class Record>
void compare(const JSONValue& schema, const std::string& where, const Keys& readElsewhere,
             Findings& findings) {
    findings.compared.insert(where);
    Keys decoded;
    std::apply(
        [&](const auto&... field) {
            (
                [&] {
                    decoded.insert(std::string(field.key));
                    using Member = std::remove_cvref_t<decltype(std::declval<Record>().*(field.member))>;
                    using Nested = typename Element<Member>::type;
                    if constexpr (json::Record<Nested>) {
                        const JSONValue* properties = schema.get("properties");
                        const JSONValue* child = objectOf(properties && properties->asObject()
                                                              ? properties->get(std::string(field.key))
                                                              : nullptr);
                        if (child && child->get("properties"))
                            compare<Nested>(*child, where + "." + std::string(field.key), {}, findings);
                    }
                }(),
                ...);
        },
        Record::jsonFields());
    for (const std::string& key : propertiesOf(schema)) {
        if (!decoded.contains(key) && !readElsewhere.contains(key))
            findings.unknown.insert(where + "." + key);
    }
}

template <class Record>
Keys fieldsOf() {
    return std::apply([](const auto&... field) { return Keys{std::string(field.key)...}; },
                      Record::jsonFields());
}

struct Contract {
    ToolId tool;
    // The top-level keys of each of its records.
    std::vector<Keys> records;
    // Adds the schema properties its records do not decode.
    std::function<void(const JSONValue& schema, Findings& findings)> check;
};

template <class... Records>
Contract decodedBy(ToolId tool, const Keys& readElsewhere = {}) {
    std::vector<Keys> records{fieldsOf<Records>()...};
    // A key one record of a shared tool does not know may belong to the other.
    Keys known = readElsewhere;
    for (const Keys& keys : records)
        known.insert(keys.begin(), keys.end());
    return Contract{tool, records, [tool, known](const JSONValue& schema, Findings& findings) {
                        (compare<Records>(schema, std::string(tools::name(tool)), known, findings), ...);
                    }};
}

// Every catalogue tool whose arguments are decoded through field tables, with the keys the app reads
// outside them (`take_over`: the studio's ownership check before any decoding).
std::vector<Contract> contracts() {
    const Keys takeOver{"take_over"};
    return {
        decodedBy<PrepareIOS>(ToolId::prepareIOS, takeOver),
        decodedBy<PrepareMac>(ToolId::prepareMacOS, takeOver),
        decodedBy<SessionArgs>(ToolId::launchApp),
        decodedBy<SessionArgs>(ToolId::observe),
        decodedBy<SessionArgs, ScreenshotArgs>(ToolId::screenshot),
        decodedBy<SessionArgs>(ToolId::startTake),
        decodedBy<SessionArgs>(ToolId::endTake),
        decodedBy<FlowArgs>(ToolId::saveFlow),
        decodedBy<FlowArgs>(ToolId::replayFlow, takeOver),
        decodedBy<FlowArgs>(ToolId::retake, takeOver),
        decodedBy<ActionArgs>(ToolId::tap),
        decodedBy<ActionArgs>(ToolId::typeText),
        decodedBy<ActionArgs>(ToolId::swipe),
        decodedBy<ActionArgs>(ToolId::scroll),
        decodedBy<ActionArgs>(ToolId::press),
        decodedBy<ActionArgs>(ToolId::waitFor),
        decodedBy<ActionArgs>(ToolId::mark),
        decodedBy<RenderArgs>(ToolId::render),
        decodedBy<ExportArgs>(ToolId::exportVideo),
        decodedBy<StoryboardArgs>(ToolId::storyboard),
    };
}

// Tools whose few arguments are read one by one where they are used, not through a record.
const std::set<ToolId> readByHand{ToolId::listTargets,  ToolId::doctor,    ToolId::updateStatus,
                                  ToolId::sendFeedback, ToolId::listMusic, ToolId::importVideo};

const JSONValue& catalogue() {
    static const JSONValue tools =
        JSONValue::parse(Shell::runChecked(CLIPMOOR_MCP, {"--print-tools"}).stdout);
    return tools;
}

const JSONValue& schemaOf(std::string_view tool) {
    for (const JSONValue& entry : *catalogue().asArray()) {
        if (*entry.get("name")->asString() == tool)
            return *entry.get("inputSchema");
    }
    throw std::runtime_error("no tool " + std::string(tool) + " in the catalogue");
}

TEST(ToolArgumentSchema, EveryToolIsComparedOrNamedAsReadByHand) {
    std::set<ToolId> covered = readByHand;
    for (const Contract& contract : contracts())
        EXPECT_TRUE(covered.insert(contract.tool).second) << tools::name(contract.tool) << " listed twice";
    for (const JSONValue& entry : *catalogue().asArray()) {
        const std::string& name = *entry.get("name")->asString();
        const std::optional<ToolId> id = tools::named(name);
        ASSERT_TRUE(id) << name;
        EXPECT_TRUE(covered.contains(*id)) << name << " has no argument contract here";
    }
    EXPECT_EQ(covered.size(), catalogue().asArray()->size());
}

// A key the agent is shown must be one the app decodes, at every depth; a field a record decodes must
// be shown by at least one tool that uses the record.
TEST(ToolArgumentSchema, TheSchemasShowExactlyTheKeysTheRecordsDecode) {
    Findings findings;
    std::map<Keys, Keys> shown;  // a record's keys, and those any tool using it shows
    for (const Contract& contract : contracts()) {
        const JSONValue& schema = schemaOf(tools::name(contract.tool));
        contract.check(schema, findings);
        for (const Keys& record : contract.records)
            shown[record].merge(propertiesOf(schema));
    }
    EXPECT_EQ(findings.unknown, std::set<std::string>{}) << "schema properties that no record decodes";
    // The walk reaches nested objects and array items, not only the top level.
    for (const char* path : {"render.style", "render.captions", "render.redact", "render.redact_auto",
                             "render.music", "render.audio", "render.trim", "type_text.target"})
        EXPECT_TRUE(findings.compared.contains(path)) << path;

    std::set<std::string> unshown;
    for (const auto& [record, properties] : shown) {
        for (const std::string& key : record) {
            if (!properties.contains(key))
                unshown.insert(key);
        }
    }
    EXPECT_EQ(unshown, std::set<std::string>{}) << "decoded fields that no tool's schema shows";
}

}  // namespace
}  // namespace clipmoor
