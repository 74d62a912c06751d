// Input for a session without a desktop: pointer operations go nowhere and no app ever holds the
// keyboard focus.

#include "MacDriver/MacInput.h"

namespace clipmoor {
namespace {

class NullInput final : public MacInput {
  public:
    void movePointer(Point) override {}
    void click(Point, bool) override {}
    void drag(Point, Point, double, bool) override {}
    void scroll(std::int32_t, std::int32_t, Point, bool) override {}
    void type(std::string_view, const KeyTarget& target, std::chrono::duration<double>) override {
        throw keyFocusError(target);
    }
    void postKey(const MacKeys::Shortcut&, const KeyTarget& target) override { throw keyFocusError(target); }
};

}  // namespace

std::shared_ptr<MacInput> makeNullInput() {
    return std::make_shared<NullInput>();
}

ToolError keyFocusError(const KeyTarget& target) {
    return ToolError("driver", target.name + " does not have the keyboard focus.");
}

}  // namespace clipmoor
