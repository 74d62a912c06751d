/*
 * Turns the files written by an export run into rows with a title, an optional file, a line of
 * detail and the messages of failed checks, then sums those rows up as text. Videos and stills
 * pass through their own of() overload but end in the same row type, so counting, summary and
 * reveal folder need not tell them apart. A row's condition follows from its file and its messages
 * alone, and the counts build on it.
 */
#include "AppModels/editor/ExportResults.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "AppModels/text/CountText.h"
#include "AppModels/text/DurationText.h"

namespace clipmoor {

namespace {

constexpr const char* separator = " \u00B7 ";

std::string size(std::int64_t width, std::int64_t height) {
    return std::to_string(width) + "\u00D7" + std::to_string(height);
}

// The error as the user reads it: the code of a file that failed its checks becomes words; any other
// error is already the hint of what stopped the output.
std::string errorText(const std::string& error) {
    return error == "validation_failed" ? "The written file broke the preset's rules and was removed."
                                        : error;
}

// Minutes, a colon and the seconds to a tenth, two integer digits ("0:12.3"); rounded to the tenth
// first so 59.96 s reads 1:00.0.
std::vector<std::string> messages(const ValidationReport& report) {
    // Report order is kept. An empty list is what lets condition() call a row with a file fine.
    std::vector<std::string> out;
    for (const auto& failure : report.failures)
        out.push_back(failure.message);
    return out;
}

}  // namespace

std::string videoFacts(const MediaInfo& info) {
    // The size is always there; a rate or length that is not finite or is out of bounds drops out
    // together with its separator. 1920 by 1080 at 29.97 starts "1920×1080 · 30 fps".
    std::string facts = size(info.width, info.height);
    // Far beyond any real rate or length, and never cast out of range.
    if (std::isfinite(info.fps) && std::abs(info.fps) < 1e9)
        facts += separator + std::to_string(std::llround(info.fps)) + " fps";
    if (std::isfinite(info.durationSeconds) && std::abs(info.durationSeconds) < 1e12)
        facts += separator + durationText(info.durationSeconds * 1000, true);
    return facts;
}

ExportResultRow ExportResultRow::of(const ExportedFile& file) {
    // An error takes precedence over the file's facts; with neither, the detail stays empty.
    ExportResultRow row{file.preset, file.url, {}, messages(file.report)};
    if (file.error)
        row.detail = errorText(*file.error);
    else if (file.info)
        row.detail = videoFacts(*file.info);
    return row;
}

ExportResultRow ExportResultRow::of(const MediaStudio::StillFile& file) {
    ExportResultRow row{file.preset, file.file, {}, messages(file.report)};
    // Same precedence as for videos. Any type other than "public.png" is shown as JPEG.
    if (file.error)
        row.detail = errorText(*file.error);
    else if (file.info)
        row.detail = size(file.info->width, file.info->height) + separator +
                     (file.info->type == "public.png" ? "PNG" : "JPEG");
    return row;
}

std::string ExportResultRow::id() const {
    // The path keeps rows of one preset apart when they have different files; a row without a file
    // is identified by its title alone.
    return title + (url ? url->string() : std::string());
}

ExportResultRow::Condition ExportResultRow::condition() const {
    // A missing file outranks everything else, whatever messages the report holds. needsLook
    // therefore means that a file exists but some check failed.
    if (!url)
        return Condition::failed;
    return failures.empty() ? Condition::fine : Condition::needsLook;
}

std::string ExportResultRow::name() const {
    return url ? url->filename().string() : title;
}

std::vector<ExportResultRow> exportResultRows(const std::vector<ExportedFile>& videos,
                                              const std::vector<MediaStudio::StillFile>& stills) {
    std::vector<ExportResultRow> rows;
    for (const auto& file : videos)
        rows.push_back(ExportResultRow::of(file));
    for (const auto& file : stills)
        rows.push_back(ExportResultRow::of(file));
    return rows;
}

std::size_t failedCount(const std::vector<ExportResultRow>& rows) {
    // Counts rows that need a look as well as those without a file.
    return static_cast<std::size_t>(std::ranges::count_if(rows, [](const ExportResultRow& row) {
        return row.condition() != ExportResultRow::Condition::fine;
    }));
}

double exportProgressValue(const std::map<std::string, double>& progress, std::size_t selectedPresets) {
    // Returns early so that no entries and no selection cannot divide zero by zero.
    if (progress.empty())
        return 0;
    double sum = 0;
    for (const auto& [preset, share] : progress)
        sum += share;
    // Presets that have not reported yet count as 0: shares of 1.0 and 0.5 with three presets
    // selected give 0.5. Taking the larger count keeps the mean from passing 1 when more entries
    // than selected presets report shares up to 1.
    return sum / static_cast<double>(std::max(selectedPresets, progress.size()));
}

std::string exportingText(std::size_t items) {
    return "Exporting " + countText(items, "item", "items") + "\u2026";
}

std::string exportSummary(const std::vector<ExportResultRow>& rows) {
    const std::size_t failed = failedCount(rows);
    // Five rows of which two are not fine read "3 exported, 2 need a look".
    if (failed > 0)
        return std::to_string(rows.size() - failed) + " exported, " + std::to_string(failed) + " need a look";
    return "Exported " + std::to_string(rows.size()) + (rows.size() == 1 ? " file" : " files");
}

std::optional<std::filesystem::path> exportRevealFolder(const std::vector<ExportResultRow>& rows) {
    // The first row with a file decides, even if later files lie in other folders; rows without
    // one are skipped.
    for (const auto& row : rows)
        if (row.url)
            return row.url->parent_path();
    return std::nullopt;
}

}  // namespace clipmoor
