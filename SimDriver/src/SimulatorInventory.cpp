/*
 * Builds one JSON report of the Simulator setup and shuts down booted simulators that belong to
 * the given prefix. Each simctl query for the report is guarded separately, so a failing one
 * empties its own list and the rest is still returned. The report and the shutdown take their
 * devices from the same helper, so what is listed as own is also what gets shut down.
 */
#include "SimDriver/SimulatorInventory.h"

#include <algorithm>

#include "SimDriver/OwnDevices.h"

namespace clipmoor::SimulatorInventory {

namespace {

// A failed listing comes back as an empty list, which lets both noexcept callers loop over it
// directly. An empty result can therefore mean no devices or no answer.
std::vector<SimulatorDevice> ownDevices(const SimContext& context, const std::string& devicePrefix) noexcept {
    try {
        return OwnDevices(Simctl(context), ownPrefix(devicePrefix)).list();
    } catch (...) {
        return {};
    }
}

}  // namespace

std::string ownPrefix(const std::string& devicePrefix) {
    // all_of also holds for an empty string, so "" and " \t" both give "clipmoor-". A prefix with
    // any other character is returned untrimmed.
    const bool blank = std::all_of(devicePrefix.begin(), devicePrefix.end(),
                                   [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
    return blank ? std::string("clipmoor-") : devicePrefix;
}

JSONValue inventory(const SimContext& context, const std::string& devicePrefix, const AXeSource& axe,
                    JSONValue runningMacApps, JSONValue permissions) noexcept {
    JSONValue::Array own;
    for (const SimulatorDevice& device : ownDevices(context, devicePrefix))
        own.emplace_back(device.name + " (" + device.state + ")");

    const Simctl simctl(context);
    JSONValue::Array types;
    try {
        // The size test runs after the name test, so other device types do not use up the limit.
        for (const Simctl::DeviceType& type : simctl.deviceTypes())
            if (type.name.starts_with("iPhone") && types.size() < maxDeviceTypes)
                types.emplace_back(type.name);
    } catch (...) {
        // A throw part way drops the names already gathered: the list is complete or empty.
        types.clear();
    }
    JSONValue::Array runtimes;
    try {
        for (const Simctl::Runtime& runtime : simctl.runtimes())
            if (runtime.isAvailable && runtime.identifier.find("iOS") != std::string::npos)
                runtimes.emplace_back(runtime.version);
    } catch (...) {
        runtimes.clear();
    }

    JSONValue path, version;
    try {
        // The path comes first within one try: if helperVersion throws, the path already found is
        // kept.
        if (axe.defaults)
            if (auto found = AXe::resolveExecutable(*axe.defaults, axe.bundle))
                path = JSONValue(*found);
        if (auto helper = AXe::helperVersion(axe.bundle))
            version = JSONValue(*helper);
    } catch (...) {
    }

    JSONValue result =
        JSONValue::object({{"ios_device_types", JSONValue(std::move(types))},
                           {"ios_runtimes", JSONValue(std::move(runtimes))},
                           {"clipmoor_simulators", JSONValue(std::move(own))},
                           {"running_mac_apps", std::move(runningMacApps)},
                           {"axe", JSONValue::object({{"path", path}, {"bundled_version", version}})},
                           {"permissions", std::move(permissions)}});
    if (xcodeMissing(context.tools))
        result.asObject()->emplace("ios", JSONValue(std::string(noXcodeText)));
    return result;
}

void shutDownOwnDevices(const SimContext& context, const std::string& devicePrefix) noexcept {
    const Simctl simctl(context);
    for (const SimulatorDevice& device : ownDevices(context, devicePrefix)) {
        if (device.state != "Booted")
            continue;
        try {
            simctl.run({"shutdown", device.udid}, 120);
        } catch (...) {
            // The next one is still shut down.
        }
    }
}

}  // namespace clipmoor::SimulatorInventory
