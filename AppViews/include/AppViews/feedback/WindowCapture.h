#pragma once
// A picture of the app's main window for a problem report: the largest visible normal top-level
// window above 200 × 150 that is not excluded (the feedback windows), drawn by the widget itself,
// so no other app on the screen can appear in it. The window manager draws the title bar, so it is
// not in the picture. Main thread only.

#include <QWidget>
#include <filesystem>
#include <functional>

namespace clipmoor {

// The window that would be captured; null when none qualifies.
QWidget* captureCandidate(const std::function<bool(const QWidget*)>& excluded);

// Writes the PNG into `folder` (made private when missing) under a name of its own ("Clipmoor
// window.png", then "Clipmoor window 2.png"...), mode 0600, so the size of a listed capture never
// changes. Throws std::runtime_error("Open the Clipmoor window first.") when no window qualifies or
// the picture cannot be made, and the file system's errors as they come.
std::filesystem::path captureWindow(const std::filesystem::path& folder,
                                    const std::function<bool(const QWidget*)>& excluded);

}  // namespace clipmoor
