/*
 * Builds the doctor report the app hands out: the studio's own checks, preceded by one on where
 * the app bundle lies.
 */
#include "AppFeature/AppDoctor.h"

#include "DemoCore/doctor/DoctorReport.h"
#include "Identity/ApplicationsFolder.h"
#include "Identity/BundleVersion.h"

namespace clipmoor {
DoctorCheck appDoctorCheck(const std::filesystem::path& bundle, const std::string& versionText,
                           const std::filesystem::path& applications) {
    const std::string path = bundle.string();
    DoctorCheck check{"app", "Clipmoor app", DoctorCheck::Status::ok,
                      "Clipmoor " + versionText + " at " + path + ".", std::nullopt};
    // The applications folder itself is not a bundle inside it, so equality warns as well. A
    // misplaced app is a warning, not a failure, and the detail names the expected path.
    if (bundle == applications || !liesInside(bundle, applications)) {
        check.status = DoctorCheck::Status::warn;
        check.detail += " Not in " + applications.string() + ": updates and the MCP command path expect " +
                        installedBundle(applications).string() + ".";
    }
    return check;
}

JSONValue runDoctor(StudioService& studio, const JSONValue& arguments, const std::optional<std::string>& cwd,
                    const std::filesystem::path& bundle, const std::filesystem::path& applications) {
    DoctorReport report{studio.doctor(arguments, cwd)};
    // Inserted at the front, so the app's check is read before the studio's.
    report.checks.insert(report.checks.begin(),
                         appDoctorCheck(bundle, BundleVersion::text(bundle), applications));
    return report.json();
}

}  // namespace clipmoor
