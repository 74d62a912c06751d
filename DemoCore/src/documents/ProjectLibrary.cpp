/*
 * Maps projects, takes and flows to paths under one root folder, and lists, finds and creates them
 * there. A project folder holds project.json, takes/<id>/events.json and flows/<name>.yaml. The
 * methods read the disk on each call, so results follow changes made by other processes. Listings
 * leave out records that cannot be read, whereas openProject and findTake pass certain failures on
 * to the caller.
 */
#include "DemoCore/documents/ProjectLibrary.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "DemoCore/documents/AtomicFile.h"
#include "DemoCore/documents/DocumentCoding.h"
#include "DemoCore/documents/ISO8601.h"
#include "DemoCore/documents/PendingFile.h"
#include "DemoCore/documents/PrivateFolder.h"
#include "DemoCore/documents/SafePathComponent.h"
#include "DemoCore/errors/ToolError.h"
#include "DemoCore/text/UnicodeText.h"

namespace clipmoor {
namespace {

constexpr std::size_t maximumSlugLength = 60;

bool isASCIILetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Entry names of a folder; nothing when it cannot be listed.
std::vector<std::string> entryNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    // An error ends the listing, and the names gathered before it are still returned.
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    return names;
}

bool isMissing(const std::filesystem::filesystem_error& error) {
    return error.code() == std::errc::no_such_file_or_directory;
}

}  // namespace

// Lower-cases the text and joins its runs of ASCII letters and digits with single hyphens: "Login
// Flow (v2)!" becomes "login-flow-v2". Different names can share a slug.
std::string ProjectLibrary::slug(std::string_view text) {
    std::string lower = unicode::lowercased(text);
    std::string joined;
    bool inRun = false;
    // Every byte of a non-ASCII scalar is at least 0x80, so it separates runs like punctuation does.
    for (char c : lower) {
        if (isASCIILetterOrDigit(c)) {
            // Added only when a new run starts after an earlier one, so there is no leading or
            // doubled hyphen.
            if (!inRun && !joined.empty())
                joined.push_back('-');
            joined.push_back(c);
            inRun = true;
        } else {
            inRun = false;
        }
    }
    // Empty text, or text without any ASCII letter or digit, still needs a usable folder name.
    if (joined.empty())
        return "untitled";
    // Only ASCII was kept, so a cut at 60 bytes cannot split a character.
    return joined.substr(0, maximumSlugLength);
}

std::filesystem::path ProjectLibrary::projectDirectory(std::string_view projectSlug) const {
    return appendingComponent(root_, projectSlug, "project");
}

std::filesystem::path ProjectLibrary::takesDirectory(std::string_view projectSlug) const {
    return projectDirectory(projectSlug) / "takes";
}

std::filesystem::path ProjectLibrary::takeDirectory(std::string_view projectSlug,
                                                    std::string_view takeId) const {
    return appendingComponent(takesDirectory(projectSlug), takeId, "take id");
}

std::filesystem::path ProjectLibrary::renderURL(std::string_view projectSlug, std::string_view takeId) const {
    return takeDirectory(projectSlug, takeId) / "render.json";
}

std::filesystem::path ProjectLibrary::exportsDirectory(std::string_view projectSlug,
                                                       std::string_view takeId) const {
    return takeDirectory(projectSlug, takeId) / "exports";
}

std::filesystem::path ProjectLibrary::flowURL(std::string_view projectSlug, std::string_view flowName) const {
    // The flow name is turned into a slug here, while projectSlug must already be one: "Sign Up"
    // is found at flows/sign-up.yaml.
    return projectDirectory(projectSlug) / "flows" / (slug(flowName) + ".yaml");
}

// Opens the project stored under the name's slug, or starts a new one, and makes sure it lists the
// target. An existing project keeps its stored name and creation time, so "My App" and "my-app"
// open the same record.
Project ProjectLibrary::openProject(const std::string& name, const FlowTarget& target,
                                    std::chrono::system_clock::time_point createdAt) const {
    std::string projectSlug = slug(name);
    std::filesystem::path file = projectDirectory(projectSlug) / "project.json";
    std::optional<Project> project;
    try {
        project = DocumentCoding::readProject(file);
    } catch (const std::filesystem::filesystem_error& error) {
        // Only a missing file means a new project. Any other file error is passed on, as carrying
        // on would write a fresh record over one that may be intact.
        if (!isMissing(error))
            throw;
    } catch (const JSONDecodingError&) {
        // Must come before the write below, which puts a new record at this same path.
        moveAside(file, "corrupt", createdAt);
    }
    if (!project)
        project = Project{SchemaVersion::current(), name, projectSlug, iso8601String(createdAt), {}, {}};
    // A target already listed is not added again, so repeated opening does not grow the list.
    if (std::find(project->targets.begin(), project->targets.end(), target) == project->targets.end()) {
        project->targets.push_back(target);
    }
    createFolders(file.parent_path());
    DocumentCoding::writeProject(*project, file);
    return *project;
}

std::vector<ProjectLibrary::ProjectEntry> ProjectLibrary::projectEntries() const {
    return readableProjects(entryNames(root_));
}

std::vector<ProjectLibrary::ProjectEntry> ProjectLibrary::readableProjects(
    std::vector<std::string> folders) const {
    std::vector<ProjectEntry> entries;
    for (auto& folder : folders) {
        try {
            Project project = DocumentCoding::readProject(root_ / folder / "project.json");
            // The folder name is moved only after the read succeeded. It is kept beside the
            // project because the slug in the record need not equal the name of the folder it was
            // found in.
            entries.push_back(ProjectEntry{std::move(folder), std::move(project)});
        } catch (const std::exception&) {
            // An unreadable project is left out of listings.
        }
    }
    // Newest first. createdAt is compared as text, which follows time for stamps from
    // iso8601String since their fields are fixed in width and run from year to second. Equal
    // stamps keep the order of the folder listing.
    std::stable_sort(entries.begin(), entries.end(), [](const ProjectEntry& a, const ProjectEntry& b) {
        return a.project.createdAt > b.project.createdAt;
    });
    return entries;
}

std::vector<Project> ProjectLibrary::projects() const {
    std::vector<Project> out;
    for (auto& entry : projectEntries())
        out.push_back(std::move(entry.project));
    return out;
}

std::vector<TakeLog> ProjectLibrary::takes(std::string_view projectSlug) const {
    const std::filesystem::path folder = takesDirectory(projectSlug);
    std::vector<TakeLog> logs;
    for (const auto& take : entryNames(folder)) {
        try {
            logs.push_back(DocumentCoding::readTakeLog(folder / take / "events.json",
                                                       DocumentCoding::eventsMigrations()));
        } catch (const std::exception&) {
            // An unreadable take is left out of listings.
        }
    }
    // Ids from newTakeId start with a local date and time, so descending text order puts later
    // stamps first. A counter sorts above its base: "take-20240501-101500-2" comes before
    // "take-20240501-101500".
    std::stable_sort(logs.begin(), logs.end(),
                     [](const TakeLog& a, const TakeLog& b) { return a.takeId > b.takeId; });
    return logs;
}

std::vector<FoundTake> ProjectLibrary::takeEntries(std::string_view projectFolder) const {
    // The folder is opened once and each log is then read relative to it.
    const OpenFolder folder(takesDirectory(projectFolder));
    std::vector<FoundTake> found;
    for (const auto& take : entryNames(folder.path())) {
        try {
            TakeLog log = DocumentCoding::readTakeLog(folder, take + "/events.json",
                                                      DocumentCoding::eventsMigrations());
            // A log whose own id differs from its folder name is left out, a check that takes()
            // does not make.
            if (log.takeId == take)
                found.push_back(FoundTake{std::string(projectFolder), std::move(log)});
        } catch (const std::exception&) {
            // An unreadable take is left out of listings.
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const FoundTake& a, const FoundTake& b) { return a.log.takeId > b.log.takeId; });
    return found;
}

std::vector<std::string> ProjectLibrary::flowNames(std::string_view projectSlug) const {
    constexpr std::string_view suffix = ".yaml";
    std::vector<std::string> names;
    for (const auto& file : entryNames(projectDirectory(projectSlug) / "flows")) {
        // The strict comparison drops a file named just ".yaml", which would give an empty flow
        // name.
        if (file.size() > suffix.size() &&
            file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0) {
            names.push_back(file.substr(0, file.size() - suffix.size()));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<ProjectLibrary::FoundTake> ProjectLibrary::findTake(std::string_view takeId) const {
    // logOf joins the id into a path directly, without appendingComponent, so the check has to
    // come before it is used.
    requireSafePathComponent(takeId, "take id");
    auto logOf = [&](const std::string& folder) {
        return root_ / folder / "takes" / std::string(takeId) / "events.json";
    };
    // Only the projects that hold a log under the id are read: a lookup parses one project record
    // and one log, however many the library holds.
    std::vector<std::string> holders;
    for (auto& folder : entryNames(root_)) {
        std::error_code error;
        // symlink_status does not follow links, so even a dangling link counts as a holder here;
        // whether the log can be read is decided below.
        if (std::filesystem::symlink_status(logOf(folder), error).type() !=
                std::filesystem::file_type::not_found &&
            !error)
            holders.push_back(std::move(folder));
    }
    std::optional<ToolError> refusal;
    // Projects come newest first, so if several hold the id, the most recently created one with a
    // readable log wins. A folder whose project.json cannot be read drops out here even though it
    // holds a log.
    for (auto& entry : readableProjects(std::move(holders))) {
        try {
            return FoundTake{entry.folder, DocumentCoding::readTakeLog(logOf(entry.folder),
                                                                       DocumentCoding::eventsMigrations())};
        } catch (const ToolError& error) {
            // The first refusal of these two kinds is kept rather than thrown at once, because
            // another project may still have a readable log under the id. It is thrown only when
            // none has, so the caller learns more than "not found".
            if ((error.code == "document_too_large" || error.code == "document_damaged") && !refusal)
                refusal = error;
        } catch (const std::exception&) {
            // Unreadable there: look on.
        }
    }
    if (refusal)
        throw *refusal;
    return std::nullopt;
}

std::optional<ProjectLibrary::FoundFlow> ProjectLibrary::findFlow(
    std::string_view flowName, const std::optional<std::string>& projectName) const {
    std::vector<std::string> candidates;
    if (projectName) {
        // With a project name only that one folder is tried, and its project.json is not read.
        candidates.push_back(slug(*projectName));
    } else {
        // Without a name the newest project that has the flow wins, and projects that cannot be
        // read are not searched.
        for (auto& entry : projectEntries())
            candidates.push_back(std::move(entry.folder));
    }
    for (auto& candidate : candidates) {
        std::filesystem::path path = flowURL(candidate, flowName);
        std::error_code error;
        if (std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found &&
            !error) {
            return FoundFlow{std::move(candidate), std::move(path)};
        }
    }
    return std::nullopt;
}

std::string ProjectLibrary::newTakeId(std::string_view projectSlug,
                                      std::chrono::system_clock::time_point date) const {
    std::filesystem::path takes = takesDirectory(projectSlug);
    createFolders(takes);
    std::string base = "take-" + localCompactTimestamp(date);
    std::string candidate = base;
    for (int counter = 2;; ++counter) {
        // Creating the folder is what claims the id: mkdir fails on an existing name, so two
        // callers cannot receive the same one. A taken "take-20240501-101500" leads to "-2", then
        // "-3". Failures other than a taken name throw and so end the loop.
        if (createPrivateFolder(takes / candidate))
            return candidate;
        candidate = base + "-" + std::to_string(counter);
    }
}

void ProjectLibrary::createFolders(const std::filesystem::path& folder) const {
    // Above the library, folders are the user's and made as any program makes them.
    if (root_.has_parent_path())
        std::filesystem::create_directories(root_.parent_path());
    // The root itself and what lies below it are made with the private mode where they do not
    // exist yet.
    createPrivateFolders(folder);
}

std::size_t ProjectLibrary::removeAbandonedPendingFiles() const {
    // Below the root: a project (0), its flows or takes (1), a take (2), its exports (3) and the
    // stills or bundle folders in them (4).
    constexpr int deepest = 4;
    // The root is swept separately because the iterator yields only what lies below it.
    std::size_t removed = clipmoor::removeAbandonedPendingFiles(root_);
    std::error_code error;
    std::filesystem::recursive_directory_iterator it(
        root_, std::filesystem::directory_options::skip_permission_denied, error);
    for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        std::error_code typeError;
        // Links are passed over, so the sweep does not reach folders outside the library through
        // them.
        if (it->is_symlink(typeError) || !it->is_directory(typeError))
            continue;
        removed += clipmoor::removeAbandonedPendingFiles(it->path());
        // Entries directly under the root have depth 0. A folder at depth 4 is still swept, but
        // nothing below it is visited.
        if (it.depth() >= deepest)
            it.disable_recursion_pending();
    }
    return removed;
}

}  // namespace clipmoor
