#include "AppFeature/AppDoctor.h"

#include "Identity/BundleVersion.h"

namespace clipmoor {

std::string appVersionText(const std::filesystem::path& bundle) {
    if (auto version = BundleVersion::read(bundle))
        return version->version + " (" + std::to_string(version->build) + ")";
    return "0.0.0 (0)";
}

JSONValue appDoctorCheck(const std::filesystem::path& bundle, const std::string& versionText) {
    const std::string path = bundle.string();
    std::string detail = "Clipmoor " + versionText + " at " + path + ".";
    std::string status = "ok";
    if (!path.starts_with("/Applications/")) {
        status = "warn";
        detail +=
            " Not in /Applications: updates and the MCP command path expect /Applications/Clipmoor.app.";
    }
    return JSONValue::object(
        {{"id", "app"}, {"title", "Clipmoor app"}, {"status", status}, {"detail", detail}});
}

JSONValue doctorReportJSON(const std::vector<JSONValue>& checks) {
    std::vector<const JSONValue*> failed;
    for (const JSONValue& check : checks) {
        const JSONValue* status = check.get("status");
        if (status && status->stringValue() == "fail")
            failed.push_back(&check);
    }
    JSONValue report = JSONValue::object({{"ok", failed.empty()}, {"checks", JSONValue::Array(checks)}});
    if (failed.empty()) {
        report =
            report.setting("summary", JSONValue("All " + std::to_string(checks.size()) + " checks passed."));
        return report;
    }
    report = report.setting("summary", JSONValue(std::to_string(failed.size()) + " of " +
                                                 std::to_string(checks.size()) + " checks failed."));
    const JSONValue& first = *failed.front();
    const JSONValue* detail = first.get("detail");
    report = report.setting("next", detail ? *detail : JSONValue(""));
    if (const JSONValue* error = first.get("error")) {
        if (const JSONValue* fix = error->get("fix"); fix && fix->asArray() && !fix->asArray()->empty())
            report = report.setting("first_fix", fix->asArray()->front());
    }
    return report;
}

JSONValue runDoctor(StudioService& studio, const JSONValue& arguments, const std::optional<std::string>& cwd,
                    const std::filesystem::path& bundle) {
    std::vector<JSONValue> checks = studio.doctor(arguments, cwd);
    checks.insert(checks.begin(), appDoctorCheck(bundle, appVersionText(bundle)));
    return doctorReportJSON(checks);
}

}  // namespace clipmoor
