/*
 * Drives one simulator, named by udid_, through simctl: status bar, appearance, permissions,
 * media, location, app install and launch, and screenshots. Each method builds one argument list
 * and hands it to simctl_.run with a time limit, so failures arrive as ToolError except where a
 * method drops them on purpose. Caller input such as appearance, permission names and environment
 * names is checked before the first command runs. AppBundleInfo reads the bundle id and display
 * name from an app's Info.plist.
 */
#include "SimDriver/SimDevice.h"

#include <filesystem>
#include <optional>

#include "DemoCore/documents/AtomicFile.h"
#include "DemoCore/documents/PrivateFolder.h"
#include "DemoCore/text/UnicodeText.h"
#include "DemoCore/tools/ToolNames.h"
#include "Identity/InfoPlist.h"
#include "Text.h"
#include "Uuid.h"

namespace clipmoor {

namespace fs = std::filesystem;

namespace {

constexpr double shortTimeout = 120;
constexpr double longTimeout = 300;

// Plain ASCII ranges are used instead of the character functions of the C library, so the answer
// does not depend on the process locale. "_A1" passes; "1A", "A-B" and an empty name do not.
bool isIdentifier(const std::string& key) {
    if (key.empty())
        return false;
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!letter(key.front()))
        return false;
    for (char c : key)
        if (!letter(c) && !(c >= '0' && c <= '9'))
            return false;
    return true;
}

}  // namespace

// Only the bundle id is required. The name falls back from CFBundleDisplayName to CFBundleName and
// then to the folder's name; a missing MinimumOSVersion leaves minimumOS at its initial value.
AppBundleInfo AppBundleInfo::read(const std::string& path) {
    auto values = infoplist::readTextValuesOfFile(fs::path(path) / "Info.plist");
    if (!values || values->count("CFBundleIdentifier") == 0) {
        throw ToolError("not_found", path + " is not an app bundle (no readable Info.plist).");
    }
    AppBundleInfo info;
    info.path = path;
    info.bundleId = values->at("CFBundleIdentifier");
    if (auto found = values->find("CFBundleDisplayName"); found != values->end()) {
        info.name = found->second;
    } else if (auto name = values->find("CFBundleName"); name != values->end()) {
        info.name = name->second;
    } else {
        // A path with a trailing slash has an empty last component: "/x/Foo.app/" first becomes
        // "/x/Foo.app", whose stem is "Foo".
        fs::path folder(path);
        if (!folder.has_filename())
            folder = folder.parent_path();
        info.name = folder.stem().string();
    }
    if (auto found = values->find("MinimumOSVersion"); found != values->end())
        info.minimumOS = found->second;
    return info;
}

// Spellings are stored in lower case because validatePrivacy lowercases a service before looking
// it up.
const std::set<std::string>& SimDevice::ungrantablePrivacyServices() {
    static const std::set<std::string> services{
        "notifications",      "notification",      "push", "push_notifications", "push-notifications",
        "user_notifications", "user-notifications"};
    return services;
}

void SimDevice::overrideStatusBar(const std::string& time) const {
    simctl_.run({"status_bar", udid_, "override", "--time", time, "--batteryState", "charged",
                 "--batteryLevel", "100", "--wifiBars", "3", "--cellularMode", "active", "--cellularBars",
                 "4", "--dataNetwork", "wifi"},
                shortTimeout);
}

void SimDevice::setAppearance(const std::string& appearance) const {
    if (appearance != "light" && appearance != "dark") {
        throw ToolError(std::string(codes::badRequest), "appearance must be light or dark.");
    }
    simctl_.run({"ui", udid_, "appearance", appearance}, shortTimeout);
}

// Sorts the services into refused and kept, and throws if one or more are refused. For "camera"
// and "Push" the details name "Push" as unsupported and the suggested retry carries only "camera".
// Other unknown names pass here and are left for simctl to judge.
void SimDevice::validatePrivacy(const std::vector<std::string>& services) {
    std::vector<std::string> refused;
    std::vector<std::string> kept;
    for (const std::string& service : services) {
        (ungrantablePrivacyServices().count(unicode::lowercased(service)) ? refused : kept)
            .push_back(service);
    }
    if (refused.empty())
        return;
    std::string names;
    JSONValue::Array refusedJSON;
    JSONValue::Array keptJSON;
    for (const std::string& service : refused) {
        if (!names.empty())
            names += ", ";
        names += service;
        refusedJSON.emplace_back(service);
    }
    for (const std::string& service : kept)
        keptJSON.emplace_back(service);
    // The error carries its own way out: a ready call with the remaining services, and advice on
    // answering the alert during the take. It is marked retryable because the corrected call can
    // succeed.
    ToolError::Advice advice;
    advice.details = JSONValue::object({{"unsupported", JSONValue(refusedJSON)}});
    advice.fix = std::vector<FixStep>{
        FixStep::toolCall("Prepare again without it.", std::string(tools::name(ToolId::prepareIOS)),
                          JSONValue::object({{"privacy", JSONValue(keptJSON)}})),
        FixStep::info(
            "Answer the notification alert with a tap during the take (tap its Allow button); render can "
            "then speed that moment up or remove it."),
    };
    advice.retryable = true;
    throw ToolError(
        std::string(codes::badRequest),
        "The simulator cannot pre-grant " + names +
            ": iOS asks for notification permission in an alert that only a tap answers. `privacy` takes "
            "photos, photos-add, camera, microphone, location, location-always, contacts, calendar, "
            "reminders, media-library, motion, siri.",
        std::move(advice));
}

// The whole list is checked first, so a refused name stops the call before anything is granted. If
// simctl fails midway, the grants already made stay in place.
void SimDevice::grant(const std::vector<std::string>& services, const std::string& bundleId) const {
    validatePrivacy(services);
    for (const std::string& service : services)
        simctl_.run({"privacy", udid_, "grant", service, bundleId}, shortTimeout);
}

// With no files the command would lack its operands, so an empty list is a successful no-op.
void SimDevice::addMedia(const std::vector<std::string>& files) const {
    if (files.empty())
        return;
    std::vector<std::string> arguments{"addmedia", udid_};
    arguments.insert(arguments.end(), files.begin(), files.end());
    simctl_.run(arguments, longTimeout);
}

// Latitude and longitude travel as a single argument joined by a comma, latitude first.
void SimDevice::setLocation(double latitude, double longitude) const {
    simctl_.run({"location", udid_, "set",
                 simtext::shortestDecimal(latitude) + "," + simtext::shortestDecimal(longitude)},
                shortTimeout);
}

void SimDevice::install(const std::string& appPath) const {
    simctl_.run({"install", udid_, appPath}, longTimeout);
}

// Errors are swallowed to honour noexcept, so this can be called whether or not the app is
// installed. The caller gets no sign of failure.
void SimDevice::uninstall(const std::string& bundleId) const noexcept {
    try {
        simctl_.run({"uninstall", udid_, bundleId}, shortTimeout);
    } catch (...) {
    }
}

void SimDevice::terminate(const std::string& bundleId) const noexcept {
    try {
        simctl_.run({"terminate", udid_, bundleId}, shortTimeout);
    } catch (...) {
    }
}

// The language is the first non-empty piece between underscores: "en_US" gives "en" and
// "zh-Hans_CN" gives "zh-Hans". A locale without such a piece is used whole. The parentheses make
// the value a one-element property list array, the form AppleLanguages has.
std::vector<std::string> SimDevice::localeArguments(const std::string& locale) {
    std::string language = locale;
    std::size_t start = 0;
    while (start < locale.size()) {
        std::size_t end = locale.find('_', start);
        if (end == std::string::npos)
            end = locale.size();
        if (end > start) {
            language = locale.substr(start, end - start);
            break;
        }
        start = end + 1;
    }
    return {"-AppleLanguages", "(" + language + ")", "-AppleLocale", locale};
}

// simctl passes a variable on to the launched app only if it has this prefix, which it strips:
// SIMCTL_CHILD_MODE reaches the app as MODE.
std::map<std::string, std::string> SimDevice::childEnvironment(
    const std::map<std::string, std::string>& environment) {
    std::map<std::string, std::string> prefixed;
    for (const auto& [key, value] : environment)
        prefixed.emplace("SIMCTL_CHILD_" + key, value);
    return prefixed;
}

// Names are checked before anything is launched, so a bad one leaves a running copy of the app
// untouched.
void SimDevice::launch(const std::string& bundleId, const std::vector<std::string>& arguments,
                       const std::optional<std::string>& locale,
                       const std::map<std::string, std::string>& environment) const {
    for (const auto& [key, value] : environment) {
        if (!isIdentifier(key)) {
            throw ToolError(
                std::string(codes::badRequest),
                "Environment variable names must be letters, digits and _ (not starting with a digit): \"" +
                    key + "\".");
        }
    }
    // Order matters here: options for simctl stand before the udid, and what follows the bundle id
    // goes to the app. The locale pair comes ahead of the caller's own arguments.
    std::vector<std::string> argv{"launch", "--terminate-running-process", udid_, bundleId};
    if (locale) {
        auto extra = localeArguments(*locale);
        argv.insert(argv.end(), extra.begin(), extra.end());
    }
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // This stays unset when the caller gives no variables, which is distinct from passing an empty
    // map.
    std::optional<std::map<std::string, std::string>> childEnv;
    if (!environment.empty())
        childEnv = childEnvironment(environment);
    try {
        simctl_.run(argv, shortTimeout, childEnv);
    } catch (const ToolError& error) {
        // Callers see one error code for a launch that fails or times out; the hint is carried
        // over as the explanation.
        throw ToolError("launch_failed", error.hint);
    }
}

std::string SimDevice::screenshot() const {
    // The lambda lets the folder be const while a filesystem_error is still turned into a
    // ToolError.
    const PrivateFolder folder = [] {
        try {
            return PrivateFolder("clipmoor-shot");
        } catch (const fs::filesystem_error& error) {
            throw ToolError(
                std::string(codes::internal),
                "Could not make a temporary folder for the screenshot: " + error.code().message());
        }
    }();
    const fs::path file = folder.path() / ("clipmoor-shot-" + simuuid::make() + ".png");
    simctl_.run({"io", udid_, "screenshot", "--type=png", file.string()}, shortTimeout);
    // A link in its place is not followed; anything but a regular file within the cap is refused.
    std::optional<std::string> bytes = readRegularFile(file, maxScreenshotBytes, FollowLinks::no);
    if (!bytes) {
        throw ToolError(
            std::string(codes::internal),
            "The screenshot " + file.string() + " is missing, too large or not a readable PNG file.");
    }
    // The content is moved out of the optional, because returning *bytes as it stands would copy
    // the whole image.
    return std::move(*bytes);
}

}  // namespace clipmoor
