/*
 * Creates, reuses, idles and deletes the simulators whose names start with the app's prefix. A
 * golden device is booted once, given its settings, left to settle and shut down; a take device is
 * cloned from it and booted for use. The name prefix is the sole mark of ownership, so listing,
 * shutdown and deletion all filter on it. State is read from simctl again at each stage, because
 * the steps in between change it.
 */
#include "SimDriver/OwnDevices.h"

#include <charconv>
#include <cmath>

#include "DemoCore/documents/ProjectLibrary.h"
#include "DemoCore/text/TrimmedText.h"
#include "Text.h"

namespace clipmoor {

namespace {

// The pointer leads into the caller's vector, so that vector must be a live local while the result
// is used; a temporary list would leave it dangling.
const SimulatorDevice* firstNamed(const std::vector<SimulatorDevice>& devices, const std::string& name) {
    for (const SimulatorDevice& device : devices)
        if (device.name == name)
            return &device;
    return nullptr;
}

// Splits a ps row into at most three space-separated fields and puts the untouched rest into a
// fourth, since a command contains spaces itself. " 12 1 0.5 /bin/a b" gives "12", "1", "0.5" and
// "/bin/a b". The views point into the line's own memory.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size() && out.size() < 3) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        if (i >= line.size())
            break;
        std::size_t end = line.find(' ', i);
        if (end == std::string_view::npos)
            end = line.size();
        out.push_back(line.substr(i, end - i));
        i = end;
    }
    while (i < line.size() && line[i] == ' ')
        ++i;
    if (i < line.size())
        out.push_back(line.substr(i));
    return out;
}

// The whole text must be one finite number: "1.5x", "inf" and an empty text give no value.
std::optional<double> decimal(std::string_view text) {
    double value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace

OwnDevices::OwnDevices(Simctl simctl, std::string prefix)
    : simctl_(std::move(simctl)), prefix_(std::move(prefix)) {
    // A prefix of blanks alone is refused too, but an accepted prefix is stored untrimmed.
    if (ascii::trimmed(prefix_).empty()) {
        throw ToolError(
            std::string(codes::badRequest),
            "The simulator name prefix (DevicePrefix) must not be empty: every simulator would count as "
            "Clipmoor's own.");
    }
}

const std::vector<std::vector<std::string>>& OwnDevices::goldenSettings() {
    static const std::vector<std::vector<std::string>> settings{
        {"-g", "AppleLanguages", "-array", "en-US"},
        {"-g", "AppleLocale", "-string", "en_US"},
        {"-g", "AppleKeyboards", "-array", "en_US@sw=QWERTY;hw=Automatic"},
        {"-g", "AppleKeyboardsExpanded", "-int", "1"},
        {"com.apple.keyboard.preferences", "DidShowContinuousPathIntroduction", "-bool", "true"},
    };
    return settings;
}

// Device type and iOS version are both in the name, so each pairing has its own golden device.
std::string OwnDevices::goldenName(const std::string& deviceTypeName, const std::string& osVersion) const {
    return prefix_ + "golden-" + ProjectLibrary::slug(deviceTypeName) + "-ios-" +
           ProjectLibrary::slug(osVersion);
}

// The iOS version is not part of this name, so takeDevice has to compare the runtime as well.
std::string OwnDevices::takeName(const std::string& deviceType) const {
    return prefix_ + "take-" + ProjectLibrary::slug(deviceType);
}

std::vector<SimulatorDevice> OwnDevices::own(std::vector<SimulatorDevice> devices) const {
    std::vector<SimulatorDevice> kept;
    for (SimulatorDevice& device : devices)
        if (device.name.starts_with(prefix_))
            kept.push_back(std::move(device));
    return kept;
}

std::vector<SimulatorDevice> OwnDevices::list() const {
    return own(simctl_.devices());
}

void OwnDevices::shutDownBooted(const std::optional<std::string>& keep,
                                const std::vector<SimulatorDevice>& devices) const {
    for (const SimulatorDevice& device : devices) {
        if (!device.isBooted() || (keep && device.udid == *keep))
            continue;
        // Only the app's own simulators are ever shut down, whatever list the caller passes.
        if (!device.name.starts_with(prefix_))
            continue;
        // A device that fails to shut down must not keep the others from being tried, so the error
        // is dropped.
        try {
            simctl_.run({"shutdown", device.udid}, 300);
        } catch (...) {
        }
    }
}

// Adds up the CPU share of the direct children of the launchd_sim process whose command holds the
// udid. With the daemon as pid 10, rows "11 10 40.5 a" and "12 10 20 b" give 60.5, while "13 11 9
// c" is left out because its parent is 11. No daemon row gives 0.
double OwnDevices::cpuLoad(std::string_view psOutput, std::string_view udid) {
    std::vector<std::vector<std::string_view>> rows;
    std::size_t start = 0;
    while (start <= psOutput.size()) {
        std::size_t end = psOutput.find('\n', start);
        if (end == std::string_view::npos)
            end = psOutput.size();
        std::string_view line = psOutput.substr(start, end - start);
        if (!line.empty()) {
            auto row = fields(line);
            if (!row.empty())
                rows.push_back(std::move(row));
        }
        start = end + 1;
    }
    const std::vector<std::string_view>* daemon = nullptr;
    for (const auto& row : rows) {
        if (row.size() == 4 && simtext::contains(row[3], "launchd_sim") && simtext::contains(row[3], udid)) {
            daemon = &row;
            break;
        }
    }
    if (!daemon)
        return 0;
    double load = 0;
    for (const auto& row : rows) {
        // Process ids are compared as text; both come from the same listing, so equal ids have
        // equal spelling.
        if (row.size() < 3 || row[1] != (*daemon)[0])
            continue;
        if (auto value = decimal(row[2]))
            load += *value;
    }
    return load;
}

// Samples the load about every two seconds and returns once it has stayed at or below the
// threshold for quietFor seconds. With quietFor 10, a busy sample at second 4 moves the earliest
// return to second 14. Running out of time returns normally too, so callers cannot tell the two
// apart. A failing ps call does throw.
void OwnDevices::waitUntilIdle(const std::string& udid, double threshold, double quietFor,
                               double timeout) const {
    const SimContext& context = simctl_.context();
    const double begin = context.clock->monotonicSeconds();
    double quietSince = begin;
    while (context.clock->monotonicSeconds() - begin < timeout) {
        context.clock->sleep(std::chrono::duration<double>(2));
        Shell::Result listing = context.runner->runChecked(
            context.tools.ps, {"-ax", "-o", "pid=,ppid=,pcpu=,command="}, context.options(120));
        const double load = cpuLoad(listing.stdoutText(), udid);
        const double now = context.clock->monotonicSeconds();
        if (load > threshold) {
            quietSince = now;
        } else if (now - quietSince >= quietFor) {
            return;
        }
    }
}

// A shut-down golden device is taken as finished and returned at once. One in another state is
// treated as a preparation that was cut short and goes through boot, settings and idling again.
SimulatorDevice OwnDevices::goldenDevice(const Simctl::DeviceType& deviceType,
                                         const Simctl::Runtime& runtime) const {
    const std::string name = goldenName(deviceType.name, runtime.version);
    const std::vector<SimulatorDevice> first = list();
    if (const SimulatorDevice* found = firstNamed(first, name); found && found->state == "Shutdown")
        return *found;

    std::string udid;
    const std::vector<SimulatorDevice> second = list();
    if (const SimulatorDevice* found = firstNamed(second, name)) {
        udid = found->udid;
    } else {
        udid = ascii::trimmed(
            simctl_.run({"create", name, deviceType.identifier, runtime.identifier}, 120).stdoutText());
    }
    // The golden device itself is spared, as it may already be running; the app's other booted
    // simulators stop so they don't compete for CPU while it settles.
    shutDownBooted(udid, list());
    try {
        simctl_.run({"boot", udid}, 600);
    } catch (...) {
        // Already booted (an interrupted preparation) is fine; bootstatus tells a real failure.
    }
    simctl_.run({"bootstatus", udid, "-b"}, 900);
    for (const auto& setting : goldenSettings()) {
        // Each setting continues a defaults command: the first becomes "defaults write -g
        // AppleLanguages -array en-US", spawned inside the device. A setting that fails is skipped
        // and the preparation goes on.
        std::vector<std::string> arguments{"spawn", udid, "defaults", "write"};
        arguments.insert(arguments.end(), setting.begin(), setting.end());
        try {
            simctl_.run(arguments, 120);
        } catch (...) {
        }
    }
    waitUntilIdle(udid, 60, 60, 1500);
    // The shutdown is what marks the device as finished for the next call, and simctl clones a
    // device only while it is shut down. A failure here therefore reaches the caller.
    simctl_.run({"shutdown", udid}, 300);
    return SimulatorDevice{udid, name, "Shutdown", deviceType.identifier, runtime.identifier};
}

SimulatorDevice OwnDevices::takeDevice(const std::string& deviceTypeName,
                                       const std::optional<std::string>& os) const {
    const Simctl::DeviceType type = simctl_.deviceType(deviceTypeName);
    const Simctl::Runtime runtime = simctl_.chooseRuntime(os);
    const SimulatorDevice golden = goldenDevice(type, runtime);
    const std::string name = takeName(deviceTypeName);
    // This list must be read after goldenDevice, which may have created the golden device or shut
    // down a take that was booted.
    const std::vector<SimulatorDevice> devices = list();

    // A take already booted on the wanted runtime is handed back without another boot or idle
    // wait; only the other own simulators are stopped.
    for (const SimulatorDevice& device : devices) {
        if (device.name == name && device.runtime == runtime.identifier && device.isBooted()) {
            shutDownBooted(device.udid, devices);
            return device;
        }
    }
    shutDownBooted(std::nullopt, devices);
    std::string udid;
    for (const SimulatorDevice& device : devices) {
        if (device.name == name && device.runtime == runtime.identifier) {
            udid = device.udid;
            break;
        }
    }
    // Without a take on this runtime a new one is cloned, and the udid is read from what simctl
    // prints.
    if (udid.empty())
        udid = ascii::trimmed(simctl_.run({"clone", golden.udid, name}, 600).stdoutText());
    simctl_.run({"boot", udid}, 600);
    simctl_.run({"bootstatus", udid, "-b"}, 600);
    waitUntilIdle(udid, 80, 10, 600);
    // The state is filled in from the steps just completed, not queried again.
    return SimulatorDevice{udid, name, "Booted", type.identifier, runtime.identifier};
}

// Golden devices survive unless asked for, which saves the long preparation next time. Both calls
// may fail without ending the loop: the shutdown fails for a device that is not running.
void OwnDevices::deleteAll(bool includingGolden) const {
    for (const SimulatorDevice& device : list()) {
        if (!includingGolden && device.name.starts_with(prefix_ + "golden-"))
            continue;
        try {
            simctl_.run({"shutdown", device.udid}, 300);
        } catch (...) {
        }
        try {
            simctl_.run({"delete", device.udid}, 300);
        } catch (...) {
        }
    }
}

}  // namespace clipmoor
