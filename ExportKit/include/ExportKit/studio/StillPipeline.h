#pragma once
// The still pipeline of the media tools: a take's pictures captured at its still moments (or given
// times), hidden where its render document hides them, composed for each screenshot preset, written,
// read back and judged. Its inputs are explicit: the take, the document as the caller scanned it and
// the destination folder, with the user's home, the desktop-app icon seam and the still judge given
// at construction. A single still's failure is recorded in its entry and never ends the run, and a
// rejected still never replaces an earlier file.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/documents/RenderDocument.h"
#include "DemoCore/documents/TakeLog.h"
#include "DemoCore/geometry/FrameDiff.h"
#include "DemoCore/json/JSONValue.h"
#include "ExportKit/stills/ImageInfo.h"
#include "ExportKit/stills/ScreenshotPreset.h"
#include "ExportKit/stills/StillComposition.h"
#include "ExportKit/studio/LoadedTake.h"
#include "ExportKit/validation/ValidationReport.h"
#include "MediaIO/Bitmap.h"

namespace clipmoor {

class StillPipeline {
  public:
    // The app icon of a desktop-app target for its icon-layout stills (none when nothing usable is
    // found).
    using DesktopIcon = std::function<std::optional<Bitmap>(const FlowTarget&)>;
    // Judges a written still against its preset.
    using Judge = std::function<ValidationReport(const ImageInfo&, const ScreenshotPreset&)>;

    struct Inputs {
        // "~" in the agent's paths (an icon file).
        std::filesystem::path home;
        // Empty: icon-layout stills of a desktop app need the agent's `icon`.
        DesktopIcon desktopIcon;
        // Empty: the preset's rules (ImageValidator).
        Judge judge;
    };

    // What a run makes.
    struct Request {
        std::vector<ScreenshotPreset> presets;
        // Raw take times; absent: the take's own still moments.
        std::optional<std::vector<double>> times;
        StillComposer::Style style = StillComposer::Style::raw;  // App Store stills only
        std::optional<std::string> background;
        std::optional<ImageFormat> format;
        std::optional<std::vector<std::string>> headlines;
        std::optional<std::string> headline;
        std::optional<std::string> icon;  // as the agent gave it
    };
    // One still made or attempted.
    struct File {
        std::string preset;
        std::optional<std::filesystem::path> file;  // absent when the still failed
        std::optional<ImageInfo> info;
        ValidationReport report;
        std::optional<std::string> error;

        // {"preset", "file" (path or null), "validation", then "image" and "error" when present}.
        JSONValue json() const;
    };
    struct Result {
        std::vector<File> files;
        std::vector<double> times;  // every time worked from, also those past the first ten
    };

    explicit StillPipeline(Inputs inputs);

    // Captures, redacts, composes, writes, reads back and judges each still once. `document` is the
    // take's render document with any private-text scan already stored. Throws ToolError
    // "bad_request" when there is no frame to capture, and what capturing or hiding throws.
    Result make(const Request& request, const LoadedTake& take, const RenderDocument& document,
                const std::filesystem::path& folder) const;

    // The caption shown at a raw time, as the document edits it; none without steps or when hidden.
    static std::optional<std::string> defaultHeadline(const TakeLog& log, const RenderDocument& document,
                                                      double atMs);
    // Positions of the frames that differ enough from the last kept one (thumbnails in frame order).
    static std::vector<std::size_t> distinctFrames(
        const std::vector<std::optional<FrameDiff::Thumbnail>>& thumbnails);

  private:
    Inputs inputs_;
};

}  // namespace clipmoor
