// The sound settings' checks, the user's paths, the audio sources and the preview's length window.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "DemoCore/errors/ToolError.h"
#include "ExportKit/studio/AudioChecks.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "RenderCore/PangoTextSetter.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;

// The code and hint `action` throws, or "" when it throws nothing.
template <class Action>
std::pair<std::string, std::string> refusal(Action&& action) {
    // Only ToolError becomes a value. Another exception leaves this helper and fails the test, so
    // it cannot be mistaken for a refusal.
    try {
        action();
    } catch (const ToolError& error) {
        return {error.code, error.hint};
    }
    // An empty pair holds two empty strings, which is what the tables below expect of a case that
    // passes.
    return {};
}

TakeLog fourSteps() {
    TakeLog log;
    log.takeId = "take-1";
    log.durationMs = 8000;
    // The valid indexes are 0 to 3. Messages add 1, so index 4 is reported as "step 5".
    for (std::int64_t i = 0; i < 4; ++i) {
        TakeStep step;
        step.index = i;
        step.tMs = 1000.0 * static_cast<double>(i);
        log.steps.push_back(step);
    }
    return log;
}

TEST(AudioChecksTest, SoundAndTextRules) {
    using Edit = std::function<void(RenderDocument&)>;
    // The settings are captured by value because the edit runs later, in the loop over the cases,
    // when the helper's own argument no longer exists.
    const auto music = [](MusicSettings settings) { return [=](RenderDocument& d) { d.music = settings; }; };
    const auto audio = [](std::vector<AudioClip> clips) {
        return [=](RenderDocument& d) { d.audio = clips; };
    };
    MusicSettings fileOnly;
    fileOnly.file = "/music/theme.m4a";
    MusicSettings fileAndBadTrack = fileOnly;
    fileAndBadTrack.track = "no-such-track";
    MusicSettings duck = fileOnly;
    MusicSettings ranges = fileOnly;
    // Index 3 is the last step of fourSteps, so this clip is valid. Together with byTime it stands
    // ahead of a bad clip, and the message must then name position 2.
    AudioClip byStep{.file = "/a.m4a", .step = 3};
    AudioClip byTime{.file = "/a.m4a", .startMs = 0.0};
    struct Case {
        const char* name;
        Edit edit;
        std::string hint;  // "" passes
    };
    const auto withDuck = [&](double db) {
        MusicSettings m = duck;
        m.duckDb = db;
        return music(m);
    };
    // The first range is valid, so a refusal has to name index 1. The accepted range 0-1 lies
    // inside 0-100, which shows that overlapping ranges are not refused.
    const auto withRange = [&](double from, double to, double volume) {
        MusicSettings m = ranges;
        m.volumeRanges = std::vector{VolumeRange{0, 100, 0.5}, VolumeRange{from, to, volume}};
        return music(m);
    };
    // Both ends of the duck range, -40 and 0, are allowed. The blank file also has a step outside
    // the take, and the file message must win. For INT64_MAX the number shown is one more than a
    // signed 64-bit integer can hold, so adding 1 in that type would overflow.
    const std::vector<Case> cases{
        {"no music", [](RenderDocument&) {}, ""},
        {"neither track nor file", music(MusicSettings{}),
         "music needs `track` (from list_music) or `file`."},
        {"a file wins over a bad track", music(fileAndBadTrack), ""},
        {"duck -40", withDuck(-40), ""},
        {"duck 0", withDuck(0), ""},
        {"duck -40.5", withDuck(-40.5), "music.duck_db must be -40 to 0 (default -12)."},
        {"duck 0.5", withDuck(0.5), "music.duck_db must be -40 to 0 (default -12)."},
        {"volume 0 and 1", withRange(0, 1, 1), ""},
        {"empty range", withRange(200, 200, 0.5),
         "music.volume_ranges[1]: volume must be 0-1 and to_ms after from_ms (raw take ms)."},
        {"loud range", withRange(0, 10, 1.5),
         "music.volume_ranges[1]: volume must be 0-1 and to_ms after from_ms (raw take ms)."},
        {"blank file before its step", audio({AudioClip{.file = " \t ", .step = 9}}),
         "audio[0].file is empty."},
        {"step outside the take", audio({byStep, byTime, AudioClip{.file = "/b.m4a", .step = 4}}),
         "audio[2].step: the take has no step 5 (steps are numbered from 1)."},
        {"largest step index", audio({AudioClip{.file = "/b.m4a", .step = INT64_MAX}}),
         "audio[0].step: the take has no step 9223372036854775808 (steps are numbered from 1)."},
        {"negative step index", audio({AudioClip{.file = "/b.m4a", .step = -1}}),
         "audio[0].step: the take has no step 0 (steps are numbered from 1)."},
        {"neither step nor start", audio({AudioClip{.file = "/b.m4a"}}),
         "audio[0] needs `step` or `start_ms`."},
        {"free caption ending at its start",
         [](RenderDocument& d) {
             // The message counts free captions from 1, unlike the zero-based audio[0]. The second
             // one runs from 900 to 900, and a caption of no length is refused.
             d.texts = std::vector{TextCaption{"a", 0, 500}, TextCaption{"b", 900, 900}};
         },
         "captions: the free caption #2 needs end_ms after start_ms."},
    };
    for (const Case& c : cases) {
        // A new document for each case keeps one edit from leaking into the next.
        RenderDocument document = RenderDocument::defaultFor("take-1");
        c.edit(document);
        const auto [code, hint] = refusal([&] { checkSoundAndTexts(document, fourSteps()); });
        EXPECT_EQ(hint, c.hint) << c.name;
        if (!c.hint.empty()) {
            EXPECT_EQ(code, "bad_request") << c.name;
        }
    }
    MusicSettings unknown;
    unknown.track = "no-such-track";
    // With no file to take precedence, the unknown track is refused. Only the code is compared, so
    // the hint may change its wording.
    EXPECT_EQ(refusal([&] { checkMusic(unknown); }).first, "bad_request");
}

TEST(AudioChecksTest, UserPathsAreAbsoluteRegularFiles) {
    testing::TemporaryFolder folder;
    // The home folder is passed to each call, so the expected paths do not depend on who runs the
    // test.
    const fs::path home = folder / "home";
    fs::create_directories(home / "sub");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is looked for.
    std::ofstream(home / "voice.m4a") << "x";
    // A named pipe exists but is not a regular file. Opening one for reading can block until
    // something writes to it, so it has to be refused by its kind.
    ASSERT_EQ(::mkfifo((home / "pipe").c_str(), 0600), 0);

    EXPECT_EQ(existingFileURL("~/voice.m4a", "audio[1].file", home), home / "voice.m4a");
    EXPECT_EQ(existingFileURL((home / "voice.m4a").string(), "music.file", home), home / "voice.m4a");
    // A lone "~" expands to the home folder itself. The "~other" form, which a shell reads as
    // another user's home, is left as it stands.
    EXPECT_EQ(expandingHome("~", home), home);
    EXPECT_EQ(expandingHome("~other/x", home), fs::path("~other/x"));

    struct Case {
        std::string path;
        std::string code;
        std::string hint;
    };
    // A path that begins with ~/ is shown expanded in the message, a relative one as it was typed.
    // A missing file gives not_found, while a pipe or a folder in its place gives bad_request.
    const std::vector<Case> cases{
        {"~/gone.m4a", "not_found", "audio[1].file: no file at " + (home / "gone.m4a").string() + "."},
        {"voice.m4a", "bad_request",
         "audio[1].file: use an absolute path or one that begins with ~/ (got voice.m4a)."},
        {"~/pipe", "bad_request", "audio[1].file: " + (home / "pipe").string() + " is not a regular file."},
        {"~/sub", "bad_request", "audio[1].file: " + (home / "sub").string() + " is not a regular file."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal([&] { existingFileURL(c.path, "audio[1].file", home); }), std::pair(c.code, c.hint))
            << c.path;
    EXPECT_EQ(refusal([&] { absoluteUserPath("exports", "out_dir", home); }).first, "bad_request");
}

TEST(AudioChecksTest, ResolvingDecodesFilesAndStopsAtTheFirstFailure) {
    testing::TemporaryFolder folder;
    const fs::path tone = folder / "tone.m4a";
    testing::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "aac", tone.string()});
    MusicLibrary music(folder / "cache", "");
    AudioSourceCache sources;

    RenderDocument document = RenderDocument::defaultFor("take-1");
    document.music = MusicSettings{};
    // The temporary folder is passed as the home, so this path and the clip's absolute path lead
    // to the same tone.
    document.music->file = "~/tone.m4a";
    document.music->track = "no-such-track";  // a file wins: the track is never looked up
    document.audio = std::vector{AudioClip{.file = tone.string(), .startMs = 0.0}};
    const ResolvedAudio resolved = resolveAudio(document, music, sources, folder.path());
    ASSERT_TRUE(resolved.music);
    // AAC stores sound in frames of 1024 samples, about 23 ms at 44.1 kHz, so the decoded length
    // need not be exactly 1000 ms. The tolerance leaves room for one such frame.
    EXPECT_NEAR(resolved.music->durationMs, 1000, 30);
    ASSERT_EQ(resolved.clips.size(), 1u);
    // Resolved clips are keyed by their position in document.audio.
    EXPECT_TRUE(resolved.clips.contains(0));

    // The first clip is still good, but the missing second one makes the whole call throw, and the
    // message carries its index.
    document.audio->push_back(AudioClip{.file = "~/missing.m4a", .startMs = 0.0});
    EXPECT_EQ(refusal([&] { resolveAudio(document, music, sources, folder.path()); }).second,
              "audio[1].file: no file at " + (folder / "missing.m4a").string() + ".");
}

TEST(AudioChecksTest, PreviewLengthWindow) {
    const auto presets = [](std::vector<std::string> ids) {
        std::vector<ExportPreset> list;
        for (const auto& id : ids)
            list.push_back(ExportPreset::named(id));
        return list;
    };
    struct Case {
        std::vector<std::string> ids;
        std::optional<double> lengthS;
        std::optional<SecondsRange> window;
    };
    // The window is the target plus and minus one second, with a floor of 1: a target of 1 gives
    // 1-2, not 0-2. The iPhone preset limits it to 15-30, so 30.5 gives 29.5-31.5 cut to 29.5-30.
    // A target of 40 gives 39-41, which misses that range altogether, and the preset's own range
    // is used. The x_16x9 preset adds no limit.
    const std::vector<Case> cases{
        {{}, std::nullopt, std::nullopt},
        {{}, 20, SecondsRange{19, 21}},
        {{}, 1, SecondsRange{1, 2}},
        {{"app_preview_iphone", "x_16x9"}, std::nullopt, SecondsRange{15, 30}},
        {{"app_preview_iphone", "x_16x9"}, 20, SecondsRange{19, 21}},
        {{"app_preview_iphone"}, 40, SecondsRange{15, 30}},
        {{"app_preview_iphone"}, 30.5, SecondsRange{29.5, 30}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(previewLengthWindow(presets(c.ids), c.lengthS), c.window)
            << c.ids.size() << " presets, target " << c.lengthS.value_or(-1);
}

}  // namespace
}  // namespace clipmoor

namespace clipmoor {
namespace {

TEST(AudioChecksTest, ThePreviewShowsThePictureWithoutSoundThatCannotBeFound) {
    testing::TemporaryFolder folder;
    MusicLibrary music(folder / "cache", "");
    AudioSourceCache sources;
    PangoTextSetter text;
    RenderDocument document = RenderDocument::defaultFor("take-1");
    document.pacing = "off";
    document.music = MusicSettings{};
    // The folder is newly made and nothing writes this file, so the lookup is bound to fail.
    document.music->file = "~/deleted.m4a";
    TakeLog log = fourSteps();
    log.target.kind = TargetKind::ios;
    log.target.device = "iPhone 16";

    // A picture taller than wide gets the portrait output. A square one is treated like a wide one
    // and gets 1280 by 720.
    for (const auto& [size, width, height] :
         {std::tuple{Size{1179, 2556}, 720, 1280}, std::tuple{Size{1000, 1000}, 1280, 720}}) {
        // This must not throw although the music file is missing. The same document, library and
        // cache go to resolveAudio below, so the different outcome comes from the call and not
        // from the setup.
        const RenderPlan plan = previewPlan(log, document, {size, {}, folder.path()}, music, sources, text);
        EXPECT_EQ(plan.output.width, width);
        EXPECT_EQ(plan.output.height, height);
        EXPECT_TRUE(plan.output.decorated);
        EXPECT_TRUE(plan.audio.clips.empty());
    }
    // The render of the same document refuses it.
    EXPECT_EQ(refusal([&] { resolveAudio(document, music, sources, folder.path()); }).first, "not_found");
}

}  // namespace
}  // namespace clipmoor
