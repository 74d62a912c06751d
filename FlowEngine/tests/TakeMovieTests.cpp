#include <gtest/gtest.h>

#include "DemoCore/documents/AtomicFile.h"
#include "FlowEngine/TakeMovie.h"
#include "MediaIOTesting/MediaFixtures.h"

namespace clipmoor::testing {
namespace {

// Red for exactly one second, then blue for one: the picture changes at 1.000 s.
const std::filesystem::path& colourSwitch() {
    static const std::filesystem::path movie = [] {
        const std::filesystem::path file = fixtureFolder() / "switch.mov";
        ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=160x120:r=30:d=1", "-f", "lavfi", "-i",
                "color=c=blue:s=160x120:r=30:d=1", "-filter_complex", "[0][1]concat=n=2:v=1", "-c:v",
                "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", file.string()});
        return file;
    }();
    return movie;
}

TakeStep step(double tMs, bool ok = true, bool changed = false) {
    TakeStep s;
    s.tMs = tMs;
    s.ok = ok;
    s.screenChanged = changed;
    return s;
}

TEST(TakeMovie, StepsWhosePictureChangedAreFoundAroundTheirTimes) {
    const std::vector<TakeStep> steps{
        step(200),               // red at 150 and at 980: unchanged
        step(1030),              // next step 40 ms later: frames at 980 (red) and 1030 (blue)
        step(1070, false),       // failed: never sampled
        step(1500, true, true),  // changed the screen already: never sampled
        step(1600),              // blue at 1550 and 1950
    };
    EXPECT_EQ(TakeMovie::visiblyChangedSteps(colourSwitch(), steps, 2000), std::set<std::size_t>{1});
    // A step 20 ms into the take compares the first frame with the one before the next step.
    EXPECT_EQ(TakeMovie::visiblyChangedSteps(colourSwitch(), {step(20), step(1400)}, 2000),
              (std::set<std::size_t>{0}));
    // A step at 0 followed 30 ms later has no span to compare; the later one compares 0 with 1950.
    EXPECT_EQ(TakeMovie::visiblyChangedSteps(colourSwitch(), {step(0), step(30)}, 2000),
              std::set<std::size_t>{1});
}

TEST(TakeMovie, ATurnedTrackIsJudgedUpright) {
    const std::filesystem::path turned = fixtureFolder() / "switch-turned.mov";
    ffmpeg({"-i", colourSwitch().string(), "-c", "copy", "-metadata:s:v:0", "rotate=90", turned.string()});
    EXPECT_EQ(TakeMovie::visiblyChangedSteps(turned, {step(200), step(1030), step(1600)}, 2000),
              std::set<std::size_t>{1});
    EXPECT_EQ(TakeMovie::naturalWidth(turned), 160);
}

TEST(TakeMovie, MissingOrUndecodableMoviesFindNothing) {
    const std::vector<TakeStep> steps{step(1030), step(1600)};
    EXPECT_TRUE(TakeMovie::visiblyChangedSteps(fixtureFolder() / "absent.mov", steps, 2000).empty());
    EXPECT_FALSE(TakeMovie::naturalWidth(fixtureFolder() / "absent.mov"));
    const std::filesystem::path garbage = fixtureFolder() / "garbage.mov";
    writeFileAtomically(garbage, std::string(4096, '\x17'));
    EXPECT_TRUE(TakeMovie::visiblyChangedSteps(garbage, steps, 2000).empty());
    EXPECT_FALSE(TakeMovie::naturalWidth(garbage));
    EXPECT_EQ(TakeMovie::naturalWidth(colourSwitch()), 160);
}

}  // namespace
}  // namespace clipmoor::testing
