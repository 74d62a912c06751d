/*
 * Compares the facts of one image with a screenshot preset and collects the differences in a
 * report. The checks are independent and none ends the run early, so one pass lists each problem
 * found. Failures hold what the preset or the stores refuse; warnings hold profile and dpi
 * differences that are only advice.
 */
#include "ExportKit/stills/ImageValidator.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "DemoCore/text/UnicodeText.h"

namespace clipmoor::ImageValidator {

ValidationReport validate(const ImageInfo& info, const ScreenshotPreset& preset) {
    ValidationReport report;
    report.preset = preset.id;
    auto fail = [&](std::string code, std::string message) {
        report.failures.push_back({std::move(code), std::move(message)});
    };
    auto warn = [&](std::string code, std::string message) {
        report.warnings.push_back({std::move(code), std::move(message)});
    };

    const auto accepted = preset.acceptedSizes();
    // acceptedSizes already includes alternates and, for rotating presets, the swapped sizes, so
    // an exact match is enough here.
    if (std::find(accepted.begin(), accepted.end(), ScreenshotPreset::PixelSize{info.width, info.height}) ==
        accepted.end()) {
        std::string sizes;
        for (const auto& size : accepted)
            sizes += (sizes.empty() ? "" : ", ") + size.text();
        fail("size", std::to_string(info.width) + "×" + std::to_string(info.height) +
                         " is not accepted for " + preset.name + "; use " + sizes + ".");
    }

    // Compares type identifiers such as "public.png", not file extensions, so typeIdentifier and
    // the decoder's type text have to agree.
    const bool formatListed =
        std::any_of(preset.formats.begin(), preset.formats.end(),
                    [&](ImageFormat format) { return ImageFormats::typeIdentifier(format) == info.type; });
    if (!formatListed) {
        std::string names;
        for (ImageFormat format : preset.formats)
            names += (names.empty() ? "" : " or ") + std::string(ImageFormats::rawValue(format));
        fail("format", info.type + " is not accepted; use " + names + ".");
    }

    if (info.hasAlpha)
        fail("alpha", "The image has an alpha channel; stores refuse transparency in screenshots.");
    if (info.colorModel != "RGB")
        fail("color_model", "Color model " + info.colorModel + "; use RGB.");
    // The search ignores case and accepts longer names such as "sRGB IEC61966-2.1". An image
    // without a profile gets no warning.
    if (info.profile && unicode::lowercased(*info.profile).find("srgb") == std::string::npos)
        warn("color_profile", "Profile " + *info.profile + "; sRGB displays the same everywhere.");
    if (info.bitsPerComponent != 8)
        fail("depth", std::to_string(info.bitsPerComponent) + " bits per channel; use 8.");
    if (info.dpi && std::fabs(*info.dpi - 72) > 0.5)
        warn("dpi", std::to_string(static_cast<std::int64_t>(*info.dpi)) + " dpi; 72 dpi is the convention.");
    // A file of exactly maxBytes passes. With a limit of 3145728 bytes, a file of 3670016 bytes is
    // reported as 3.5 MB against at most 3 MB.
    if (preset.maxBytes && info.bytes > *preset.maxBytes) {
        fail("file_size", fmt::format("{:.1f} MB; {} takes at most {:.0f} MB.", info.bytes / 1048576.0,
                                      preset.name, static_cast<double>(*preset.maxBytes) / 1048576.0));
    }
    return report;
}

}  // namespace clipmoor::ImageValidator
