/*
 * Reads and writes the library's JSON and YAML documents, bringing older ones up to date on the
 * way in. Text is first read under a size cap; then its version is checked, the migration steps
 * from that version run in turn on the untyped tree, and only then is the tree decoded into a
 * typed value. JSON decoding failures in take and render documents become a damage report naming
 * the file, while errors of the file system keep their own type. Writers create the private parent
 * folder first and then replace the file atomically.
 */
#include "DemoCore/documents/DocumentCoding.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <system_error>
#include <variant>

#include "DemoCore/documents/AtomicFile.h"
#include "DemoCore/documents/FlowYAML.h"
#include "DemoCore/documents/PrivateFolder.h"
#include "DemoCore/documents/SafePathComponent.h"
#include "DemoCore/errors/ToolError.h"
#include "DemoCore/text/Excerpt.h"
#include "DemoCore/text/UnicodeText.h"

namespace clipmoor::DocumentCoding {
namespace {

// One number serves both events.json and render.json, so raising it needs a further step in both
// migration tables; flows count their versions separately.
constexpr std::int64_t currentSchema = SchemaVersion::current().rawValue;
constexpr std::int64_t currentFlowVersion = 1;

// The schema number when it is an integral number within the signed 64-bit range.
std::optional<std::int64_t> schemaNumber(const JSONValue& document) {
    const JSONValue* member = document.get("schema_version");
    // A missing member and one that is no integer both give nullopt, which callers treat as a
    // document without a version.
    return member ? member->intValue() : std::nullopt;
}

// The last component of the path's own text: a library load names thousands of files, each only in
// case it is damaged, so neither is copied.
std::string_view fileNameOf(std::string_view path) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is the name;
    // "takes/a/events.json" gives "events.json". The view points into the caller's path and must
    // not outlive it.
    return path.substr(path.rfind('/') + 1);
}

ToolError tooLarge(const std::filesystem::path& file, std::uintmax_t size) {
    return ToolError("document_too_large", file.string() + " is " + std::to_string(size) +
                                               " bytes, more than the " + std::to_string(maxDocumentBytes) +
                                               " bytes (" + std::to_string(maxDocumentBytes / (1024 * 1024)) +
                                               " MiB) Clipmoor reads of a document; it was not opened.");
}

// Runs the steps from the document's version (or the default) up to the current schema.
JSONValue migrated(JSONValue document, std::int64_t defaultVersion, const MigrationTable& migrations,
                   std::string_view documentName) {
    // A version above the current schema would skip the loop and come back unchanged, so
    // versionedJSON has to refuse it beforehand.
    std::int64_t version = schemaNumber(document).value_or(defaultVersion);
    // Each step lifts the document by one version, and a gap in the table stops the read. With a
    // current schema of 4, a render document without a version starts at the default 2 and runs
    // steps 2 and 3, while one that says 1 is refused because that table has no step 1.
    for (std::int64_t i = version; i < currentSchema; ++i) {
        auto step = migrations.find(i);
        if (step == migrations.end()) {
            throw ToolError("unsupported_version", "No " + std::string(documentName) +
                                                       " migration from schema " + std::to_string(i) + ".");
        }
        document = step->second(document);
    }
    return document;
}

// A take document that does not read, or holds a value that could not be written back, is damaged:
// the refusal names the file and, where a value is at fault, its key path and an excerpt of it.
ToolError damagedDocument(std::string_view shownFile, const JSONDecodingError& error) {
    JSONValue::Object details{{"file", JSONValue(std::string(shownFile))}};
    std::string reason;
    // Only a json::DecodingError knows the key path and the value at fault; any other
    // JSONDecodingError falls to the last branch and contributes just its message.
    const auto* decoding = dynamic_cast<const json::DecodingError*>(&error);
    if (decoding && !decoding->path().empty()) {
        details.emplace("key", JSONValue(decoding->path()));
        reason = decoding->path() + ": " + decoding->problem();
    } else if (decoding) {
        // An empty path means the document's root is at fault, so there is no key to name.
        reason = decoding->problem();
    } else {
        reason = excerpt(error.what());  // the JSON reader's own words, with the place in the text
    }
    if (decoding && !decoding->valueExcerpt().empty()) {
        details.emplace("value", JSONValue(decoding->valueExcerpt()));
        reason += " (the value is " + decoding->valueExcerpt() + ")";
    }
    return ToolError("document_damaged", std::string(shownFile) + " is damaged: " + reason + ".",
                     JSONValue(std::move(details)));
}

// The document read by `read`, or the damage report naming the file `shownFile()` gives (made only
// then).
template <class ShownFile, class Read>
auto readingDamageOf(ShownFile shownFile, Read read) -> decltype(read()) {
    // Only JSONDecodingError is translated here. Whatever else `read` throws that is not of that
    // type reaches the caller unchanged.
    try {
        return read();
    } catch (const JSONDecodingError& error) {
        throw damagedDocument(shownFile(), error);
    }
}

template <class Read>
auto readingDamage(std::string_view shownFile, Read read) -> decltype(read()) {
    return readingDamageOf([&] { return shownFile; }, read);
}

// A take's length becomes durations and the length on its card: it must be one a recording can have.
void requireTakeLength(const JSONValue& document, std::string_view key, double ms) {
    // The comparison is written so that NaN, which fails it, is refused too. The magnitude is
    // tested, so a hugely negative length is caught while a small negative one passes.
    if (std::fabs(ms) <= longestTakeMs)
        return;
    const json::CodingPath root;
    // The error quotes the value as the document stores it, in its own unit, and not the
    // milliseconds computed from it; those stand in only when the key is absent.
    const JSONValue* stored = document.get(key);
    throw json::DecodingError(root.child(key), "is longer than a take can be (a week)",
                              stored ? *stored : JSONValue(ms));
}

TakeLog takeLogOf(std::string_view text, std::string_view fileName, const MigrationTable& migrations) {
    // The version is checked before any step runs, and a log without a version counts as schema 1.
    // The caller has to wrap this function in readingDamage, or decoding errors leave without the
    // file's name.
    JSONValue document = migrated(versionedJSON(text, fileName), 1, migrations, "events.json");
    TakeLog log = json::decode<TakeLog>(document);
    requireTakeLength(document, "duration_ms", log.durationMs);
    // This field is in seconds and the limit in milliseconds: 700000 s becomes 700000000 ms, more
    // than the 604800000 ms of a week, and is refused.
    requireTakeLength(document, "rendered_estimate_s", log.renderedEstimateS * 1000);
    log.schemaVersion = SchemaVersion::current();
    // The video's name is joined to the take folder by whoever plays or renders the take.
    requireSafePathComponent(log.video, "video file name");
    return log;
}

RenderDocument renderDocumentOf(std::string_view text, std::string_view fileName,
                                const MigrationTable& migrations) {
    // A render document without a version counts as schema 2, the lowest version its migration
    // table starts from.
    JSONValue document = migrated(versionedJSON(text, fileName), 2, migrations, "render.json");
    RenderDocument render = json::decode<RenderDocument>(document);
    render.schemaVersion = SchemaVersion::current();
    return render;
}

// readTakeFlow recognises this error by its code "bad_request" and reports it as damage, so the
// two have to change together.
[[noreturn]] void notAFlow() {
    throw ToolError("bad_request", "Not a Clipmoor flow: missing `version`.");
}

}  // namespace

const MigrationTable& eventsMigrations() {
    // Each key is the version a step starts from, and its step yields the next one. The table is
    // built once, at first use, so the returned reference stays valid for later callers.
    static const MigrationTable table{{1, migrateEvents1to2}, {2, migrateEvents2to3}, {3, migrateTo4}};
    return table;
}

const MigrationTable& renderMigrations() {
    static const MigrationTable table{{2, migrateRender2to3}, {3, migrateTo4}};
    return table;
}

const FlowMigrationTable& flowMigrations() {
    // Empty because version 1 is the current and lowest flow version; a flow that says 0 therefore
    // ends in the "No migration" refusal.
    static const FlowMigrationTable table;
    return table;
}

JSONValue setSchemaVersion(const JSONValue& document, std::int64_t version) {
    return document.setting("schema_version", JSONValue(version));
}

// Adds the `display` that schema 2 expects, inferred from the recorded target, and keeps one that
// is already there. A document that is no object is returned as it is, so that decoding can judge
// it.
JSONValue migrateEvents1to2(const JSONValue& document) {
    if (!document.asObject())
        return document;
    JSONValue out = setSchemaVersion(document, 2);
    if (document.get("display"))
        return out;
    const JSONValue* target = document.get("target");
    FlowTarget decoded;
    try {
        decoded = json::decode<FlowTarget>(target ? *target : JSONValue());
    } catch (const JSONDecodingError&) {
        // A target that does not decode does not fail the migration: the document still moves to
        // schema 2, just without a `display`.
        return out;
    }
    return out.setting("display", json::encode(TakeDisplay::inferredFrom(decoded)));
}

JSONValue migrateEvents2to3(const JSONValue& document) {
    return setSchemaVersion(document, 3);
}

// Schema 3 adds `pacing`: a document that lacks it gets "smart", and an existing value is kept.
JSONValue migrateRender2to3(const JSONValue& document) {
    if (!document.asObject())
        return document;
    JSONValue out = setSchemaVersion(document, 3);
    if (document.get("pacing"))
        return out;
    return out.setting("pacing", JSONValue("smart"));
}

// Shared by the events and render tables, since this step changes nothing but the number.
JSONValue migrateTo4(const JSONValue& document) {
    return setSchemaVersion(document, 4);
}

// Documents live in the library, which is its user's alone.
void createParentDirectory(const std::filesystem::path& file) {
    createPrivateFolders(file.parent_path());
}

void writeJSONValue(const JSONValue& document, const std::filesystem::path& file) {
    createParentDirectory(file);
    writeFileAtomically(file, document.encode(true), privateFileMode);
}

// Refuses only versions that are too new, such as 5 when the current schema is 4. Older and
// missing versions pass, because `migrated` deals with them.
JSONValue versionedJSON(std::string_view text, std::string_view fileName) {
    JSONValue document = JSONValue::parse(text);
    if (auto version = schemaNumber(document); version && *version > currentSchema) {
        throw ToolError("unsupported_version", std::string(fileName) + " has schema version " +
                                                   std::to_string(*version) +
                                                   "; this Clipmoor reads up to 4.");
    }
    return document;
}

std::string readDocumentText(const std::filesystem::path& file) {
    // Only a file within the cap is read at all. Anything but a regular file (missing, a folder, a
    // FIFO) is reported as readFileContents reports it.
    auto contents = readFileContents(file, maxDocumentBytes);
    // The size is also what comes back when the file grew past the cap during the read; it is then
    // at least one byte over the cap, so the message stays true.
    if (const auto* size = std::get_if<std::uintmax_t>(&contents))
        throw tooLarge(file, *size);
    // Moved out of the variant, since returning the plain std::get would copy the whole text.
    return std::move(std::get<std::string>(contents));
}

std::string readDocumentText(const OpenFolder& folder, const std::string& relative) {
    auto contents = readFileContents(folder, relative, maxDocumentBytes);
    if (const auto* size = std::get_if<std::uintmax_t>(&contents))
        throw tooLarge(folder.pathOf(relative), *size);
    return std::move(std::get<std::string>(contents));
}

// Gives the document in the version it was stored in: no step is run, and a parse error leaves as
// it is, without the damage report.
JSONValue readVersionedJSON(const std::filesystem::path& file) {
    return versionedJSON(readDocumentText(file), fileNameOf(file.native()));
}

TakeLog decodeTakeLog(std::string_view text, std::string_view fileName, const MigrationTable& migrations) {
    return readingDamage(fileName, [&] { return takeLogOf(text, fileName, migrations); });
}

TakeLog readTakeLog(const std::filesystem::path& file, const MigrationTable& migrations) {
    // Read outside readingDamage, so a missing or oversized file keeps its own error and is not
    // called damaged. `text` also has to outlive the decoding, which works on views of it.
    const std::string text = readDocumentText(file);
    return readingDamage(file.native(),
                         [&] { return takeLogOf(text, fileNameOf(file.native()), migrations); });
}

TakeLog readTakeLog(const OpenFolder& folder, const std::string& relative, const MigrationTable& migrations) {
    const std::string text = readDocumentText(folder, relative);
    // A damage report shows the full path, made only when needed, whereas a version refusal shows
    // just the file's last component.
    return readingDamageOf([&] { return folder.pathOf(relative).string(); },
                           [&] { return takeLogOf(text, fileNameOf(relative), migrations); });
}

RenderDocument decodeRenderDocument(std::string_view text, std::string_view fileName,
                                    const MigrationTable& migrations) {
    return readingDamage(fileName, [&] { return renderDocumentOf(text, fileName, migrations); });
}

RenderDocument readRenderDocument(const std::filesystem::path& file, const MigrationTable& migrations) {
    const std::string text = readDocumentText(file);
    return readingDamage(file.native(),
                         [&] { return renderDocumentOf(text, fileNameOf(file.native()), migrations); });
}

// Only a missing file yields the default document. A damaged, oversized or unreadable one still
// throws, so a caller cannot take defaults for the stored settings and write them over the file.
RenderDocument readRenderDocumentOrDefault(const std::filesystem::path& file, const std::string& takeId) {
    std::string text;
    try {
        text = readDocumentText(file);
    } catch (const std::filesystem::filesystem_error& error) {
        // failAtomic builds its code from errno in the generic category, so ENOENT compares equal
        // here; a missing parent folder gives the same code.
        if (error.code() == std::errc::no_such_file_or_directory)
            return RenderDocument::defaultFor(takeId);
        throw;
    }
    return readingDamage(
        file.native(), [&] { return renderDocumentOf(text, fileNameOf(file.native()), renderMigrations()); });
}

Project readProject(const std::filesystem::path& file) {
    return readJSON<Project>(file);
}

void writeProject(const Project& project, const std::filesystem::path& file) {
    writeJSON(project, file);
}

Flow decodeFlow(std::string_view text, const FlowMigrationTable& migrations) {
    std::optional<yaml::Node> root = yaml::parse(text);
    // Text without a root node, without `version`, or with a version that is no integer all end in
    // notAFlow, before any migration or decoding.
    const yaml::Node* versionNode = root ? root->get("version") : nullptr;
    std::optional<std::int64_t> version = versionNode ? versionNode->intValue() : std::nullopt;
    if (!version)
        notAFlow();
    if (*version > currentFlowVersion) {
        throw ToolError("unsupported_version",
                        "Flow version " + std::to_string(*version) +
                            " is newer than this Clipmoor (reads up to 1); update Clipmoor.");
    }
    // `versionNode` points into the root that is moved from here, so it must not be used below;
    // the number itself was copied out before.
    yaml::Node tree = std::move(*root);
    for (std::int64_t i = *version; i < currentFlowVersion; ++i) {
        auto step = migrations.find(i);
        if (step == migrations.end()) {
            throw ToolError("unsupported_version",
                            "No migration from flow version " + std::to_string(i) + ".");
        }
        tree = step->second(tree);
    }
    Flow flow = yaml::decode<Flow>(tree);
    flow.version = currentFlowVersion;
    return flow;
}

Flow readFlow(const std::filesystem::path& file) {
    std::string text = readDocumentText(file);
    // Checked before parsing, which decodeFlow does not do itself. readTakeFlow looks for this
    // exact error code to call the flow damaged.
    if (!unicode::isValidUTF8(text)) {
        throw std::filesystem::filesystem_error("the flow is not UTF-8 text", file,
                                                std::make_error_code(std::errc::illegal_byte_sequence));
    }
    return decodeFlow(text, flowMigrations());
}

// Reads the flow kept with a take, where a missing, malformed or non-UTF-8 file is damage to the
// take. Use readFlow where those cases should keep their own errors.
Flow readTakeFlow(const std::filesystem::path& file) {
    auto damaged = [&](const std::string& reason) {
        return ToolError("document_damaged", file.string() + " is damaged: " + reason + ".",
                         JSONValue::object({{"file", JSONValue(file.string())}}));
    };
    try {
        return readFlow(file);
    } catch (const std::filesystem::filesystem_error& error) {
        if (error.code() == std::errc::no_such_file_or_directory)
            throw damaged("the file is missing");
        if (error.code() == std::errc::illegal_byte_sequence)
            throw damaged("it is not UTF-8 text");
        throw;  // a folder the user cannot read is no damage of the take
    } catch (const yaml::YAMLError& error) {
        throw damaged(excerpt(error.what()));
    } catch (const yaml::DecodingError& error) {
        throw damaged(excerpt(error.what()));
    } catch (const ToolError& error) {
        // A flow without a usable `version` arrives here as "bad_request" and counts as damage;
        // other codes say nothing about the take being broken and pass through.
        if (error.code != "bad_request")
            throw;  // too large, or of a newer version
        throw damaged(error.hint);
    }
}

std::string flowYAML(const Flow& flow) {
    return yaml::emit(yaml::encode(flow));
}

void writeFlow(const Flow& flow, const std::filesystem::path& file) {
    // The text is made before the disk is touched, so a failure to encode leaves neither a new
    // folder nor a changed file.
    std::string text = flowYAML(flow);
    createParentDirectory(file);
    // Private like every library document; a masked text stays in the flow so that a replay can type it.
    writeFileAtomically(file, text, privateFileMode);
}

}  // namespace clipmoor::DocumentCoding
