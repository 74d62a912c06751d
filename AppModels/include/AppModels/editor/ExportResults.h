#pragma once
// The export results strip as plain values: one row per output of the last run (videos, then
// stills) with its facts, error and failed checks, the failed count, the progress value and the
// strip's texts. Derived afresh from the review model at every refresh; nothing is cached.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AppModels/editor/EditorMedia.h"

namespace clipmoor {

struct ExportResultRow {
    enum class Condition { failed, needsLook, fine };

    std::string title;  // the preset id
    std::optional<std::filesystem::path> url;
    // The output's error (a file removed for failing its checks said in words), else its facts, else
    // empty.
    std::string detail;
    std::vector<std::string> failures;

    static ExportResultRow of(const ExportedFile& file);
    static ExportResultRow of(const MediaStudio::StillFile& file);

    // The title followed by the file's path, no separator.
    std::string id() const;
    Condition condition() const;
    // The file name when a file was kept, else the preset id.
    std::string name() const;
};

std::vector<ExportResultRow> exportResultRows(const std::vector<ExportedFile>& videos,
                                              const std::vector<MediaStudio::StillFile>& stills);
// Rows without a file or with a failed check; each counts once.
std::size_t failedCount(const std::vector<ExportResultRow>& rows);
// The sum of the reported shares over the larger of the ticked presets and the reported ones; 0
// before any report.
double exportProgressValue(const std::map<std::string, double>& progress, std::size_t selectedPresets);
// "Exporting 3 items…".
std::string exportingText(std::size_t items);
// "Exported 1 file", "Exported 2 files", or "2 exported, 1 need a look".
std::string exportSummary(const std::vector<ExportResultRow>& rows);
// The folder holding the first kept file (videos before stills); none when nothing was kept.
std::optional<std::filesystem::path> exportRevealFolder(const std::vector<ExportResultRow>& rows);

// "1920×1080 · 60 fps · 0:24.5"; a rate or length that is not a finite number is left out.
std::string videoFacts(const MediaInfo& info);

}  // namespace clipmoor
