/*
 * Follows a screenshot from the driver's PNG bytes through the tool's base64 answer and back into
 * a bitmap, to check the reduced size and the error for bytes that are no picture.
 */
#include <gtest/gtest.h>

#include "DemoCore/text/Base64.h"
#include "MediaIO/Stills.h"
#include "StudioFixture.h"

namespace clipmoor::testing {
namespace {

TEST_F(StudioTest, ScreenshotsComeBackSmallerAsBase64PNG) {
    EXPECT_EQ(failure("screenshot").code, "not_prepared");
    prepare(signInScreen());
    Bitmap portrait(1290, 2796);
    for (int y = 0; y < portrait.height(); ++y) {
        for (int x = 0; x < portrait.width(); ++x) {
            // Pixels take four bytes each, and the casts below let the coordinates wrap at 256,
            // giving a varied picture with a full fourth byte.
            std::uint8_t* p = portrait.row(y) + 4 * x;
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = 200;
            p[3] = 255;
        }
    }
    const std::string png = Stills::encode(portrait.view(), StillFormat::png);
    driver->picture.assign(png.begin(), png.end());
    const JSONValue shot = call("screenshot");
    EXPECT_EQ(shot.get("image")->get("mime_type")->stringValue(), "image/png");
    EXPECT_EQ(shot.get("note")->stringValue(),
              "Points in tools are screen points; this image is downscaled.");
    const std::optional<std::string> bytes = base64::decode(*shot.get("image")->get("data")->stringValue());
    ASSERT_TRUE(bytes);
    const Bitmap small = Stills::decodeData(*bytes, "shot.png");
    // The longer side is brought to 640 and the other follows in proportion: 295.28 becomes 295.
    EXPECT_EQ(small.height(), 640);
    EXPECT_EQ(small.width(), 295);  // 1290 × 640 / 2796, rounded

    // The driver call itself succeeds here; only decoding fails, and the caller gets a plain
    // message.
    driver->picture = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
    const ToolError error = failure("screenshot");
    EXPECT_EQ(error.code, "internal");
    EXPECT_EQ(error.hint, "Could not read the screenshot.");
}

}  // namespace
}  // namespace clipmoor::testing
