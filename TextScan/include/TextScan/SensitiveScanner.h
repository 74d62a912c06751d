#pragma once
// Finds private text on screen in a take's recording (e-mail addresses, phone and card numbers, API
// keys) and returns time-ranged regions to hide. The recording is sampled every 250 ms in ascending
// order; a sample whose small grey thumbnail matches the last recognised one is skipped; the others
// are recognised in parallel on the blocking-work pool and their hits put back in time order before
// the tracker merges them into regions.
//
// The text a region was found for stays in memory only: it is never logged nor put in an error.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "DemoCore/documents/Redaction.h"
#include "DemoCore/documents/TakeLog.h"
#include "DemoCore/process/Blocking.h"
#include "DemoCore/text/AutoRedactTracker.h"
#include "MediaIO/Bitmap.h"
#include "TextScan/TextRecognizer.h"

namespace clipmoor {

class SensitiveScanner {
  public:
    static constexpr double intervalMs = 250;
    // A sampled frame may come from this long before its time.
    static constexpr double toleranceBeforeMs = 250;
    // Regions start this long before the sample that saw them.
    static constexpr double leadMs = 250;
    // Width of the change thumbnail, and the grey difference a byte must exceed to count as changed.
    static constexpr int thumbnailWidth = 320;
    static constexpr int changeThreshold = 20;

    // What one scan did, for figures and tests.
    struct Counts {
        int sampled = 0;     // sample times
        int decoded = 0;     // samples with a picture
        int recognized = 0;  // pictures read for text
    };

    // The picture shown at a time (upright, full size), or none when the recording has no frame
    // for it. Called at ascending times from the scanning thread; may throw to end the scan.
    using FrameAt = std::function<std::optional<Bitmap>(double tMs)>;

    // Recognition runs on `pool` with recognisers from `recognizers`; both outlive the scanner.
    SensitiveScanner(TextRecognizers& recognizers, BlockingPool& pool);

    // Blocking: call it from a thread that is not one of the pool's. Throws the media layer's
    // errors for a recording that cannot be read, ToolError "bad_request" when no sampled frame
    // decodes, and the recogniser's errors; nothing is returned then.
    std::vector<AutoRedact::Found> scan(const std::filesystem::path& recording, const TakeLog& log,
                                        Counts* counts = nullptr) const;
    // The same over any picture source, for a recording of `lengthMs` (≤ 0 or not finite: the log's).
    std::vector<AutoRedact::Found> scan(const FrameAt& frames, double lengthMs, const TakeLog& log,
                                        Counts* counts = nullptr) const;

    // The hits in one upright picture that is width × height points large; blocking.
    std::vector<AutoRedactTracker::Hit> recognize(const ImageView& image, double width, double height) const;

    // 0, 250, 500 … ms: every time below the larger of 1 and the length.
    static std::vector<double> sampleTimes(double lengthMs);
    // The picture averaged down to 320 × h grey (h keeps the shape, at least 1); none for an empty one.
    static std::optional<std::vector<std::uint8_t>> changeThumbnail(const ImageView& image);
    // Same length and no byte more than 20 apart.
    static bool looksUnchanged(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);
    // Video pixels per point of a take (at least 0.01).
    static double pixelsPerPoint(const TakeLog& log, double videoWidth);
    // How much a picture is scaled for recognition. Tesseract reads small text poorly and large
    // text no better: frames of fewer than 2 pixels per point are enlarged to 3, frames of more than
    // 2.5 reduced to 2.5 (3× phone frames read more reliably so), the others kept.
    static double recognitionScale(double pixelsPerPoint);

  private:
    TextRecognizers& recognizers_;
    BlockingPool& pool_;
};

}  // namespace clipmoor
