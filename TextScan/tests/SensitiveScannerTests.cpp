// The private-text scanner over scripted recognition: sampling, the change test, geometry, parallel
// recognition put back in order, and its failures.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <stdexcept>

#include "DemoCore/errors/ToolError.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "TestSupport/TemporaryFolder.h"
#include "TextScan/SensitiveScanner.h"
#include "TextScan/TesseractRecognizer.h"
#include "TextScanTesting/FakeTextRecognizer.h"

namespace clipmoor {
namespace {

using ::testing::ElementsAre;
using testing::fakeLine;
using testing::fakeRecognizers;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::RecognitionLog;
using testing::topLeftGrey;

Bitmap flat(int width, int height, int grey) {
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = bitmap.row(y) + 4 * x;
            p[0] = p[1] = p[2] = static_cast<std::uint8_t>(grey);
            p[3] = 255;
        }
    return bitmap;
}

TakeLog logWithScale(double scale) {
    TakeLog log;
    log.durationMs = 1000;
    log.display = TakeDisplay{scale, std::nullopt, std::nullopt};
    return log;
}

// Frames by time: the picture shown at t is the last one at or before it.
SensitiveScanner::FrameAt framesOf(std::map<double, Bitmap> frames) {
    return [frames = std::move(frames)](double tMs) -> std::optional<Bitmap> {
        auto it = frames.upper_bound(tMs);
        if (it == frames.begin())
            return std::nullopt;
        return std::prev(it)->second;
    };
}

// A screen per grey level: the script reads the level at the top-left pixel and shows its lines.
struct Rig {
    std::shared_ptr<RecognitionLog> log = std::make_shared<RecognitionLog>();
    BlockingPool pool;
    TextRecognizers recognizers;
    SensitiveScanner scanner;

    explicit Rig(std::map<int, std::vector<RecognizedLine>> screens, std::size_t threads = 4)
        : pool(threads),
          recognizers(fakeRecognizers(
              [screens = std::move(screens)](const GreyImage& image) {
                  auto it = screens.find(topLeftGrey(image));
                  return it == screens.end() ? std::vector<RecognizedLine>{} : it->second;
              },
              log)),
          scanner(recognizers, pool) {}
};

TEST(SensitiveScannerSampling, TimesEveryQuarterSecondBelowTheLengthAndAlwaysZero) {
    const struct {
        double lengthMs;
        std::vector<double> times;
    } cases[] = {
        {1000, {0, 250, 500, 750}},
        {1001, {0, 250, 500, 750, 1000}},
        {0, {0}},
        {-5, {0}},
        {NAN, {0}},
        {250, {0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SensitiveScanner::sampleTimes(c.lengthMs), c.times) << c.lengthMs;
}

TEST(SensitiveScannerSampling, AnUnreadableLengthFallsBackToTheLog) {
    Rig rig({});
    SensitiveScanner::Counts counts;
    TakeLog log = logWithScale(1);
    log.durationMs = 1001;
    rig.scanner.scan(framesOf({{0, flat(64, 36, 200)}}), NAN, log, &counts);
    EXPECT_EQ(counts.sampled, 5);
    rig.scanner.scan(framesOf({{0, flat(64, 36, 200)}}), 0, log, &counts);
    EXPECT_EQ(counts.sampled, 5);
}

TEST(SensitiveScannerChange, ReadsAgainOnlyWhenAByteMovesMoreThanTwentyFromTheLastFrameRead) {
    // 100 → 120 is within 20 (skipped); 121 is 21 away from the last frame read (100), not from
    // the skipped 120, so a slow drift still counts.
    Rig rig({});
    SensitiveScanner::Counts counts;
    rig.scanner.scan(framesOf({{0, flat(640, 360, 100)},
                               {250, flat(640, 360, 120)},
                               {500, flat(640, 360, 121)},
                               {750, flat(640, 360, 121)}}),
                     1000, logWithScale(1), &counts);
    EXPECT_EQ(counts.decoded, 4);
    EXPECT_EQ(counts.recognized, 2);
    EXPECT_EQ(rig.log->calls(), 2);
}

TEST(SensitiveScannerChange, ThumbnailKeepsTheFrameShape) {
    const auto thumbnail = SensitiveScanner::changeThumbnail(flat(1179, 2556, 40).view());
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->size(), 320u * 694u);  // 2556 × 320 / 1179 = 693.7
    EXPECT_EQ((*thumbnail)[0], 40);
    EXPECT_EQ(SensitiveScanner::changeThumbnail(flat(4000, 1, 9).view())->size(), 320u);  // height at least 1
    EXPECT_FALSE(SensitiveScanner::changeThumbnail(Bitmap().view()));
}

TEST(SensitiveScannerRegions, AStaticScreenIsReadOnceAndHiddenToTheEnd) {
    Rig rig({{200, {fakeLine("mail ana@example.com", Rect(10, 20, 200, 10))}}});
    const auto regions = rig.scanner.scan(framesOf({{0, flat(320, 180, 200)}}), 2000, logWithScale(1));
    EXPECT_EQ(rig.log->calls(), 1);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].kind, SensitiveKind::email);
    EXPECT_EQ(regions[0].fromMs, 0);
    EXPECT_EQ(regions[0].toMs, 2000);
}

TEST(SensitiveScannerRegions, NoPrivateTextGivesNoRegions) {
    Rig rig({{200, {fakeLine("Order 2024-05-01 total $12.50 v1.2.3", Rect(0, 0, 300, 10))}}});
    EXPECT_TRUE(rig.scanner.scan(framesOf({{0, flat(320, 180, 200)}}), 1000, logWithScale(1)).empty());
}

TEST(SensitiveScannerRecognize, TwoAddressesInOneLineGetTheirOwnBoxesAndKeys) {
    // 40 characters over 400 px: 10 px each, on a 2× frame read as it is.
    const std::string text = "ana@example.com and bo@mail.example.org";
    Rig rig({{200, {fakeLine(text, Rect(0, 100, 10.0 * static_cast<double>(text.size()), 20))}}});
    const auto hits = rig.scanner.recognize(flat(1280, 720, 200).view(), 640, 360);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].key, "ana@example.com");
    EXPECT_EQ(hits[1].key, "bo@mail.example.org");
    EXPECT_EQ(hits[0].rect, Rect(0, 50, 75, 10));
    EXPECT_EQ(hits[1].rect, Rect(100, 50, 95, 10));
}

TEST(SensitiveScannerRecognize, ABoxMissingInsideAMatchFallsBackToTheLineButSpacesDoNot) {
    RecognizedLine spaced = fakeLine("card 4242 4242 4242 4242", Rect(0, 0, 240, 10));
    RecognizedLine gap = fakeLine("call +1 (415) 555-0100", Rect(0, 0, 220, 10));
    gap.unitBoxes[9].reset();  // the "1" of 415
    Rig rig({{200, {spaced, gap}}});
    const auto hits = rig.scanner.recognize(flat(100, 100, 200).view(), 50, 50);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].kind, SensitiveKind::card);
    EXPECT_EQ(hits[0].rect, Rect(25, 0, 95, 5));  // the spaces between the groups have no box
    EXPECT_EQ(hits[1].kind, SensitiveKind::phone);
    EXPECT_EQ(hits[1].rect, Rect(0, 0, 110, 5));
}

TEST(SensitiveScannerRecognize, AMatchCutShortByAMisreadCharacterStillHidesItsWholeWord) {
    // "|" stops the key's pattern; the rest of the word must not stay readable.
    Rig rig({{200, {fakeLine("token ghp_A1b2C3d4E5f6G7h8I9j0K1|l2M3n4 ok", Rect(0, 0, 420, 10))}}});
    const auto hits = rig.scanner.recognize(flat(100, 100, 200).view(), 50, 50);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].key, "ghp_A1b2C3d4E5f6G7h8I9j0K1");
    EXPECT_EQ(hits[0].rect, Rect(30, 0, 165, 5));  // characters 6 to 38 of 10 px, at 2 px per point
}

TEST(SensitiveScannerGeometry, FramesAreReadAtTwoToThreePixelsPerPointAndHitsComeBackInPoints) {
    const struct {
        int width, height;
        double scale;
        int readWidth, readHeight;
        double pointsPerReadPixel;
    } cases[] = {
        {2400, 1200, 3, 2000, 1000, 0.4},     // a 3× phone frame reduced to 2.5: an 800-point frame
        {1280, 720, 1, 3840, 2160, 1.0 / 3},  // a desktop frame tripled
        {1280, 720, 2, 1280, 720, 0.5},       // 2× as it is
        {3200, 1800, 4, 2000, 1125, 0.4},
    };
    for (const auto& c : cases) {
        Rig rig({{10, {fakeLine("x@example.com", Rect(300, 150, 130, 30))}}});
        TakeLog log = logWithScale(c.scale);
        const auto regions = rig.scanner.scan(framesOf({{0, flat(c.width, c.height, 10)}}), 100, log);
        ASSERT_EQ(rig.log->sizes(), (std::vector<std::pair<int, int>>{{c.readWidth, c.readHeight}}))
            << c.width;
        ASSERT_EQ(regions.size(), 1u);
        // The tracker pads by 4 points and widens to whole points.
        const double k = c.pointsPerReadPixel;
        EXPECT_NEAR(regions[0].rect.x, std::floor(300 * k - 4), 1e-9) << c.width;
        EXPECT_NEAR(regions[0].rect.maxX(), std::ceil(430 * k + 4), 1e-9) << c.width;
        EXPECT_NEAR(regions[0].rect.maxY(), std::ceil(180 * k + 4), 1e-9) << c.width;
    }
}

TEST(SensitiveScannerGeometry, ADisplaySizeSetsThePixelsPerPoint) {
    TakeLog log = logWithScale(2);
    log.display->size = Size{393, 852};
    EXPECT_DOUBLE_EQ(SensitiveScanner::pixelsPerPoint(log, 1179), 3);
    log.display = TakeDisplay{0, std::nullopt, std::nullopt};
    EXPECT_DOUBLE_EQ(SensitiveScanner::pixelsPerPoint(log, 1179), 0.01);
}

TEST(SensitiveScannerParallel, ChangedFramesReadInParallelComeBackInTimeOrder) {
    // Forty distinct screens, each with its own address; the result must not depend on how many
    // workers read them.
    std::map<int, std::vector<RecognizedLine>> screens;
    std::map<double, Bitmap> frames;
    for (int i = 0; i < 40; ++i) {
        const int grey = i % 2 == 0 ? 10 + i : 200 + i;  // unique, and far from the previous screen
        screens[grey] = {fakeLine("user" + std::to_string(i) + "@example.com",
                                  Rect(80.0 * (i % 10), 40.0 * (i / 10), 32, 16))};
        frames[250.0 * i] = flat(800, 200, grey);
    }
    Rig serial(screens, 1);
    Rig parallel(screens, 6);
    const auto one = serial.scanner.scan(framesOf(frames), 10000, logWithScale(2));
    const auto many = parallel.scanner.scan(framesOf(frames), 10000, logWithScale(2));
    EXPECT_EQ(many, one);
    ASSERT_EQ(many.size(), 40u);
    // Screen i (a 2× frame read as it is) lasts from the sample before it to the next one.
    for (int i = 0; i < 40; ++i) {
        const Point centre{40.0 * (i % 10) + 8, 20.0 * (i / 10) + 4};
        const auto found = std::find_if(many.begin(), many.end(), [&](const AutoRedact::Found& region) {
            return region.rect.x <= centre.x && centre.x <= region.rect.maxX() && region.rect.y <= centre.y &&
                   centre.y <= region.rect.maxY();
        });
        ASSERT_NE(found, many.end()) << i;
        EXPECT_EQ(found->fromMs, std::max(0, 250 * (i - 1))) << i;
        EXPECT_EQ(found->toMs, i == 39 ? 10000 : 250 * (i + 1)) << i;
    }
    EXPECT_LE(parallel.recognizers.made(), 6u);
    EXPECT_EQ(serial.recognizers.made(), 1u);
}

TEST(SensitiveScannerFailures, NoReadableFrameFailsInsteadOfReportingAnEmptyScan) {
    Rig rig({});
    try {
        rig.scanner.scan([](double) { return std::optional<Bitmap>(); }, 1000, logWithScale(1));
        FAIL() << "an empty scan was reported";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.code, "bad_request");
        EXPECT_THAT(error.hint, HasSubstr("no frame that can be read"));
    }
}

TEST(SensitiveScannerFailures, AReaderErrorOrARecognitionErrorEndsTheScan) {
    Rig rig({{20, {fakeLine("ana@example.com", Rect(0, 0, 150, 10))}}});
    int calls = 0;
    const auto failing = [&](double) -> std::optional<Bitmap> {
        if (++calls == 3)
            throw ToolError("bad_request", "Decoding failed: damaged data");
        return flat(64, 36, 20 * calls);
    };
    EXPECT_THROW(rig.scanner.scan(failing, 1000, logWithScale(1)), ToolError);

    // A recogniser failing on one frame among many in flight: the error comes out, the secret does not.
    BlockingPool pool(4);
    auto log = std::make_shared<RecognitionLog>();
    TextRecognizers recognizers(fakeRecognizers(
        [](const GreyImage& image) -> std::vector<RecognizedLine> {
            if (topLeftGrey(image) == 130)
                throw ToolError("internal", "Text recognition failed on a frame.");
            return {fakeLine("secret@example.com", Rect(0, 0, 180, 10))};
        },
        log));
    SensitiveScanner scanner(recognizers, pool);
    std::map<double, Bitmap> frames;
    for (int i = 0; i < 12; ++i)
        frames[250.0 * i] = flat(64, 36, 30 + 25 * i);
    try {
        scanner.scan(framesOf(frames), 3000, logWithScale(1));
        FAIL() << "the failure was not reported";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.code, "internal");
        EXPECT_THAT(error.hint, Not(HasSubstr("secret")));
    }
}

TEST(SensitiveScannerFailures, RecognitionThatCannotStartSaysWhy) {
    clipmoor::testing::TemporaryFolder empty;
    try {
        makeTesseractRecognizer({empty.path(), 11});
        FAIL() << "started without trained data";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.code, "internal");
        EXPECT_THAT(error.hint, HasSubstr("Text recognition is not available: "));
        EXPECT_THAT(error.hint, HasSubstr(empty.path().string()));
    }
    // The scan reports it, never an empty result.
    BlockingPool pool(2);
    TextRecognizers recognizers([&] { return makeTesseractRecognizer({empty.path(), 11}); });
    SensitiveScanner scanner(recognizers, pool);
    EXPECT_THROW(scanner.scan(framesOf({{0, flat(64, 36, 50)}}), 500, logWithScale(1)), ToolError);
}

TEST(SensitiveScannerFile, ARecordingIsReadThroughTheMediaLayerAndADamagedOneFails) {
    Rig rig({});
    SensitiveScanner::Counts counts;
    // 2 s at 30 fps whose every frame differs: all 8 samples decode and are read.
    rig.scanner.scan(clipmoor::testing::fixture("idx30.mp4"), logWithScale(1), &counts);
    EXPECT_EQ(counts.sampled, 8);
    EXPECT_EQ(counts.decoded, 8);
    EXPECT_EQ(counts.recognized, 8);

    clipmoor::testing::TemporaryFolder folder;
    const auto damaged = folder / "raw.mov";
    std::ofstream(damaged) << std::string(4096, 'x');
    EXPECT_THROW(rig.scanner.scan(damaged, logWithScale(1)), ToolError);
    EXPECT_THROW(rig.scanner.scan(folder / "missing.mov", logWithScale(1)), ToolError);
}

}  // namespace
}  // namespace clipmoor
