// What MediaFile lets FFmpeg read: regular files of the accepted containers, nothing that makes
// FFmpeg open other files, the network or an endless stream.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <future>

extern "C" {
#include <libavformat/avformat.h>
}

#include "DemoCore/errors/ToolError.h"
#include "MediaIO/MediaFile.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

using testing::fixture;

// Feeds decoy files and fixtures to the MediaFile constructor and checks how each open ends.
// Decoys are written into a temporary folder by this helper, then opened through openRefused,
// which turns the thrown ToolError into a value whose code the test compares. Fixtures are opened
// directly, either to succeed or to be ended by a stop token, a deadline or a size cap passed in
// MediaOpenOptions.
void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Opening runs on another thread so that a hang fails the test instead of stalling the suite.
ToolError openRefused(const std::filesystem::path& path) {
    // The path is captured by value, so the task holds its own copy. An exception other than
    // ToolError is stored in the future and rethrown by get(), which fails the test too.
    auto opening = std::async(std::launch::async, [path]() -> std::optional<ToolError> {
        try {
            MediaFile file(path);
            return std::nullopt;
        } catch (const ToolError& error) {
            return error;
        }
    });
    if (opening.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "opening " << path << " hangs";
        // Returning is no way out: the destructor of a future from std::async waits for its task,
        // so a hung open would block here as well.
        std::abort();
    }
    auto error = opening.get();
    if (!error) {
        ADD_FAILURE() << path << " was opened";
        return {};
    }
    return *error;
}

TEST(MediaFileTests, RefusesWhatWouldMakeFFmpegReadSomethingElse) {
    testing::TemporaryFolder folder;
    // The lists below point at this real movie, so a refusal can't be put down to a missing
    // target.
    const auto movie = fixture("idx30.mp4");
    // A playlist that only carries a movie's name would make the HLS reader fetch its entries.
    writeText(folder / "playlist.mov",
              "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nhttp://127.0.0.1:9/x.ts\n#EXT-X-ENDLIST\n");
    writeText(folder / "list.ffconcat", "ffconcat version 1.0\nfile '" + movie.string() + "'\n");
    // Same text as list.ffconcat under a movie's extension: the refusal must not depend on the
    // name.
    writeText(folder / "list.mov", "ffconcat version 1.0\nfile '" + movie.string() + "'\n");
    writeText(folder / "notes.mov", "just some text, not a movie at all\n");
    // A pipe without a writer blocks a plain open for reading, which is the hang openRefused
    // guards against.
    ASSERT_EQ(mkfifo((folder / "pipe.mov").c_str(), 0600), 0);
    // The link has an audio file's name but leads to a device that never ends.
    std::filesystem::create_symlink("/dev/zero", folder / "zero.wav");
    std::filesystem::create_directory(folder / "folder.mov");

    struct Case {
        std::filesystem::path path;
        std::string code;
    };
    const Case cases[] = {
        {folder / "playlist.mov", "bad_request"},
        {folder / "list.ffconcat", "bad_request"},
        {folder / "list.mov", "bad_request"},
        {folder / "notes.mov", "bad_request"},
        {folder / "pipe.mov", "bad_request"},
        {folder / "zero.wav", "bad_request"},
        {folder / "folder.mov", "bad_request"},
        // A URL is a file name here, and no such file exists.
        {std::filesystem::path("concat:" + movie.string() + "|" + movie.string()), "not_found"},
        {folder / "missing.mp4", "not_found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(openRefused(c.path).code, c.code);
    }
}

TEST(MediaFileTests, OpensEveryAcceptedContainer) {
    for (const char* name : {"idx30.mp4", "idx60.mov", "tone.m4a", "tone.mp3", "mono44.wav", "tone.aiff",
                             "tone.caf", "tone.flac", "tone.ogg"}) {
        SCOPED_TRACE(name);
        MediaFile file(fixture(name));
        EXPECT_EQ(file.name(), name);
        EXPECT_GT(file.fileBytes(), 0);
        // The optionals are tested for presence, so a stream at index 0 counts as found.
        EXPECT_TRUE(file.firstStream(AVMEDIA_TYPE_AUDIO) || file.firstStream(AVMEDIA_TYPE_VIDEO));
    }
}

TEST(MediaFileTests, StopTokenDeadlineAndCapsEndTheOpen) {
    std::stop_source stop;
    // Stopped before the open begins, so the outcome doesn't depend on timing.
    stop.request_stop();
    try {
        MediaFile file(fixture("idx30.mp4"), MediaOpenOptions{.stop = stop.get_token()});
        FAIL() << "opened although stopped";
    } catch (const MediaCancelled&) {
    }
    try {
        MediaFile file(fixture("idx30.mp4"), MediaOpenOptions{.deadline = std::chrono::steady_clock::now()});
        FAIL() << "opened after the deadline";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.code, "timeout");
    }
    try {
        // The cap is 15200 pixels, one row of 160 below the picture's 160 × 96 = 15360.
        MediaFile file(fixture("idx30.mp4"), MediaOpenOptions{.limits = {.maxPixels = 160 * 95}});
        FAIL() << "opened a picture over the pixel cap";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.code, "bad_request");
        EXPECT_THAT(error.hint, ::testing::HasSubstr("160×96"));
    }
    try {
        // The tone lasts one second, twice the cap.
        MediaFile file(fixture("tone.flac"), MediaOpenOptions{.limits = {.maxAudioSeconds = 0.5}});
        FAIL() << "opened audio over the length cap";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.code, "bad_request");
    }
}

}  // namespace
}  // namespace clipmoor
