#include "AppFeature/AppDoctor.h"

#include "DemoCore/doctor/DoctorReport.h"
#include "DemoCore/json/JSONCoding.h"
#include "Identity/BundleVersion.h"

namespace clipmoor {
namespace {

struct DoctorArgs {
    std::optional<std::string> platform;
    std::optional<std::string> project;
    std::optional<std::string> scheme;

    static auto jsonFields() {
        return std::tuple{json::field("platform", &DoctorArgs::platform),
                          json::field("project", &DoctorArgs::project),
                          json::field("scheme", &DoctorArgs::scheme)};
    }
};

}  // namespace

std::string appVersionText(const std::filesystem::path& bundle) {
    if (auto version = BundleVersion::read(bundle))
        return version->description();
    return "0.0.0 (0)";
}

DoctorCheck appDoctorCheck(const std::filesystem::path& bundle, const std::string& versionText) {
    const std::string path = bundle.string();
    DoctorCheck check{"app", "Clipmoor app", DoctorCheck::Status::ok,
                      "Clipmoor " + versionText + " at " + path + ".", std::nullopt};
    if (!path.starts_with("/Applications/")) {
        check.status = DoctorCheck::Status::warn;
        check.detail +=
            " Not in /Applications: updates and the MCP command path expect /Applications/Clipmoor.app.";
    }
    return check;
}

JSONValue runDoctor(StudioService& studio, const JSONValue& arguments, const std::optional<std::string>& cwd,
                    const std::filesystem::path& bundle) {
    DoctorReport report{studio.doctor(arguments, cwd)};
    report.checks.insert(report.checks.begin(), appDoctorCheck(bundle, appVersionText(bundle)));
    return report.json();
}

std::vector<DoctorCheck> environmentDoctor(const EnvironmentChecks& checks, const JSONValue& arguments) {
    DoctorArgs args;
    try {
        args = json::decode<DoctorArgs>(arguments.isNull() ? JSONValue(JSONValue::Object{}) : arguments);
    } catch (const json::DecodingError& error) {
        throw ToolError("bad_request", std::string("Invalid argument ") + error.what());
    }
    const std::string platform = args.platform.value_or("ios");
    if (platform != "ios" && platform != "macos" && platform != "all")
        throw ToolError("bad_request", "platform must be ios, macos or all.");
    return checks.run(platform != "macos");
}

}  // namespace clipmoor
