#pragma once
// Reading and writing a take's documents. JSON documents are written pretty-printed with sorted
// keys, atomically, after their folder is made; on reading, `schema_version` is looked at first:
// newer documents are refused with ToolError "unsupported_version", older ones are migrated step by
// step on their JSON value up to schema 4. Flows are YAML with their own `version` (current 1).
//
// Every document is read through readDocumentText: one larger than maxDocumentBytes is refused
// before a byte of it is read, so a damaged or planted file costs no call seconds of parsing.
//
// A take document (events.json, render.json) that is not JSON or does not decode (a key missing or
// of the wrong type, a number out of range) is damaged: ToolError "document_damaged", its message
// and details naming the file and, where a value is at fault, its key path and an excerpt of it.
// Other failures are passed on as they are: std::filesystem::filesystem_error for files,
// JSONDecodingError / json::DecodingError for other JSON documents, yaml::YAMLError /
// yaml::DecodingError for flows, JSONEncodingError for numbers that are not finite.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "DemoCore/documents/Flow.h"
#include "DemoCore/documents/OpenFolder.h"
#include "DemoCore/documents/Project.h"
#include "DemoCore/documents/RenderDocument.h"
#include "DemoCore/documents/TakeLog.h"
#include "DemoCore/documents/YAML.h"
#include "DemoCore/json/JSONCoding.h"
#include "DemoCore/json/JSONValue.h"

namespace clipmoor::DocumentCoding {

// Turns a document of schema N (the key) into one of schema N + 1.
using Migration = std::function<JSONValue(const JSONValue&)>;
using MigrationTable = std::map<std::int64_t, Migration>;
using FlowMigration = std::function<yaml::Node(const yaml::Node&)>;
using FlowMigrationTable = std::map<std::int64_t, FlowMigration>;

const MigrationTable& eventsMigrations();
const MigrationTable& renderMigrations();
const FlowMigrationTable& flowMigrations();

JSONValue setSchemaVersion(const JSONValue& document, std::int64_t version);
// Schema 2, and a `display` inferred from `target` when the log has no `display` member at all.
JSONValue migrateEvents1to2(const JSONValue& document);
JSONValue migrateEvents2to3(const JSONValue& document);
// Schema 3, and `pacing` "smart" when the document has none.
JSONValue migrateRender2to3(const JSONValue& document);
JSONValue migrateTo4(const JSONValue& document);

// The largest document read. A take's log grows with its pointer track, about 12 MB an hour of
// recording pretty-printed; the cap leaves room for takes of hours while a 100 MB file is refused
// at once instead of parsed for half a minute.
inline constexpr std::uintmax_t maxDocumentBytes = 32 * 1024 * 1024;

// The longest a take can last. A take is filmed in real time, minutes long and hours at most (the
// document cap holds a few hours of pointer track); a length beyond a week is damaged data.
inline constexpr double longestTakeMs = 7 * 24 * 3600 * 1000.0;

// The text of a document. A file over maxDocumentBytes fails with ToolError
// "document_too_large", its hint naming the file, its size and the cap; other failures are
// readFileContents's.
std::string readDocumentText(const std::filesystem::path& file);
std::string readDocumentText(const OpenFolder& folder, const std::string& relative);

// Documents are the library's: folders made for them are 0700 and the files 0600, whatever the umask.
void createParentDirectory(const std::filesystem::path& file);
void writeJSONValue(const JSONValue& document, const std::filesystem::path& file);

template <class T>
void writeJSON(const T& record, const std::filesystem::path& file) {
    writeJSONValue(json::encode(record), file);
}

// The text parsed, after the schema test; `fileName` names the document in the refusal.
JSONValue versionedJSON(std::string_view text, std::string_view fileName);
JSONValue readVersionedJSON(const std::filesystem::path& file);

// Decoded directly after the schema test, without migration.
template <class T>
T readJSON(const std::filesystem::path& file) {
    return json::decode<T>(readVersionedJSON(file));
}

// A damage report names the document by `fileName` when a text is decoded, by its whole path when a
// file is read.
TakeLog decodeTakeLog(std::string_view text, std::string_view fileName, const MigrationTable& migrations);
TakeLog readTakeLog(const std::filesystem::path& file, const MigrationTable& migrations);
// The log at `relative` below the folder, named by its whole path when damaged.
TakeLog readTakeLog(const OpenFolder& folder, const std::string& relative, const MigrationTable& migrations);
RenderDocument decodeRenderDocument(std::string_view text, std::string_view fileName,
                                    const MigrationTable& migrations);
RenderDocument readRenderDocument(const std::filesystem::path& file, const MigrationTable& migrations);
// The stored document, or the default one only when the file does not exist: a document that exists
// but cannot be read is reported, never replaced by defaults that a later save would write over it.
RenderDocument readRenderDocumentOrDefault(const std::filesystem::path& file, const std::string& takeId);

Project readProject(const std::filesystem::path& file);
void writeProject(const Project& project, const std::filesystem::path& file);

Flow decodeFlow(std::string_view yaml, const FlowMigrationTable& migrations);
Flow readFlow(const std::filesystem::path& file);
// The flow a filmed take was recorded from, which the take must have: one that is missing, not UTF-8,
// not YAML or not a flow is a damaged take document ("document_damaged" naming the file).
Flow readTakeFlow(const std::filesystem::path& file);
std::string flowYAML(const Flow& flow);
// Readable by its owner only (0600), like every library document: it may hold a masked text.
void writeFlow(const Flow& flow, const std::filesystem::path& file);

}  // namespace clipmoor::DocumentCoding
