// Any bytes as the output of simctl's lists, xcodebuild's listings and settings, or ps: every
// reader either fails with its documented error or gives a value, never anything worse.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "SimDriver/OwnDevices.h"
#include "SimDriver/Simctl.h"
#include "SimDriver/XcodeProjects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        auto devices = clipmoor::Simctl::parseDevices(text);
        for (std::size_t i = 1; i < devices.size(); ++i)
            if (devices[i].name < devices[i - 1].name)
                std::abort();
    } catch (const clipmoor::JSONDecodingError&) {
    }
    try {
        (void)clipmoor::Simctl::parseRuntimes(text);
    } catch (const clipmoor::JSONDecodingError&) {
    }
    try {
        (void)clipmoor::Simctl::parseDeviceTypes(text);
    } catch (const clipmoor::JSONDecodingError&) {
    }
    (void)clipmoor::XcodeProjects::parseSchemes(text);
    (void)clipmoor::XcodeProjects::appPath(text);
    const double load = clipmoor::OwnDevices::cpuLoad(text, "U");
    if (load < 0 && text.find('-') == std::string_view::npos)
        std::abort();
    return 0;
}
