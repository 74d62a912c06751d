#pragma once
// The app's look: the Fusion style (with the kit's button padding) with a dark or a light palette, or the
// platform's own palette
// ("system"), chosen by the "Appearance" setting ("dark", "light", anything else: system; any case).
// And Inter as the app's font where it is installed.

#include <optional>
#include <string>

namespace clipmoor {

enum class Appearance { system, dark, light };

Appearance appearanceOf(const std::optional<std::string>& setting);
// Call on the main thread once the application exists; the first call keeps the platform's palette
// for "system".
void applyAppearance(Appearance appearance);
void useAppFont();

}  // namespace clipmoor
