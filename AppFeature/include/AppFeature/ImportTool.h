#pragma once
// The import_video tool: without a path it lists the user's recent recordings; with one it imports
// the movie as a take of the library (FocusEngine's VideoImporter) and describes the new take for
// the agent. Runs on the router's thread; decoding goes to the blocking-work pool.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AppFeature/Services.h"
#include "DemoCore/documents/ProjectLibrary.h"
#include "DemoCore/process/Blocking.h"
#include "DemoCore/time/Clock.h"
#include "FocusEngine/VideoImporter.h"

namespace clipmoor {

class ImportTool final : public ToolService {
  public:
    static constexpr std::size_t listedRecordings = 12;
    // The end hold of the estimated timeline.
    static constexpr double holdMs = 2500;

    struct Dependencies {
        ProjectLibrary library;
        BlockingPool& pool;
        const Clock& clock;
        // The user's home: "~" in paths, and the base of relative paths without a working folder.
        std::filesystem::path home;
        // Searched for recent recordings, in this order (see recordingFolders).
        std::vector<std::filesystem::path> recordingFolders;
        // The rendered length in seconds of an imported take.
        VideoImporter::Estimate estimate;
    };

    explicit ImportTool(Dependencies dependencies);

    // Throws ToolError "bad_request" for arguments of the wrong type or an unknown platform, and the
    // importer's errors unchanged.
    JSONValue run(const JSONValue& arguments, const std::optional<std::string>& cwd) override;

    // The recorder's subfolder of the videos folder, then the videos folder itself.
    static std::vector<std::filesystem::path> recordingFolders(const std::filesystem::path& videos);

    // "~" and "~/..." expanded against the home; a relative path taken from the working folder when
    // one is given (and not empty), else from the home.
    static std::filesystem::path resolvePath(const std::string& path, const std::optional<std::string>& cwd,
                                             const std::filesystem::path& home);

    // "3. 1.5-1.5 s scroll": the step's number, its start and end in seconds and its note without
    // "imported: ".
    static std::string stepLine(const TakeStep& step);

    // The rendered length in seconds of a take's paced edit: its beats without slow motion, pacing off
    // (no idle speed-up, speed segments or removals), no trim, the raw duration and the end hold.
    static double estimateSeconds(const TakeLog& log);

  private:
    JSONValue listing() const;

    Dependencies dependencies_;
    VideoImporter importer_;
};

}  // namespace clipmoor
