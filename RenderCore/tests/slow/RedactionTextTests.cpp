// Private text drawn by ffmpeg, hidden by the redaction, read back by Tesseract: none of the hidden
// text may be readable, while the same frame without redaction reads correctly.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "MediaIO/Stills.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "PixelTestSupport.h"
#include "RenderCore/Redactor.h"
#include "TestSupport/ReadText.h"

namespace clipmoor {
namespace {

using pixels::PixelRect;
using Style = RedactRegion::Style;

constexpr int frameWidth = 1280;
constexpr int frameHeight = 200;
const std::string email = "mara.quist@example.com";
const std::string apiKey = "sk-prod-7Qx9Kp3Vw8Zr2Tm4Hd";

// A white frame with `text` in black at (x, y), drawn by ffmpeg.
Bitmap textFrame(const std::string& text, int fontSize, int x, int y) {
    testing::TemporaryFolder folder("clipmoor-redaction");
    {
        std::ofstream out(folder / "text.txt");
        out << text;
    }
    const std::string filter = "drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf:textfile=" +
                               (folder / "text.txt").string() + ":fontsize=" + std::to_string(fontSize) +
                               ":fontcolor=black:x=" + std::to_string(x) + ":y=" + std::to_string(y);
    testing::ffmpeg({"-f", "lavfi", "-i",
                     "color=c=white:s=" + std::to_string(frameWidth) + "x" + std::to_string(frameHeight),
                     "-vf", filter, "-frames:v", "1", "-pix_fmt", "bgra", "-f", "rawvideo",
                     (folder / "frame.raw").string()});
    return testing::readRaw(folder / "frame.raw", frameWidth, frameHeight);
}

// The ink of the text with a small margin, as a detector of private text would box it.
PixelRect inkBox(const Bitmap& frame) {
    int x0 = frame.width(), y0 = frame.height(), x1 = 0, y1 = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (frame.row(y)[4 * x + 1] < 200) {
                x0 = std::min(x0, x), y0 = std::min(y0, y);
                x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
            }
    const int margin = 3;
    return {x0 - margin, y0 - margin, x1 - x0 + 2 * margin, y1 - y0 + 2 * margin};
}

Rect fractions(const PixelRect& box) {
    return Rect(double(box.x) / frameWidth, double(box.y) / frameHeight, double(box.width) / frameWidth,
                double(box.height) / frameHeight);
}

// What Tesseract reads, without white space. Small text is enlarged first, the same for the control
// and the redacted frame.
std::string readText(const Bitmap& frame, int fontSize) {
    testing::TemporaryFolder folder("clipmoor-ocr");
    const int scale = fontSize < 30 ? 2 : 1;
    const Bitmap enlarged = pixels::resized(frame.view(), frame.width() * scale, frame.height() * scale);
    Stills::write(enlarged.view(), StillFormat::png, std::nullopt, folder / "frame.png");
    return testing::compacted(testing::readText(folder / "frame.png"));
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Pieces of the token of four characters or more that the reading holds.
std::vector<std::string> readPieces(const std::string& reading, const std::string& token) {
    std::vector<std::string> pieces;
    const std::string t = lower(token);
    for (std::size_t i = 0; i + 4 <= t.size(); ++i)
        if (reading.find(t.substr(i, 4)) != std::string::npos)
            pieces.push_back(t.substr(i, 4));
    return pieces;
}

struct Fixture {
    std::string token;
    int fontSize;
};

const Fixture fixtures[] = {{email, 14},  {email, 24},  {email, 40},  {email, 64},
                            {apiKey, 14}, {apiKey, 24}, {apiKey, 40}, {apiKey, 64}};

// Every style hides every size of both kinds of text; the unredacted frame is the control that shows
// the reader would have found them.
TEST(RedactionTextTests, NoHiddenTextIsReadable) {
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.token + " at " + std::to_string(f.fontSize) + " px");
        const Bitmap frame = textFrame(f.token, f.fontSize, 40, 60);
        EXPECT_EQ(readText(frame, f.fontSize).find(lower(f.token)) != std::string::npos, true)
            << "control: " << readText(frame, f.fontSize);
        const Rect rect = fractions(inkBox(frame));
        for (const Style style : {Style::blur, Style::pixelate, Style::solid}) {
            SCOPED_TRACE("style " + std::to_string(static_cast<int>(style)));
            const Bitmap redacted = Redactor::redact(frame, {{rect, std::nullopt, std::nullopt, style}}, 0);
            EXPECT_EQ(readPieces(readText(redacted, f.fontSize), f.token), std::vector<std::string>{});
        }
    }
}

// A box that runs past the frame's edge is hidden up to the edge; a timed box only within its times,
// and a failing kernel still hides the text.
TEST(RedactionTextTests, EdgeCrossingTimedAndFailingBoxesHideTheText) {
    const int fontSize = 32;
    const Bitmap frame = textFrame(apiKey, fontSize, 700, 120);
    const PixelRect ink = inkBox(frame);
    // From the ink's left edge to well past the frame's right and bottom edges.
    const Rect crossing(double(ink.x) / frameWidth, double(ink.y) / frameHeight, 0.6, 0.8);
    const Bitmap edge = Redactor::redact(frame, {{crossing, std::nullopt, std::nullopt, Style::pixelate}}, 0);
    EXPECT_EQ(readPieces(readText(edge, fontSize), apiKey), std::vector<std::string>{});

    const std::vector<Redactor::Region> timed = {{fractions(ink), 1000.0, 2000.0, Style::blur}};
    EXPECT_NE(readText(Redactor::redact(frame, timed, 999), fontSize).find(lower(apiKey)), std::string::npos);
    EXPECT_EQ(readPieces(readText(Redactor::redact(frame, timed, 1500), fontSize), apiKey),
              std::vector<std::string>{});

    Redactor::ScopedKernelFailure failing;
    const Bitmap failed = Redactor::redact(frame, timed, 1500);
    EXPECT_EQ(readPieces(readText(failed, fontSize), apiKey), std::vector<std::string>{});
}

}  // namespace
}  // namespace clipmoor
