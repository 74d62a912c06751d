// clipmoor-plan --take DIR --video-size WxH [--output WxH@fps] [--decorated] [--length LO-HI]
//               [--audio JSON] [--result-rects JSON] [--camera]
// Prints the render plan of a take folder (events.json and render.json) as JSON with its cut findings;
// without --output it plans the editor's preview. A refusal is printed as the ToolError's JSON on
// standard error with exit status 1; a wrong call exits with 2.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "DemoCore/documents/DocumentCoding.h"
#include "DemoCore/errors/ToolError.h"
#include "RenderCore/PangoTextSetter.h"
#include "RenderCore/PlanJSON.h"
#include "RenderCore/RenderPlan.h"
#include "ToolArguments.h"

namespace {

using namespace clipmoor;

// Returns the exit status as well as printing, so run can end with `return usage()` and main
// passes the 2 on.
int usage() {
    std::cerr << "usage: clipmoor-plan --take DIR --video-size WxH [--output WxH@fps] [--decorated]\n"
                 "                     [--length LO-HI] [--audio JSON] [--result-rects JSON] [--camera]\n";
    return 2;
}

// Splits at the first x and parses both sides as doubles, so "402.5x874" is accepted, while
// "1x2x3" is refused because "2x3" is not a whole number text.
Size videoSize(std::string_view text) {
    const auto x = text.find('x');
    if (x == std::string_view::npos)
        tools::refuse("--video-size must be WIDTHxHEIGHT in pixels.");
    return Size{tools::parsed<double>(text.substr(0, x), "--video-size"),
                tools::parsed<double>(text.substr(x + 1), "--video-size")};
}

LengthRange length(std::string_view text) {
    // The search skips the first character so that a leading minus stays the sign of the lower
    // bound: "8-12" gives 8 and 12, "-5-10" gives -5 and 10. Empty text finds no dash and is
    // refused.
    const auto dash = text.find('-', 1);
    if (dash == std::string_view::npos)
        tools::refuse("--length must be LOWER-UPPER in seconds.");
    return LengthRange{tools::parsed<double>(text.substr(0, dash), "--length"),
                       tools::parsed<double>(text.substr(dash + 1), "--length")};
}

int run(int argc, char** argv) {
    std::optional<std::filesystem::path> take;
    std::optional<Size> size;
    std::optional<RenderOutput> out;
    bool decorated = false;
    bool camera = false;
    std::optional<LengthRange> range;
    ResolvedAudio audio;
    ResultRects rects;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        // The two flags are tested before hasValue because they take no value and may stand last.
        // Past them, a last argument with nothing after it is a wrong call, whether its name is
        // known or not.
        if (arg == "--decorated") {
            decorated = true;
        } else if (arg == "--camera") {
            camera = true;
        } else if (!hasValue) {
            return usage();
        } else if (arg == "--take") {
            // ++i steps over the value so the loop does not read it as an option. When an option
            // is repeated, the last one wins.
            take = argv[++i];
        } else if (arg == "--video-size") {
            size = videoSize(argv[++i]);
        } else if (arg == "--output") {
            out = tools::output(argv[++i]);
        } else if (arg == "--length") {
            range = length(argv[++i]);
        } else if (arg == "--audio") {
            audio = resolvedAudioFromJSON(JSONValue::parse(argv[++i]));
        } else if (arg == "--result-rects") {
            rects = resultRectsFromJSON(JSONValue::parse(argv[++i]));
        } else {
            return usage();
        }
    }
    if (!take || !size)
        return usage();
    // The log is read before the render document because its takeId is passed to that second read.
    const TakeLog log =
        DocumentCoding::readTakeLog(*take / "events.json", DocumentCoding::eventsMigrations());
    const RenderDocument document =
        DocumentCoding::readRenderDocumentOrDefault(*take / "render.json", log.takeId);
    // Without --output the video's shape picks the preview: 1170x2532 passes true, while a square
    // video passes false.
    RenderOutput target = out ? *out : RenderOutput::preview(size->height > size->width);
    // --decorated takes effect only together with --output; the preview keeps the setting that
    // RenderOutput::preview gave it.
    if (out)
        target.decorated = decorated;
    const PangoTextSetter text;
    const RenderPlan plan = RenderPlan::make(log, document, target, range, *size, rects, audio, text);
    // camera goes only to planJSON, not to RenderPlan::make, so the flag affects what is printed
    // and not how the plan is made.
    std::cout << planJSON(plan, log, camera).encode(true) << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (...) {
        // This has to run inside the handler, where the exception is still current. The error goes
        // to standard error, which leaves standard output to the plan's JSON.
        const auto error = ToolError::fromCurrentException();
        std::cerr << error.json().jsonString() << "\n";
        return 1;
    }
}
