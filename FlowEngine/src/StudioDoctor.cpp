// The studio's rows of the doctor tool: the machine's rows from the environment, the folders the
// studio works in, and what the studio is doing now.

#include "DemoCore/json/JSONCoding.h"
#include "FlowEngine/Studio.h"

namespace clipmoor {
namespace {

// Builds the doctor tool's answer as a list of rows in a fixed order, with the session row last.
// The platform argument decides which machine rows are asked for and how a failed permission is
// graded. Those rows come from `environment_`; without it, only the folder and session rows are
// returned. The two helpers at the end each condense several facts into one row: one asks about
// three folders, the other reads a locked snapshot of what the studio has reported.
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

std::vector<DoctorCheck> Studio::doctor(const JSONValue& arguments, const std::optional<std::string>& cwd) {
    // A call with no arguments arrives as null and is decoded as an empty object, so it gets the
    // same defaults as `{}`.
    const DoctorArgs args =
        decodeArguments<DoctorArgs>(arguments.isNull() ? JSONValue(JSONValue::Object{}) : arguments);
    const std::string platform = args.platform.value_or("all");
    // The match is exact, so "iOS" is refused. This happens before any check runs.
    if (platform != "ios" && platform != "macos" && platform != "all")
        throw ToolError(std::string(codes::badRequest), "platform must be ios, macos or all.");
    // True for both "ios" and "all"; the tests below that need "ios" alone compare the string
    // instead.
    const bool ios = platform != "macos";
    // Without a caller directory, home stands in, both for the folder row and for resolving a
    // relative project path.
    const std::filesystem::path directory = cwd ? std::filesystem::path(*cwd) : home_;

    std::vector<DoctorCheck> rows;
    if (environment_) {
        const std::vector<std::filesystem::path> disks{settings_.derivedDataRoot, settings_.libraryRoot,
                                                       home_ / "Library/Developer/CoreSimulator"};
        rows = environment_->environmentChecks(platform == "ios"   ? EnvironmentChecks::IOSRows::required
                                               : platform == "all" ? EnvironmentChecks::IOSRows::whereFilmable
                                                                   : EnvironmentChecks::IOSRows::none,
                                               disks);
    }
    // Outside the `environment_` test, because this row depends only on the studio's own settings
    // and folders.
    rows.push_back(folderAccessCheck(directory));
    if (environment_) {
        if (ios)
            rows.push_back(environment_->automationToolCheck());
        DoctorCheck permissions = environment_->permissionsCheck();
        // A failed permission stays a failure only for "macos". With "ios" it becomes a skip and
        // with "all" a warning, and the original detail is kept after the added sentence. Any
        // other status passes through unchanged.
        if (permissions.status == DoctorCheck::Status::fail && platform != "macos") {
            const bool forIOS = platform == "ios";
            permissions.status = forIOS ? DoctorCheck::Status::skip : DoctorCheck::Status::warn;
            permissions.detail =
                (forIOS ? "Not needed for iOS takes. " : "Needed for Mac takes only. ") + permissions.detail;
        }
        rows.push_back(std::move(permissions));
        if (platform != "ios")
            rows.push_back(environment_->displaysCheck());
        if (args.project) {
            // An absolute project path replaces `directory` under the rules of `/`. Normalising is
            // textual: `a/../b` becomes `b` without looking at the disk.
            const std::string path = (directory / *args.project).lexically_normal().string();
            const std::optional<std::vector<std::string>> schemes = environment_->schemes(path);
            std::optional<std::string> scheme = args.scheme;
            // When the caller names no scheme, the first one listed is used for the check.
            if (!scheme && schemes && !schemes->empty())
                scheme = schemes->front();
            // The scheme list is handed over only when the caller chose the scheme; one picked
            // from that list has nothing to be compared with.
            const std::optional<ToolError> problem =
                environment_->projectProblem(path, scheme, args.scheme ? schemes : std::nullopt);
            if (problem) {
                rows.push_back(DoctorCheck::failing("project", "Project", *problem, false));
            } else {
                std::string names;
                for (const std::string& name : schemes.value_or(std::vector<std::string>{}))
                    names += (names.empty() ? "" : ", ") + name;
                rows.push_back(DoctorCheck{
                    "project", "Project", DoctorCheck::Status::ok, path + ": schemes " + names + ".", {}});
            }
        }
    }
    rows.push_back(sessionCheck());
    return rows;
}

// Asks about all three folders even after a refusal, but reports only the first refusal in array
// order: if the library and the working directory are both refused, the row names the library.
DoctorCheck Studio::folderAccessCheck(const std::filesystem::path& directory) {
    const std::pair<const char*, std::filesystem::path> folders[] = {
        {"library", settings_.libraryRoot},
        {"build cache", settings_.derivedDataRoot},
        {"working directory", directory}};
    std::optional<ToolError> first;
    std::string firstLabel;
    std::string readable;
    for (const auto& [label, path] : folders) {
        std::optional<ToolError> refused;
        if (folders_)
            refused = folders_->check(path.string(), FolderAccess::callerTimeout);
        if (refused && !first) {
            first = std::move(refused);
            firstLabel = label;
        }
        readable += (readable.empty() ? "" : ", ") + std::string(label) + " " + path.string();
        // Where the library folder came from, and why the setting was passed over when it was.
        if (std::string_view(label) == "library" && !settings_.libraryRootNote.empty())
            readable += " (" + settings_.libraryRootNote + ")";
    }
    if (first) {
        // The label goes in front of the hint because the row covers three folders, giving for
        // example "build cache: " and then the hint.
        return DoctorCheck::failing("folders", "Folder access",
                                    first->withHint(firstLabel + ": " + first->hint), false);
    }
    // Readable folders still give a warning when the configured library folder was passed over,
    // since takes then live somewhere other than the setting says.
    return DoctorCheck{"folders",
                       "Folder access",
                       settings_.libraryRootPassedOver ? DoctorCheck::Status::warn : DoctorCheck::Status::ok,
                       readable + " readable.",
                       {}};
}

DoctorCheck Studio::sessionCheck() const {
    Reported reported;
    {
        // The lock covers only the copy, so the text below is built from one consistent snapshot
        // without holding up other users of `reported_`.
        std::lock_guard lock(stateMutex_);
        reported = reported_;
    }
    const std::optional<SessionOwner> owner = currentOwner();
    std::string detail;
    if (reported.sessionId) {
        detail = "Session " + *reported.sessionId + " (" + reported.appName.value_or("");
        if (owner && owner->caller.client)
            detail += ", prepared by " + *owner->caller.client;
        detail += ")";
    } else {
        detail = "No app prepared";
    }
    if (reported.takeId)
        detail += ", take " + *reported.takeId + " recording";
    // The status is ok on each path, since having no app prepared is a normal state. A full detail
    // reads like "Session S (App, prepared by C), take T recording."
    return DoctorCheck{"session", "Session", DoctorCheck::Status::ok, detail + ".", {}};
}

}  // namespace clipmoor
