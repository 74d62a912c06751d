/*
 * Checks how take logs, render documents, projects and flows are read from disk, migrated to
 * schema 4, refused and written back. Most tests start from a small valid document, change one
 * member, and compare either the decoded value or the code and message of the ToolError. Reading
 * goes through a fixed path that the tests probe stage by stage: the size cap, the JSON parser,
 * the schema version, the migration steps and then the decoding of fields. Tests that need files
 * share a fixture with a temporary folder, while the migration tests work on text in memory. The
 * writing tests close the circle by reading back what was stored.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DemoCore/documents/DocumentCoding.h"
#include "DemoCore/errors/ToolError.h"
#include "DocumentTestSupport.h"

namespace clipmoor {
namespace {

using testing::TemporaryFolder;
using testing::writeText;

// The refusal's code and message, or "" when the call does not refuse.
template <class F>
std::string refusal(F call) {
    // Catches ToolError alone, so an exception of another type leaves the helper and fails the
    // test instead of looking like a refusal.
    try {
        call();
    } catch (const ToolError& error) {
        return error.code + ": " + error.hint;
    }
    // An empty text makes a call that wrongly succeeds show up as a mismatch with the expected
    // message.
    return "";
}

// Has neither schema_version nor display. A log without a version counts as schema 1, so decoding
// it goes through the whole chain of event migrations.
JSONValue schema1Log() {
    return JSONValue::parse(
        R"({"take_id":"take-1","project":"p","title":"t","created_at":"2025-01-31T09:15:00Z",
        "video":"raw.mov","clock":"c","t0_host_ns":5,"duration_ms":0,"target":{"kind":"ios","device":"iPad Air"},
        "steps":[],"events":[],"issues":[],"rendered_estimate_s":0,"clean":false})");
}

// Holds paths without creating the files, so a test that writes nothing starts with both documents
// absent.
class DocumentCodingFiles : public ::testing::Test {
  protected:
    // Must stay declared above the two paths, which are built from it.
    TemporaryFolder folder;
    std::filesystem::path events = folder.path() / "events.json";
    std::filesystem::path render = folder.path() / "render.json";
};

// Catches a refusal with the wrong message, or a test that refuses values it must let through.
TEST_F(DocumentCodingFiles, SchemaTestRefusesOnlyIntegralVersionsAboveFour) {
    // One above the supported version is the smallest number that must be refused.
    writeText(events, schema1Log().setting("schema_version", JSONValue(5)).encode());
    EXPECT_EQ(refusal([&] { DocumentCoding::readTakeLog(events, DocumentCoding::eventsMigrations()); }),
              "unsupported_version: events.json has schema version 5; this Clipmoor reads up to 4.");
    // The largest 64-bit integer must appear digit for digit in the message, which a detour
    // through a double would round. This call also shows that the version test already happens
    // when the JSON is read, before a document type is involved.
    writeText(events, schema1Log().setting("schema_version", JSONValue(9223372036854775807LL)).encode());
    EXPECT_EQ(refusal([&] { DocumentCoding::readVersionedJSON(events); }),
              "unsupported_version: events.json has schema version 9223372036854775807; this Clipmoor reads "
              "up to 4.");
    // None of these is an integer the version test can use: a fraction, a string, a number beyond
    // 64 bits, null and a boolean. They are treated like a missing version, not refused as too
    // new.
    for (JSONValue passing :
         {JSONValue(4.5), JSONValue("5"), JSONValue(1e19), JSONValue(nullptr), JSONValue(true)}) {
        SCOPED_TRACE(passing.encode());
        writeText(events, schema1Log().setting("schema_version", passing).encode());
        TakeLog log = DocumentCoding::readTakeLog(events, DocumentCoding::eventsMigrations());
        // A log that came through as it was would not have version 4, and the display below is
        // added by the step from 1 to 2, so the two together show that the migrations ran.
        EXPECT_EQ(log.schemaVersion.rawValue, 4);
        EXPECT_TRUE(log.display) << "migrated from version 1";
    }
    std::filesystem::path project = folder.path() / "project.json";
    // The document lacks every other key, yet the version is what gets reported: a newer file is
    // not called damaged.
    writeText(project, R"({"schema_version":7})");
    EXPECT_EQ(refusal([&] { DocumentCoding::readProject(project); }),
              "unsupported_version: project.json has schema version 7; this Clipmoor reads up to 4.");
}

// A minimal render.json of schema 4 with `extra` members.
std::string renderText(const std::string& extra) {
    // The extra text goes in just before the closing brace, so it must begin with a comma.
    return R"({"schema_version":4,"take_id":"take-1","style":{},"captions":[],"presets":[],"updated_at":"")" +
           extra + "}";
}

// A schema 4 log with one member set to the given JSON text.
std::string logText(const std::string& key, const std::string& value) {
    // Edits text because a value such as NaN cannot be put in through the JSON type.
    std::string text = schema1Log().setting("schema_version", JSONValue(4)).encode();
    // Relies on encode() writing no space after the colon, and on the key being present in the
    // log.
    const std::string member = "\"" + key + "\":";
    const std::size_t at = text.find(member) + member.size();
    // Replaces up to the next comma or brace, so the old value must be a plain scalar. For
    // duration_ms and NaN, the 0 in "duration_ms":0, is cut out and the comma stays.
    return text.replace(at, text.find_first_of(",}", at) - at, value);
}

// Catches a take document that does not read reported without its file (or as a missing take), a
// number that reads but can never be written back (1e308 in a zoom's centre overflows when the writer
// rounds it), and a length no take can have (a card read "1500000000000000:00").
TEST_F(DocumentCodingFiles, DamagedTakeDocumentsNameTheFileTheKeyAndTheValue) {
    // An empty message marks a text the JSON parser itself rejects; those cases are checked by
    // fragments. The key and value are what the error's details must hold, with nullopt for an
    // absent entry.
    struct Case {
        const char* name;
        bool isLog;
        std::string text;
        std::string message;  // after "<path> is damaged: "
        std::optional<std::string> key;
        std::optional<std::string> value;
    };
    // 1e308 is a finite double and parses without trouble, so a check for infinity at reading time
    // would not stop it.
    const std::string zoom = R"(,"zooms":[{"start_ms":0,"end_ms":1,"scale":2,"center":[1e308,2]}])";
    // Two limits are told apart here. A duration of 1e12 ms is below 9007199254740992 but above a
    // week, 604800000 ms, so it is refused for its length. An estimate of 1.5e21 s breaks both
    // limits and is reported as out of range, while 1e9 s breaks only the week of 604800 s.
    const Case cases[] = {
        {"NaN in render.json", false, renderText(R"(,"length_s":NaN)"), "", std::nullopt, std::nullopt},
        {"NaN in events.json", true, logText("duration_ms", "NaN"), "", std::nullopt, std::nullopt},
        {"a zoom centre that overflows when rounded", false, renderText(zoom),
         "zooms[0].center[0]: the number is out of range (at most 9007199254740992 either way) (the value "
         "is 1e+308).",
         "zooms[0].center[0]", "1e+308"},
        {"a rate beyond the range", false, renderText(R"(,"speed":[{"from_ms":0,"to_ms":1,"rate":-1e300}])"),
         "speed[0].rate: the number is out of range (at most 9007199254740992 either way) (the value is "
         "-1e+300).",
         "speed[0].rate", "-1e+300"},
        {"a value of the wrong type", false, renderText(R"(,"style":{"background":["aurora"]})"),
         "style.background: expected string, found array (the value is [\"aurora\"]).", "style.background",
         "[\"aurora\"]"},
        {"a missing key", false, R"({"schema_version":4,"take_id":"take-1"})", "missing key \"style\".",
         std::nullopt, std::nullopt},
        {"a duration of years", true, logText("duration_ms", "1e12"),
         "duration_ms: is longer than a take can be (a week) (the value is 1000000000000).", "duration_ms",
         "1000000000000"},
        {"an estimate beyond the range", true, logText("rendered_estimate_s", "1.5e21"),
         "rendered_estimate_s: the number is out of range (at most 9007199254740992 either way) (the value "
         "is 1.5e+21).",
         "rendered_estimate_s", "1.5e+21"},
        {"an estimate of years", true, logText("rendered_estimate_s", "1e9"),
         "rendered_estimate_s: is longer than a take can be (a week) (the value is 1000000000).",
         "rendered_estimate_s", "1000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path& file = c.isLog ? events : render;
        writeText(file, c.text);
        // A render document has two readers, and both must refuse damage alike; the one with a
        // default must not answer with it here.
        const std::vector<std::function<void()>> readers =
            c.isLog
                ? std::vector<std::function<void()>>{[&] {
                      DocumentCoding::readTakeLog(file, DocumentCoding::eventsMigrations());
                  }}
                : std::vector<std::function<void()>>{
                      [&] { DocumentCoding::readRenderDocument(file, DocumentCoding::renderMigrations()); },
                      [&] { DocumentCoding::readRenderDocumentOrDefault(file, "take-1"); }};
        for (const auto& read : readers) {
            try {
                read();
                // Reached only if the reader returned, which would mean that it accepted the
                // damaged document.
                ADD_FAILURE() << "read";
            } catch (const ToolError& error) {
                EXPECT_EQ(error.code, "document_damaged");
                const std::string prefix = file.string() + " is damaged: ";
                // A match at position 0 means that the hint starts with the prefix. It is an
                // assertion because the substr below cuts at that length.
                ASSERT_EQ(error.hint.rfind(prefix, 0), 0u) << error.hint;
                if (c.message.empty()) {
                    // The JSON reader's own words: where in the text, and what it read there.
                    EXPECT_NE(error.hint.find("parse error at line 1, column "), std::string::npos)
                        << error.hint;
                    // The parser's excerpt ends at the first character it could not accept, the N
                    // of NaN right after the colon.
                    EXPECT_NE(error.hint.find(":N'"), std::string::npos) << error.hint;
                    // Keeps the parser's words short: at most 220 bytes may follow the prefix.
                    EXPECT_LE(error.hint.size(), prefix.size() + 200 + 20) << error.hint;
                } else {
                    EXPECT_EQ(error.hint.substr(prefix.size()), c.message);
                }
                ASSERT_TRUE(error.details);
                EXPECT_EQ(*error.details->get("file"), JSONValue(file.string()));
                const JSONValue* key = error.details->get("key");
                // The details hold key and value as strings, so 1e308 is compared as the text
                // "1e+308". A missing key is named in the message alone and leaves both entries
                // out.
                EXPECT_EQ(key ? key->stringValue() : std::nullopt, c.key);
                const JSONValue* value = error.details->get("value");
                EXPECT_EQ(value ? value->stringValue() : std::nullopt, c.value);
            }
        }
    }
    // Decoding a text names the document by the name it is given.
    EXPECT_EQ(refusal([] {
                  DocumentCoding::decodeRenderDocument("{", "render.json",
                                                       DocumentCoding::renderMigrations());
              }).rfind("document_damaged: render.json is damaged: ", 0),
              0u);
    // A missing take log is a filesystem error and not a damaged document, so callers can tell the
    // two apart.
    EXPECT_THROW(
        DocumentCoding::readTakeLog(folder.path() / "missing.json", DocumentCoding::eventsMigrations()),
        std::filesystem::filesystem_error);
}

// Every number that reads can be written back: values at the edge of the range, rounded by the writer.
TEST_F(DocumentCodingFiles, ADocumentAtTheEdgeOfTheRangeIsStoredAgain) {
    // The limit is inclusive on both sides, so exactly 9007199254740992 and its negative must be
    // read. This is 2 to the 53rd, up to which a double holds every whole number exactly.
    writeText(render,
              renderText(R"(,"zooms":[{"start_ms":-9007199254740992,"end_ms":9007199254740992,)"
                         R"("scale":2,"center":[9007199254740992,-9007199254740992]}],"length_s":9e15)"));
    const RenderDocument read =
        DocumentCoding::readRenderDocument(render, DocumentCoding::renderMigrations());
    DocumentCoding::writeJSON(read, render);
    // Equality after a write and a second read shows that rounding in the writer did not move the
    // values at the limit.
    EXPECT_EQ(DocumentCoding::readRenderDocument(render, DocumentCoding::renderMigrations()), read);
    // The longest length is itself allowed; the refusal begins above it.
    writeText(events, logText("duration_ms", std::to_string(DocumentCoding::longestTakeMs)));
    EXPECT_EQ(DocumentCoding::readTakeLog(events, DocumentCoding::eventsMigrations()).durationMs,
              DocumentCoding::longestTakeMs);
}

// Each migration step, and the gaps of the tables.
TEST(DocumentCodingMigrations, EventsOneToTwoInfersTheDisplayOnlyWhenTheKeyIsMissing) {
    // Calls one step directly, so the result stops at version 2 instead of going on to 4.
    JSONValue migrated = DocumentCoding::migrateEvents1to2(schema1Log());
    EXPECT_EQ(*migrated.get("schema_version"), JSONValue(2));
    // The iPad target gives a scale of 2, and the inferred mark keeps this display apart from a
    // recorded one.
    EXPECT_EQ(migrated.get("display")->encode(), R"({"inferred":true,"scale":2})");

    // A display that is present but null is an answer of its own. The step must leave it alone,
    // and the decoded log then has no display.
    JSONValue nullDisplay = schema1Log().setting("display", JSONValue());
    EXPECT_TRUE(DocumentCoding::migrateEvents1to2(nullDisplay).get("display")->isNull());
    TakeLog log = DocumentCoding::decodeTakeLog(nullDisplay.encode(), "events.json",
                                                DocumentCoding::eventsMigrations());
    EXPECT_FALSE(log.display);

    // No scale can be inferred for this kind of target. The step still raises the version and
    // leaves the display out, without throwing.
    JSONValue badTarget = schema1Log().setting("target", JSONValue::object({{"kind", "watchos"}}));
    JSONValue kept = DocumentCoding::migrateEvents1to2(badTarget);
    EXPECT_FALSE(kept.get("display"));
    EXPECT_EQ(*kept.get("schema_version"), JSONValue(2));
    // A document that is not an object comes back unchanged; refusing it is left to the decoder.
    EXPECT_EQ(DocumentCoding::migrateEvents1to2(JSONValue::array({1})), JSONValue::array({1}));

    // These steps set their target version without looking at the one they are given, so the order
    // of steps is up to the migration table.
    EXPECT_EQ(*DocumentCoding::migrateEvents2to3(schema1Log()).get("schema_version"), JSONValue(3));
    EXPECT_EQ(*DocumentCoding::migrateTo4(schema1Log()).get("schema_version"), JSONValue(4));
    EXPECT_EQ(DocumentCoding::setSchemaVersion(JSONValue("x"), 4), JSONValue("x"));
}

TEST(DocumentCodingMigrations, RenderTwoToThreeAddsSmartPacingOnlyWhenAbsent) {
    // Has no schema_version. A render document then counts as schema 2, whereas an event log
    // without one counts as schema 1.
    const char* schema2 = R"({"take_id":"t","style":{},"captions":[],"presets":[],"updated_at":""})";
    RenderDocument read =
        DocumentCoding::decodeRenderDocument(schema2, "render.json", DocumentCoding::renderMigrations());
    EXPECT_EQ(read.pacing, "smart") << "a document without schema_version counts as schema 2";
    EXPECT_EQ(read.schemaVersion.rawValue, 4);
    // A pacing that was chosen must survive the step, or a user's "off" would turn into "smart".
    JSONValue off =
        JSONValue::parse(schema2).setting("pacing", JSONValue("off")).setting("schema_version", JSONValue(2));
    EXPECT_EQ(
        DocumentCoding::decodeRenderDocument(off.encode(), "render.json", DocumentCoding::renderMigrations())
            .pacing,
        "off");
    // Starts after the step from 2 to 3, so a missing pacing is not filled in and stays unset.
    JSONValue schema3 = JSONValue::parse(schema2).setting("schema_version", JSONValue(3));
    EXPECT_FALSE(DocumentCoding::decodeRenderDocument(schema3.encode(), "render.json",
                                                      DocumentCoding::renderMigrations())
                     .pacing);
}

TEST(DocumentCodingMigrations, MissingStepsAreRefusedWithTheirMessages) {
    // Version 0 is not too new, so it passes the upper limit and is refused because the table has
    // no step that starts from it.
    JSONValue log = schema1Log().setting("schema_version", JSONValue(0));
    EXPECT_EQ(refusal([&] {
                  DocumentCoding::decodeTakeLog(log.encode(), "events.json",
                                                DocumentCoding::eventsMigrations());
              }),
              "unsupported_version: No events.json migration from schema 0.");
    // The text also lacks take_id and the other keys. The message is still about the version,
    // because migration comes before the fields are decoded.
    EXPECT_EQ(refusal([&] {
                  DocumentCoding::decodeRenderDocument(R"({"schema_version":1})", "render.json",
                                                       DocumentCoding::renderMigrations());
              }),
              "unsupported_version: No render.json migration from schema 1.");
    // The smallest 64-bit integer checks that a negative version is refused and printed in full.
    // It is written as a subtraction because 9223372036854775808 does not fit a long long literal
    // before the minus is applied.
    EXPECT_EQ(refusal([&] {
                  DocumentCoding::decodeTakeLog(
                      schema1Log().setting("schema_version", JSONValue(-9223372036854775807LL - 1)).encode(),
                      "events.json", DocumentCoding::eventsMigrations());
              }),
              "unsupported_version: No events.json migration from schema -9223372036854775808.");
}

TEST(DocumentCodingMigrations, AVideoNameThatIsNotOneFileNameIsRefused) {
    // Covers a path that climbs out of the folder, a path into a subfolder, the parent folder by
    // itself and an empty name. The file is never looked for: decoding text is enough to be
    // refused.
    for (const char* video : {"../../etc/passwd", "a/raw.mov", "..", ""}) {
        SCOPED_TRACE(video);
        JSONValue log = schema1Log().setting("video", JSONValue(video));
        EXPECT_EQ(refusal([&] {
                      DocumentCoding::decodeTakeLog(log.encode(), "events.json",
                                                    DocumentCoding::eventsMigrations());
                  }).rfind("bad_request: ", 0),
                  0u);
    }
}

// Catches a missing folder not being created, non-atomic replacement leaving temporary files, and
// documents written compact or unsorted.
TEST_F(DocumentCodingFiles, WritingCreatesFoldersAndReplacesWholeDocuments) {
    // Neither a nor b exists yet, so the first write has to create both.
    std::filesystem::path nested = folder.path() / "a" / "b" / "render.json";
    // The slash in the take id is there for the escaping check below.
    RenderDocument document = RenderDocument::defaultFor("t/1");
    DocumentCoding::writeJSON(document, nested);
    std::string text = readFileContents(nested);
    // These 25 characters show the layout: two spaces of indent, a space on both sides of the
    // colon, and captions sorted ahead of a key that starts with p.
    EXPECT_EQ(text.substr(0, 25), "{\n  \"captions\" : [],\n  \"p");
    EXPECT_NE(text.find("\"t/1\""), std::string::npos) << "slashes are not escaped";
    document.presets = {"x"};
    DocumentCoding::writeJSON(document, nested);
    EXPECT_EQ(DocumentCoding::readRenderDocument(nested, DocumentCoding::renderMigrations()), document);
    // The folder must hold render.json and nothing else after two writes; a leftover temporary
    // file would make the count 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(nested.parent_path()),
                            std::filesystem::directory_iterator()),
              1);
    RenderDocument bad = document;
    // NaN has no form in JSON, so the encoder throws.
    bad.lengthS = std::nan("");
    EXPECT_THROW(DocumentCoding::writeJSON(bad, nested), JSONEncodingError);
    // The failed write must leave the earlier document whole, which it could not do if the file
    // were emptied before encoding.
    EXPECT_EQ(DocumentCoding::readRenderDocument(nested, DocumentCoding::renderMigrations()), document);
}

// A render.json that exists but cannot be read must not turn into defaults that a save writes over it.
TEST_F(DocumentCodingFiles, DefaultRenderDocumentOnlyWhenTheFileIsAbsent) {
    // With no file on disk, the default carries the take id that was passed in.
    EXPECT_EQ(DocumentCoding::readRenderDocumentOrDefault(render, "take-1"),
              RenderDocument::defaultFor("take-1"));
    writeText(render, R"({"schema_version":5})");
    EXPECT_THROW(DocumentCoding::readRenderDocumentOrDefault(render, "take-1"), ToolError);
    writeText(render, "{ not json");
    // 17 characters are the length of the code and its colon, so the parser's wording does not
    // matter here.
    EXPECT_EQ(refusal([&] { DocumentCoding::readRenderDocumentOrDefault(render, "take-1"); }).substr(0, 17),
              "document_damaged:");
    // Valid JSON with missing keys is damage too; the gaps must not be filled from the defaults.
    writeText(render, R"({"schema_version":4,"take_id":"t"})");
    EXPECT_EQ(refusal([&] { DocumentCoding::readRenderDocumentOrDefault(render, "take-1"); }).substr(0, 17),
              "document_damaged:");
}

TEST_F(DocumentCodingFiles, RenderFolderInPlaceOfTheFileIsReported) {
    // Something exists at the path, so it does not count as absent, and reading it must fail
    // instead of giving defaults.
    std::filesystem::create_directories(render);
    EXPECT_THROW(DocumentCoding::readRenderDocumentOrDefault(render, "take-1"),
                 std::filesystem::filesystem_error);
}

// Catches a document of any size parsed for as long as it takes (a 100 MB events.json held every
// call on its take for half a minute), and a refusal that does not say which file or why.
TEST_F(DocumentCodingFiles, DocumentsOverTheCapAreRefusedUnread) {
    const std::filesystem::path project = folder.path() / "project.json";
    const std::filesystem::path flow = folder.path() / "flow.yaml";
    // Pairs a file with a reader of it. The render file is listed twice because its two readers
    // must both respect the cap.
    const std::vector<std::pair<std::filesystem::path, std::function<void()>>> readers{
        {events, [&] { DocumentCoding::readTakeLog(events, DocumentCoding::eventsMigrations()); }},
        {render, [&] { DocumentCoding::readRenderDocument(render, DocumentCoding::renderMigrations()); }},
        {render, [&] { DocumentCoding::readRenderDocumentOrDefault(render, "take-1"); }},
        {project, [&] { DocumentCoding::readProject(project); }},
        {flow, [&] { DocumentCoding::readFlow(flow); }},
    };
    for (const auto& [file, read] : readers) {
        SCOPED_TRACE(file.filename().string());
        // A sparse file has the full length without its bytes being written, which keeps a 100 MiB
        // case cheap. The size in the message is 100 * 1024 * 1024 = 104857600.
        testing::writeSparseFile(file, 100 * 1024 * 1024);
        EXPECT_EQ(refusal(read), "document_too_large: " + file.string() +
                                     " is 104857600 bytes, more than the 33554432 bytes (32 MiB) Clipmoor "
                                     "reads of a document; it was not opened.");
        // At the cap the file is read: zero bytes are no document.
        testing::writeSparseFile(file, DocumentCoding::maxDocumentBytes);
        // The cap is inclusive, so a file of exactly 33554432 bytes must get past the size test. A
        // ToolError has to be document_damaged, which makes a size refusal fail here; the parsers
        // of the other documents may throw their own types.
        try {
            read();
            ADD_FAILURE() << "zero bytes read as a document";
        } catch (const ToolError& error) {
            // Read, and damaged as a take document.
            EXPECT_EQ(error.code, "document_damaged") << error.hint;
        } catch (const std::exception&) {
            // Not a document: read, and refused by its parser.
        }
    }
    // A take of ordinary size reads as before.
    DocumentCoding::writeJSON(TakeLog("take-1", "p", "t", "2025-01-31T09:15:00Z", "raw.mov", 1, FlowTarget()),
                              events);
    // The write just above replaced the sparse file left at this path by the loop, so this also
    // reads a document that took the place of a very large one.
    EXPECT_EQ(DocumentCoding::readTakeLog(events, DocumentCoding::eventsMigrations()).takeId, "take-1");
}

}  // namespace
}  // namespace clipmoor
