/*
 * Gathers what a report says about the machine's state: a JSON payload with the doctor result,
 * recent log lines and crash summaries, plus copies of crash files to attach. crashReports picks
 * the files; the same paths can then go to crashEntries for summaries and to redactedCopies for
 * attachments. Text is redacted when the payload is built or a copy is written, not when it is
 * read. A crash file that cannot be used is skipped, so the rest still goes out.
 */
#include "Feedback/FeedbackDiagnostics.h"

#include <algorithm>
#include <system_error>

#include "DemoCore/documents/AtomicFile.h"
#include "DemoCore/text/TextRedactor.h"
#include "DemoCore/text/UnicodeText.h"
#include "Feedback/AttachmentPolicy.h"
#include "Feedback/FeedbackFolders.h"

namespace clipmoor::feedback::FeedbackDiagnostics {

namespace fs = std::filesystem;

namespace {

// Crash reports are a few hundred kilobytes; the attachment limit for text is 10 MiB.
constexpr std::size_t maxCrashFileBytes = 10 * 1024 * 1024;

std::string firstCharacters(const std::string& text, std::size_t count) {
    // Few lines are long: count characters only when the bytes could exceed the limit.
    if (text.size() <= count)
        return text;
    // Cutting by grapheme keeps an accented letter or a joined emoji whole. The byte test above is
    // enough for short text, since each character takes at least one byte.
    std::vector<std::string> characters = unicode::graphemes(text);
    if (characters.size() <= count)
        return text;
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += characters[i];
    return out;
}

bool isCrashReportName(const std::string& name, const std::string& extension) {
    if (extension != ".ips" && extension != ".crash")
        return false;
    // The separator is part of the prefix, so another program whose name merely begins the same,
    // such as "ClipmoorHelper-", does not match.
    for (const char* prefix : {"Clipmoor-", "Clipmoor_", "clipmoor-mcp-", "clipmoor-mcp_"})
        if (name.starts_with(prefix))
            return true;
    return false;
}

}  // namespace

// Nothing is redacted here, so the result must pass through redacted before it leaves, as payload
// does. Only the file's name is taken from the path, and the exception key is present even when
// there is none.
JSONValue crashEntry(const CrashLogs::Report& report) {
    JSONValue::Array tail;
    for (const std::string& line : report.tail)
        tail.emplace_back(line);
    return JSONValue::object({{"file", fs::path(report.path).filename().string()},
                              {"process", report.process},
                              {"exception", report.exception ? JSONValue(*report.exception) : JSONValue()},
                              {"crash_tail", JSONValue(std::move(tail))}});
}

JSONValue redacted(const JSONValue& value, const fs::path& home) {
    if (const JSONValue::Object* object = value.asObject()) {
        JSONValue::Object out;
        // Keys can hold paths as well as values can. Two keys that become equal once redacted
        // leave one member, with the later value.
        for (const auto& [key, member] : *object)
            out.insert_or_assign(TextRedactor::redact(key, home), redacted(member, home));
        return JSONValue(std::move(out));
    }
    if (const JSONValue::Array* array = value.asArray()) {
        JSONValue::Array out;
        out.reserve(array->size());
        for (const JSONValue& element : *array)
            out.push_back(redacted(element, home));
        return JSONValue(std::move(out));
    }
    if (const std::string* text = value.asString())
        return JSONValue(TextRedactor::redact(*text, home));
    // Values that are not objects, arrays or strings hold no text to redact.
    return value;
}

JSONValue capped(JSONValue payload) {
    // The size is measured on the encoded JSON, where escapes count, so it is encoded again after
    // each cut.
    while (payload.jsonString().size() > AttachmentPolicy::maxDiagnosticsBytes) {
        JSONValue::Object* object = payload.asObject();
        if (!object)
            return payload;
        // Only the log is shortened. Once it is missing or empty, the payload is returned at
        // whatever size the other parts have.
        auto found = object->find("recent_log");
        if (found == object->end() || !found->second.asArray() || found->second.asArray()->empty())
            return payload;
        JSONValue::Array& lines = *found->second.asArray();
        // Drops the oldest quarter each round: 100 lines become 75, then 57. The minimum of 1
        // keeps the loop moving when fewer than 4 lines remain.
        std::size_t drop = std::max<std::size_t>(1, lines.size() / 4);
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(drop));
    }
    return payload;
}

JSONValue payload(const std::optional<JSONValue>& doctor, const std::vector<std::string>& log,
                  const std::vector<CrashLogs::Report>& crashes, const fs::path& home) {
    // The log runs oldest to newest, so the start is skipped and the last maxLogLines are kept.
    std::size_t first = log.size() > maxLogLines ? log.size() - maxLogLines : 0;
    JSONValue::Array lines;
    // Redacting must come before cutting: a path or secret cut in half might no longer be
    // recognized.
    for (std::size_t i = first; i < log.size(); ++i)
        lines.emplace_back(firstCharacters(TextRedactor::redact(log[i], home), maxLineCharacters));
    JSONValue::Array entries;
    for (const CrashLogs::Report& report : crashes)
        entries.push_back(redacted(crashEntry(report), home));
    JSONValue::Object object{{"doctor", doctor ? redacted(*doctor, home) : JSONValue()},
                             {"recent_log", JSONValue(std::move(lines))},
                             {"crash_reports", JSONValue(std::move(entries))}};
    return capped(JSONValue(std::move(object)));
}

std::vector<fs::path> crashReports(const fs::path& folder, std::size_t limit, SystemTime now, double days) {
    struct Found {
        fs::path path;
        fs::file_time_type modified;
    };
    std::vector<Found> found;
    std::error_code error;
    // A folder that is missing or cannot be opened means no crash reports, not an error.
    fs::directory_iterator entries(folder, error);
    if (error)
        return {};
    // Fractions of a day work: 0.5 gives 43200 s.
    auto oldest = std::chrono::duration<double>(days * 86400.0);
    for (const fs::directory_entry& entry : entries) {
        const fs::path& path = entry.path();
        if (!isCrashReportName(path.filename().string(), path.extension().string()))
            continue;
        std::error_code timeError;
        // A file can disappear between being listed and being examined; it is then left out.
        fs::file_time_type modified = fs::last_write_time(path, timeError);
        if (timeError)
            continue;
        // File times may count from another epoch than the system clock, so they are converted
        // before being compared with now. A time in the future gives a negative age and is kept.
        auto modifiedSystem = std::chrono::file_clock::to_sys(modified);
        if (now - modifiedSystem > oldest)
            continue;
        found.push_back({path, modified});
    }
    // Directory order is arbitrary, so sorting must come before the limit for the newest files to
    // be the ones kept.
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.modified > b.modified; });
    std::vector<fs::path> out;
    for (std::size_t i = 0; i < found.size() && i < limit; ++i)
        out.push_back(found[i].path);
    return out;
}

std::vector<CrashLogs::Report> crashEntries(const std::vector<fs::path>& files) {
    std::vector<CrashLogs::Report> reports;
    for (const fs::path& file : files) {
        std::optional<std::string> text = readRegularFile(file, maxCrashFileBytes);
        // Missing, oversized, non-UTF-8 or unparsable files yield no entry, so the result can be
        // shorter than the input and must not be matched to it by index.
        if (!text || !unicode::isValidUTF8(*text))
            continue;
        if (std::optional<CrashLogs::Report> report = CrashLogs::Report::parse(*text, file.string()))
            reports.push_back(std::move(*report));
    }
    return reports;
}

std::vector<FeedbackAttachment> redactedCopies(const std::vector<fs::path>& files,
                                               const fs::path& destination, const fs::path& home) {
    try {
        ensurePrivateFolder(destination);
    } catch (const fs::filesystem_error&) {
        // The writes below fail and skip their files.
    }
    std::vector<FeedbackAttachment> attachments;
    for (const fs::path& file : files) {
        std::optional<std::string> text = readRegularFile(file, maxCrashFileBytes);
        if (!text || !unicode::isValidUTF8(*text))
            continue;
        // Names other than ".ips" get the ending ".crash", which the attachment policy accepts as
        // text: "report.txt" becomes "report.crash".
        std::string name =
            file.extension() == ".ips" ? file.filename().string() : file.stem().string() + ".crash";
        fs::path copy = destination / name;
        try {
            // The copy is readable by its owner alone.
            writeFileAtomically(copy, TextRedactor::redact(*text, home), 0600);
        } catch (const fs::filesystem_error&) {
            continue;
        }
        // Built from the finished copy, so the attachment refers to the redacted text and not to
        // the original.
        if (std::optional<FeedbackAttachment> attachment =
                FeedbackAttachment::make(copy, std::nullopt, AttachmentOrigin::crashReport))
            attachments.push_back(std::move(*attachment));
    }
    return attachments;
}

}  // namespace clipmoor::feedback::FeedbackDiagnostics
