/*
 * Finds the newest crash report in a folder that fits a given app and turns it into a tool error.
 * Files are filtered by extension and modification time, sorted newest first, then read and parsed
 * one at a time until one matches, so older files are not opened once a match is found. A report
 * is a one-line JSON header followed by a JSON body; fields come from either, with fallbacks.
 * Unreadable or malformed input leads to an empty optional or a less detailed report, not to a
 * JSON decoding exception.
 */
#include "DemoCore/doctor/CrashReports.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

#include "DemoCore/text/UnicodeText.h"

namespace clipmoor::CrashLogs {
namespace {

// Lets unique_ptr close the directory on every return path; unique_ptr does not call its deleter
// for a null pointer, so a failed opendir never reaches closedir.
struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

// Caps the stack frames only. With a termination line and a message line before them, a tail can
// reach 14 lines.
constexpr std::size_t maximumFrames = 12;

// Accepts a null object so that lookups can be nested, as in stringAt(body.get("termination"),
// "indicator"), without a test at each level.
std::optional<std::string> stringAt(const JSONValue* object, std::string_view key) {
    if (!object)
        return std::nullopt;
    const JSONValue* value = object->get(key);
    return value ? value->stringValue() : std::nullopt;
}

// A number with an exact integer value.
std::optional<std::int64_t> integerAt(const JSONValue& object, std::string_view key) {
    const JSONValue* value = object.get(key);
    return value ? value->intValue() : std::nullopt;
}

// Goes through the unsigned type, so 255 gives "ff" and -1 gives sixteen f digits.
std::string hex(std::int64_t value) {
    std::ostringstream out;
    out << std::hex << static_cast<std::uint64_t>(value);
    return out.str();
}

std::string frameLine(const JSONValue& frame, const JSONValue::Array& images) {
    if (!frame.asObject())
        return "?  0x0";
    std::string image = "?";
    // The index comes from the report, so it is checked against both ends of the image list before
    // use; a bad one leaves the image as "?".
    if (auto index = integerAt(frame, "imageIndex"); index && *index >= 0 && *index < std::ssize(images)) {
        if (auto name = stringAt(&images[static_cast<std::size_t>(*index)], "name"))
            image = *name;
    }
    std::string symbol;
    if (auto name = stringAt(&frame, "symbol")) {
        symbol = *name;
    } else {
        // Without a symbol the offset into the image stands in: image "Demo" with offset 4096
        // gives "Demo  0x1000".
        symbol = "0x" + hex(integerAt(frame, "imageOffset").value_or(0));
    }
    std::string source;
    if (auto file = stringAt(&frame, "sourceFile")) {
        source = " (" + *file + ":" + std::to_string(integerAt(frame, "sourceLine").value_or(0)) + ")";
    }
    return image + "  " + symbol + source;
}

std::vector<std::string> tailLines(const JSONValue& body) {
    std::vector<std::string> tail;
    if (auto indicator = stringAt(body.get("termination"), "indicator"))
        tail.push_back("termination: " + *indicator);
    if (const JSONValue* asi = body.get("asi"); asi && asi->asObject() && !asi->asObject()->empty()) {
        // Only the first line of the first entry is used; the emptiness tests must come before
        // begin() and front().
        const JSONValue& first = asi->asObject()->begin()->second;
        if (const auto* lines = first.asArray(); lines && !lines->empty()) {
            if (auto message = lines->front().stringValue())
                tail.push_back("message: " + *message);
        }
    }
    const JSONValue* threadsValue = body.get("threads");
    const JSONValue::Array* threads = threadsValue ? threadsValue->asArray() : nullptr;
    if (!threads || threads->empty())
        return tail;
    // Starts from the first thread, so a report in which no thread is marked as triggered still
    // yields frames.
    const JSONValue* crashed = &threads->front();
    for (const JSONValue& thread : *threads) {
        const JSONValue* triggered = thread.get("triggered");
        if (thread.asObject() && !thread.asObject()->empty() && triggered && triggered->boolValue() == true) {
            crashed = &thread;
            break;
        }
    }
    const JSONValue* framesValue = crashed->get("frames");
    const JSONValue::Array* frames = framesValue ? framesValue->asArray() : nullptr;
    const JSONValue* imagesValue = body.get("usedImages");
    // Static, because the reference below may bind to it; both branches are const lvalues, so a
    // long image list is not copied.
    static const JSONValue::Array noImages;
    const JSONValue::Array& images =
        imagesValue && imagesValue->asArray() ? *imagesValue->asArray() : noImages;
    if (!frames)
        return tail;
    for (std::size_t i = 0; i < frames->size() && i < maximumFrames; ++i)
        tail.push_back(frameLine((*frames)[i], images));
    return tail;
}

std::string fileName(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An empty result makes latestReport go on to the next older candidate, so one unreadable or
// non-UTF-8 file does not end the search.
std::optional<std::string> readText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad())
        return std::nullopt;
    std::string content = text.str();
    if (!unicode::isValidUTF8(content))
        return std::nullopt;
    return content;
}

}  // namespace

// The path is stored and may supply the process name, but the file is not opened here. Text
// without a line break, or with a first line that is not JSON, gives no report.
std::optional<Report> Report::parse(std::string_view text, const std::string& path) {
    std::size_t lineBreak = text.find('\n');
    if (lineBreak == std::string_view::npos)
        return std::nullopt;
    JSONValue header;
    try {
        header = JSONValue::parse(text.substr(0, lineBreak));
    } catch (const JSONDecodingError&) {
        return std::nullopt;
    }
    JSONValue body;
    try {
        body = JSONValue::parse(text.substr(lineBreak + 1));
    } catch (const JSONDecodingError&) {
        // A body that does not parse is replaced by a default value, so the header alone can still
        // identify the crash.
        body = JSONValue();
    }

    Report report;
    report.path = path;
    if (auto name = stringAt(&header, "app_name")) {
        report.process = *name;
    } else if (auto procName = stringAt(&body, "procName")) {
        report.process = *procName;
    } else {
        std::string name = fileName(path);
        // Last resort, the file name up to its first hyphen: "Demo-1.ips" gives "Demo". Without a
        // hyphen find returns npos and the whole name is kept.
        report.process = name.substr(0, name.find('-'));
    }
    report.bundleId = stringAt(&header, "bundleID");
    if (!report.bundleId)
        report.bundleId = stringAt(body.get("bundleInfo"), "CFBundleIdentifier");
    if (const JSONValue* exception = body.get("exception")) {
        // Parts that are missing leave no stray spaces: "EXC_CRASH" and "SIGABRT" without a
        // subtype give "EXC_CRASH SIGABRT".
        std::string joined;
        for (std::string_view key : {"type", "signal", "subtype"}) {
            if (auto part = stringAt(exception, key))
                joined += (joined.empty() ? "" : " ") + *part;
        }
        if (!joined.empty())
            report.exception = joined;
    }
    report.tail = tailLines(body);
    return report;
}

JSONValue Report::details() const {
    JSONValue::Array lines(tail.begin(), tail.end());
    return JSONValue::object({{"crash_log", path},
                              {"process", process},
                              {"bundle_id", JSONValue(bundleId)},
                              {"exception", JSONValue(exception)},
                              {"crash_tail", JSONValue(std::move(lines))}});
}

// The empty test must come first, since back() on an empty string is undefined. "/Users/demo" and
// "/Users/demo/" give the same folder.
std::string reportsDirectory(const std::string& home) {
    return (home.empty() || home.back() != '/' ? home + "/" : home) + "Library/Logs/DiagnosticReports";
}

std::optional<Report> latestReport(const std::string& process, const std::optional<std::string>& bundleId,
                                   std::chrono::system_clock::time_point since, const std::string& folder) {
    // An embedded null would cut the path short in c_str(), and opendir would look in a different
    // folder.
    if (folder.empty() || folder.find('\0') != std::string::npos)
        return std::nullopt;
    std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(folder.c_str()));
    if (!directory)
        return std::nullopt;
    std::string base = folder.back() == '/' ? folder : folder + "/";
    // Two seconds of slack: a file modified 1.5 s before the given time is still considered, one
    // modified 3 s before is not.
    auto earliest = since - std::chrono::seconds(2);

    struct Candidate {
        std::string path;
        std::string name;
        std::chrono::system_clock::time_point modified;
    };
    std::vector<Candidate> candidates;
    while (const dirent* entry = ::readdir(directory.get())) {
        std::string name(entry->d_name);
        std::size_t dot = name.rfind('.');
        if (dot == std::string::npos)
            continue;
        std::string_view extension = std::string_view(name).substr(dot + 1);
        if (extension != "ips" && extension != "crash")
            continue;
        std::string path = base + name;
        struct stat info {};
        // An entry whose status cannot be read, for instance because it was deleted after readdir
        // returned it, is passed over.
        if (::stat(path.c_str(), &info) != 0)
            continue;
        auto modified = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
        if (modified < earliest)
            continue;
        // The extension is a view into name, so name may be moved only here, after the last use of
        // that view.
        candidates.push_back(Candidate{std::move(path), std::move(name), modified});
    }
    // Newest first, so the first match below is the latest one; equal times keep the order in
    // which readdir gave them.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.modified > b.modified; });

    for (const Candidate& candidate : candidates) {
        std::optional<std::string> text = readText(candidate.path);
        if (!text)
            continue;
        std::optional<Report> report = Report::parse(*text, candidate.path);
        if (!report)
            continue;
        // Any one of the three matches is enough. The bundle test needs an identifier on both
        // sides, so two missing ones do not count as equal.
        bool sameProcess = report->process == process;
        bool sameBundle = bundleId && report->bundleId && *bundleId == *report->bundleId;
        bool namedAfter = candidate.name.starts_with(process + "-");
        if (sameProcess || sameBundle || namedAfter)
            return report;
    }
    return std::nullopt;
}

// The exception is added only when known: app "Demo" with "SIGABRT" gives "Demo crashed (SIGABRT).
// Crash log: " and then the path.
ToolError crashError(const Report& report, const std::string& app) {
    std::string hint = app + " crashed";
    if (report.exception)
        hint += " (" + *report.exception + ")";
    hint += ". Crash log: " + report.path;
    ToolError::Advice advice;
    if (!report.tail.empty())
        advice.cause = "Crashed in " + report.tail.front();
    advice.details = report.details();
    return ToolError(std::string(codes::appCrashed), hint, std::move(advice));
}

}  // namespace clipmoor::CrashLogs
