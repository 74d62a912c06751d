// Stills written opaque, sRGB, 72 dpi and accepted by pngcheck and ImageMagick; facts and decoding of
// stills from other tools; the pixel cap; files that are not stills.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <future>

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/process/Shell.h"
#include "MediaIO/Stills.h"
#include "MediaIOTesting/MediaTools.h"
#include "TestSupport/TemporaryFolder.h"
#include "stills/StillCodecs.h"

namespace clipmoor {
namespace {

using testing::toolPath;

// Left half opaque orange, right half fully transparent (premultiplied: all zero).
Bitmap halfTransparent() {
    // The loops write only columns 0 to 31. The right half keeps the zeros a new Bitmap starts
    // with, which is what makes it transparent.
    Bitmap bitmap(64, 32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Four bytes a pixel in the order blue, green, red, alpha, so 50, 100, 200 is orange.
            std::uint8_t* p = bitmap.row(y) + 4 * x;
            p[0] = 50;
            p[1] = 100;
            p[2] = 200;
            p[3] = 255;
        }
    }
    return bitmap;
}

TEST(StillsTests, WrittenStillsAreOpaqueSRGBAt72DpiAndPassTheTools) {
    testing::TemporaryFolder folder;
    const Bitmap image = halfTransparent();
    struct Case {
        StillFormat format;
        std::string file, type;
        std::optional<std::string> profile;
    };
    // The PNG must report the sRGB profile by name, while for the JPEG no profile name is
    // expected.
    const Case cases[] = {{StillFormat::png, "still.png", "public.png", "sRGB IEC61966-2.1"},
                          {StillFormat::jpeg, "still.jpg", "public.jpeg", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto path = folder / c.file;
        Stills::write(image.view(), c.format, std::nullopt, path);
        if (c.format == StillFormat::png) {
            const auto check = Shell::run(toolPath("pngcheck"), {"-v", path.string()});
            EXPECT_EQ(check.status, 0) << check.stdout;
            EXPECT_THAT(check.stdout, ::testing::HasSubstr("sRGB"));
            // PNG stores density per metre: 72 / 0.0254 = 2834.6, rounded to 2835.
            EXPECT_THAT(check.stdout, ::testing::HasSubstr("2835x2835 pixels/meter"));
        }
        const auto identify = Shell::runChecked(toolPath("identify"),
                                                {"-format", "%w %h %z %[opaque] %[channels]", path.string()});
        EXPECT_EQ(identify.stdout, "64 32 8 true srgb");
        const auto facts = Stills::facts(path);
        EXPECT_EQ(facts.width, 64);
        EXPECT_EQ(facts.height, 32);
        EXPECT_EQ(facts.type, c.type);
        EXPECT_FALSE(facts.hasAlpha);
        EXPECT_EQ(facts.colorModel, "RGB");
        EXPECT_EQ(facts.profile, c.profile);
        ASSERT_TRUE(facts.dpi);
        // The rounded PNG density reads back as 2835 × 0.0254 = 72.009, so an exact comparison
        // would fail.
        EXPECT_NEAR(*facts.dpi, 72, 0.02);
        EXPECT_EQ(facts.bitsPerComponent, 8);
        EXPECT_EQ(facts.bytes, static_cast<std::int64_t>(std::filesystem::file_size(path)));
        // The colour comes back; the transparent half is white.
        const Bitmap back = Stills::decode(path);
        // Columns 10 and 50 lie well inside the two halves, away from the edge at 32 where JPEG
        // could blend the colours. The tolerance of 3 allows for its loss elsewhere.
        const auto* left = back.view().pixel(10, 16);
        const auto* right = back.view().pixel(50, 16);
        EXPECT_NEAR(left[0], 50, 3);
        EXPECT_NEAR(left[1], 100, 3);
        EXPECT_NEAR(left[2], 200, 3);
        // Premultiplied zero over white gives 0 + (255 − 0) = 255 in each colour.
        EXPECT_NEAR(right[0], 255, 3);
        EXPECT_NEAR(right[1], 255, 3);
        EXPECT_NEAR(right[2], 255, 3);
        EXPECT_EQ(right[3], 255);
    }
    // Lower JPEG quality gives a smaller file.
    EXPECT_LT(Stills::encode(image.view(), StillFormat::jpeg, 0.55).size(),
              Stills::encode(image.view(), StillFormat::jpeg, 0.92).size());
}

TEST(StillsTests, FactsAndPixelsOfStillsFromOtherTools) {
    testing::TemporaryFolder folder;
    const std::string convert = toolPath("convert");
    Shell::runChecked(convert, {"-size", "4x4", "xc:rgba(200,100,50,0.5)", (folder / "alpha.png").string()});
    // The PNG48 prefix forces 16 bits for each of three channels; plain red could otherwise be
    // stored with fewer.
    Shell::runChecked(convert,
                      {"-size", "4x4", "xc:red", "-depth", "16", "PNG48:" + (folder / "deep.png").string()});
    Shell::runChecked(convert,
                      {"-size", "8x8", "xc:gray50", "-colorspace", "Gray", (folder / "gray.jpg").string()});
    Shell::runChecked(convert,
                      {"-size", "8x8", "xc:red", "-colorspace", "CMYK", (folder / "cmyk.jpg").string()});
    struct Case {
        std::string file;
        bool alpha;
        std::string model;
        std::int64_t depth;
    };
    // Alpha is reported apart from the colour model, so alpha.png is still "RGB". Depth counts one
    // component, not the pixel: deep.png has 48 bits a pixel and gives 16.
    const Case cases[] = {{"alpha.png", true, "RGB", 8},
                          {"deep.png", false, "RGB", 16},
                          {"gray.jpg", false, "Gray", 8},
                          {"cmyk.jpg", false, "CMYK", 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto facts = Stills::facts(folder / c.file);
        EXPECT_EQ(facts.hasAlpha, c.alpha);
        EXPECT_EQ(facts.colorModel, c.model);
        EXPECT_EQ(facts.bitsPerComponent, c.depth);
        EXPECT_NO_THROW(Stills::decode(folder / c.file));
    }
    // Straight alpha in the file, premultiplied in memory.
    const auto alpha = Stills::decode(folder / "alpha.png");
    const auto* half = alpha.view().pixel(1, 1);
    // Alpha 0.5 is 127.5, stored as about 128. Each colour is scaled by it: red 200 × 128 / 255 is
    // about 100, green 100 gives 50 and blue 50 gives 25.
    EXPECT_NEAR(half[3], 128, 1);
    EXPECT_NEAR(half[2], 100, 2);
    EXPECT_NEAR(half[1], 50, 2);
    EXPECT_NEAR(half[0], 25, 2);
    // Inverted CMYK red comes back red.
    const auto cmyk = Stills::decode(folder / "cmyk.jpg");
    const auto* red = cmyk.view().pixel(4, 4);
    // The bounds are wide because the colour goes through CMYK and JPEG. They still catch inverted
    // inks, which would not leave red dominant.
    EXPECT_GT(red[2], 200);
    EXPECT_LT(red[1], 60);
    EXPECT_LT(red[0], 60);
}

TEST(StillsTests, PixelCapAndFilesThatAreNotStills) {
    testing::TemporaryFolder folder;
    Stills::write(halfTransparent().view(), StillFormat::png, std::nullopt, folder / "p.png");
    Stills::write(halfTransparent().view(), StillFormat::jpeg, std::nullopt, folder / "j.jpg");
    for (const char* name : {"p.png", "j.jpg"}) {
        // The cap is inclusive: 2048 pixels pass with a cap of 2048 and are refused with 2047.
        EXPECT_NO_THROW(Stills::decode(folder / name, 64 * 32));
        try {
            Stills::decode(folder / name, 64 * 32 - 1);
            // ADD_FAILURE records the failure without leaving the test, so the second format is
            // still tried.
            ADD_FAILURE() << name << " decoded over the cap";
        } catch (const ToolError& error) {
            EXPECT_EQ(error.code, "bad_request");
        }
    }
    // The unnamed stream closes at the end of the statement, so the text is on disk before it is
    // read.
    std::ofstream(folder / "text.png") << "not an image";
    // A cut PNG: the header reads, the pixels do not.
    const auto bytes = std::filesystem::file_size(folder / "p.png");
    std::filesystem::copy_file(folder / "p.png", folder / "cut.png");
    std::filesystem::resize_file(folder / "cut.png", bytes / 2);
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here.
    // The pipe must be refused without waiting.
    ASSERT_EQ(mkfifo((folder / "pipe.png").c_str(), 0600), 0);
    for (const char* name : {"text.png", "missing.png", "pipe.png"}) {
        SCOPED_TRACE(name);
        // The read runs on its own thread so that a hang shows up as a timeout. Without
        // launch::async the task could be deferred, and wait_for would then never report ready.
        auto attempt = std::async(std::launch::async, [&] {
            try {
                Stills::facts(folder / name);
                // An unexpected success returns a text that cannot equal the hint, so it fails in
                // the comparison below.
                return std::string("read");
            } catch (const ToolError& error) {
                return error.hint;
            }
        });
        // This has to come before get(), which would wait without limit.
        ASSERT_EQ(attempt.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(attempt.get(), std::string("Could not read ") + name + ".");
    }
    EXPECT_THROW(Stills::decode(folder / "cut.png"), ToolError);
    // An endless device must give an error rather than be read to its end.
    EXPECT_THROW(Stills::decode("/dev/zero"), ToolError);
}

TEST(StillsTests, ProfileNamesComeFromTheICCDescription) {
    // A minimal profile: 128-byte header, one tag ('desc'), then the tag's data.
    auto profileWith = [](const std::string& tag) {
        std::string profile(128, '\0');
        // Appends the number big-endian, highest byte first, as ICC profiles store theirs.
        auto put32 = [&](std::uint32_t value) {
            for (int shift = 24; shift >= 0; shift -= 8)
                profile.push_back(static_cast<char>((value >> shift) & 0xFF));
        };
        put32(1);
        profile += "desc";
        // Offset of the tag's data from the start of the profile: 128 for the header, 4 for the
        // tag count and 12 for the single table entry.
        put32(144);
        put32(static_cast<std::uint32_t>(tag.size()));
        profile += tag;
        return profile;
    };
    // Type, four reserved bytes, then the length 10 and the text. The zero bytes need an explicit
    // count, since a plain literal would end at the first one.
    std::string ascii =
        std::string("desc") + std::string(4, '\0') + std::string("\0\0\0\x0A", 4) + "Display P3";
    EXPECT_EQ(stills::iccDescription(profileWith(ascii)), "Display P3");
    std::string mluc = std::string("mluc") + std::string(4, '\0') + std::string("\0\0\0\x01\0\0\0\x0C", 8) +
                       "enUS" + std::string("\0\0\0\x08\0\0\0\x1C", 8) + std::string("\0s\0R\0G\0B", 8);
    // One record of 12 bytes: language and country, 8 bytes of text, offset 28. That offset counts
    // from the tag's start: 4 + 4 + 8 + 4 + 8. The text is big-endian UTF-16, two bytes a letter.
    EXPECT_EQ(stills::iccDescription(profileWith(mluc)), "sRGB");
    // A surrogate pair is one character; a lone half is the replacement character, never broken UTF-8.
    std::string pairs = std::string("mluc") + std::string(4, '\0') + std::string("\0\0\0\x01\0\0\0\x0C", 8) +
                        "enUS" + std::string("\0\0\0\x08\0\0\0\x1C", 8) +
                        std::string("\xD8\x3C\xDF\xA8\xD8\x3C\0A", 8);
    // D83C DFA8 joins to U+1F3A8, four bytes in UTF-8. The second D83C is followed by "A", not a
    // low half, so it becomes EF BF BD and the "A" survives. The literal is split because "A"
    // would otherwise be read as another hex digit of \xBD.
    EXPECT_EQ(stills::iccDescription(profileWith(pairs)),
              "\xF0\x9F\x8E\xA8\xEF\xBF\xBD"
              "A");
    // Five bytes cannot hold even the header, so the answer is no name rather than an exception.
    EXPECT_EQ(stills::iccDescription("short"), std::nullopt);
}

}  // namespace
}  // namespace clipmoor
