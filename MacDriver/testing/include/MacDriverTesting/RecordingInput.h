#pragma once
// Input that records what it was asked to do, for tests of the code that drives an app. Keys fail
// with the focus error while `focused` is false.

#include <mutex>
#include <string>
#include <vector>

#include "MacDriver/MacInput.h"

namespace clipmoor::testing {

class RecordingInput final : public MacInput {
  public:
    struct Call {
        std::string kind;  // "move", "click", "drag", "scroll", "type", "key"
        Point at;
        Point to;  // drag end
        std::int32_t dx = 0;
        std::int32_t dy = 0;
        bool restoringPointer = false;
        std::string text;
        MacKeys::Shortcut key;
    };

    bool focused = true;

    void movePointer(Point to) override { record({"move", to}); }
    void click(Point at, bool restoringPointer) override {
        Call call{"click", at};
        call.restoringPointer = restoringPointer;
        record(call);
    }
    void drag(Point from, Point to, double, bool restoringPointer) override {
        Call call{"drag", from, to};
        call.restoringPointer = restoringPointer;
        record(call);
    }
    void scroll(std::int32_t dx, std::int32_t dy, Point at, bool restoringPointer) override {
        Call call{"scroll", at};
        call.dx = dx;
        call.dy = dy;
        call.restoringPointer = restoringPointer;
        record(call);
    }
    void type(std::string_view text, const KeyTarget& target, std::chrono::duration<double>) override {
        if (!focused)
            throw keyFocusError(target);
        Call call{"type"};
        call.text = std::string(text);
        record(call);
    }
    void postKey(const MacKeys::Shortcut& key, const KeyTarget& target) override {
        if (!focused)
            throw keyFocusError(target);
        Call call{"key"};
        call.key = key;
        record(call);
    }

    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    void record(const Call& call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
    }

    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

}  // namespace clipmoor::testing
