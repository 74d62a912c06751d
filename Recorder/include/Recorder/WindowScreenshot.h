#pragma once
// One still picture of an app's window as PNG bytes: the window's composed picture (its own windows
// only), scaled down by area average to at most the wanted width, never up.

#include <cstdint>
#include <string>

#include "X11Desktop/BGRAFrame.h"
#include "X11Desktop/DesktopConnection.h"
#include "X11Desktop/ProcessTree.h"

namespace clipmoor::WindowScreenshot {

// Throws ToolError "window_offscreen" when the app has no window on screen, DesktopError for the
// desktop's failures.
std::string capture(DesktopConnection& desktop, std::int32_t pid, std::int64_t width,
                    const ProcessTree& processes = ProcessTree());

// The PNG encoding of a picture. Throws ToolError "internal" when it cannot be encoded.
std::string pngData(const BGRAFrame& picture);

}  // namespace clipmoor::WindowScreenshot
