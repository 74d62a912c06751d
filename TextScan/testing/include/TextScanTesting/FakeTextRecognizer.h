#pragma once
// A scripted text recogniser: a script turns each picture it is given into lines, so tests decide
// what is "on screen" from the picture itself (recognition may run on several threads at once, in
// any order). It records the size of every picture it reads.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "TextScan/TextRecognizer.h"

namespace clipmoor::testing {

using RecognitionScript = std::function<std::vector<RecognizedLine>(const GreyImage&)>;

// What the recognisers of one maker saw, shared by all of them.
class RecognitionLog {
  public:
    void record(int width, int height);
    int calls() const;
    std::vector<std::pair<int, int>> sizes() const;  // in the order read
    int mostAtOnce() const { return mostAtOnce_.load(); }

    // Counts the recognitions running at once while one lives.
    class Running {
      public:
        explicit Running(RecognitionLog& log);
        ~Running();
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

      private:
        RecognitionLog& log_;
    };

  private:
    mutable std::mutex mutex_;
    std::vector<std::pair<int, int>> sizes_;
    std::atomic<int> running_{0};
    std::atomic<int> mostAtOnce_{0};
};

class FakeTextRecognizer final : public TextRecognizer {
  public:
    FakeTextRecognizer(RecognitionScript script, std::shared_ptr<RecognitionLog> log);
    std::vector<RecognizedLine> recognize(const GreyImage& image) override;

  private:
    RecognitionScript script_;
    std::shared_ptr<RecognitionLog> log_;
};

// A maker of fake recognisers that share one script and one log.
TextRecognizerMaker fakeRecognizers(RecognitionScript script, std::shared_ptr<RecognitionLog> log);

// A line at `box` whose characters share the box's width evenly, one box per UTF-16 unit (ASCII
// text), spaces without a box.
RecognizedLine fakeLine(const std::string& text, Rect box);

// The grey level at the picture's top-left pixel, which test frames use to say which screen they are.
int topLeftGrey(const GreyImage& image);

}  // namespace clipmoor::testing
