// The export run over a real take folder: synthetic frames stand in for the compositor, the plans are
// the render core's, and every file is really encoded, read back and judged.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "DemoCore/documents/DocumentCoding.h"
#include "DemoCore/documents/ISO8601.h"
#include "DemoCore/errors/ToolError.h"
#include "DemoCoreTesting/ManualClock.h"
#include "ExportKit/studio/ExportTool.h"
#include "RenderCore/PangoTextSetter.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty text, so a
// comparison with the expected contents fails instead of throwing.
std::string presetFileContents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The code and hint `action` throws, or two empty texts.
template <class Action>
std::pair<std::string, std::string> presetRefusal(Action&& action) {
    try {
        action();
    } catch (const ToolError& error) {
        // A refusal keeps its own code and hint; any other standard exception is reported below
        // under the code "other", so a case expecting "bad_request" cannot pass by accident.
        return {error.code, error.hint};
    } catch (const std::exception& error) {
        return {"other", error.what()};
    }
    return {};
}

const JSONValue& at(const JSONValue& object, const std::string& key) {
    return object.asObject()->at(key);
}

// Runs the export against a temporary take folder with a real document store and music library.
// Planning, frames and the scan go through hooks in environment_, which count their calls and let
// a test throw or change files in the middle of a run. A test arranges take_, render.json and the
// hooks first, then calls exportTool for the whole JSON result or exportPresets for the files
// alone.
class PresetExportTest : public ::testing::Test {
  protected:
    PresetExportTest()
        : documents_(clock_),
          music_(folder_ / "cache", ""),
          environment_{
              .plan = [this](const LoadedTake& take, const RenderDocument& document,
                             const ExportPreset& preset,
                             const ResolvedAudio& audio) { return plan(take, document, preset, audio); },
              .frames = [this](const RenderPlan& plan, const fs::path&) { return frames(plan); },
              .scan =
                  [this](const fs::path&, const TakeLog&) {
                      // The call is counted before the hook runs, so a scan that throws is counted
                      // too. The hook runs before the finding is returned, which lets a test save
                      // the document while the export is still waiting for its scan.
                      ++scans_;
                      if (onScan_)
                          onScan_();
                      return std::vector{AutoRedact::Found{SensitiveKind::email, Rect(1, 2, 3, 4), 0, 500}};
                  },
              .music = music_,
              .audioSources = audioSources_,
              .documents = documents_,
              .activeExports = active_,
              .home = folder_ / "home",
              .speedPreset = "ultrafast"} {
        // The take lasts one second. No raw.mov is put in its folder: the frames and scan hooks
        // ignore the path they are given.
        take_.project = "demo";
        take_.log.takeId = "take-1";
        take_.log.video = "raw.mov";
        take_.log.durationMs = 1000;
        take_.log.target.kind = TargetKind::ios;
        take_.log.target.device = "iPhone 16";
        take_.directory = folder_ / "library" / "demo" / "takes" / "take-1";
        // The take folder must be there before a test writes render.json into it. The exports
        // folder is left out on purpose, since several tests take its absence as proof that
        // nothing was written.
        fs::create_directories(take_.directory);
        fs::create_directories(folder_ / "home");
    }

    // Turns the preset into an output size for the portrait source_, then lets the render core
    // make the plan with the preset's own duration range as the length limits.
    RenderPlan plan(const LoadedTake& take, const RenderDocument& document, const ExportPreset& preset,
                    const ResolvedAudio& audio) {
        ++plans_;
        // Read before onPlan_ runs, so the value is kept even when that hook throws; the "planning
        // fails" case depends on it.
        seenActive_ = active_.load();
        if (onPlan_)
            onPlan_();
        const PresetOutput out = preset.output(source_.width, source_.height);
        const RenderOutput output{out.width, out.height, static_cast<int>(out.fps), out.decorated,
                                  out.safeArea};
        return RenderPlan::make(take.log, document, output,
                                LengthRange{preset.duration.lower, preset.duration.upper}, source_, {}, audio,
                                text_);
    }

    // Makes blank-cheque frames of the planned size and rate. frameCount_, when set, replaces the
    // planned number, so the written file can turn out shorter than the plan promised.
    std::unique_ptr<ComposedFrameReader> frames(const RenderPlan& plan) {
        if (onFrames_)
            onFrames_();
        return std::make_unique<SyntheticFrames>(plan.output.width, plan.output.height, plan.output.fps,
                                                 frameCount_.value_or(plan.frameCount()));
    }

    // Writes render.json directly instead of through documents_, so changes and stamps found there
    // later come from the run under test.
    void writeDocument(const RenderDocument& document) {
        DocumentCoding::writeJSON(document, take_.renderFile());
    }

    // With pacing off the plan keeps the length of the take: 1000 ms stays one second, which the
    // linkedin_1x1 test reads back as 30 frames.
    RenderDocument offPacing() const {
        RenderDocument document = RenderDocument::defaultFor("take-1");
        document.pacing = "off";
        return document;
    }

    // Members are initialised in the order they are declared. folder_ and clock_ must stay ahead
    // of the members built from them, and environment_ must stay after documents_, music_,
    // audioSources_ and active_, which its initialiser uses.
    testing::TemporaryFolder folder_;
    // Time stands still unless a test advances it, so a stored stamp can be compared exactly.
    testing::ManualClock clock_{SystemTime(std::chrono::seconds(1'800'000'000))};
    RenderDocuments documents_;
    MusicLibrary music_;
    AudioSourceCache audioSources_;
    // Shared with environment_: the run raises it while it works, and the tests read it here
    // during planning and after the call.
    std::atomic<std::int64_t> active_{0};
    ExportEnvironment environment_;
    LoadedTake take_;
    Size source_{1179, 2556};
    PangoTextSetter text_;
    std::optional<std::int64_t> frameCount_;
    std::function<void()> onPlan_;
    std::function<void()> onFrames_;
    std::function<void()> onScan_;
    int plans_ = 0;
    int scans_ = 0;
    // -1 means planning was not reached, which 0 could not tell apart from a run that forgot to
    // count itself.
    std::int64_t seenActive_ = -1;
};

TEST_F(PresetExportTest, RefusalsComeBeforeAnythingIsWrittenOrCounted) {
    using Ids = std::vector<std::string>;
    struct Case {
        ExportRequest request;
        std::string code;
        std::string hint;  // empty: only the code is checked
    };
    // One unknown preset refuses the whole list, even beside a valid one, and codec names are
    // matched by case. A codec or rate is refused when no preset in the list allows it; when at
    // least one does, the others simply keep their own, as a later test shows.
    const std::vector<Case> cases{
        {{.presets = Ids{"x_16x9", "x_2x3"}}, "bad_request", ""},
        {{.presets = Ids{"x_16x9"}, .codec = "gif"},
         "bad_request",
         "codec must be h264, hevc, prores_422_hq (GIF: the readme_gif preset)."},
        {{.presets = Ids{"x_16x9"}, .codec = "H264"}, "bad_request", ""},
        {{.presets = Ids{"x_16x9"}, .codec = "prores_422_hq"},
         "bad_request",
         "None of these presets exports as prores_422_hq."},
        {{.presets = Ids{"readme_gif"}, .codec = "h264"},
         "bad_request",
         "None of these presets exports as h264."},
        {{.presets = Ids{"app_preview_iphone"}, .fps = 60},
         "bad_request",
         "None of these presets exports at 60 fps (60 fps: appstore_header, appstore_search_3x2)."},
        {{.presets = Ids{"x_16x9"}, .outDir = "relative/out"},
         "bad_request",
         "out_dir: use an absolute path or one that begins with ~/ (got relative/out)."},
    };
    int stills = 0;
    // Each case is copied because the loop adds a screenshots callback to its request.
    for (Case c : cases) {
        c.request.screenshots = [&](const std::optional<std::string>&) {
            ++stills;
            return JSONValue::object({});
        };
        const auto [code, hint] = presetRefusal([&] { exportTool(environment_, take_, c.request); });
        EXPECT_EQ(code, c.code) << hint;
        if (!c.hint.empty()) {
            EXPECT_EQ(hint, c.hint);
        }
        // Checked after each refusal, as a count left raised would carry over into the next case.
        EXPECT_EQ(active_, 0) << hint;
    }
    // These totals cover all the cases together: no refusal got as far as planning or taking
    // stills.
    EXPECT_EQ(plans_, 0);
    EXPECT_EQ(stills, 0);
    // The test wrote no render.json itself, so finding one would mean that a refused call had
    // stored something.
    EXPECT_FALSE(fs::exists(take_.renderFile()));
    EXPECT_FALSE(fs::exists(take_.exportsDirectory()));
}

TEST_F(PresetExportTest, StillsComeAfterTheVideosAndTheirFailureEndsTheCall) {
    writeDocument(offPacing());
    // "~/" resolves against the environment's home, not the account's, so "~/out" is the out
    // folder below folder_ / "home". The file name joins the take id and the preset.
    const fs::path movie = folder_ / "home" / "out" / "take-1-linkedin_1x1.mp4";
    std::optional<std::string> given;
    bool movieThere = false;
    ExportRequest request{.presets = std::vector<std::string>{"linkedin_1x1"}, .outDir = "~/out"};
    // Looking for the movie from inside the callback is what proves the order; a check after the
    // call would pass either way.
    request.screenshots = [&](const std::optional<std::string>& outDir) {
        given = outDir;
        movieThere = fs::is_regular_file(movie);
        return JSONValue::object({{"ok", true}, {"files", JSONValue::array({})}});
    };
    const JSONValue result = exportTool(environment_, take_, request);
    EXPECT_EQ(given, "~/out");  // as the agent wrote it
    EXPECT_TRUE(movieThere);
    EXPECT_EQ(at(at(result, "screenshots"), "ok"), JSONValue(true));

    // An error from the stills leaves exportTool unchanged and ends the call, unlike a failing
    // preset, which is reported in its own entry.
    request.screenshots = [](const std::optional<std::string>&) -> JSONValue {
        throw ToolError("bad_request", "The take has no frames to capture.");
    };
    EXPECT_EQ(presetRefusal([&] { exportTool(environment_, take_, request); }),
              (std::pair<std::string, std::string>("bad_request", "The take has no frames to capture.")));
    // The video stays on disk although the call failed.
    EXPECT_TRUE(fs::is_regular_file(movie));

    // Not asked: no key.
    request.screenshots = {};
    EXPECT_FALSE(exportTool(environment_, take_, request).asObject()->contains("screenshots"));
}

TEST_F(PresetExportTest, TheCountFallsBackOnEveryPath) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool throws;
        std::optional<std::string> error;  // the preset's, when the run goes through
    };
    // The first four cases fail in work shared by all presets, so the call throws. Planning and
    // frames belong to one preset, so their failure goes into that preset's error and the call
    // returns normally. The count must be back at 0 in both kinds.
    const std::vector<Case> cases{
        {"the scan fails",
         [&] {
             RenderDocument document = offPacing();
             // The document asks for email redaction and holds no findings yet, so the run has to
             // scan and reaches the throwing hook.
             applyRedactAuto({SensitiveKind::email}, std::nullopt, document);
             writeDocument(document);
             onScan_ = [] { throw std::runtime_error("The recording cannot be read."); };
         },
         true},
        {"the document does not read", [&] { std::ofstream(take_.renderFile()) << "{"; }, true},
        {"the sound checks fail",
         [&] {
             RenderDocument document = offPacing();
             document.music = MusicSettings{};
             writeDocument(document);
         },
         true},
        {"an audio file is missing",
         [&] {
             RenderDocument document = offPacing();
             // No voice.m4a is created in the test's home folder, so the clip cannot be found.
             document.audio = std::vector{AudioClip{.file = "~/voice.m4a", .startMs = 0.0}};
             writeDocument(document);
         },
         true},
        {"planning fails", [&] { onPlan_ = [] { throw ToolError("bad_request", "No plan."); }; }, false,
         "No plan."},
        {"the frames fail", [&] { onFrames_ = [] { throw std::runtime_error("No frames."); }; }, false,
         "No frames."},
        {"success", [&] { writeDocument(offPacing()); }, false},
    };
    for (const Case& c : cases) {
        // The cases share one fixture, so the document, hooks and seen count are cleared before
        // each is arranged. The two cases that set only a hook therefore run without any
        // render.json.
        fs::remove(take_.renderFile());
        onScan_ = onPlan_ = onFrames_ = nullptr;
        seenActive_ = -1;
        c.arrange();
        std::vector<ExportedFile> files;
        const auto thrown =
            presetRefusal([&] { files = exportPresets(environment_, take_, {"linkedin_1x1"}, {}, {}, {}); });
        EXPECT_EQ(!thrown.first.empty(), c.throws) << c.name << ": " << thrown.second;
        EXPECT_EQ(active_, 0) << c.name;
        if (!c.throws) {
            // Together with the 0 above this shows that the count is raised before planning and
            // lowered once the run ends.
            EXPECT_EQ(seenActive_, 1) << c.name;
            ASSERT_EQ(files.size(), 1u);
            EXPECT_EQ(files[0].error, c.error) << c.name;
            if (c.error) {
                // A failed preset names no file and reads as passed: the error says why.
                EXPECT_FALSE(files[0].url);
                EXPECT_FALSE(files[0].info);
                EXPECT_EQ(files[0].report, ValidationReport{.preset = "linkedin_1x1"});
            }
        }
    }
}

TEST_F(PresetExportTest, ACodecOrRateAppliesToThePresetsThatAllowIt) {
    writeDocument(offPacing());
    std::vector<ExportPreset> planned;
    // Replaces the fixture's planner by one that notes the preset and stops there. The error
    // counts against that preset only, so the run goes on to the next and each resolved preset is
    // seen without encoding anything.
    environment_.plan = [&](const LoadedTake&, const RenderDocument&, const ExportPreset& preset,
                            const ResolvedAudio&) -> RenderPlan {
        planned.push_back(preset);
        throw ToolError("bad_request", "Only the resolved presets are looked at here.");
    };
    struct Case {
        std::vector<std::string> ids;
        std::optional<VideoCodec> codec;
        std::optional<std::int64_t> fps;
        std::vector<std::pair<VideoCodec, std::int64_t>> resolved;
    };
    // The requested value reaches only the presets that allow it. ProRes changes
    // app_preview_iphone while x_16x9 stays H.264; 30 fps changes appstore_header while x_16x9
    // stays at 60; HEVC at 60 leaves readme_gif a GIF at 15.
    const std::vector<Case> cases{
        {{"app_preview_iphone", "x_16x9"},
         VideoCodec::prores422HQ,
         std::nullopt,
         {{VideoCodec::prores422HQ, 30}, {VideoCodec::h264, 60}}},
        {{"appstore_header", "x_16x9"}, std::nullopt, 30, {{VideoCodec::h264, 30}, {VideoCodec::h264, 60}}},
        {{"appstore_header", "readme_gif"},
         VideoCodec::hevc,
         60,
         {{VideoCodec::hevc, 60}, {VideoCodec::gif, 15}}},
    };
    for (const Case& c : cases) {
        planned.clear();
        const std::vector<ExportedFile> files = exportPresets(environment_, take_, c.ids, {}, c.codec, c.fps);
        std::vector<std::pair<VideoCodec, std::int64_t>> resolved;
        for (const ExportPreset& preset : planned)
            resolved.emplace_back(preset.codec, preset.fps);
        EXPECT_EQ(resolved, c.resolved) << c.ids.front();
        EXPECT_EQ(files.size(), c.ids.size());
    }
}

TEST_F(PresetExportTest, WritesReadsBackAndNamesEachFile) {
    writeDocument(offPacing());
    std::vector<std::pair<std::string, double>> progress;
    // The callback is not assumed to run on this thread, so the list is guarded.
    std::mutex progressLock;
    const std::vector<ExportedFile> files =
        exportPresets(environment_, take_, {"linkedin_1x1", "readme_gif"}, {}, {}, {},
                      [&](const std::string& preset, double fraction) {
                          std::lock_guard guard(progressLock);
                          progress.emplace_back(preset, fraction);
                      });
    ASSERT_EQ(files.size(), 2u);

    const ExportedFile& movie = files[0];
    EXPECT_EQ(movie.url, take_.exportsDirectory() / "take-1-linkedin_1x1.mp4");
    EXPECT_FALSE(movie.error);
    ASSERT_TRUE(movie.info);
    // One second of the take at 30 frames a second.
    EXPECT_EQ(movie.info->frames, 30);
    const JSONValue json = movie.json();
    EXPECT_EQ(at(json, "file"), JSONValue(movie.url->string()));
    EXPECT_FALSE(json.asObject()->contains("error"));
    // Audio without music or clips is not measured.
    EXPECT_EQ(at(at(json, "media"), "audio_lufs"), JSONValue(nullptr));

    const ExportedFile& gif = files[1];
    EXPECT_EQ(gif.url, take_.exportsDirectory() / "take-1-readme_gif.gif");
    ASSERT_TRUE(gif.info);
    EXPECT_EQ(gif.info->fps, 15);
    EXPECT_FALSE(gif.info->audioLufs);

    for (const ExportedFile& file : files)
        EXPECT_TRUE(fs::is_regular_file(*file.url)) << file.preset;
    ASSERT_FALSE(progress.empty());
    // Presets are worked through in the order given, so the first report belongs to the first and
    // the last report to the second.
    EXPECT_EQ(progress.front().first, "linkedin_1x1");
    EXPECT_EQ(progress.back().first, "readme_gif");
    // Only the range of the fractions is checked, not that they rise.
    EXPECT_TRUE(std::ranges::all_of(progress, [](const auto& p) { return p.second >= 0 && p.second <= 1; }));
    // Nothing but the two files: no temporary file is left over.
    EXPECT_EQ(std::distance(fs::directory_iterator(take_.exportsDirectory()), fs::directory_iterator()), 2);
}

// Catches exports in the library that another account can read, and files in an out_dir of the
// agent's elsewhere made private though they are the user's output like any program's.
TEST_F(PresetExportTest, ExportsInTheTakeArePrivateAndAnOutDirFollowsTheUmask) {
    writeDocument(offPacing());
    const auto modeOf = [](const fs::path& path) {
        // A path that cannot be read gives 0, which matches none of the expected modes.
        struct stat facts {};
        return ::stat(path.c_str(), &facts) == 0 ? facts.st_mode & 0777 : 0u;
    };
    // The umask belongs to the whole process, so it is fixed for known results and put back after
    // the exports. With 022 a folder asked for as 0777 becomes 0755 and a file asked for as 0666
    // becomes 0644.
    const mode_t previous = ::umask(022);
    const std::vector<ExportedFile> inTake =
        exportPresets(environment_, take_, {"linkedin_1x1", "readme_gif"}, {}, {}, {});
    const fs::path outDir = folder_ / "home" / "Desktop" / "demo";
    const std::vector<ExportedFile> outside =
        exportPresets(environment_, take_, {"readme_gif"}, outDir, {}, {});
    ::umask(previous);

    // Under umask 022 the usual modes would be 0755 and 0644, so 0700 and 0600 show that the
    // export narrows them itself inside the take.
    EXPECT_EQ(modeOf(take_.exportsDirectory()), 0700u);
    for (const ExportedFile& file : inTake) {
        ASSERT_TRUE(file.url) << file.preset;
        EXPECT_EQ(modeOf(*file.url), 0600u) << file.preset;
    }
    EXPECT_EQ(modeOf(outDir), 0755u);
    ASSERT_EQ(outside.size(), 1u);
    ASSERT_TRUE(outside[0].url);
    EXPECT_EQ(modeOf(*outside[0].url), 0644u);
}

TEST_F(PresetExportTest, AFailedPredictionWritesNothing) {
    writeDocument(offPacing());  // one second: far below an App Preview's 15
    // An export from before sits at the very path this run would write, so any write there would
    // show in its contents.
    const fs::path earlier = take_.exportsDirectory() / "take-1-app_preview_iphone.mp4";
    fs::create_directories(earlier.parent_path());
    std::ofstream(earlier) << "earlier export";

    // The length is judged from the plan before encoding. The entry therefore carries its
    // validation failures but no "media", which only a file that was read back can have.
    const JSONValue result =
        exportTool(environment_, take_, {.presets = std::vector<std::string>{"app_preview_iphone"}});
    const JSONValue& entry = at(result, "files").asArray()->at(0);
    EXPECT_EQ(at(result, "ok"), JSONValue(false));
    EXPECT_EQ(at(entry, "file"), JSONValue(nullptr));
    EXPECT_EQ(at(entry, "error"), JSONValue("validation_failed"));
    EXPECT_FALSE(entry.asObject()->contains("media"));
    EXPECT_FALSE(at(at(entry, "validation"), "failures").asArray()->empty());
    EXPECT_FALSE(result.asObject()->contains("poster_frame_s"));
    EXPECT_EQ(presetFileContents(earlier), "earlier export");
}

TEST_F(PresetExportTest, ARejectedFileNeverReplacesTheEarlierOne) {
    // Planned at 16 s, so the prediction passes; the frames stop after one second, so the written
    // App Preview is too short.
    take_.log.durationMs = 16000;
    writeDocument(offPacing());
    // Both presets get 30 frames, whatever their plans ask for.
    frameCount_ = 30;
    const fs::path earlier = take_.exportsDirectory() / "take-1-app_preview_iphone.mp4";
    fs::create_directories(earlier.parent_path());
    std::ofstream(earlier) << "earlier export";

    const JSONValue result = exportTool(
        environment_, take_, {.presets = std::vector<std::string>{"app_preview_iphone", "x_16x9"}});
    // One rejected preset makes the whole result not ok, even though x_16x9 was exported.
    EXPECT_EQ(at(result, "ok"), JSONValue(false));
    const JSONValue& preview = at(result, "files").asArray()->at(0);
    EXPECT_EQ(at(preview, "error"), JSONValue("validation_failed"));
    EXPECT_EQ(at(preview, "file"), JSONValue(nullptr));
    // This file was encoded and read back before it was rejected, so its facts are reported,
    // unlike after a failed prediction.
    EXPECT_TRUE(preview.asObject()->contains("media"));
    EXPECT_EQ(presetFileContents(earlier), "earlier export");
    const JSONValue& social = at(result, "files").asArray()->at(1);
    EXPECT_FALSE(social.asObject()->contains("error"));
    // A missing file name becomes an empty path, so the check fails instead of dereferencing
    // nothing.
    EXPECT_TRUE(fs::is_regular_file(at(social, "file").asString() ? *at(social, "file").asString() : ""));
    EXPECT_FALSE(result.asObject()->contains("poster_frame_s"));
    // The two entries are the earlier App Preview and the new x_16x9 movie; the rejected file is
    // gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(take_.exportsDirectory()), fs::directory_iterator()), 2);
}

TEST_F(PresetExportTest, StoresOnlyItsOwnChangesBesideAConcurrentRender) {
    RenderDocument document = offPacing();
    document.presets = {"linkedin_1x1"};
    applyRedactAuto({SensitiveKind::email}, std::nullopt, document);
    writeDocument(document);
    // A render saves its edits while the export scans.
    onScan_ = [&] {
        RenderDocument rendered = documents_.load(take_);
        rendered.screenshots = std::vector{0.5};
        documents_.save(take_, rendered);
    };

    const JSONValue result = exportTool(
        environment_, take_, {.presets = std::vector<std::string>{"linkedin_16x9"}, .outDir = "~/out"});
    EXPECT_EQ(at(result, "ok"), JSONValue(true));
    EXPECT_TRUE(fs::is_regular_file(folder_ / "home" / "out" / "take-1-linkedin_16x9.mp4"));
    const RenderDocument stored = documents_.load(take_);
    EXPECT_EQ(stored.screenshots, std::vector{0.5});
    // The exported preset is added after the one already stored rather than replacing the list.
    EXPECT_EQ(stored.presets, (std::vector<std::string>{"linkedin_1x1", "linkedin_16x9"}));
    ASSERT_TRUE(stored.redactAuto);
    // The scan version and its findings are stored together, and they are what spares the second
    // export below from scanning again.
    EXPECT_EQ(stored.redactAuto->scanVersion, 1);
    EXPECT_EQ(stored.redactAuto->found->size(), 1u);
    EXPECT_EQ(stored.updatedAt, iso8601String(clock_.now()));

    // Everything known already: no scan, and render.json is not written again.
    const std::string before = presetFileContents(take_.renderFile());
    // With the clock an hour on, a rewrite would carry a new stamp, so identical bytes prove that
    // nothing was saved.
    clock_.advance(std::chrono::hours(1));
    exportTool(environment_, take_,
               {.presets = std::vector<std::string>{"linkedin_1x1"}, .outDir = (folder_ / "out").string()});
    // Still the one scan from the first export.
    EXPECT_EQ(scans_, 1);
    EXPECT_EQ(presetFileContents(take_.renderFile()), before);
}

TEST_F(PresetExportTest, AnUnreadableDocumentIsReportedAndLeftAlone) {
    // One document has a schema version the store does not read, the other is cut off after its
    // first brace.
    for (const std::string& text :
         {std::string("{\"schema_version\": 99, \"take_id\": \"take-1\"}"), std::string("{")}) {
        std::ofstream(take_.renderFile(), std::ios::trunc) << text;
        // A default preset is given so that the refusal comes from the document and not from an
        // empty request. Only the presence of an error is checked, not its code.
        EXPECT_FALSE(presetRefusal([&] {
                         exportTool(environment_, take_, {.defaultPresets = {"linkedin_1x1"}});
                     }).first.empty());
        // The text must survive as it was: replacing it with a default document would throw away
        // the user's edits.
        EXPECT_EQ(presetFileContents(take_.renderFile()), text);
        EXPECT_FALSE(fs::exists(take_.exportsDirectory()));
    }
}

TEST_F(PresetExportTest, WithoutPresetsTheDefaultsAreExported) {
    writeDocument(offPacing());
    // An empty list counts as no list, so the defaults step in.
    const JSONValue result = exportTool(
        environment_, take_, {.presets = std::vector<std::string>{}, .defaultPresets = {"linkedin_1x1"}});
    ASSERT_EQ(at(result, "files").asArray()->size(), 1u);
    EXPECT_EQ(at(at(result, "files").asArray()->at(0), "preset"), JSONValue("linkedin_1x1"));
    // Defaults are stored in the document just like presets that were asked for.
    EXPECT_EQ(documents_.load(take_).presets, std::vector<std::string>{"linkedin_1x1"});
}

TEST(PresetExportRulesTest, WarningsKeepTheFirstOfEachCodeOrderedByCode) {
    using F = ValidationReport::Finding;
    // Of the two "bitrate" findings "b" comes first and stays, while "d" is dropped; sorting by
    // code then moves "audio_loud" from third place to the front.
    EXPECT_EQ(distinctWarnings(
                  {F{"length_target", "a"}, F{"bitrate", "b"}, F{"audio_loud", "c"}, F{"bitrate", "d"}}),
              (std::vector<F>{F{"audio_loud", "c"}, F{"bitrate", "b"}, F{"length_target", "a"}}));
}

}  // namespace
}  // namespace clipmoor
