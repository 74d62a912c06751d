/*
 * Finds an app's icon as a bitmap in one of three places: a path the user gives, an app folder, or
 * the desktop's icon theme folders. fromFile treats a problem with the file as the caller's
 * mistake and throws a bad request that names it. The two lookups treat an icon as optional and
 * return none when nothing usable turns up. They share readPicture, which turns size, read and
 * decode failures into none, and theme results also pass through atDesktopSide.
 */
#include "ExportKit/stills/AppIcon.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "DemoCore/documents/SafePathComponent.h"
#include "DemoCore/errors/BadRequest.h"
#include "DemoCore/errors/ToolError.h"
#include "ExportKit/studio/UserPaths.h"
#include "MediaIO/Stills.h"
#include "RenderCore/Pixels.h"

namespace clipmoor::AppIcon {
namespace fs = std::filesystem;
namespace {

// A regular file within the size limit, decoded; none for anything else.
std::optional<Bitmap> readPicture(const fs::path& file) {
    std::error_code error;
    // On failure file_size returns the largest uintmax_t value, so the size test rejects that case
    // too.
    if (!fs::is_regular_file(file, error) || fs::file_size(file, error) > maximumBytes || error)
        return std::nullopt;
    try {
        Bitmap picture = Stills::decode(file);
        if (picture.empty())
            return std::nullopt;
        return picture;
    } catch (const ToolError&) {
        return std::nullopt;
    }
}

// "<N>x<N>" gives N; anything else (scalable, symbolic, uneven) none.
std::optional<int> squareSide(const std::string& name) {
    const std::size_t x = name.find('x');
    // Both halves must be the same text: "48x48" goes on, while "48x32" and "48x48@2" stop here.
    if (x == std::string::npos || name.substr(0, x) != name.substr(x + 1))
        return std::nullopt;
    int side = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + x, side);
    // The number must reach right up to the x: "4ax4a" parses a leading 4 but ends early, so it
    // gives none.
    if (error != std::errc() || end != name.data() + x || side <= 0)
        return std::nullopt;
    return side;
}

Bitmap atDesktopSide(const Bitmap& picture) {
    if (picture.width() == desktopSide && picture.height() == desktopSide)
        return picture;
    return pixels::resized(picture.view(), desktopSide, desktopSide);
}

}  // namespace

Bitmap fromFile(std::string_view given, const std::string& home) {
    const fs::path file = absoluteUserPath(given, "icon", home);
    std::error_code error;
    if (!fs::is_regular_file(file, error))
        throw badRequest("icon " + file.string() + " is not a file.");
    const std::uintmax_t size = fs::file_size(file, error);
    if (error)
        throw badRequest("icon " + file.string() + " cannot be read.");
    // The limit is applied before decoding, so an oversized file never reaches the decoder.
    if (size > maximumBytes)
        throw badRequest("icon " + file.string() + " is larger than 20 MB.");
    Bitmap picture;
    try {
        picture = Stills::decode(file);
    } catch (const ToolError& failure) {
        throw badRequest("icon " + file.string() + " is not a readable PNG or JPEG image: " + failure.hint);
    }
    if (picture.empty())
        throw badRequest("icon " + file.string() + " holds no picture.");
    return picture;
}

// A missing or unreadable folder sets error, which keeps the loop from running, so the result is
// none rather than an exception.
std::optional<Bitmap> fromBundle(const fs::path& appFolder) {
    std::error_code error;
    std::vector<fs::path> candidates;
    for (fs::directory_iterator it(appFolder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with("AppIcon") && name.ends_with(".png"))
            candidates.push_back(it->path());
    }
    // Directory order differs between file systems; name order makes the tie rule stable.
    std::sort(candidates.begin(), candidates.end());
    std::optional<Bitmap> widest;
    for (const fs::path& file : candidates) {
        std::optional<Bitmap> picture = readPicture(file);
        // Strictly wider, so of two pictures of equal width the first by name stays.
        if (picture && (!widest || picture->width() > widest->width()))
            widest = std::move(picture);
    }
    return widest;
}

// Takes either an absolute path to a PNG or a bare icon name to look up in the hicolor theme.
std::optional<Bitmap> fromTheme(std::string_view icon, const std::vector<fs::path>& dataFolders) {
    if (!icon.empty() && icon.front() == '/') {
        if (!icon.ends_with(".png"))
            return std::nullopt;
        std::optional<Bitmap> picture = readPicture(fs::path(icon));
        return picture ? std::optional<Bitmap>(atDesktopSide(*picture)) : std::nullopt;
    }
    // The name becomes part of a path below, so it has to pass as a single path component first.
    if (!isSafePathComponent(icon))
        return std::nullopt;
    const std::string file = std::string(icon) + ".png";
    std::optional<fs::path> best;
    int bestSide = 0;
    for (const fs::path& folder : dataFolders) {
        const fs::path theme = folder / "icons" / "hicolor";
        std::error_code error;
        for (fs::directory_iterator it(theme, error), end; !error && it != end; it.increment(error)) {
            const std::optional<int> side = squareSide(it->path().filename().string());
            const fs::path candidate = it->path() / "apps" / file;
            std::error_code missing;
            // bestSide carries over from folder to folder: a 128x128 icon in a later data folder
            // beats a 64x64 one, but at equal sides the earlier folder wins. Only the final choice
            // is decoded.
            if (side && *side > bestSide && fs::is_regular_file(candidate, missing)) {
                best = candidate;
                bestSide = *side;
            }
        }
    }
    if (!best)
        return std::nullopt;
    std::optional<Bitmap> picture = readPicture(*best);
    return picture ? std::optional<Bitmap>(atDesktopSide(*picture)) : std::nullopt;
}

}  // namespace clipmoor::AppIcon
