// Plans are built from takes and render documents that were edited by hand or written by older
// versions. Input: an events.json text, then optionally "\n===\n" and a render.json text. Every input
// that reads must plan for a portrait output and a decorated landscape one, or be refused with a
// ToolError; a plan must keep its invariants (contiguous segments from 0 over ascending raw ranges,
// finite camera samples, ordered cues that end after they start, sound inside the video).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "DemoCore/documents/DocumentCoding.h"
#include "DemoCore/errors/ToolError.h"
#include "RenderCore/PangoTextSetter.h"
#include "RenderCore/RenderPlan.h"

namespace {

using namespace clipmoor;

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

ResolvedAudio someAudio() {
    ResolvedAudio audio;
    AudioSource music;
    music.url = "music.m4a";
    music.durationMs = 30000;
    music.lufs = -14;
    music.bpm = 120;
    for (int bar = 0; bar < 15; ++bar)
        music.downbeatsMs.push_back(2000.0 * bar);
    audio.music = music;
    for (std::int64_t i = 0; i < 4; ++i) {
        AudioSource voice;
        voice.url = "voice" + std::to_string(i) + ".m4a";
        voice.durationMs = 1500;
        audio.clips[i] = voice;
    }
    return audio;
}

void checkPlan(const RenderPlan& plan, const TakeLog& log) {
    const auto& segments = plan.timeline.segments;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const auto& s = segments[i];
        check(s.rawEndMs > s.rawStartMs && s.outEndMs > s.outStartMs);
        check(i == 0 ? s.outStartMs == 0 : s.outStartMs == segments[i - 1].outEndMs);
        check(i == 0 || s.rawStartMs >= segments[i - 1].rawEndMs);
    }
    for (const CameraState& c : plan.camera.samples)
        check(std::isfinite(c.scale) && std::isfinite(c.cx) && std::isfinite(c.cy));
    for (std::size_t i = 0; i < plan.cues.size(); ++i) {
        check(plan.cues[i].endMs > plan.cues[i].startMs);
        check(i == 0 || plan.cues[i].startMs >= plan.cues[i - 1].startMs);
    }
    const double D = plan.durationMs();
    for (const AudioPlan::Clip& clip : plan.audio.clips)
        check(clip.outStartMs >= 0 && clip.outEndMs <= D + 1e-6 && clip.outEndMs >= clip.outStartMs);
    check(plan.artwork.captions.size() == plan.cues.size());
    plan.cutFindings(log);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto split = input.find("\n===\n");
    const std::string_view events = input.substr(0, split);
    TakeLog log;
    RenderDocument document;
    try {
        log = DocumentCoding::decodeTakeLog(events, "events.json", DocumentCoding::eventsMigrations());
        document = split == std::string_view::npos
                       ? RenderDocument::defaultFor(log.takeId)
                       : DocumentCoding::decodeRenderDocument(input.substr(split + 5), "render.json",
                                                              DocumentCoding::renderMigrations());
    } catch (const std::exception&) {
        return 0;  // not a document: the readers' own fuzzers judge that
    }
    static const PangoTextSetter text;
    const RenderOutput outputs[] = {RenderOutput{1080, 1920, 30, false, SafeArea{}},
                                    RenderOutput{1920, 1080, 60, true, SafeArea{}}};
    for (const RenderOutput& output : outputs) {
        try {
            const RenderPlan plan =
                RenderPlan::make(log, document, output, LengthRange{5, 20}, Size{1179, 2556},
                                 ResultRects{{0, Rect{0.1, 0.2, 0.3, 0.1}}}, someAudio(), text);
            checkPlan(plan, log);
        } catch (const ToolError&) {
        }
    }
    return 0;
}
