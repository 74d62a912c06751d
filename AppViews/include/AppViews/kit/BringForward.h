#pragma once
// Shows a window in front of the others, with the keyboard focus. Main thread.

#include <QWidget>

namespace clipmoor::kit {

// On a platform that stacks no windows (Qt's offscreen one, the app without a display) the window is
// only shown: raising it there would print the platform's complaint on every call.
void bringForward(QWidget* window);

}  // namespace clipmoor::kit
