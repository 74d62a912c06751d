// clipmoor-render --take DIR --output WxH@fps [--decorated] (--at MS,… --png DIR | --raw)
// Draws the finished frames of a take folder's render (events.json, render.json and its recording).
// --at with --png writes the frames containing the given output times as frame-<index>.png into DIR;
// --raw writes every frame in order to standard output as BGRA, width × height × 4 bytes each, e.g.
//   clipmoor-render --take T --output 1280x720@30 --raw |
//     ffmpeg -f rawvideo -pix_fmt bgra -s 1280x720 -r 30 -i - movie.mp4
// A refusal is one JSON line on standard error with exit status 1; a wrong call exits with 2.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DemoCore/documents/DocumentCoding.h"
#include "DemoCore/documents/SafePathComponent.h"
#include "DemoCore/errors/CommandLine.h"
#include "DemoCore/errors/ToolError.h"
#include "MediaIO/Stills.h"
#include "RenderCore/PangoTextSetter.h"
#include "RenderCore/RenderComposition.h"
#include "RenderCore/RenderPlan.h"
#include "ToolArguments.h"

namespace {

using namespace clipmoor;

int usage() {
    std::cerr << "usage: clipmoor-render --take DIR --output WxH@fps [--decorated] (--at MS,... --png DIR | "
                 "--raw)\n";
    return 2;
}

std::vector<double> times(std::string_view text) {
    std::vector<double> result;
    while (!text.empty()) {
        const auto comma = text.find(',');
        result.push_back(tools::parsed<double>(text.substr(0, comma), "--at"));
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    if (result.empty())
        tools::refuse("--at needs at least one time in ms.");
    for (const double t : result) {
        if (!(t >= 0))
            tools::refuse("--at times must be 0 or more ms.");
    }
    return result;
}

void writeRaw(const ImageView& frame) {
    const auto rowBytes = static_cast<std::size_t>(frame.width) * 4;
    for (int y = 0; y < frame.height; ++y) {
        if (std::fwrite(frame.row(y), 1, rowBytes, stdout) != rowBytes)
            throw ToolError(std::string(codes::internal), "Could not write the frames to standard output.");
    }
}

int run(int argc, char** argv) {
    std::optional<std::filesystem::path> take;
    std::optional<RenderOutput> output;
    std::optional<std::vector<double>> at;
    std::optional<std::filesystem::path> png;
    bool decorated = false;
    bool raw = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--decorated") {
            decorated = true;
        } else if (arg == "--raw") {
            raw = true;
        } else if (!hasValue) {
            return usage();
        } else if (arg == "--take") {
            take = argv[++i];
        } else if (arg == "--output") {
            output = tools::output(argv[++i]);
        } else if (arg == "--at") {
            at = times(argv[++i]);
        } else if (arg == "--png") {
            png = argv[++i];
        } else {
            return usage();
        }
    }
    if (!take || !output || raw == (at || png) || at.has_value() != png.has_value())
        return usage();

    const TakeLog log =
        DocumentCoding::readTakeLog(*take / "events.json", DocumentCoding::eventsMigrations());
    const RenderDocument document =
        DocumentCoding::readRenderDocumentOrDefault(*take / "render.json", log.takeId);
    const std::filesystem::path video = appendingComponent(*take, log.video, "video");
    RenderOutput target = *output;
    target.decorated = decorated;
    const PangoTextSetter text;
    const RenderPlan plan =
        RenderPlan::make(log, document, target, std::nullopt, RenderCore::videoSize(video), {}, {}, text);
    const RenderComposition composition = RenderComposition::make(plan, video, false);

    if (raw) {
        OrderedFrames frames(composition);
        for (ImageView frame = frames.next(); !frame.empty(); frame = frames.next())
            writeRaw(frame);
        if (std::fflush(stdout) != 0)
            throw ToolError(std::string(codes::internal), "Could not write the frames to standard output.");
        return 0;
    }
    std::filesystem::create_directories(*png);
    const auto images = composition.images(*at);
    for (std::size_t i = 0; i < images.size(); ++i) {
        const auto index = static_cast<long long>(std::floor(composition.fps() * (*at)[i] / 1000));
        char name[48];
        std::snprintf(name, sizeof name, "frame-%05lld.png", index);
        Stills::write(images[i].view(), StillFormat::png, std::nullopt, *png / name);
        std::cout << (*png / name).string() << "\n";
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return runCommand([&] { return run(argc, argv); });
}
