#pragma once
// What the simulator side can film right now (for list_targets) and the shut-down of the app's own
// simulators when the app quits. Neither fails: what cannot be listed is empty.

#include <string>

#include "DemoCore/json/JSONValue.h"
#include "SimDriver/AXe.h"
#include "SimDriver/SimTools.h"

namespace clipmoor::SimulatorInventory {

inline constexpr std::size_t maxDeviceTypes = 12;

// The prefix that names the app's own simulators: a blank one counts as unset ("clipmoor-").
std::string ownPrefix(const std::string& devicePrefix);

// The inventory object: "ios_device_types", "ios_runtimes", "clipmoor_simulators",
// "running_mac_apps" and "permissions" as given by the caller (the desktop side), and "axe".
JSONValue inventory(const SimContext& context, const std::string& devicePrefix, const AXeSource& axe,
                    JSONValue runningMacApps, JSONValue permissions) noexcept;

// Shuts down each booted own simulator in list order, one after another (120 s each); failures
// are skipped.
void shutDownOwnDevices(const SimContext& context, const std::string& devicePrefix) noexcept;

}  // namespace clipmoor::SimulatorInventory
