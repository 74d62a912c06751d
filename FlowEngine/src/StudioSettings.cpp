#include "FlowEngine/StudioSettings.h"

namespace clipmoor {
namespace {

std::optional<std::filesystem::path> absoluteFolder(const UserDefaults& defaults, std::string_view key) {
    const std::optional<std::string> text = defaults.string(key);
    if (!text || text->empty())
        return std::nullopt;
    std::filesystem::path folder(*text);
    if (!folder.is_absolute())
        return std::nullopt;
    return folder;
}

bool blank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

StudioSettings StudioSettings::fromDefaults(const UserDefaults& defaults, const AppIdentity& identity,
                                            const std::filesystem::path& home,
                                            const EnvironmentMap& environment) {
    StudioSettings settings;
    settings.libraryRoot =
        absoluteFolder(defaults, "LibraryRoot").value_or(identity.moviesDirectory(home, environment));
    settings.derivedDataRoot = absoluteFolder(defaults, "DerivedDataRoot")
                                   .value_or(identity.cachesDirectory(home, environment) / "DerivedData");
    if (std::optional<std::string> prefix = defaults.string("DevicePrefix"); prefix && !blank(*prefix))
        settings.devicePrefix = *prefix;
    if (std::optional<JSONValue> motion = defaults.value("PointerMotion"); motion && motion->boolValue())
        settings.pointerMotion = *motion->boolValue();
    return settings;
}

}  // namespace clipmoor
