/*
 * Runs the video importer against real movie files made on the spot and checks what it returns,
 * stores and refuses. The fixture tests call `importVideo` on a library in a temporary folder,
 * then compare the returned log with the files below the library. The plain tests call the static
 * steps with hand-made values: choosing a target from the frame size, building a log from
 * activities, adding keyboard flags and listing recent recordings. Time comes from a manual clock,
 * so expected dates are constants.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "AnalysisMovies.h"
#include "DemoCore/documents/DocumentCoding.h"
#include "DemoCore/documents/Project.h"
#include "DemoCore/errors/ToolError.h"
#include "DemoCoreTesting/ManualClock.h"
#include "FocusEngine/VideoImporter.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;
using Kind = Activity::Kind;

// Reads in binary mode so that no byte is translated. A file that cannot be opened gives an empty
// string, not an error.
std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A new fixture is built for each test, so each one starts with an empty library. The importer is
// declared last because it is built from the folder, the pool and the clock; it is therefore also
// destroyed before them.
class VideoImporterTests : public ::testing::Test {
  protected:
    testing::TemporaryFolder folder{"focus-import"};
    BlockingPool pool{1};
    // 1'767'225'600 seconds after the Unix epoch is 2026-01-01T00:00:00Z, the `createdAt` expected
    // below.
    testing::ManualClock clock{SystemTime(std::chrono::seconds(1'767'225'600))};
    VideoImporter importer{ProjectLibrary(folder / "library"), pool, clock};

    // The name matters: without a project or title in the request, the importer derives both from
    // it, as "Demo Clip.MOV" gives the title "Demo Clip" and the project "demo-clip".
    fs::path copyAs(const fs::path& movie, const std::string& name) {
        const fs::path path = folder / name;
        fs::copy_file(movie, path, fs::copy_options::overwrite_existing);
        return path;
    }
    // Every take folder in the library.
    std::vector<fs::path> takeFolders() {
        std::vector<fs::path> found;
        // Iterating a missing folder throws, and an import refused early may not have created the
        // library; that counts as no takes.
        if (!fs::exists(folder / "library"))
            return found;
        for (const auto& project : fs::directory_iterator(folder / "library")) {
            if (fs::exists(project.path() / "takes"))
                for (const auto& take : fs::directory_iterator(project.path() / "takes"))
                    found.push_back(take.path());
        }
        return found;
    }
};

TEST_F(VideoImporterTests, PhoneRecordingBecomesATake) {
    const fs::path source = copyAs(testing::phoneRecording(), "Demo Clip.MOV");
    // The estimator must run after the steps are built, hence the check inside it. Its 12.345 is
    // stored rounded to one decimal, as 12.3.
    const auto result = importer.importVideo({.path = source}, [](const TakeLog& log) {
        EXPECT_EQ(log.steps.size(), 4u) << "estimated on the finished log";
        return 12.345;
    });
    const TakeLog& log = result.log;

    EXPECT_EQ(log.project, "demo-clip");
    EXPECT_EQ(log.title, "Demo Clip");
    EXPECT_THAT(log.takeId, ::testing::StartsWith("take-"));
    EXPECT_EQ(log.video, "raw.mov");
    EXPECT_EQ(log.clock, "video time; imported recording (no host clock)");
    EXPECT_EQ(log.t0HostNs, 0u);
    EXPECT_EQ(log.createdAt, "2026-01-01T00:00:00Z");
    EXPECT_EQ(log.durationMs, 7000);
    EXPECT_EQ(log.target.kind, TargetKind::ios);
    EXPECT_EQ(log.target.device, "iPhone (imported)");
    EXPECT_EQ(log.display, (TakeDisplay{1, Size{360, 780}, std::nullopt}));
    EXPECT_TRUE(log.clean);
    EXPECT_EQ(log.importedFrom, source.string());
    EXPECT_EQ(log.renderedEstimateS, 12.3);
    EXPECT_EQ(log.keyboard, (std::vector<TimeRange>{{4000, 5500}}));
    EXPECT_EQ(result.activities.size(), 4u);

    // Expected steps, in time order. The keyboard interval is 4000 to 5500, so the last step, 5400
    // to 5600, starts inside it and ends after it: one end inside is enough for the flag. Only the
    // `local` activity leaves `screenChanged` false, and it is also the one that yields an event.
    struct Step {
        FlowStep::Action action;
        double tMs, endMs;
        bool screenChanged, keyboard;
        const char* note;
    } steps[] = {
        {FlowStep::Action::mark, 1400, 1600, false, false, "imported: local"},
        {FlowStep::Action::scroll, 2900, 3100, true, false, "imported: scroll"},
        // Starts before the keyboard interval, ends inside it.
        {FlowStep::Action::mark, 3900, 4100, true, true, "imported: transition"},
        {FlowStep::Action::mark, 5400, 5600, true, true, "imported: transition"},
    };
    ASSERT_EQ(log.steps.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const TakeStep& step = log.steps[i];
        EXPECT_EQ(step.index, static_cast<std::int64_t>(i));
        EXPECT_EQ(step.action, steps[i].action);
        EXPECT_EQ(step.tMs, steps[i].tMs);
        EXPECT_EQ(step.endMs, steps[i].endMs);
        EXPECT_TRUE(step.ok);
        EXPECT_EQ(step.screenChanged, steps[i].screenChanged);
        EXPECT_EQ(step.keyboard, steps[i].keyboard);
        EXPECT_EQ(step.note, steps[i].note);
        EXPECT_FALSE(step.caption);
        EXPECT_FALSE(step.zoom);
    }
    // One mark on the box, padded by 1 % and in the movie's pixels.
    ASSERT_EQ(log.events.size(), 1u);
    const TakeEvent& mark = log.events[0];
    EXPECT_EQ(mark.kind, TakeEvent::Kind::mark);
    EXPECT_EQ(mark.tMs, 1400);
    EXPECT_EQ(mark.label, "activity");
    EXPECT_EQ(mark.step, 0);
    ASSERT_TRUE(mark.rect);
    // The box is 120 × 90 at (60, 120) in a 360 × 780 movie. One percent is 3.6 across and 7.8
    // down, added on both sides: x is 56.4, y 112.2, the width 127.2 and the height 105.6.
    EXPECT_NEAR(mark.rect->x, 60 - 3.6, 1e-6);
    EXPECT_NEAR(mark.rect->y, 120 - 7.8, 1e-6);
    EXPECT_NEAR(mark.rect->width, 120 + 7.2, 1e-6);
    EXPECT_NEAR(mark.rect->height, 90 + 15.6, 1e-6);
    EXPECT_EQ(mark.point, mark.rect->center());

    // On disk: the raw movie byte for byte, the log as returned, the project record.
    EXPECT_EQ(result.directory, folder / "library/demo-clip/takes" / log.takeId);
    EXPECT_EQ(bytesOf(result.directory / "raw.mov"), bytesOf(source));
    // Reading the log back through the migrations shows that the written file is accepted by the
    // same reader that loads stored takes.
    const TakeLog stored =
        DocumentCoding::readTakeLog(result.directory / "events.json", DocumentCoding::eventsMigrations());
    EXPECT_EQ(stored.steps, log.steps);
    EXPECT_EQ(stored.keyboard, log.keyboard);
    EXPECT_EQ(stored.events.size(), 1u);
    EXPECT_EQ(stored.importedFrom, log.importedFrom);
    const Project project = DocumentCoding::readProject(folder / "library/demo-clip/project.json");
    EXPECT_EQ(project.name, "Demo Clip");
    ASSERT_EQ(project.targets.size(), 1u);
    EXPECT_EQ(project.targets[0], log.target);
}

// With `keepIdle` the four activities are still detected and returned, but the log holds a single
// step from 0 to 7000. A movie without activity falls back to the same shape, here 0 to 2000, so a
// log is not left without steps.
TEST_F(VideoImporterTests, KeepIdleAndStillMoviesGiveOneFullStep) {
    const fs::path still = testing::lavfiMovie("still.mp4", "color=c=gray:s=320x180:r=10:d=2");
    const fs::path phone = copyAs(testing::phoneRecording(), "phone.mov");
    struct Case {
        const char* name;
        VideoImporter::Request request;
        std::size_t activities;
        double durationMs;
    } cases[] = {
        {"keep idle", {.path = phone, .project = "Named", .title = "Kept", .keepIdle = true}, 4, 7000},
        {"nothing changes", {.path = still}, 0, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty function stands for no estimator; the estimate then stays 0.
        const auto result = importer.importVideo(c.request, {});
        EXPECT_EQ(result.activities.size(), c.activities);
        ASSERT_EQ(result.log.steps.size(), 1u);
        const TakeStep& step = result.log.steps[0];
        EXPECT_EQ(step.tMs, 0);
        EXPECT_EQ(step.endMs, c.durationMs);
        EXPECT_EQ(step.note, "imported: transition");
        EXPECT_TRUE(step.screenChanged);
        EXPECT_TRUE(result.log.events.empty());
        EXPECT_EQ(result.log.renderedEstimateS, 0);
    }
    // A project given by name is slugged too. This import also goes into a project that the loop
    // has already created.
    EXPECT_EQ(importer.importVideo(cases[0].request, {}).log.project, "named");
}

TEST_F(VideoImporterTests, RefusalsLeaveNoTakeBehind) {
    const fs::path good = testing::lavfiMovie("short-ok.mp4", "color=c=gray:s=320x180:r=10:d=2");
    const fs::path avi = copyAs(good, "clip.avi");
    const fs::path shortMovie =
        copyAs(testing::lavfiMovie("short.mp4", "color=c=gray:s=320x180:r=10:d=0.9"), "short.mov");
    const fs::path rotated = folder / "rotated.mov";
    // The streams are copied without encoding, so only the rotation metadata is meant to differ
    // from the accepted movie.
    testing::ffmpeg({"-i", good.string(), "-c", "copy", "-metadata:s:v:0", "rotate=90", rotated.string()});
    const fs::path sound = folder / "voice.mov";
    testing::ffmpeg({"-f", "lavfi", "-i", "sine=d=2", "-c:a", "aac", sound.string()});
    const fs::path fifo = folder / "pipe.mov";
    // Opening a FIFO for reading normally blocks until a writer appears, so the file type has to
    // be checked before the open, or this test would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        const char* name;
        fs::path path;
        const char* code;
        std::string hint;
    } cases[] = {
        // Missing is reported before the extension is looked at.
        {"missing", folder / "missing.avi", "not_found",
         "No file at " + (folder / "missing.avi").string() + "."},
        {"avi", avi, "bad_request", "import_video reads .mov, .mp4 or .m4v files."},
        {"0.9 s", shortMovie, "bad_request", "The video is shorter than 1 s."},
        {"rotated", rotated, "bad_request",
         "Rotated videos are not supported yet; export the recording upright."},
        {"no video", sound, "bad_request", "voice.mov has no video track."},
        {"FIFO", fifo, "bad_request", "pipe.mov is not a regular file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A plain try block gives access to both the code and the hint. An import that succeeds
        // reaches the explicit failure; another exception type escapes and fails the test.
        try {
            importer.importVideo({.path = c.path}, {});
            ADD_FAILURE() << "imported";
        } catch (const ToolError& error) {
            EXPECT_EQ(error.code, c.code);
            EXPECT_EQ(error.hint, c.hint);
        }
    }
    EXPECT_TRUE(takeFolders().empty());
}

TEST_F(VideoImporterTests, LateFailureRemovesTheTakeFolderButKeepsTheProject) {
    // Fault: a multi-gigabyte raw movie left in a half-made take after a failed step.
    const fs::path source =
        copyAs(testing::lavfiMovie("late.mp4", "color=c=gray:s=320x180:r=10:d=2"), "late.mp4");
    // The estimator is the late step that fails: by then the project record is written, which is
    // why it survives while the take folder goes.
    EXPECT_THROW(importer.importVideo({.path = source},
                                      [](const TakeLog&) -> double { throw std::runtime_error("no"); }),
                 std::runtime_error);
    EXPECT_TRUE(takeFolders().empty());
    EXPECT_TRUE(fs::exists(folder / "library/late/project.json"));
    // A second import of the same second gets its own folder.
    const auto first = importer.importVideo({.path = source}, {});
    const auto second = importer.importVideo({.path = source}, {});
    EXPECT_NE(first.directory, second.directory);
    // Exactly two: the failed import before them left no folder.
    EXPECT_EQ(takeFolders().size(), 2u);
}

TEST(VideoImporterTargets, PlatformFromTheShape) {
    // Without a platform, only a frame taller than wide is iOS; the square one is macOS. Width
    // over height then picks the device: 1170 / 2532 is about 0.46, an iPhone, and 2048 / 2732
    // about 0.75, an iPad. A given platform overrides the shape.
    struct Case {
        int width, height;
        std::optional<TargetKind> platform;
        TargetKind kind;
        std::optional<std::string> device;
    } cases[] = {
        {1170, 2532, std::nullopt, TargetKind::ios, "iPhone (imported)"},
        {2048, 2732, std::nullopt, TargetKind::ios, "iPad (imported)"},
        {1920, 1080, std::nullopt, TargetKind::macos, std::nullopt},
        {1000, 1000, std::nullopt, TargetKind::macos, std::nullopt},
        {1170, 2532, TargetKind::macos, TargetKind::macos, std::nullopt},
        {1920, 1080, TargetKind::ios, TargetKind::ios, "iPad (imported)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        const FlowTarget target = VideoImporter::targetFor(c.width, c.height, c.platform);
        EXPECT_EQ(target.kind, c.kind);
        EXPECT_EQ(target.device, c.device);
        EXPECT_FALSE(target.windowSize);
    }
}

TEST(VideoImporterLog, EventRectanglesArePaddedAndClamped) {
    const std::vector<Activity> activities{
        {0, 500, Rect(0.005, 0.5, 0.1, 0.1), Kind::local, 9},
        // At the right edge: the padded width stays even past the frame.
        {600, 900, Rect(0.95, 0.1, 0.05, 0.05), Kind::local, 9},
        // Ends after the movie.
        {1000, 2600, Rect(0, 0, 1, 1), Kind::transition, 900},
    };
    // The movie lasts 2500 ms and is 1000 × 2000 pixels, so the padding is 10 across and 20 down.
    const TakeLog log = VideoImporter::makeLog("take-1", "p", "t", "now", "raw.mov", FlowTarget{}, 2500, 1000,
                                               2000, activities);
    ASSERT_EQ(log.events.size(), 2u);
    const auto near = [](const Rect& a, const Rect& b) {
        return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9 &&
               std::abs(a.width - b.width) < 1e-9 && std::abs(a.height - b.height) < 1e-9;
    };
    // Unpadded, the box is 100 × 200 at (5, 1000). Its x would become -5 and is clamped to 0, yet
    // the width stays the full 120; the centre is taken after that, at (60, 1100).
    EXPECT_TRUE(near(*log.events[0].rect, Rect(0, 980, 120, 240)));
    EXPECT_TRUE(near(Rect(log.events[0].point->x, log.events[0].point->y, 0, 0), Rect(60, 1100, 0, 0)));
    // Here 950 - 10 gives 940, and 940 + 70 ends at 1010, beyond the frame's 1000.
    EXPECT_NEAR(log.events[1].rect->x, 940, 1e-9);
    EXPECT_NEAR(log.events[1].rect->width, 70, 1e-9);
    EXPECT_EQ(log.events[1].step, 1);
    // The activity ends at 2600; the step is cut to the movie's duration.
    EXPECT_EQ(log.steps[2].endMs, 2500);
    EXPECT_FALSE(log.keyboard);

    TakeLog flagged = log;
    VideoImporter::applyKeyboard(flagged, {{450, 700}});
    EXPECT_EQ(flagged.steps[0].keyboard, true) << "ends inside";
    EXPECT_EQ(flagged.steps[1].keyboard, true) << "starts inside";
    EXPECT_EQ(flagged.steps[2].keyboard, false);
    // No intervals means no change at all: the log's `keyboard` stays unset instead of becoming an
    // empty list.
    TakeLog unflagged = log;
    VideoImporter::applyKeyboard(unflagged, {});
    EXPECT_EQ(unflagged, log);
}

TEST(VideoImporterListing, NewestMovieFilesOfBothFolders) {
    testing::TemporaryFolder home("focus-movies");
    const fs::path recorder = home / "Videos/Vireo MCP";
    const fs::path videos = home / "Videos";
    fs::create_directories(recorder);
    // A higher minute means a newer file. The base lies a day back, so even minute 103 is in the
    // past. The stream is a temporary that closes at the end of its statement, before the time is
    // set; a later flush would overwrite that time.
    const auto touch = [](const fs::path& file, int minute) {
        std::ofstream(file) << "movie";
        fs::last_write_time(
            file, fs::file_time_type(std::chrono::minutes(minute)) +
                      (fs::file_time_type::clock::now().time_since_epoch() - std::chrono::hours(24)));
    };
    // Odd numbers go to one folder and even ones to the other, so the right order needs both lists
    // merged. Every third name ends in ".MP4", which requires matching extensions without regard
    // to case.
    for (int i = 0; i < 20; ++i)
        touch((i % 2 ? recorder : videos) / ("clip" + std::to_string(i) + (i % 3 ? ".mov" : ".MP4")), i);
    // The files that must be skipped are all newer than the clips, so accepting any of them would
    // displace clip19 from the top.
    touch(videos / ".hidden.mov", 100);
    touch(videos / "notes.txt", 101);
    touch(videos / "cut.avi", 102);
    // A folder with a movie's name must not be listed, nor its content. The first folder also lies
    // inside the second, so descending would find its clips twice.
    fs::create_directory(videos / "nested.mov");
    touch(videos / "nested.mov/inner.mov", 103);
    ASSERT_EQ(::mkfifo((videos / "pipe.m4v").c_str(), 0600), 0);

    // A folder that does not exist is passed over without an error.
    const std::vector<fs::path> folders{recorder, videos, home / "missing"};
    const auto recent = VideoImporter::recentRecordings(folders, 12);
    ASSERT_EQ(recent.size(), 12u);
    for (std::size_t i = 0; i < recent.size(); ++i) {
        // Newest first: the 12 entries run from clip19 down to clip8.
        const int number = 19 - static_cast<int>(i);
        EXPECT_EQ(recent[i].url.filename().string(),
                  "clip" + std::to_string(number) + (number % 3 ? ".mov" : ".MP4"));
        EXPECT_EQ(recent[i].bytes, 5);
    }
    EXPECT_TRUE(VideoImporter::recentRecordings(folders, 0).empty());
    // A limit above the number of movies returns all 20, each once.
    EXPECT_EQ(VideoImporter::recentRecordings(folders, 100).size(), 20u);
}

}  // namespace
}  // namespace clipmoor
