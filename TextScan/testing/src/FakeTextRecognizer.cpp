/*
 * Stands in for real recognition in tests by passing each picture to a script, while a shared log
 * records picture sizes and how many recognitions overlap. The log's list is guarded by a mutex
 * and its running counts are atomic, so recognisers on several threads can share it.
 */
#include "TextScanTesting/FakeTextRecognizer.h"

#include <algorithm>

namespace clipmoor::testing {

void RecognitionLog::record(int width, int height) {
    std::lock_guard lock(mutex_);
    sizes_.emplace_back(width, height);
}

int RecognitionLog::calls() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(sizes_.size());
}

std::vector<std::pair<int, int>> RecognitionLog::sizes() const {
    std::lock_guard lock(mutex_);
    return sizes_;
}

RecognitionLog::Running::Running(RecognitionLog& log) : log_(log) {
    const int now = ++log_.running_;
    int most = log_.mostAtOnce_.load();
    // Raises the maximum without a lock. A failed exchange reloads most, so if this thread has 3
    // and another has just stored 4, the loop ends and 4 stays.
    while (now > most && !log_.mostAtOnce_.compare_exchange_weak(most, now)) {
    }
}

RecognitionLog::Running::~Running() {
    --log_.running_;
}

FakeTextRecognizer::FakeTextRecognizer(RecognitionScript script, std::shared_ptr<RecognitionLog> log)
    : script_(std::move(script)), log_(std::move(log)) {}

std::vector<RecognizedLine> FakeTextRecognizer::recognize(const GreyImage& image) {
    RecognitionLog::Running running(*log_);
    log_->record(image.width, image.height);
    return script_(image);
}

TextRecognizerMaker fakeRecognizers(RecognitionScript script, std::shared_ptr<RecognitionLog> log) {
    return [script = std::move(script), log = std::move(log)] {
        return std::make_unique<FakeTextRecognizer>(script, log);
    };
}

RecognizedLine fakeLine(const std::string& text, Rect box) {
    RecognizedLine line{text, box, {}};
    // For "ab cd" in a box 50 wide each character gets 10; the space has no box but keeps its
    // place, so "c" starts 30 from the left.
    const double each = text.empty() ? 0 : box.width / static_cast<double>(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ')
            line.unitBoxes.emplace_back();
        else
            line.unitBoxes.emplace_back(Rect(box.x + each * static_cast<double>(i), box.y, each, box.height));
    }
    return line;
}

int topLeftGrey(const GreyImage& image) {
    return image.data && image.width > 0 && image.height > 0 ? image.data[0] : -1;
}

}  // namespace clipmoor::testing
