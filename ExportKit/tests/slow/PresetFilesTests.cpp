// Real presets exported from a take made with the ffmpeg command line (a screen showing an e-mail
// address, a box moving over it, music from a file), composed by the render core, every file judged
// by outside tools: ffprobe, gifsicle, ffmpeg's EBU R128 meter and Tesseract, which must not find the
// address the scan hid. Short on purpose; the App Previews' 15 s are left to the end-to-end suite.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "DemoCore/documents/DocumentCoding.h"
#include "DemoCore/process/Blocking.h"
#include "DemoCore/process/Shell.h"
#include "DemoCore/time/Clock.h"
#include "ExportKit/stills/ImageWriter.h"
#include "ExportKit/studio/ExportTool.h"
#include "MediaIO/MediaProbe.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "RenderCore/PangoTextSetter.h"
#include "RenderCore/RenderComposition.h"
#include "TestSupport/TemporaryFolder.h"
#include "TextScan/SensitiveScanner.h"
#include "TextScan/TesseractRecognizer.h"
#include "TextScanTesting/ScreenFixtures.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;

// The hand-written log, the ffmpeg recording and the duration check share this length. Other
// numbers follow from it by hand: 2.5 s at 60 fps is the 150 packets expected below, and the last
// frame sampled, at 2.4 s, must stay inside it.
constexpr double takeSeconds = 2.5;

// The folder must already exist, since an ofstream creates no directories and nothing here checks
// that it opened. The stream is a temporary, so the file is flushed and closed when the statement
// ends and can be read back at once.
void writeLog(const fs::path& folder) {
    std::ofstream(folder / "events.json")
        << R"({"schema_version": 4, "take_id": "take-1", "project": "demo", "title": "Take", )"
        << R"("created_at": "2026-01-01T00:00:00Z", "video": "raw.mov", "clock": "test", )"
        << R"("t0_host_ns": 0, "duration_ms": )" << takeSeconds * 1000
        << R"(, "target": {"kind": "ios", "device": "iPhone 16"}, )"
        << R"("steps": [], "events": [], "issues": [], "rendered_estimate_s": 0, "clean": true, )"
        << R"("display": {"scale": 3}})";
}

// Integrated loudness of a file's audio by ffmpeg's EBU R128 filter.
double measuredLufs(const fs::path& file) {
    // ffmpeg prints its meter readings on stderr, so that is the text searched; the null output
    // decodes the file without writing one.
    const Shell::Result result = Shell::run(
        testing::ffmpegPath(), {"-nostats", "-i", file.string(), "-af", "ebur128", "-f", "null", "-"});
    EXPECT_EQ(result.status, 0) << result.stderr;
    std::smatch match;
    const std::regex integrated(R"(I:\s+(-?[0-9.]+) LUFS)");
    std::string text = result.stderr;
    // NAN stays if no reading matches, and EXPECT_NEAR fails on NAN, so a missing measurement
    // cannot pass for a loudness.
    double last = NAN;
    while (std::regex_search(text, match, integrated)) {
        last = std::stod(match[1]);  // the summary comes last
        // match points into text, so the number has to be taken out before text is replaced by
        // what follows it.
        text = match.suffix();
    }
    return last;
}

// Layout rectangles are in doubles and the crop wants whole pixels: 12.5 becomes "13", where
// std::to_string on the double would give "12.500000".
std::string whole(double pixels) {
    return std::to_string(std::lround(pixels));
}

// The words Tesseract reads on the recorded screen inside a finished frame (the screen cut out of
// the frame and enlarged twice: the whole decorated frame reads as nothing at all).
std::string screenText(const fs::path& picture, const Rect& screen) {
    // The prefix keeps the cut apart from its source in the same folder: frame-0.2.png gives
    // screen-frame-0.2.png.
    const fs::path cut = picture.parent_path() / ("screen-" + picture.filename().string());
    // The crop filter takes width and height first, then the x and y of the corner.
    testing::ffmpeg({"-i", picture.string(), "-vf",
                     "crop=" + whole(screen.width) + ":" + whole(screen.height) + ":" + whole(screen.x) +
                         ":" + whole(screen.y) + ",scale=iw*2:ih*2",
                     cut.string()});
    // Given "stdout" as its output name, Tesseract prints the text instead of writing a file.
    const Shell::Result result = Shell::run("/usr/bin/tesseract", {cut.string(), "stdout"});
    EXPECT_EQ(result.status, 0) << result.stderr;
    return result.stdout;
}

// The recording, the log and the render document are put on disk first, because the export is
// handed only the take. The files it returns are then judged one by one, and the hidden address is
// looked for in frames taken back out of the movie.
TEST(PresetFiles, EveryPresetFileIsWhatItsEntrySays) {
    testing::TemporaryFolder folder;
    LoadedTake take;
    take.project = "demo";
    take.directory = folder / "library" / "demo" / "takes" / "take-1";
    fs::create_directories(take.directory);

    const fs::path screen = folder / "screen.png";
    testing::drawScreen(
        {.title = "Profile", .rows = {{"Email", "ana.silva@example.com", SensitiveKind::email}}}, screen);
    // Both inputs are endless, so -t sets the length: 25 frames at 10 fps. The box slides from x =
    // 40 to x = 640 in the first second, then rests. The pad rounds an odd width up to even (1179
    // to 1180), which yuv420p needs; the height is left as drawn.
    testing::ffmpeg({"-loop", "1", "-framerate", "10", "-i", screen.string(), "-f", "lavfi", "-i",
                     "color=c=0x3366ff:s=240x240:r=10", "-filter_complex",
                     "[0][1]overlay=x='40+min(t,1)*600':y=1900:shortest=1,pad=ceil(iw/2)*2:ih,format=yuv420p",
                     "-t", std::to_string(takeSeconds), "-c:v", "libx264", "-preset", "ultrafast",
                     (take.directory / "raw.mov").string()});
    writeLog(take.directory);
    take.log =
        DocumentCoding::readTakeLog(take.directory / "events.json", DocumentCoding::eventsMigrations());
    // Twenty seconds of sound against a 2.5 s take, so the source outlasts the video.
    testing::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=330:duration=20", "-af", "volume=-6dB", "-c:a",
                     "aac", (folder / "music.m4a").string()});

    RenderDocument document = RenderDocument::defaultFor("take-1");
    // The frame count and duration checks below expect a film exactly as long as the recording.
    document.pacing = "off";
    document.music = MusicSettings{};
    // The line above must come first: file can only be set once the optional holds settings.
    document.music->file = (folder / "music.m4a").string();
    applyRedactAuto({SensitiveKind::email}, std::nullopt, document);
    DocumentCoding::writeJSON(document, take.renderFile());

    // The environment's lambdas capture the scanner, the text setter and the video size by
    // reference, so these locals are declared before it and outlive it.
    SystemClock clock;
    RenderDocuments documents(clock);
    MusicLibrary music(folder / "cache", "");
    AudioSourceCache audioSources;
    std::atomic<std::int64_t> active{0};
    TextRecognizers recognizers([] { return makeTesseractRecognizer(); });
    BlockingPool pool(2);
    SensitiveScanner scanner(recognizers, pool);
    PangoTextSetter text;
    // Probed from the finished recording, so the plan gets the size after padding.
    const MediaInfo raw = MediaProbe::probe(take.recording());
    const Size videoSize{static_cast<double>(raw.width), static_cast<double>(raw.height)};

    // The plan callback fits the preset to the recording's size and passes on its length limits.
    // The test calls it again below to compose the frame without hiding.
    ExportEnvironment environment{
        .plan =
            [&](const LoadedTake& t, const RenderDocument& d, const ExportPreset& preset,
                const ResolvedAudio& audio) {
                const PresetOutput out = preset.output(videoSize.width, videoSize.height);
                const RenderOutput output{out.width, out.height, static_cast<int>(out.fps), out.decorated,
                                          out.safeArea};
                return RenderPlan::make(t.log, d, output,
                                        LengthRange{preset.duration.lower, preset.duration.upper}, videoSize,
                                        {}, audio, text);
            },
        .frames = composedFrames,
        .scan = [&](const fs::path& recording, const TakeLog& log) { return scanner.scan(recording, log); },
        .music = music,
        .audioSources = audioSources,
        .documents = documents,
        .activeExports = active,
        .home = folder.path(),
        // x264's ultrafast gives up the High profile that the presets are judged on.
        .speedPreset = "veryfast"};

    const JSONValue result =
        exportTool(environment, take, {.presets = std::vector<std::string>{"x_9x16", "readme_gif"}});
    ASSERT_EQ(result.get("ok")->boolValue(), std::optional(true)) << result.encode();

    // The scan found the drawn address and stored it.
    const RenderDocument stored = documents.load(take);
    // Both optionals, then the list itself, are checked before front() is called, which is
    // undefined on an empty list.
    ASSERT_TRUE(stored.redactAuto && stored.redactAuto->found);
    EXPECT_EQ(stored.redactAuto->scanVersion, 1);
    ASSERT_FALSE(stored.redactAuto->found->empty());
    EXPECT_EQ(stored.redactAuto->found->front().kind, SensitiveKind::email);

    struct Expected {
        std::string preset;
        int width;
        int height;
        std::string profile;
        int level;
    };
    // ffprobe gives H.264 levels times ten, so 42 is level 4.2. A 1080x1920 frame is 68 × 120 =
    // 8160 macroblocks, or 489600 a second at 60 fps: over level 4.1's 245760, within 4.2's
    // 522240.
    const std::vector<Expected> movies{{"x_9x16", 1080, 1920, "High", 42}};
    // The entries are read by position, in the order the presets were asked for: the movie at 0,
    // the GIF at 1.
    const auto& files = *result.get("files")->asArray();
    ASSERT_EQ(files.size(), 2u);
    for (std::size_t i = 0; i < movies.size(); ++i) {
        const Expected& expected = movies[i];
        const JSONValue& entry = files[i];
        EXPECT_EQ(*entry.get("preset")->stringValue(), expected.preset);
        const fs::path file = *entry.get("file")->stringValue();
        EXPECT_EQ(file.filename(), "take-1-" + expected.preset + ".mp4");
        const JSONValue probe = testing::ffprobe(file, true);
        const JSONValue video = testing::stream(probe, "video");
        EXPECT_EQ(testing::text(video, "codec_tag_string"), "avc1") << expected.preset;
        EXPECT_EQ(testing::text(video, "profile"), expected.profile) << expected.preset;
        EXPECT_EQ(testing::number(video, "level"), expected.level) << expected.preset;
        EXPECT_EQ(testing::number(video, "width"), expected.width) << expected.preset;
        EXPECT_EQ(testing::number(video, "height"), expected.height) << expected.preset;
        EXPECT_EQ(testing::number(video, "avg_frame_rate"), 60) << expected.preset;
        EXPECT_EQ(testing::number(video, "nb_read_packets"), 150) << expected.preset;
        EXPECT_NEAR(testing::number(*probe.get("format"), "duration"), takeSeconds, 0.1) << expected.preset;
        const JSONValue audio = testing::stream(probe, "audio");
        EXPECT_EQ(testing::text(audio, "codec_name"), "aac") << expected.preset;
        EXPECT_EQ(testing::number(audio, "sample_rate"), 48000) << expected.preset;
        EXPECT_EQ(testing::number(audio, "channels"), 2) << expected.preset;
        // Our measurement of the mix agrees with ffmpeg's meter.
        const std::optional<double> lufs = entry.get("media")->get("audio_lufs")->numberValue();
        ASSERT_TRUE(lufs) << expected.preset;
        EXPECT_NEAR(measuredLufs(file), *lufs, 0.5) << expected.preset;
    }

    // The address reads on a frame composed without hiding, and on no exported frame.
    RenderDocument open = stored;
    // This is the control: unless Tesseract can read the address here, its absence from the
    // exported frames would prove nothing. Only the redaction is dropped, the rest of the stored
    // document stays.
    open.redactAuto.reset();
    const RenderPlan plan = environment.plan(take, open, ExportPreset::named("x_9x16"), {});
    const Bitmap frame = RenderComposition::make(plan, take.recording(), false).image(1200);
    ImageWriter::encode(frame.view(), ImageFormat::png, std::nullopt, folder / "open.png")->commit();
    const std::string shown = screenText(folder / "open.png", plan.layout.content);
    EXPECT_NE(shown.find("example.com"), std::string::npos) << shown;
    const fs::path movie = *files[0].get("file")->stringValue();
    // One moment while the box is moving (x = 160 at 0.2 s) and two after it has stopped.
    for (const std::string& at : std::vector<std::string>{"0.2", "1.2", "2.4"}) {
        const fs::path exported = folder / ("frame-" + at + ".png");
        testing::ffmpeg({"-ss", at, "-i", movie.string(), "-frames:v", "1", exported.string()});
        const std::string seen = screenText(exported, plan.layout.content);
        // The label is not hidden, so reading it shows that Tesseract worked on this frame and
        // that the two absences below mean something.
        EXPECT_NE(seen.find("Email"), std::string::npos) << at << " s: " << seen;
        // Two separate parts of the address are looked for, so a leak is still caught if one of
        // them is misread.
        EXPECT_EQ(seen.find("example"), std::string::npos) << at << " s: " << seen;
        EXPECT_EQ(seen.find("silva"), std::string::npos) << at << " s: " << seen;
    }

    const JSONValue& gif = files[1];
    const fs::path gifFile = *gif.get("file")->stringValue();
    EXPECT_EQ(gifFile.filename(), "take-1-readme_gif.gif");
    const Shell::Result info = Shell::run("/usr/bin/gifsicle", {"--info", gifFile.string()});
    ASSERT_EQ(info.status, 0) << info.stderr;
    EXPECT_NE(info.stdout.find("logical screen 540x960"), std::string::npos) << info.stdout;
    std::smatch images;
    // images points into info.stdout, which must stay alive until the count is compared.
    ASSERT_TRUE(std::regex_search(info.stdout, images, std::regex(R"(([0-9]+) images)"))) << info.stdout;
    EXPECT_EQ(std::stod(images[1]), *gif.get("media")->get("frames")->numberValue());
    // A GIF has no sound: the key is present and holds null.
    EXPECT_EQ(*gif.get("media")->get("audio_lufs"), JSONValue(nullptr));
}

}  // namespace
}  // namespace clipmoor
