#pragma once
// The app icon of a desktop-app target for its icon-layout stills: the Icon of the app's installed
// desktop entry (found the way the app is started), drawn from its largest hicolor PNG at 512 × 512.

#include <optional>

#include "DemoCore/documents/Flow.h"
#include "Identity/AppIdentity.h"
#include "MediaIO/Bitmap.h"

namespace clipmoor {

// None when the target is no desktop app, has no readable entry, or its icon cannot be loaded. The
// XDG folders come from `environment`.
std::optional<Bitmap> desktopAppIcon(const FlowTarget& target, const EnvironmentMap& environment);

}  // namespace clipmoor
