#include <gtest/gtest.h>

#include <cmath>
#include <functional>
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
    try {
        call();
    } catch (const ToolError& error) {
        return error.code + ": " + error.hint;
    }
    return "";
}

JSONValue schema1Log() {
    return JSONValue::parse(
        R"({"take_id":"take-1","project":"p","title":"t","created_at":"2025-01-31T09:15:00Z",
        "video":"raw.mov","clock":"c","t0_host_ns":5,"duration_ms":0,"target":{"kind":"ios","device":"iPad Air"},
        "steps":[],"events":[],"issues":[],"rendered_estimate_s":0,"clean":false})");
}

class DocumentCodingFiles : public ::testing::Test {
  protected:
    TemporaryFolder folder;
    std::filesystem::path events = folder.path() / "events.json";
    std::filesystem::path render = folder.path() / "render.json";
};

// Catches a refusal with the wrong message, or a test that refuses values it must let through.
TEST_F(DocumentCodingFiles, SchemaTestRefusesOnlyIntegralVersionsAboveFour) {
    writeText(events, schema1Log().setting("schema_version", JSONValue(5)).encode());
    EXPECT_EQ(refusal([&] { DocumentCoding::readTakeLog(events, DocumentCoding::eventsMigrations()); }),
              "unsupported_version: events.json has schema version 5; this Clipmoor reads up to 4.");
    writeText(events, schema1Log().setting("schema_version", JSONValue(9223372036854775807LL)).encode());
    EXPECT_EQ(refusal([&] { DocumentCoding::readVersionedJSON(events); }),
              "unsupported_version: events.json has schema version 9223372036854775807; this Clipmoor reads "
              "up to 4.");
    for (JSONValue passing :
         {JSONValue(4.5), JSONValue("5"), JSONValue(1e19), JSONValue(nullptr), JSONValue(true)}) {
        SCOPED_TRACE(passing.encode());
        writeText(events, schema1Log().setting("schema_version", passing).encode());
        TakeLog log = DocumentCoding::readTakeLog(events, DocumentCoding::eventsMigrations());
        EXPECT_EQ(log.schemaVersion.rawValue, 4);
        EXPECT_TRUE(log.display) << "migrated from version 1";
    }
    std::filesystem::path project = folder.path() / "project.json";
    writeText(project, R"({"schema_version":7})");
    EXPECT_EQ(refusal([&] { DocumentCoding::readProject(project); }),
              "unsupported_version: project.json has schema version 7; this Clipmoor reads up to 4.");
}

TEST_F(DocumentCodingFiles, NotJSONFailsWithTheDecoderErrorNotARefusal) {
    writeText(events, R"({"schema_version": 9,)");
    EXPECT_THROW(DocumentCoding::readTakeLog(events, DocumentCoding::eventsMigrations()), JSONDecodingError);
    EXPECT_THROW(
        DocumentCoding::readTakeLog(folder.path() / "missing.json", DocumentCoding::eventsMigrations()),
        std::filesystem::filesystem_error);
}

// Each migration step, and the gaps of the tables.
TEST(DocumentCodingMigrations, EventsOneToTwoInfersTheDisplayOnlyWhenTheKeyIsMissing) {
    JSONValue migrated = DocumentCoding::migrateEvents1to2(schema1Log());
    EXPECT_EQ(*migrated.get("schema_version"), JSONValue(2));
    EXPECT_EQ(migrated.get("display")->encode(), R"({"inferred":true,"scale":2})");

    JSONValue nullDisplay = schema1Log().setting("display", JSONValue());
    EXPECT_TRUE(DocumentCoding::migrateEvents1to2(nullDisplay).get("display")->isNull());
    TakeLog log = DocumentCoding::decodeTakeLog(nullDisplay.encode(), "events.json",
                                                DocumentCoding::eventsMigrations());
    EXPECT_FALSE(log.display);

    JSONValue badTarget = schema1Log().setting("target", JSONValue::object({{"kind", "watchos"}}));
    JSONValue kept = DocumentCoding::migrateEvents1to2(badTarget);
    EXPECT_FALSE(kept.get("display"));
    EXPECT_EQ(*kept.get("schema_version"), JSONValue(2));
    EXPECT_EQ(DocumentCoding::migrateEvents1to2(JSONValue::array({1})), JSONValue::array({1}));

    EXPECT_EQ(*DocumentCoding::migrateEvents2to3(schema1Log()).get("schema_version"), JSONValue(3));
    EXPECT_EQ(*DocumentCoding::migrateTo4(schema1Log()).get("schema_version"), JSONValue(4));
    EXPECT_EQ(DocumentCoding::setSchemaVersion(JSONValue("x"), 4), JSONValue("x"));
}

TEST(DocumentCodingMigrations, RenderTwoToThreeAddsSmartPacingOnlyWhenAbsent) {
    const char* schema2 = R"({"take_id":"t","style":{},"captions":[],"presets":[],"updated_at":""})";
    RenderDocument read =
        DocumentCoding::decodeRenderDocument(schema2, "render.json", DocumentCoding::renderMigrations());
    EXPECT_EQ(read.pacing, "smart") << "a document without schema_version counts as schema 2";
    EXPECT_EQ(read.schemaVersion.rawValue, 4);
    JSONValue off =
        JSONValue::parse(schema2).setting("pacing", JSONValue("off")).setting("schema_version", JSONValue(2));
    EXPECT_EQ(
        DocumentCoding::decodeRenderDocument(off.encode(), "render.json", DocumentCoding::renderMigrations())
            .pacing,
        "off");
    JSONValue schema3 = JSONValue::parse(schema2).setting("schema_version", JSONValue(3));
    EXPECT_FALSE(DocumentCoding::decodeRenderDocument(schema3.encode(), "render.json",
                                                      DocumentCoding::renderMigrations())
                     .pacing);
}

TEST(DocumentCodingMigrations, MissingStepsAreRefusedWithTheirMessages) {
    JSONValue log = schema1Log().setting("schema_version", JSONValue(0));
    EXPECT_EQ(refusal([&] {
                  DocumentCoding::decodeTakeLog(log.encode(), "events.json",
                                                DocumentCoding::eventsMigrations());
              }),
              "unsupported_version: No events.json migration from schema 0.");
    EXPECT_EQ(refusal([&] {
                  DocumentCoding::decodeRenderDocument(R"({"schema_version":1})", "render.json",
                                                       DocumentCoding::renderMigrations());
              }),
              "unsupported_version: No render.json migration from schema 1.");
    EXPECT_EQ(refusal([&] {
                  DocumentCoding::decodeTakeLog(
                      schema1Log().setting("schema_version", JSONValue(-9223372036854775807LL - 1)).encode(),
                      "events.json", DocumentCoding::eventsMigrations());
              }),
              "unsupported_version: No events.json migration from schema -9223372036854775808.");
}

TEST(DocumentCodingMigrations, AVideoNameThatIsNotOneFileNameIsRefused) {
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
    std::filesystem::path nested = folder.path() / "a" / "b" / "render.json";
    RenderDocument document = RenderDocument::defaultFor("t/1");
    DocumentCoding::writeJSON(document, nested);
    std::string text = readFileContents(nested);
    EXPECT_EQ(text.substr(0, 25), "{\n  \"captions\" : [],\n  \"p");
    EXPECT_NE(text.find("\"t/1\""), std::string::npos) << "slashes are not escaped";
    document.presets = {"x"};
    DocumentCoding::writeJSON(document, nested);
    EXPECT_EQ(DocumentCoding::readRenderDocument(nested, DocumentCoding::renderMigrations()), document);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(nested.parent_path()),
                            std::filesystem::directory_iterator()),
              1);
    RenderDocument bad = document;
    bad.lengthS = std::nan("");
    EXPECT_THROW(DocumentCoding::writeJSON(bad, nested), JSONEncodingError);
    EXPECT_EQ(DocumentCoding::readRenderDocument(nested, DocumentCoding::renderMigrations()), document);
}

// A render.json that exists but cannot be read must not turn into defaults that a save writes over it.
TEST_F(DocumentCodingFiles, DefaultRenderDocumentOnlyWhenTheFileIsAbsent) {
    EXPECT_EQ(DocumentCoding::readRenderDocumentOrDefault(render, "take-1"),
              RenderDocument::defaultFor("take-1"));
    writeText(render, R"({"schema_version":5})");
    EXPECT_THROW(DocumentCoding::readRenderDocumentOrDefault(render, "take-1"), ToolError);
    writeText(render, "{ not json");
    EXPECT_THROW(DocumentCoding::readRenderDocumentOrDefault(render, "take-1"), JSONDecodingError);
    writeText(render, R"({"schema_version":4,"take_id":"t"})");
    EXPECT_THROW(DocumentCoding::readRenderDocumentOrDefault(render, "take-1"), JSONDecodingError);
}

TEST_F(DocumentCodingFiles, RenderFolderInPlaceOfTheFileIsReported) {
    std::filesystem::create_directories(render);
    EXPECT_THROW(DocumentCoding::readRenderDocumentOrDefault(render, "take-1"),
                 std::filesystem::filesystem_error);
}

// Catches a document of any size parsed for as long as it takes (a 100 MB events.json held every
// call on its take for half a minute), and a refusal that does not say which file or why.
TEST_F(DocumentCodingFiles, DocumentsOverTheCapAreRefusedUnread) {
    const std::filesystem::path project = folder.path() / "project.json";
    const std::filesystem::path flow = folder.path() / "flow.yaml";
    const std::vector<std::pair<std::filesystem::path, std::function<void()>>> readers{
        {events, [&] { DocumentCoding::readTakeLog(events, DocumentCoding::eventsMigrations()); }},
        {render, [&] { DocumentCoding::readRenderDocument(render, DocumentCoding::renderMigrations()); }},
        {render, [&] { DocumentCoding::readRenderDocumentOrDefault(render, "take-1"); }},
        {project, [&] { DocumentCoding::readProject(project); }},
        {flow, [&] { DocumentCoding::readFlow(flow); }},
    };
    for (const auto& [file, read] : readers) {
        SCOPED_TRACE(file.filename().string());
        testing::writeSparseFile(file, 100 * 1024 * 1024);
        EXPECT_EQ(refusal(read), "document_too_large: " + file.string() +
                                     " is 104857600 bytes, more than the 33554432 bytes (32 MiB) Clipmoor "
                                     "reads of a document; it was not opened.");
        // At the cap the file is read: zero bytes are no document.
        testing::writeSparseFile(file, DocumentCoding::maxDocumentBytes);
        try {
            read();
            ADD_FAILURE() << "zero bytes read as a document";
        } catch (const ToolError& error) {
            ADD_FAILURE() << error.code << ": " << error.hint;
        } catch (const std::exception&) {
            // Not a document: read, and refused by its parser.
        }
    }
    // A take of ordinary size reads as before.
    DocumentCoding::writeJSON(TakeLog("take-1", "p", "t", "2025-01-31T09:15:00Z", "raw.mov", 1, FlowTarget()),
                              events);
    EXPECT_EQ(DocumentCoding::readTakeLog(events, DocumentCoding::eventsMigrations()).takeId, "take-1");
}

}  // namespace
}  // namespace clipmoor
