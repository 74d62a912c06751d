/*
 * Runs xcrun simctl, turns its JSON listings into typed values and turns its failures into errors
 * that say what to do next. Every command goes through run, which passes failures of selected
 * subcommands to diagnoseFailure and rethrows the rest unchanged. The parse functions work on text
 * alone, while devices, runtimes and deviceTypes fetch that text first. deviceType and
 * chooseRuntime build on those lists to resolve what a caller asked for, and throw with
 * alternatives when nothing fits.
 */
#include "SimDriver/Simctl.h"

#include <algorithm>
#include <cctype>

#include "DemoCore/errors/DiagnosticText.h"
#include "DemoCore/errors/ErrorCatalog.h"
#include "DemoCore/process/ShellQuote.h"
#include "DemoCore/tools/ToolNames.h"
#include "Text.h"

namespace clipmoor {

namespace {

constexpr double listTimeout = 120;

// These subcommands have failures that diagnoseFailure can explain; for others, such as install or
// launch, the runner's error is passed on.
bool isDiagnosed(const std::string& command) {
    return command == "list" || command == "boot" || command == "bootstatus" || command == "clone" ||
           command == "create";
}

// Reads one array out of a top-level object, as in {"runtimes": [...]}. A root that is not an
// object or a missing key throws; the coding path goes along so that a decoding error can name the
// place.
template <class T>
std::vector<T> decodeArrayMember(std::string_view document, std::string_view key) {
    JSONValue root = JSONValue::parse(document);
    const JSONValue::Object* object = root.asObject();
    json::CodingPath path;
    if (!object)
        json::throwTypeMismatch(path, "object", root);
    auto found = object->find(key);
    if (found == object->end())
        throw json::DecodingError(path.child(key), "key not found");
    return json::Coder<std::vector<T>>::decode(found->second, path.child(key));
}

}  // namespace

// Puts "simctl" in front of the arguments, as xcrun expects the tool's name first. A failure,
// including a timeout, throws, so a returned result is from a command that succeeded.
Shell::Result Simctl::run(const std::vector<std::string>& arguments, double timeoutSeconds,
                          std::optional<std::map<std::string, std::string>> environment,
                          std::optional<std::string> input) const {
    std::vector<std::string> argv{"simctl"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ShellOptions options = context_.options(timeoutSeconds);
    options.environment = std::move(environment);
    options.input = std::move(input);
    try {
        return context_.runner->runChecked(context_.tools.xcrun, argv, options);
    } catch (const ToolError& error) {
        const std::string first = arguments.empty() ? std::string() : arguments.front();
        if (isDiagnosed(first))
            throw diagnoseFailure(error, arguments, timeoutSeconds);
        throw;
    }
}

// The checks run from the general cause to the particular one: a full disk, then a stuck service,
// then a failed boot. Moving the boot case up would hide a full disk or a stale service behind a
// plain boot failure. An error that fits none is returned as it came.
ToolError Simctl::diagnoseFailure(const ToolError& error, const std::vector<std::string>& arguments,
                                  double timeoutSeconds) {
    const std::string& message = error.hint;
    // A runner's disk-full error already has this shape; it passes on as it is.
    if (error.code == codes::diskFull)
        return error;
    if (DiagnosticText::isDiskFull(message))
        return DiagnosticText::diskFullError(message);

    // Two arguments are enough to name the command: "boot" with udid U gives "simctl boot U".
    std::string label = "simctl";
    for (std::size_t i = 0; i < arguments.size() && i < 2; ++i)
        label += " " + arguments[i];
    const std::string first = arguments.empty() ? std::string() : arguments.front();
    const std::string seconds = simtext::wholeSeconds(timeoutSeconds);

    // A listing boots nothing and should answer quickly, so its timeout is blamed on the service
    // and not on a device.
    if (error.code == codes::timeout && first == "list") {
        return ToolError("coresimulator_stale", label + " did not answer within " + seconds +
                                                    " s: the CoreSimulator service is stuck.");
    }
    const std::string lower = simtext::lowerASCII(message);
    const std::string tail = simtext::lastCharacters(message, 300);
    // The service's name alone is not enough, since it can appear in unrelated messages; one of
    // the three further words has to be there too.
    if (simtext::contains(lower, "coresimulator") &&
        (simtext::contains(lower, "version") || simtext::contains(lower, "out of date") ||
         simtext::contains(lower, "connection"))) {
        return ToolError("coresimulator_stale", label + " failed: " + tail);
    }
    // From here on the text speaks of a boot, so errors from list, clone and create leave
    // unchanged.
    if (first != "boot" && first != "bootstatus")
        return error;

    // The udid is the first argument after the subcommand that is not an option: "bootstatus U -b"
    // gives U. The placeholder stays if there is none.
    std::string udid = "<udid>";
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (!arguments[i].starts_with("-")) {
            udid = arguments[i];
            break;
        }
    }
    const std::string hint = error.code == codes::timeout
                                 ? "The simulator " + udid + " did not boot within " + seconds + " s."
                                 : "The simulator " + udid + " did not boot: " + tail;
    // The udid comes from outside: it enters the command only as one shell word.
    const std::string shutdown = "xcrun simctl shutdown " + ShellQuote::word(udid).value_or("''");
    // The steps go from mild to drastic: stop this one device, retry, and only then restart the
    // service, which closes the user's other simulators as well.
    ToolError::Advice advice;
    advice.details = JSONValue::object({{"udid", udid}});
    advice.fix = std::vector<FixStep>{
        FixStep::shell("Shut Clipmoor's clone down.", shutdown),
        FixStep::toolCall("Retry prepare_ios.", std::string(tools::name(ToolId::prepareIOS))),
        FixStep::shell("If it fails again, restart the simulator service (closes every open simulator).",
                       "killall -9 com.apple.CoreSimulator.CoreSimulatorService"),
    };
    advice.retryable = true;
    advice.retryAfterMs = 5000;
    return ToolError("simulator_boot_failed", hint, std::move(advice));
}

// simctl groups devices under their runtime identifier, so the runtime is copied from the group's
// key into each device. The map yields its keys in order and the sort is stable, so devices of
// equal name stay ordered by runtime identifier.
std::vector<SimulatorDevice> Simctl::parseDevices(std::string_view document) {
    JSONValue root = JSONValue::parse(document);
    const JSONValue::Object* object = root.asObject();
    json::CodingPath path;
    if (!object)
        json::throwTypeMismatch(path, "object", root);
    auto found = object->find("devices");
    if (found == object->end())
        throw json::DecodingError(path.child("devices"), "key not found");
    auto groups = json::Coder<std::map<std::string, std::vector<SimulatorDevice>>>::decode(
        found->second, path.child("devices"));
    std::vector<SimulatorDevice> devices;
    for (auto& [runtime, group] : groups) {
        for (SimulatorDevice& device : group) {
            device.runtime = runtime;
            devices.push_back(std::move(device));
        }
    }
    std::stable_sort(devices.begin(), devices.end(),
                     [](const SimulatorDevice& a, const SimulatorDevice& b) { return a.name < b.name; });
    return devices;
}

std::vector<Simctl::Runtime> Simctl::parseRuntimes(std::string_view document) {
    return decodeArrayMember<Runtime>(document, "runtimes");
}

std::vector<Simctl::DeviceType> Simctl::parseDeviceTypes(std::string_view document) {
    return decodeArrayMember<DeviceType>(document, "devicetypes");
}

std::vector<SimulatorDevice> Simctl::devices() const {
    return parseDevices(run({"list", "devices", "-j"}, listTimeout).stdout);
}

std::vector<Simctl::Runtime> Simctl::runtimes() const {
    return parseRuntimes(run({"list", "runtimes", "-j"}, listTimeout).stdout);
}

std::vector<Simctl::DeviceType> Simctl::deviceTypes() const {
    return parseDeviceTypes(run({"list", "devicetypes", "-j"}, listTimeout).stdout);
}

// Matches the full name without regard to ASCII case. Failing that, it throws with up to five
// similar iPhone and iPad names and a ready call that uses the first.
Simctl::DeviceType Simctl::deviceType(const std::string& name) const {
    const std::vector<DeviceType> types = deviceTypes();
    const std::string wanted = simtext::lowerASCII(name);
    for (const DeviceType& type : types) {
        if (simtext::lowerASCII(type.name) == wanted)
            return type;
    }
    std::vector<std::string> candidates;
    // Other device families are left out of the suggestions, though an exact request for one is
    // still accepted above.
    for (auto it = types.rbegin(); it != types.rend(); ++it) {
        if (it->name.starts_with("iPhone") || it->name.starts_with("iPad"))
            candidates.push_back(it->name);
    }
    const std::vector<std::string> closest =
        candidates.empty() ? std::vector<std::string>{} : ErrorCatalog::closest(name, candidates, 5);
    std::string joined;
    JSONValue::Array names;
    for (const std::string& candidate : closest) {
        if (!joined.empty())
            joined += ", ";
        joined += candidate;
        names.emplace_back(candidate);
    }
    ToolError::Advice advice;
    advice.details = JSONValue::object({{"closest", JSONValue(names)}});
    // With no candidate at all, device is set to JSON null, because calling front on an empty list
    // would be undefined.
    advice.fix = std::vector<FixStep>{FixStep::toolCall(
        "Prepare again with `device` set to one of details.closest.",
        std::string(tools::name(ToolId::prepareIOS)),
        JSONValue::object({{"device", closest.empty() ? JSONValue() : JSONValue(closest.front())}}))};
    advice.retryable = true;
    throw ToolError("device_type_missing", "Unknown device type \"" + name + "\". Closest: " + joined,
                    std::move(advice));
}

// Walks both texts together and compares runs of digits by value and other characters by byte. For
// "17.10" and "17.9" the run "17" and the dot are equal, then "10" is longer than "9", so the
// result is 1. Plain text comparison would put 17.10 first. The result is -1, 0 or 1.
int Simctl::compareVersions(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t ei = i;
            std::size_t ej = j;
            while (ei < a.size() && isDigit(a[ei]))
                ++ei;
            while (ej < b.size() && isDigit(b[ej]))
                ++ej;
            // Compare the runs by value: drop leading zeros, then the longer run is larger.
            std::size_t si = i;
            std::size_t sj = j;
            // The last digit is kept even if it is zero, so "00" shrinks to "0" and not to
            // nothing; "05" and "5" compare as equal.
            while (si + 1 < ei && a[si] == '0')
                ++si;
            while (sj + 1 < ej && b[sj] == '0')
                ++sj;
            // Comparing lengths and then text avoids converting to an integer, so a very long run
            // cannot overflow.
            if (ei - si != ej - sj)
                return ei - si < ej - sj ? -1 : 1;
            int c = a.substr(si, ei - si).compare(b.substr(sj, ej - sj));
            if (c != 0)
                return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
        } else {
            // Reached when at least one side is not a digit. The casts make bytes above 127 sort
            // the same whether char is signed or not.
            if (a[i] != b[j])
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
            ++i;
            ++j;
        }
    }
    // All shared parts were equal, so the text with something left is larger: "17.0" comes after
    // "17".
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

// Picks the highest version among the available iOS runtimes. A given os is matched as a text
// prefix, so "17" accepts both 17.0 and 17.5, and 17.5 is chosen.
Simctl::Runtime Simctl::chooseRuntime(const std::optional<std::string>& os) const {
    auto isIOS = [](const Runtime& runtime) {
        return runtime.isAvailable && simtext::contains(runtime.identifier, "iOS");
    };
    std::vector<Runtime> kept;
    for (const Runtime& runtime : runtimes()) {
        if (!isIOS(runtime))
            continue;
        if (os && !runtime.version.starts_with(*os))
            continue;
        kept.push_back(runtime);
    }
    // Sorting is ascending, so the newest ends up at the back; of two equal versions the one
    // listed later is taken.
    std::stable_sort(kept.begin(), kept.end(), [](const Runtime& a, const Runtime& b) {
        return compareVersions(a.version, b.version) < 0;
    });
    if (!kept.empty())
        return kept.back();

    // Nothing matched, so the list is read again without the version filter, to tell a wrong
    // version from having no runtime at all.
    std::vector<std::string> installed;
    for (const Runtime& runtime : runtimes()) {
        if (isIOS(runtime))
            installed.push_back(runtime.version);
    }
    if (os && !installed.empty()) {
        std::string joined;
        JSONValue::Array versions;
        for (const std::string& version : installed) {
            if (!joined.empty())
                joined += ", ";
            joined += version;
            versions.emplace_back(version);
        }
        ToolError::Advice advice;
        advice.details = JSONValue::object({{"installed", JSONValue(versions)}});
        std::vector<FixStep> fix{FixStep::toolCall("Omit `os` to use the newest installed runtime.",
                                                   std::string(tools::name(ToolId::prepareIOS)))};
        // The requested version enters a shell command only when it is a plain version number.
        const bool plainVersion = !os->empty() && std::all_of(os->begin(), os->end(), [](char c) {
            return (c >= '0' && c <= '9') || c == '.';
        });
        // A request such as "18.x" gets no download step, but the error still quotes it and offers
        // the call without os.
        if (plainVersion) {
            fix.push_back(FixStep::shell("Or download iOS " + *os + " (several GB).",
                                         "xcodebuild -downloadPlatform iOS -buildVersion " + *os));
        }
        advice.fix = std::move(fix);
        advice.retryable = true;
        throw ToolError("runtime_missing",
                        "No iOS " + *os + " simulator runtime is installed (installed: " + joined + ").",
                        std::move(advice));
    }
    // The installed key is present here too, as an empty array, so a reader of the details finds
    // it in both cases.
    throw ToolError("runtime_missing",
                    "No iOS Simulator runtime is installed (a fresh Xcode ships without one).",
                    JSONValue::object({{"installed", JSONValue(JSONValue::Array{})}}));
}

}  // namespace clipmoor
