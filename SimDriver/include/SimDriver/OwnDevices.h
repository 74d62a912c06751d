#pragma once
// The simulators the app makes for itself. Per device type and runtime one golden device (made once,
// set to US English with the QWERTY keyboard, settled and shut down) and one take device cloned from
// it, booted and settled before it is handed out, then reused. Booting one of them first shuts the
// other running ones down. A simulator whose name lacks the prefix is never touched.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SimDriver/Simctl.h"

namespace clipmoor {

class OwnDevices {
  public:
    // Throws "bad_request" for a prefix that is empty or only white space: it would claim every
    // simulator of the developer as the app's own.
    OwnDevices(Simctl simctl, std::string prefix);

    const std::string& prefix() const { return prefix_; }

    std::vector<SimulatorDevice> list() const;
    // A booted, settled take device of the type and runtime.
    SimulatorDevice takeDevice(const std::string& deviceType, const std::optional<std::string>& os) const;
    // The prepared, shut-down golden device of the type and runtime.
    SimulatorDevice goldenDevice(const Simctl::DeviceType& deviceType, const Simctl::Runtime& runtime) const;
    // Shuts down every booted device of the list but `keep`; failures are ignored.
    void shutDownBooted(const std::optional<std::string>& keep,
                        const std::vector<SimulatorDevice>& devices) const;
    // Waits until the simulator's processes use at most `threshold` percent of a core for `quietFor`
    // seconds, or `timeout` seconds have passed. Throws only when the process listing fails.
    void waitUntilIdle(const std::string& udid, double threshold, double quietFor, double timeout) const;
    // Shuts down and deletes the own devices, the golden ones only when asked.
    void deleteAll(bool includingGolden) const;

    // CPU use of the direct children of the simulator's launchd_sim, from `ps -ax -o
    // pid=,ppid=,pcpu=,command=`.
    static double cpuLoad(std::string_view psOutput, std::string_view udid);

    std::string goldenName(const std::string& deviceTypeName, const std::string& osVersion) const;
    std::string takeName(const std::string& deviceType) const;

    // The defaults written into a golden device, in order, after "spawn <udid> defaults write".
    static const std::vector<std::vector<std::string>>& goldenSettings();

  private:
    std::vector<SimulatorDevice> own(std::vector<SimulatorDevice> devices) const;

    Simctl simctl_;
    std::string prefix_;
};

}  // namespace clipmoor
