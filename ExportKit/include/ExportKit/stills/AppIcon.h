#pragma once
// Where the app icon of an icon-layout still comes from: a file the agent names, the AppIcon*.png
// files of an iOS app bundle, or the icon theme entry a desktop app's desktop entry names (its
// largest hicolor PNG, drawn at 512 × 512).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MediaIO/Bitmap.h"

namespace clipmoor::AppIcon {

// The largest icon file read.
inline constexpr std::uintmax_t maximumBytes = 20 * 1024 * 1024;
// The side a desktop app's icon is drawn at.
inline constexpr int desktopSide = 512;

// The picture in an icon file the agent named, at its own size. Throws ToolError "bad_request" when
// the path is not absolute (after "~"), is no regular file, is larger than 20 MB, or does not decode
// (within the media layer's pixel cap).
Bitmap fromFile(std::string_view given, const std::string& home);

// The widest of an app bundle's "AppIcon*.png" files (an earlier one in name order keeps a tie);
// none when the folder cannot be listed or holds no such readable file.
std::optional<Bitmap> fromBundle(const std::filesystem::path& appFolder);

// The icon a desktop entry's Icon value names, drawn at 512 × 512: an absolute path to a PNG, or a
// theme name looked up as <data folder>/icons/hicolor/<N>x<N>/apps/<name>.png in each data folder
// (most important first), the largest N winning. None when nothing usable is found or the name is
// not one safe file name.
std::optional<Bitmap> fromTheme(std::string_view icon, const std::vector<std::filesystem::path>& dataFolders);

}  // namespace clipmoor::AppIcon
