#pragma once
// The rules an exported movie or GIF must meet at its destination. App Previews get App Store
// Connect's rules as failures (size, rate, length, file size, codec, profile and level, stereo audio,
// no decoration, no price or "free" claims in captions) and warnings for risky but accepted facts;
// every other family only gets warnings (loudness, peaks, large GIFs). Stateless and pure.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ExportKit/presets/ExportPreset.h"
#include "ExportKit/validation/ValidationReport.h"

namespace clipmoor {

// The facts of a planned render that a prediction needs.
struct PlannedRender {
    int width = 0;  // the output's
    int height = 0;
    int fps = 30;
    bool decorated = false;
    std::int64_t frameCount = 0;
    std::vector<std::string> captions;  // cue texts in order
    double contentWidth = 0;            // the recording's rectangle inside the output, in output pixels
    double contentHeight = 0;
};

namespace AppPreviewValidator {

inline constexpr std::int64_t maxFileBytes = 524288000;
inline constexpr std::int64_t maxLevel = 40;
inline constexpr std::int64_t highProfile = 100;
inline constexpr std::int64_t gifWarnBytes = 10485760;

ValidationReport validate(const PreviewCandidate& candidate, const ExportPreset& preset);

// The candidate a render would give with this resolved preset (no file size, no loudness).
PreviewCandidate predict(const PlannedRender& plan, const ExportPreset& preset);
// The prediction validated, with the length-target finding (if any) as the last warning.
ValidationReport validate(const PlannedRender& plan, const ExportPreset& preset,
                          std::optional<double> lengthTarget);

}  // namespace AppPreviewValidator

}  // namespace clipmoor
