/*
 * Checks which movie and moment stand for a take, and how frames are decoded, keyed, kept and
 * dropped. thumbnailSource picks the file and time from a library item; the cache's image call
 * decodes a given file directly, while load picks the source and delivers the frame through a
 * callback. Files live in a temporary folder, with fixture videos where real frames are needed.
 * Work on the pool is awaited through promises.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "AppModels/library/ThumbnailCache.h"
#include "AppModels/library/ThumbnailSource.h"
#include "AppModelsTestSupport.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

class ThumbnailSourceTest : public ::testing::Test {
  protected:
    testing::TemporaryFolder folder;
    // Must stay below folder, since members are initialised in order of declaration and this one
    // uses its path.
    ProjectLibrary library{folder.path() / "library"};

    LibraryItem item(double durationMs, std::optional<double> firstStepMs, std::vector<std::string> exports) {
        LibraryItem made;
        made.log = testing::takeLog("app", "take-20250101-090000", "t");
        made.log.durationMs = durationMs;
        if (firstStepMs)
            made.log.steps.push_back(TakeStep{.tMs = *firstStepMs});
        made.projectFolder = "app";
        const auto exportsFolder = library.exportsDirectory("app", made.log.takeId);
        std::filesystem::create_directories(exportsFolder);
        // One byte is enough, because the source is chosen by file name and never decoded here.
        for (const auto& name : exports)
            std::ofstream(exportsFolder / name) << "x";
        return made;
    }
};

TEST_F(ThumbnailSourceTest, ChoosesTheFirst16x9MovieElseTheRecording) {
    const auto take = library.takeDirectory("app", "take-20250101-090000");
    // In the first case a.mp4 lacks the 16x9 mark, and promo-16x9.mov sorts before promo-16x9.mp4
    // although it is listed later. In the case with a step at 4000 ms, a third of the 6000 ms
    // length is earlier, so the moment is 2000.
    struct Case {
        const char* name;
        double durationMs;
        std::optional<double> firstStepMs;
        std::vector<std::string> exports;
        // The last value is true for an exported movie and false for the raw recording.
        ThumbnailSource expected;
    } cases[] = {
        {"first 16x9 movie by name",
         9000,
         0,
         {"a.mp4", "promo-16x9.mp4", "promo-16x9.mov"},
         {take / "exports" / "promo-16x9.mov", 2500, true}},
        {"extension case ignored",
         9000,
         0,
         {"demo-16x9.MP4"},
         {take / "exports" / "demo-16x9.MP4", 2500, true}},
        {"16X9 and gif are no source",
         9000,
         std::nullopt,
         {"demo-16X9.mp4", "promo-16x9.gif"},
         {take / "raw.mov", 900, false}},
        {"a third of the length", 6000, 4000, {}, {take / "raw.mov", 2000, false}},
        {"empty take", 0, std::nullopt, {}, {take / "raw.mov", 0, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the exports of the case before; promo-16x9.mov would otherwise be chosen in the
        // later ones too. The item helper then creates the folder again.
        std::filesystem::remove_all(library.root());
        EXPECT_EQ(thumbnailSource(item(c.durationMs, c.firstStepMs, c.exports), library), c.expected);
    }
}

TEST(ThumbnailKey, WholeMillisecondsAndSaneForAnyMoment) {
    testing::TemporaryFolder folder;
    const auto video = folder.path() / "v.mp4";
    std::ofstream(video) << "x";
    // Fractions are cut, not rounded: 1234.9 and 1234.2 both become 1234, so they share a key.
    EXPECT_EQ(ThumbnailCache::key(video, 1234.9), ThumbnailCache::key(video, 1234.2));
    EXPECT_NE(ThumbnailCache::key(video, 1234.9), ThumbnailCache::key(video, 1235));
    // A missing file still gets a key, with 0.0 in its last part, and no exception.
    EXPECT_EQ(ThumbnailCache::key(folder.path() / "missing.mp4", 5.5),
              (folder.path() / "missing.mp4").string() + "@5@0.0");
    // Converting a double that is NaN or out of range to an integer is undefined in C++, so such
    // moments must count as 0.
    for (double odd :
         {std::numeric_limits<double>::quiet_NaN(), 1e300, -1e300, std::numeric_limits<double>::infinity()})
        EXPECT_EQ(ThumbnailCache::key(video, odd).find(video.string() + "@0@"), 0u) << odd;
}

class ThumbnailCacheTest : public ::testing::Test {
  protected:
    testing::TemporaryFolder folder;
    // Each cache in these tests is a local variable, so it is destroyed before the pool it works
    // on.
    BlockingPool pool{2};
};

TEST_F(ThumbnailCacheTest, FramesAreUprightFittedAndKept) {
    ThumbnailCache cache(pool);
    const auto plain = cache.image(testing::fixture("idx30.mp4"), 500, 640, 400);
    ASSERT_NE(plain, nullptr);
    // The frame is smaller than the 640 by 400 limit and is not scaled up.
    EXPECT_EQ(plain->width(), 160);
    EXPECT_EQ(plain->height(), 96);
    // The message equates 15 frames with half a second, which puts the frame for 500 ms at index
    // 15.
    EXPECT_NEAR(testing::readIndex(plain->view()), 15, 15) << "within half a second of 0.5 s";
    EXPECT_EQ(cache.image(testing::fixture("idx30.mp4"), 500.7, 640, 400), plain) << "answered from memory";

    const auto rotated = cache.image(testing::fixture("rot90.mp4"), 0, 640, 400);
    ASSERT_NE(rotated, nullptr);
    // The turned fixture comes back with width and height swapped, so its rotation has been
    // applied.
    EXPECT_EQ(rotated->width(), 96);
    EXPECT_EQ(rotated->height(), 160);

    const auto small = cache.image(testing::fixture("idx30.mp4"), 0, 80, 80);
    ASSERT_NE(small, nullptr);
    EXPECT_LE(small->width(), 80);
    EXPECT_LE(small->height(), 80);
}

TEST_F(ThumbnailCacheTest, ARewrittenVideoGetsANewFrameAndAMissingOneIsRetried) {
    ThumbnailCache cache(pool);
    const auto video = folder.path() / "take.mp4";
    EXPECT_EQ(cache.image(video, 0, 640, 400), nullptr);
    std::filesystem::copy_file(testing::fixture("idx30.mp4"), video);
    const auto first = cache.image(video, 0, 640, 400);
    ASSERT_NE(first, nullptr) << "the failure was not remembered";
    // The contents stay the same; a newer modification time alone must lead to a new frame.
    std::filesystem::last_write_time(video,
                                     std::filesystem::last_write_time(video) + std::chrono::seconds(5));
    const auto second = cache.image(video, 0, 640, 400);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
}

TEST_F(ThumbnailCacheTest, BoundedInBytesDroppingTheLeastRecentlyUsed) {
    // Four bytes a pixel make 61440 bytes a frame, and the cache below has room for exactly two.
    const std::size_t frame = 160 * 96 * 4;
    ThumbnailCache cache(pool, 2 * frame);
    const auto video = testing::fixture("idx30.mp4");
    const auto a = cache.image(video, 0, 640, 400);
    const auto b = cache.image(video, 1000, 640, 400);
    EXPECT_EQ(cache.image(video, 0, 640, 400), a) << "a is now the most recent";
    // A third frame goes over the limit and pushes out b, the one unused for longest.
    cache.image(video, 1900, 640, 400);
    EXPECT_EQ(cache.bytes(), 2 * frame);
    // This has to come before b is asked for: making b again drops the least recently used frame,
    // which would be a without this call.
    EXPECT_EQ(cache.image(video, 0, 640, 400), a);
    EXPECT_NE(cache.image(video, 1000, 640, 400), b) << "b was dropped and made again";
}

TEST_F(ThumbnailCacheTest, LoadChoosesTheSourceOnThePool) {
    ProjectLibrary library(folder.path() / "library");
    LibraryItem item;
    item.log = testing::takeLog("app", "take-20250101-090000", "t");
    // The recording's name comes from the log, so the file copied below must match it. With no
    // exports in the folder, the recording is the source and the result is not styled.
    item.log.video = "raw.mp4";
    item.log.durationMs = 2000;
    item.projectFolder = "app";
    std::filesystem::create_directories(item.takeDirectory(library));
    std::filesystem::copy_file(testing::fixture("idx30.mp4"), item.takeDirectory(library) / "raw.mp4");
    ThumbnailCache cache(pool);
    std::promise<ThumbnailCache::Thumbnail> result;
    cache.load(item, library,
               [&](ThumbnailCache::Thumbnail thumbnail) { result.set_value(std::move(thumbnail)); });
    const auto thumbnail = result.get_future().get();
    ASSERT_NE(thumbnail.image, nullptr);
    EXPECT_FALSE(thumbnail.styled);
}

// A window may close (and its cache go) while frames are still queued on the pool: the queued work
// must not reach the cache's freed state.
TEST_F(ThumbnailCacheTest, QueuedLoadsOutliveTheCache) {
    BlockingPool single(1);
    std::promise<void> release;
    // Occupies the only worker until the gate opens, so the load below is certain to be still
    // queued when the cache is destroyed.
    single.run([gate = release.get_future().share()] { gate.wait(); });
    // Declared outside the block because the callback writes to it after the cache and the item
    // are gone.
    std::promise<ThumbnailCache::Thumbnail> result;
    {
        ThumbnailCache cache(single);
        LibraryItem item;
        item.log = testing::takeLog("app", "take-20250101-090000", "t");
        item.projectFolder = "app";
        // The library is a temporary that ends with this statement, while the work is still
        // waiting.
        cache.load(item, ProjectLibrary(folder.path()),
                   [&](ThumbnailCache::Thumbnail thumbnail) { result.set_value(std::move(thumbnail)); });
    }
    release.set_value();
    // The callback must come even though the cache is gone, or this would wait forever. The folder
    // holds no recording, so the image is null in any case.
    EXPECT_EQ(result.get_future().get().image, nullptr);
}

}  // namespace
}  // namespace clipmoor
