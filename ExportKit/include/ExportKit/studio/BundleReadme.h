#pragma once
// The README.md of an export folder: every file that was written, with its size and where it goes,
// grouped into App Store, launch-site and social sections, each followed by short upload notes.
// Only a README this writer made is ever replaced, so an export pointed at a repository or any other
// folder of the user's never overwrites their own README.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ExportKit/studio/PresetExport.h"
#include "ExportKit/studio/StillPipeline.h"

namespace clipmoor::BundleReadme {

// The sections in the order they are written; a video preset's `bundleSection` and a still preset's
// group index into it.
inline constexpr std::string_view sectionTitles[] = {"App Store", "Launch sites", "Social"};

// Where a video of this preset goes; none for presets without a destination of their own (the
// README shows their name).
std::optional<std::string_view> videoDestination(std::string_view presetId);

// The upload notes closing a section (0, 1 or 2).
const std::vector<std::string>& sectionNotes(int section);

// The path shown for a file: relative to the folder when it lies inside it, else the full path.
std::string relativePath(const std::filesystem::path& file, const std::filesystem::path& folder);

// The whole README: title line, the "Made with Clipmoor." line and a section for each destination
// that has a written file. Videos and stills without a file or of an unknown preset are left out.
std::string text(const std::string& title, const std::vector<ExportedFile>& videos,
                 const std::vector<StillPipeline::File>& stills, const std::filesystem::path& folder);

// Whether a README's content is one this writer made (its title and "Made with Clipmoor." lines).
bool isOurs(std::string_view content);

// Throws ToolError "bad_request" naming the folder when it holds a README.md (or anything under that
// name) that this writer did not make; a missing README.md passes.
void requireReplaceable(const std::filesystem::path& folder);

// Creates the folder with its missing parents and writes README.md atomically, after the check
// above, with `mode` as PendingFile takes it. Returns the README's path. File system errors pass
// through.
std::filesystem::path write(const std::string& title, const std::vector<ExportedFile>& videos,
                            const std::vector<StillPipeline::File>& stills,
                            const std::filesystem::path& folder, unsigned mode = 0666);

}  // namespace clipmoor::BundleReadme
