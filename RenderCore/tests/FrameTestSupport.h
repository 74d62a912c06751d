#pragma once
// Frames for the drawing tests: a synthetic recording frame, hand-made plans, PSNR and golden files.
// Goldens live in RenderCore/tests/golden; CLIPMOOR_UPDATE_GOLDEN=1 rewrites them from the current
// drawing (for a person to review), never in CI. A mismatch leaves the drawn frame beside the test's
// temporary folder name in the failure message.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "MediaIO/Bitmap.h"
#include "MediaIO/Stills.h"
#include "RenderCore/RenderPlan.h"
#include "TestSupport/BuildPaths.h"

namespace clipmoor::testing {

// A recording frame with structure at every scale: a diagonal colour ramp, a checkerboard band, a white
// "toolbar" and a few solid boxes, opaque.
inline Bitmap recordingFrame(int width, int height) {
    Bitmap frame(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = frame.row(y);
        for (int x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / width;
            const double v = static_cast<double>(y) / height;
            double r = 40 + 180 * u;
            double g = 60 + 150 * v;
            double b = 200 - 120 * u * v;
            if (v < 0.1) {
                r = g = b = 245;
            } else if (v > 0.45 && v < 0.55) {
                const bool dark = ((x / 8) + (y / 8)) % 2 == 0;
                r = g = b = dark ? 30 : 220;
            } else if (u > 0.1 && u < 0.4 && v > 0.65 && v < 0.85) {
                r = 250, g = 200, b = 40;
            }
            row[4 * x + 0] = static_cast<std::uint8_t>(b);
            row[4 * x + 1] = static_cast<std::uint8_t>(g);
            row[4 * x + 2] = static_cast<std::uint8_t>(r);
            row[4 * x + 3] = 255;
        }
    }
    return frame;
}

inline Bitmap solidFrame(int width, int height, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    Bitmap frame(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = frame.row(y) + 4 * x;
            p[0] = b, p[1] = g, p[2] = r, p[3] = 255;
        }
    return frame;
}

// A plan of an output with the recording filling it, nothing else shown.
inline RenderPlan fillingPlan(int width, int height, Size source) {
    RenderPlan plan;
    plan.output = RenderOutput{width, height, 30, false, SafeArea::standard()};
    plan.sourceSize = source;
    plan.layout = RenderLayout::filling(plan.output, source);
    return plan;
}

// A decorated plan: the recording at `content` over `background` in `frame`.
inline RenderPlan decoratedPlan(int width, int height, Size source, Rect content, double cornerRadius,
                                double bezel, const Background& background, FrameStyle frame) {
    RenderPlan plan;
    plan.output = RenderOutput{width, height, 30, true, SafeArea::standard()};
    plan.sourceSize = source;
    plan.layout = RenderLayout{content, cornerRadius, bezel, content.width / source.width};
    plan.background = background;
    plan.frame = frame;
    return plan;
}

inline double psnr(const ImageView& a, const ImageView& b) {
    if (a.width != b.width || a.height != b.height)
        return 0;
    double sum = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const double d = double(a.pixel(x, y)[c]) - double(b.pixel(x, y)[c]);
                sum += d * d;
            }
    const double mse = sum / (3.0 * a.width * a.height);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Side by side, in order, on one strip.
inline Bitmap strip(const std::vector<Bitmap>& frames) {
    int width = 0;
    int height = 0;
    for (const auto& f : frames) {
        width += f.width();
        height = std::max(height, f.height());
    }
    Bitmap out(width, height);
    int x0 = 0;
    for (const auto& f : frames) {
        for (int y = 0; y < f.height(); ++y)
            std::copy(f.row(y), f.row(y) + 4 * f.width(), out.row(y) + 4 * x0);
        x0 += f.width();
    }
    return out;
}

inline std::filesystem::path goldenFile(const std::string& name) {
    return std::filesystem::path(CLIPMOOR_SOURCE_DIR) / "RenderCore/tests/golden" / (name + ".png");
}

// Compares an opaque frame with its reviewed golden at PSNR 40 dB or better.
inline void expectGolden(const std::string& name, const Bitmap& frame) {
    const auto file = goldenFile(name);
    const char* update = std::getenv("CLIPMOOR_UPDATE_GOLDEN");
    if (update && std::string(update) == "1" && !std::getenv("CI")) {
        std::filesystem::create_directories(file.parent_path());
        Stills::write(frame.view(), StillFormat::png, std::nullopt, file);
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(file)) << "no golden " << file;
    const Bitmap golden = Stills::decode(file);
    const double quality = psnr(frame.view(), golden.view());
    if (quality < 40) {
        const auto drawn = std::filesystem::temp_directory_path() / ("clipmoor-drawn-" + name + ".png");
        Stills::write(frame.view(), StillFormat::png, std::nullopt, drawn);
        ADD_FAILURE() << name << ": " << quality << " dB against the golden; drawn frame in " << drawn;
    }
}

}  // namespace clipmoor::testing
