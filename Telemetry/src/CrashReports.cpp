/*
 * Finds crash and hang reports in a folder and turns those not handed over before into exceptions
 * for the telemetry. collectNew() lists the folder, marks the new names as seen in the user
 * defaults, and only then reads the files: names ending in -hang.json go through hangException(),
 * the others through summary(). Because marking comes first, a report that cannot be read or
 * parsed is passed over once and not tried again at the next call. summary() works on text alone
 * and touches neither the folder nor the defaults.
 */
#include "Telemetry/CrashReports.h"

#include <algorithm>
#include <set>

#include "DemoCore/documents/AtomicFile.h"

namespace clipmoor::CrashReports {
namespace {

// A report is a few kilobytes; a far larger file is not one of ours.
constexpr std::size_t maxReportBytes = 1024 * 1024;

// A folder that cannot be opened gives an empty list. Names with a leading dot are left out, and
// sorting fixes the order in which the reports are handed on.
std::vector<std::string> reportNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if ((name.ends_with(".ips") || name.ends_with("-hang.json")) && !name.starts_with(".") &&
            entry.is_regular_file(error))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A hang record of the watchdog: {"app_version", "hang_seconds", "frames"}.
std::optional<TelemetryException> hangException(std::string_view text) {
    try {
        const JSONValue record = JSONValue::parse(text);
        const JSONValue* seconds = record.get("hang_seconds");
        // The duration is the one field a record must have; a missing version becomes empty text
        // and missing frames an empty list.
        if (seconds == nullptr || !seconds->numberValue())
            return std::nullopt;
        std::vector<std::string> frames;
        if (const JSONValue* list = record.get("frames"); list && list->asArray()) {
            for (const JSONValue& frame : *list->asArray())
                if (auto text = frame.stringValue())
                    frames.push_back(*text);
        }
        const JSONValue* version = record.get("app_version");
        return exceptionFromHang(*seconds->numberValue(), version ? version->stringValue().value_or("") : "",
                                 frames);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::filesystem::path folder(const std::filesystem::path& supportDirectory) {
    return supportDirectory / "DiagnosticReports";
}

// A report is two JSON values, a header on the first line and a body after it. Without the line
// break, or if either part is no object, there is no summary; missing fields inside them only
// leave their part of the summary unset.
std::optional<CrashSummary> summary(std::string_view report) {
    const std::size_t lineBreak = report.find('\n');
    if (lineBreak == std::string_view::npos)
        return std::nullopt;
    JSONValue header, body;
    try {
        header = JSONValue::parse(report.substr(0, lineBreak));
        body = JSONValue::parse(report.substr(lineBreak + 1));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (header.asObject() == nullptr || body.asObject() == nullptr)
        return std::nullopt;
    CrashSummary made;
    if (const JSONValue* version = header.get("app_version"))
        made.appVersion = version->stringValue().value_or("");
    if (const JSONValue* signal = body.get("signal_number"))
        made.signal = signal->intValue();
    if (const JSONValue* termination = body.get("termination"); termination && termination->get("indicator"))
        made.terminationReason = termination->get("indicator")->stringValue();
    const JSONValue* images = body.get("usedImages");
    const JSONValue* threads = body.get("threads");
    if (threads == nullptr || threads->asArray() == nullptr)
        return made;
    for (const JSONValue& thread : *threads->asArray()) {
        const JSONValue* triggered = thread.get("triggered");
        const JSONValue* frames = thread.get("frames");
        if (!triggered || triggered->boolValue() != true || !frames || !frames->asArray())
            continue;
        for (const JSONValue& frame : *frames->asArray()) {
            if (made.frames.size() >= CrashFrames::maxFrames)
                break;
            // With imageIndex 2, a third image named "libc.so.6" and offset 4096, the frame reads
            // "libc.so.6+4096". An index outside the list leaves "?", and a missing offset counts
            // as 0.
            std::string image = "?";
            const JSONValue* index = frame.get("imageIndex");
            if (auto at = index ? index->intValue() : std::nullopt;
                at && images && images->asArray() && *at >= 0 &&
                static_cast<std::size_t>(*at) < images->asArray()->size()) {
                if (const JSONValue* name = images->asArray()->at(static_cast<std::size_t>(*at)).get("name"))
                    image = name->stringValue().value_or("?");
            }
            const JSONValue* offset = frame.get("imageOffset");
            made.frames.push_back(image + "+" + std::to_string(offset ? offset->intValue().value_or(0) : 0));
        }
        // Only the first triggered thread with a frame list counts.
        break;
    }
    return made;
}

std::vector<TelemetryException> collectNew(const std::filesystem::path& folder, UserDefaults& defaults) {
    const std::vector<std::string> present = reportNames(folder);
    std::vector<std::string> fresh;
    try {
        defaults.update("TelemetryCrashReportsSeen", [&](std::optional<JSONValue>& stored) {
            std::set<std::string> seen;
            if (stored && stored->asArray()) {
                for (const JSONValue& item : *stored->asArray())
                    if (auto name = item.stringValue())
                        seen.insert(*name);
            }
            for (const std::string& name : present)
                if (!seen.contains(name))
                    fresh.push_back(name);
            // With nothing fresh, the present names are all in seen, so equal sizes mean equal
            // sets and there is nothing to store. If seen holds a, b, c and the folder b, c, the
            // sizes differ and the list shrinks to b, c.
            if (fresh.empty() && seen.size() == present.size())
                return false;
            // Only names still present are kept, so the list never outgrows the folder.
            stored = JSONValue(JSONValue::Array(present.begin(), present.end()));
            return true;
        });
    } catch (const std::exception&) {
        // Reports that cannot be marked are not reported: better late than at every launch.
        return {};
    }
    std::vector<TelemetryException> exceptions;
    for (const std::string& name : fresh) {
        const auto text = readRegularFile(folder / name, maxReportBytes, FollowLinks::no);
        if (!text)
            continue;
        if (name.ends_with("-hang.json")) {
            if (auto hang = hangException(*text))
                exceptions.push_back(*hang);
        } else if (auto made = summary(*text)) {
            exceptions.push_back(exceptionFromCrash(*made));
        }
    }
    return exceptions;
}

}  // namespace clipmoor::CrashReports
