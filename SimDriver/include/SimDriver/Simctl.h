#pragma once
// `xcrun simctl`: one runner with time-outs that turns the failures agents meet most (a stuck or
// outdated CoreSimulator service, a simulator that does not boot, a full disk) into coded errors;
// the JSON lists of devices, runtimes and device types; and the choice of a device type and an iOS
// runtime for a requested device name and OS version. Nothing is cached: every call runs afresh.
// Every operation blocks its caller until its process has ended.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/json/JSONCoding.h"
#include "SimDriver/SimTools.h"

namespace clipmoor {

// One simulator as `simctl list devices -j` lists it; `runtime` is the key of its group.
struct SimulatorDevice {
    std::string udid;
    std::string name;
    std::string state;
    std::optional<std::string> deviceTypeIdentifier;
    std::string runtime;

    bool isBooted() const { return state == "Booted"; }
    bool operator==(const SimulatorDevice&) const = default;

    static auto jsonFields() {
        return std::tuple{json::field("udid", &SimulatorDevice::udid),
                          json::field("name", &SimulatorDevice::name),
                          json::field("state", &SimulatorDevice::state),
                          json::field("deviceTypeIdentifier", &SimulatorDevice::deviceTypeIdentifier)};
    }
};

class Simctl {
  public:
    struct Runtime {
        std::string identifier;
        std::string version;
        bool isAvailable = false;
        std::optional<std::string> platform;

        bool operator==(const Runtime&) const = default;
        static auto jsonFields() {
            return std::tuple{json::field("identifier", &Runtime::identifier),
                              json::field("version", &Runtime::version),
                              json::field("isAvailable", &Runtime::isAvailable),
                              json::field("platform", &Runtime::platform)};
        }
    };

    struct DeviceType {
        std::string identifier;
        std::string name;

        bool operator==(const DeviceType&) const = default;
        static auto jsonFields() {
            return std::tuple{json::field("identifier", &DeviceType::identifier),
                              json::field("name", &DeviceType::name)};
        }
    };

    explicit Simctl(SimContext context) : context_(std::move(context)) {}

    const SimContext& context() const { return context_; }

    // Runs `xcrun simctl <arguments>` and returns the result of a zero exit. Failures of list,
    // boot, bootstatus, clone and create are diagnosed (diagnoseFailure); others pass unchanged.
    Shell::Result run(const std::vector<std::string>& arguments, double timeoutSeconds,
                      std::optional<std::map<std::string, std::string>> environment = std::nullopt,
                      std::optional<std::string> input = std::nullopt) const;

    // The coded form of a failed command, or the error itself. Runs nothing; never fails.
    static ToolError diagnoseFailure(const ToolError& error, const std::vector<std::string>& arguments,
                                     double timeoutSeconds);

    // The devices document as one list sorted by name (byte order). Throws json::DecodingError
    // (or JSONDecodingError) for a document that does not decode.
    static std::vector<SimulatorDevice> parseDevices(std::string_view document);
    static std::vector<Runtime> parseRuntimes(std::string_view document);
    static std::vector<DeviceType> parseDeviceTypes(std::string_view document);

    std::vector<SimulatorDevice> devices() const;
    std::vector<Runtime> runtimes() const;
    std::vector<DeviceType> deviceTypes() const;

    // The listed device type whose name equals `name` ignoring ASCII letter case; otherwise throws
    // "device_type_missing" with the closest iPhone and iPad names.
    DeviceType deviceType(const std::string& name) const;
    // The newest available iOS runtime whose version begins with `os` (any when absent or empty);
    // otherwise throws "runtime_missing" naming the installed versions.
    Runtime chooseRuntime(const std::optional<std::string>& os) const;

    // Numeric text order: runs of digits compare by value, other characters one by one.
    static int compareVersions(std::string_view a, std::string_view b);

  private:
    SimContext context_;
};

}  // namespace clipmoor
