// Whether the iOS Simulator can film: the simulator service answers, an iOS runtime is usable and
// the default device type exists in this Xcode.

#include <algorithm>
#include <cctype>

#include "DemoCore/doctor/EnvironmentChecks.h"
#include "DemoCore/errors/ErrorCatalog.h"
#include "DemoCore/text/TrimmedText.h"
#include "DemoCore/text/UnicodeText.h"
#include "doctor/CheckText.h"

namespace clipmoor {
namespace {

// Output that is not JSON counts as an empty list.
JSONValue::Array listOf(const Shell::Result& result, std::string_view key) {
    // A missing key or a value that is not an array also ends in the empty list, so callers can
    // loop over the result without checks.
    try {
        JSONValue root = JSONValue::parse(result.stdoutText());
        if (const JSONValue* list = root.get(key); list && list->asArray())
            return *list->asArray();
    } catch (const JSONDecodingError&) {
    }
    return {};
}

std::optional<std::string> stringMember(const JSONValue& object, std::string_view key) {
    const JSONValue* value = object.get(key);
    // An absent key gives nullopt, which lets each caller choose its own fallback text or skip the
    // entry.
    return value ? value->stringValue() : std::nullopt;
}

// Digit runs compare as numbers: 9.3 < 18.6 < 26.0.
bool numericLess(std::string_view a, std::string_view b) {
    auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    std::size_t i = 0;
    std::size_t j = 0;
    // Walks both strings together. Where both have a digit, whole runs are compared; elsewhere
    // single characters are. "18.2" sorts before "18.10" because 2 is less than 10, although plain
    // text order would put it after.
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t endA = i;
            std::size_t endB = j;
            while (endA < a.size() && isDigit(a[endA]))
                ++endA;
            while (endB < b.size() && isDigit(b[endB]))
                ++endB;
            std::string_view runA = a.substr(i, endA - i);
            std::string_view runB = b.substr(j, endB - j);
            // Leading zeros are dropped so that "02" equals "2". For a run of zeros alone
            // find_first_not_of returns npos, and min limits that to the run's length, leaving an
            // empty run that is less than any other number.
            runA.remove_prefix(std::min(runA.find_first_not_of('0'), runA.size()));
            runB.remove_prefix(std::min(runB.find_first_not_of('0'), runB.size()));
            // Without leading zeros the longer run is the larger number, and runs of equal length
            // compare correctly as text. Nothing is converted to an integer, so long runs cannot
            // overflow.
            if (runA.size() != runB.size())
                return runA.size() < runB.size();
            if (runA != runB)
                return runA < runB;
            i = endA;
            j = endB;
        } else {
            // The cast to unsigned char gives bytes above 127 the same order on platforms where
            // char is signed and where it is not.
            if (a[i] != b[j])
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
            ++i;
            ++j;
        }
    }
    // One string has ended with no difference found, so the one with less left over comes first:
    // "18" before "18.1". Equal strings give false, as a sort comparison requires.
    return a.size() - i < b.size() - j;
}

DoctorCheck simulatorFailure(ToolError error) {
    return DoctorCheck::failing("simulator", "iOS Simulator", std::move(error), false);
}

}  // namespace

// Works in stages, and a failure in an early stage returns a single row, because the later stages
// depend on it: first the simulator service must answer, then a usable iOS runtime must exist, and
// only then is the default device type looked up.
std::vector<DoctorCheck> EnvironmentChecks::simulatorChecks() const {
    std::optional<Shell::Result> runtimes =
        runCommand(tools.xcrun, {"simctl", "list", "runtimes", "-j"}, timeouts.simctl);
    if (!runtimes) {
        return {
            simulatorFailure(ToolError("coresimulator_stale", "xcrun simctl did not answer within " +
                                                                  checktext::seconds(timeouts.simctl) +
                                                                  ": the CoreSimulator service is stuck."))};
    }
    if (!runtimes->succeeded()) {
        // Both streams are searched, whichever one simctl wrote its message to. Lowercasing lets
        // "CoreSimulatorService" match, which selects the error id for a stale service instead of
        // the general one.
        std::string output = runtimes->stderr + runtimes->stdoutText();
        bool stale = checktext::contains(unicode::lowercased(output), "coresimulator");
        return {simulatorFailure(
            ToolError(stale ? "coresimulator_stale" : "command_failed",
                      "simctl failed: " + checktext::suffix(std::string(ascii::trimmed(output)), 300)))};
    }

    std::vector<JSONValue> ios;
    for (const JSONValue& entry : listOf(*runtimes, "runtimes")) {
        // The runtime list can also hold other platforms, such as watchOS and tvOS. The match is
        // case-sensitive, so an identifier must contain "iOS" exactly.
        if (checktext::contains(stringMember(entry, "identifier").value_or(""), "iOS"))
            ios.push_back(entry);
    }
    std::vector<std::string> versions;
    for (const JSONValue& entry : ios) {
        const JSONValue* available = entry.get("isAvailable");
        // Only an explicit true counts; an entry without the member is treated as unavailable.
        if (!available || available->boolValue() != true)
            continue;
        if (auto version = stringMember(entry, "version"))
            versions.push_back(*version);
    }
    // Sorts from oldest to newest by number, so 9.3 is listed before 18.6. Versions that compare
    // equal keep the order in which simctl gave them.
    std::stable_sort(versions.begin(), versions.end(), numericLess);

    if (versions.empty()) {
        std::vector<std::string> unavailable;
        for (const JSONValue& entry : ios) {
            // No usable version was found above, so any entry with a version here is one that
            // failed the availability test, and its reason is shown to the user.
            if (auto version = stringMember(entry, "version")) {
                unavailable.push_back("iOS " + *version + ": " +
                                      stringMember(entry, "availabilityError").value_or("unavailable"));
            }
        }
        std::string hint = "No usable iOS Simulator runtime is installed";
        if (unavailable.empty()) {
            hint += ".";
        } else {
            hint += " (";
            // The separator goes before all items but the first. Two runtimes without a stated
            // reason read "(iOS 17.0: unavailable; iOS 18.6: unavailable)."
            for (std::size_t i = 0; i < unavailable.size(); ++i)
                hint += (i > 0 ? "; " : "") + unavailable[i];
            hint += ").";
        }
        // The same texts go into the error's details as a list, so that a program need not take
        // the sentence apart.
        JSONValue::Array list(unavailable.begin(), unavailable.end());
        ToolError error("runtime_missing", hint,
                        JSONValue::object({{"unavailable", JSONValue(std::move(list))}}));
        return {DoctorCheck::failing("ios_runtime", "iOS Simulator runtime", std::move(error), false)};
    }

    std::string installed;
    for (std::size_t i = 0; i < versions.size(); ++i)
        installed += (i > 0 ? ", " : "") + versions[i];
    std::vector<DoctorCheck> rows{DoctorCheck{"ios_runtime", "iOS Simulator runtime", DoctorCheck::Status::ok,
                                              "iOS " + installed + " installed.", std::nullopt}};

    std::optional<Shell::Result> deviceTypes =
        runCommand(tools.xcrun, {"simctl", "list", "devicetypes", "-j"}, timeouts.simctl);
    // The runtime is already known to be usable, so a failed device type listing leaves out that
    // row instead of reporting the device as missing.
    if (!deviceTypes || !deviceTypes->succeeded())
        return rows;

    std::vector<std::string> names;
    for (const JSONValue& entry : listOf(*deviceTypes, "devicetypes")) {
        if (auto name = stringMember(entry, "name"))
            names.push_back(*name);
    }
    std::string wanted = unicode::lowercased(defaultDeviceType);
    bool found = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        // Letter case and the Unicode form of accented characters do not matter, so a name that
        // merely looks the same in another encoding form still matches.
        return unicode::canonicallyEqual(unicode::lowercased(name), wanted);
    });
    if (found) {
        rows.push_back(DoctorCheck{"device_type", "Default device", DoctorCheck::Status::ok,
                                   defaultDeviceType + " available.", std::nullopt});
        return rows;
    }
    std::vector<std::string> phones;
    // Suggestions are limited to iPhones, so an iPad or a watch is not offered in place of the
    // default phone.
    std::copy_if(names.begin(), names.end(), std::back_inserter(phones),
                 [](const std::string& name) { return name.starts_with("iPhone"); });
    std::vector<std::string> closest = ErrorCatalog::closest(defaultDeviceType, phones, 5);
    std::string listed;
    for (std::size_t i = 0; i < closest.size(); ++i)
        listed += (i > 0 ? ", " : "") + closest[i];
    JSONValue::Array closestJSON(closest.begin(), closest.end());
    ToolError error("device_type_missing",
                    "This Xcode has no \"" + defaultDeviceType +
                        "\" simulator; pass `device` to prepare_ios (closest: " + listed + ").",
                    JSONValue::object({{"closest", JSONValue(std::move(closestJSON))}}));
    // The runtime row stays in front of this one, so the report still shows what works. Unlike the
    // other failures built here, this one passes true as its last argument.
    rows.push_back(DoctorCheck::failing("device_type", "Default device", std::move(error), true));
    return rows;
}

}  // namespace clipmoor
