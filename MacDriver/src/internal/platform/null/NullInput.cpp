// Input for a build or session without a desktop: every operation fails, since nothing can be sent.

#include "MacDriver/MacInput.h"

namespace clipmoor {
namespace {

[[noreturn]] void nothingSent() {
    throw ToolError("driver", "No X display with the XTEST extension is available, so no input can be sent.");
}

class NullInput final : public MacInput {
  public:
    void movePointer(Point) override { nothingSent(); }
    void click(Point, bool) override { nothingSent(); }
    void drag(Point, Point, double, bool) override { nothingSent(); }
    void scroll(std::int32_t, std::int32_t, Point, bool) override { nothingSent(); }
    void type(std::string_view, const KeyTarget&, std::chrono::duration<double>) override { nothingSent(); }
    void postKey(const MacKeys::Shortcut&, const KeyTarget&) override { nothingSent(); }
};

}  // namespace

std::shared_ptr<MacInput> makeNullInput() {
    return std::make_shared<NullInput>();
}

ToolError keyFocusError(const KeyTarget& target) {
    return ToolError("driver", target.name + " does not have the keyboard focus.");
}

}  // namespace clipmoor
