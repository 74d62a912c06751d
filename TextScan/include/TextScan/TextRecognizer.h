#pragma once
// Reading the text lines of a picture (the on-device text recognition the private-text scanner
// needs). A recogniser is costly to start and serves one thread at a time, so recognisers are kept
// in a TextRecognizers set and lent to whichever worker needs one.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/geometry/Geometry.h"

namespace clipmoor {

// A grey picture: `height` rows of `width` bytes, rows `bytesPerRow` apart, 0 black, 255 white.
struct GreyImage {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t bytesPerRow = 0;
};

// One recognised line. Boxes are in the picture's pixels, top-left origin.
struct RecognizedLine {
    std::string text;  // UTF-8
    Rect box;
    // The box of each UTF-16 code unit of `text` (both units of a pair carry the same box); absent
    // where the recogniser gave none, as for the spaces it puts between words.
    std::vector<std::optional<Rect>> unitBoxes;

    friend bool operator==(const RecognizedLine&, const RecognizedLine&) = default;
};

class TextRecognizer {
  public:
    virtual ~TextRecognizer() = default;
    // The lines of the picture in reading order. Throws ToolError "internal" when recognition fails.
    virtual std::vector<RecognizedLine> recognize(const GreyImage& image) = 0;
};

// Makes a recogniser; throws ToolError "internal" "Text recognition is not available: <reason>."
using TextRecognizerMaker = std::function<std::unique_ptr<TextRecognizer>()>;

// The recognisers of a process: made on demand, one per thread that needs one at the same time,
// and kept for reuse. Thread-safe.
class TextRecognizers {
  public:
    explicit TextRecognizers(TextRecognizerMaker maker);
    ~TextRecognizers();
    TextRecognizers(const TextRecognizers&) = delete;
    TextRecognizers& operator=(const TextRecognizers&) = delete;

    // A recogniser for the holder's sole use, returned to the set when the lease ends.
    class Lease {
      public:
        Lease(TextRecognizers& owner, std::unique_ptr<TextRecognizer> recognizer);
        ~Lease();
        Lease(Lease&&) noexcept;
        Lease& operator=(Lease&&) = delete;
        TextRecognizer& operator*() const { return *recognizer_; }
        TextRecognizer* operator->() const { return recognizer_.get(); }

      private:
        TextRecognizers* owner_;
        std::unique_ptr<TextRecognizer> recognizer_;
    };

    // An idle recogniser, or a new one from the maker (whose error is thrown).
    Lease lease();
    // Recognisers made so far.
    std::size_t made() const;

  private:
    void giveBack(std::unique_ptr<TextRecognizer> recognizer) noexcept;

    TextRecognizerMaker maker_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<TextRecognizer>> idle_;
    std::size_t made_ = 0;
};

}  // namespace clipmoor
