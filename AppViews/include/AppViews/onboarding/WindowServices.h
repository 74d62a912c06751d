#pragma once
// What the welcome and settings windows are given by the app: its one activity monitor, the
// desktop's permissions, usage events, the MCP server's place and the maker's site. Everything
// referred to outlives the windows.

#include <filesystem>
#include <functional>
#include <string>

#include "AppFeature/activity/ActivityMonitor.h"
#include "AppFeature/settings/SiteLinks.h"
#include "DemoCore/doctor/FilmingPermissions.h"
#include "DemoCore/process/Blocking.h"
#include "DemoCore/time/MainThread.h"
#include "Identity/UserDefaults.h"
#include "Telemetry/TelemetryEvent.h"

namespace clipmoor {

struct WindowServices {
    UserDefaults& defaults;
    MainExecutor& main;
    Scheduler& scheduler;
    BlockingPool& pool;
    ActivityMonitor& activity;
    MacPermissions& permissions;
    Telemetry& telemetry;
    // Telemetry's record of firsts: true only the first time the key is marked on this machine.
    std::function<bool(const std::string& key)> markFirst;
    // The MCP server the agents are told to start, looked up each time a command is shown.
    std::function<std::filesystem::path()> serverPath;
    const SiteLinks& site;
    // Opens a web address in the browser.
    std::function<void(const std::string& address)> openURL;
};

}  // namespace clipmoor
