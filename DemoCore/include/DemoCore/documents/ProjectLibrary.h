#pragma once
// The take library on disk: one folder per project (named by its slug) with project.json, its takes
// under takes/{take id}/ and its saved flows under flows/{flow slug}.yaml. The library keeps no
// cache: every listing reads the documents anew.
//
// Every slug and take id that becomes a path must be one safe path component; anything else is
// refused with ToolError "bad_request", so paths stay under the root. Listings and lookups use the
// folder names found on disk, never a slug stored inside a document.

//
// Its users see only paths and names here: the records it reads are declared, not defined, so a
// file that works with paths does not compile every take record. Include Project.h or TakeLog.h to
// use the records that the listings return.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace clipmoor {

struct FlowTarget;
struct Project;
struct ProjectEntry;  // Project.h
struct TakeLog;
struct FoundTake;  // TakeLog.h

class ProjectLibrary {
  public:
    explicit ProjectLibrary(std::filesystem::path root) : root_(std::move(root)) {}

    const std::filesystem::path& root() const { return root_; }

    // Lower-cased, runs of ASCII letters and digits joined by "-", at most 60 characters; "untitled"
    // when nothing is left.
    static std::string slug(std::string_view text);

    std::filesystem::path projectDirectory(std::string_view projectSlug) const;
    // The folder that holds the project's take folders.
    std::filesystem::path takesDirectory(std::string_view projectSlug) const;
    std::filesystem::path takeDirectory(std::string_view projectSlug, std::string_view takeId) const;
    std::filesystem::path renderURL(std::string_view projectSlug, std::string_view takeId) const;
    std::filesystem::path exportsDirectory(std::string_view projectSlug, std::string_view takeId) const;
    std::filesystem::path flowURL(std::string_view projectSlug, std::string_view flowName) const;

    // The stored record with the target added when new, or a fresh record when there is no
    // project.json; written back every time. A project.json that is not JSON or not a project is
    // first moved aside (project.json.corrupt-<time>); one that cannot be read or is of a newer
    // schema is reported and left alone.
    Project openProject(const std::string& name, const FlowTarget& target,
                        std::chrono::system_clock::time_point createdAt) const;

    using ProjectEntry = clipmoor::ProjectEntry;
    // Every readable project, newest created_at first.
    std::vector<ProjectEntry> projectEntries() const;
    std::vector<Project> projects() const;
    // Every readable take log of the project, highest take id first.
    std::vector<TakeLog> takes(std::string_view projectSlug) const;
    // The names of the project's saved flows (without ".yaml"), ascending.
    std::vector<std::string> flowNames(std::string_view projectSlug) const;

    using FoundTake = clipmoor::FoundTake;
    // The take from the newest project that holds a readable log under that id. When the only
    // logs under that id are over the document cap or damaged, throws the first one's ToolError
    // ("document_too_large", "document_damaged", naming the file), so the caller reports it rather
    // than a missing take.
    std::optional<FoundTake> findTake(std::string_view takeId) const;
    // The readable takes of the project folder, highest take id first, each with the folder's name
    // as its project. A log whose take_id is not the name of its own folder is left out, so the
    // paths built from a listed take always lead back to the files it was read from.
    std::vector<FoundTake> takeEntries(std::string_view projectFolder) const;

    struct FoundFlow {
        std::string project;
        std::filesystem::path path;
    };
    // In the named project only, or else in every project, newest first.
    std::optional<FoundFlow> findFlow(std::string_view flowName,
                                      const std::optional<std::string>& projectName) const;

    // "take-" and the local time as yyyyMMdd-HHmmss, with "-2", "-3", ... when taken. The take's
    // folder is created here (0700, like every folder the library makes), atomically, so two takes
    // started in the same second never share an id.
    std::string newTakeId(std::string_view projectSlug, std::chrono::system_clock::time_point date) const;

    // Removes the pending files that writers killed before they finished left in the library's folders
    // (documents, flows, recordings, exports); live writers' files stay. Never throws; returns how many
    // went.
    std::size_t removeAbandonedPendingFiles() const;

  private:
    // Creates the folder and the missing ones above it, 0700 from the library's root down (the library
    // is its user's alone); a folder that exists keeps its mode.
    void createFolders(const std::filesystem::path& folder) const;

    // The projects of these folders whose record reads, newest created_at first.
    std::vector<ProjectEntry> readableProjects(std::vector<std::string> folders) const;

    std::filesystem::path root_;
};

}  // namespace clipmoor
