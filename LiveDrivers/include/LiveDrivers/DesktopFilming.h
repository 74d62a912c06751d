#pragma once
// What the desktop driver films with on this machine's X display: the window recorder of a take
// and still pictures of the app's window.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "LiveDrivers/MacAppDriver.h"

namespace clipmoor::DesktopFilming {

// A window recorder at 60 frames a second on the default display.
std::shared_ptr<FilmingRecorder> windowRecorder(std::int32_t pid, bool trackPointer,
                                                std::function<void()> prepare);

// PNG bytes of the app's window at most `width` pixels wide. Throws ToolError "window_offscreen"
// when the app shows no window, and "driver" when the display cannot be reached.
std::vector<std::uint8_t> windowScreenshot(std::int32_t pid, std::int64_t width);

}  // namespace clipmoor::DesktopFilming
