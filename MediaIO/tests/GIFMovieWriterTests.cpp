/*
 * Tests the export of a composed frame sequence to a GIF file, and the probe that reads a file's
 * size, frame count and duration back. A frame source is called once per pass, first for sampling
 * colours and then for writing, and each call hands out a fresh reader that may fail at a chosen
 * frame. The writer returns a pending file, which the tests probe under its temporary name,
 * commit, and then compare with the synthetic frames through outside decoders. The failure cases
 * check that the earlier GIF survives byte for byte and that nothing else stays in the folder.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <fstream>
#include <regex>
#include <system_error>

#include "DemoCore/errors/ToolError.h"
#include "MediaIO/GIFMovieWriter.h"
#include "MediaIO/Stills.h"
#include "MediaIOTesting/GIFDecode.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;

// Synthetic frames with faults to order: a frame of another size, or a failure at some frame of
// some pass.
class FaultyFrames final : public ComposedFrameReader {
  public:
    struct Faults {
        // Passes and frames count from 0, so the default of -1 matches none and leaves the fault
        // switched off.
        int pass = -1;  // which opening (0 = sampling, 1 = writing) fails
        std::int64_t atFrame = -1;
        std::function<void()> fail;     // throws
        std::int64_t wrongSizeAt = -1;  // in every pass
    };
    // The pass number is fixed when the reader is made, so one Faults value can be shared by the
    // readers of both passes and still strike in just one of them.
    FaultyFrames(int width, int height, int fps, std::int64_t count, Faults faults, int pass)
        : synthetic_(width, height, fps, count), faults_(std::move(faults)), pass_(pass) {}

    int width() const override { return synthetic_.width(); }
    int height() const override { return synthetic_.height(); }
    int fps() const override { return synthetic_.fps(); }
    std::int64_t frameCount() const override { return synthetic_.frameCount(); }
    // Counts the frame before a fault can strike, so the index is that of the frame being asked
    // for, from 0. The failure is tested first and leaves by exception; a frame of the wrong size
    // takes the place of the synthetic one, which is then not drawn.
    ImageView next() override {
        const std::int64_t index = given_++;
        if (pass_ == faults_.pass && index == faults_.atFrame)
            faults_.fail();
        if (index == faults_.wrongSizeAt) {
            // Kept in a member because the returned view points into the bitmap and has to stay
            // valid after the call returns.
            odd_ = Bitmap(width() / 2, height());
            return odd_.view();
        }
        return synthetic_.next();
    }

  private:
    SyntheticFrames synthetic_;
    Faults faults_;
    int pass_;
    std::int64_t given_ = 0;
    Bitmap odd_;
};

GIFMovieWriter::FrameSource source(int width, int height, int fps, std::int64_t count,
                                   FaultyFrames::Faults faults = {}) {
    // The counter lives on the heap because the returned function may be copied: all copies then
    // share one count. The first call makes pass 0 and the second pass 1, which is what
    // Faults::pass is compared with.
    auto passes = std::make_shared<int>(0);
    return [=] { return std::make_unique<FaultyFrames>(width, height, fps, count, faults, (*passes)++); };
}

// The README GIF's rate.
constexpr std::int64_t gifFps = 15;

// A composed picture of a decoded image as BGRA, for the synthetic frames' index reader.
Bitmap bitmapOf(const std::vector<GIF::RGB>& canvas, int width, int height) {
    Bitmap out(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const GIF::RGB c = canvas[static_cast<std::size_t>(y * width + x)];
            std::uint8_t* p = out.row(y) + 4 * x;
            p[0] = c.blue, p[1] = c.green, p[2] = c.red, p[3] = 255;
        }
    }
    return out;
}

// Peak signal-to-noise ratio in decibels over blue, green and red. Both pictures must have the
// same size, as the loops follow the first one. Equal pictures have no error to divide by, so they
// give 99 in place of infinity. A mean squared error of 65.025 gives 10 × log10(1000) = 30, the
// limit used below.
double psnr(const Bitmap& a, const Bitmap& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < 4 * a.width(); ++x) {
            // x counts bytes, not pixels, so every fourth one is alpha and is left out; hence the
            // 3 in the divisor.
            if (x % 4 == 3)
                continue;
            const double d = a.row(y)[x] - b.row(y)[x];
            sum += d * d;
        }
    const double mse = sum / (3.0 * a.width() * a.height());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Counts direct entries of every kind, subfolders included, without descending into them.
std::size_t filesIn(const fs::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++count;
    return count;
}

struct GIFMovieWriterTest : ::testing::Test {
    clipmoor::testing::TemporaryFolder folder;
};

// Catches dropped, doubled or reordered frames, a wrong delay total and a palette far off the
// pictures; judged by giflib, gifsicle and ImageMagick.
TEST_F(GIFMovieWriterTest, EveryFrameArrivesInOrderAtTheRightTime) {
    const int width = 240, height = 136, fps = 15;
    const std::int64_t count = 47;
    // Nothing in the test creates the exports folder, so the writer has to.
    const fs::path location = folder.path() / "exports" / "readme_gif.gif";
    std::vector<double> progress;
    auto pending = GIFMovieWriter::write(source(width, height, fps, count), gifFps, location,
                                         [&](double f) { progress.push_back(f); });
    EXPECT_FALSE(fs::exists(location)) << "the GIF takes its name only when committed";

    const MediaInfo info = GIFMovieWriter::probe(pending->temporaryPath(), fps);
    EXPECT_EQ(info.width, width);
    EXPECT_EQ(info.height, height);
    EXPECT_EQ(info.frames, count);
    // The integer division comes first on purpose: 47 × 100 / 15 is cut to 313 centiseconds, so
    // the duration is 3.13 s and not 3.1333 s. GIF delays are whole centiseconds.
    EXPECT_DOUBLE_EQ(info.durationSeconds, count * 100 / fps / 100.0);
    EXPECT_EQ(info.videoCodec, "gif");
    EXPECT_EQ(info.fps, fps);
    EXPECT_EQ(info.nominalFps, fps);
    EXPECT_EQ(info.fileBytes, static_cast<std::int64_t>(fs::file_size(pending->temporaryPath())));
    EXPECT_NEAR(info.videoBitrate, info.fileBytes * 8 / info.durationSeconds, 1e-6);
    EXPECT_FALSE(info.audioCodec.has_value());
    pending->commit();

    // One call per frame, made with the share done before that frame: the first value is 0 and the
    // last is 46/47, so 1 is not reported.
    ASSERT_EQ(progress.size(), static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < progress.size(); ++i)
        EXPECT_DOUBLE_EQ(progress[i], static_cast<double>(i) / count);

    const auto decoded = clipmoor::testing::decodeGIF(location);
    ASSERT_EQ(decoded.images.size(), static_cast<std::size_t>(count));
    SyntheticFrames reference(width, height, fps, count);
    Bitmap expected(width, height);
    double worst = 99;
    for (std::int64_t i = 0; i < count; ++i) {
        const Bitmap shown = bitmapOf(decoded.images[static_cast<std::size_t>(i)].canvas, width, height);
        // The synthetic pictures carry their own number, so reading it back from the decoded
        // canvas reveals a dropped, doubled or swapped frame even where the pictures look alike.
        EXPECT_EQ(SyntheticFrames::indexShown(shown.view()), i);
        reference.draw(i, expected);
        // Keeps the poorest frame, so one badly coloured frame cannot hide behind a good average.
        worst = std::min(worst, psnr(shown, expected));
    }
    EXPECT_GT(worst, 30) << "a palette far from the pictures";

    const std::string info2 = clipmoor::testing::runTool("gifsicle", {"--info", location.string()});
    EXPECT_NE(info2.find(std::to_string(count) + " images"), std::string::npos) << info2;
    const std::regex delay("delay ([0-9.]+)s");
    double seconds = 0;
    for (auto it = std::sregex_iterator(info2.begin(), info2.end(), delay); it != std::sregex_iterator();
         ++it)
        seconds += std::stod((*it)[1]);
    // The delays are 6, 7, 7 and so on, which add up to 313 centiseconds.
    EXPECT_NEAR(seconds, count * 100 / fps / 100.0, 1e-6);
    const std::string identify =
        clipmoor::testing::runTool("identify", {"-format", "%m %W %H %T\n", location.string()});
    EXPECT_EQ(std::count(identify.begin(), identify.end(), '\n'), count);
    // The first frame lasts 100 / 15 cut to 6 centiseconds.
    EXPECT_EQ(identify.substr(0, identify.find('\n')), "GIF 240 136 6");
}

TEST_F(GIFMovieWriterTest, NoFramesGiveAHeaderOnlyFileThatDoesNotProbe) {
    auto pending = GIFMovieWriter::write(source(64, 32, 15, 0), gifFps, folder.path() / "empty.gif");
    const std::string bytes = clipmoor::testing::readBytes(pending->temporaryPath());
    // 13 bytes of signature and screen descriptor, 768 of colour table, 19 of loop extension and
    // the one-byte trailer. With no frames sampled the palette is empty, so the whole table is
    // zero.
    ASSERT_EQ(bytes.size(), 801u);
    EXPECT_EQ(bytes.substr(13, 768), std::string(768, '\0'));
    EXPECT_EQ(bytes.back(), '\x3B');
    try {
        GIFMovieWriter::probe(pending->temporaryPath(), 15);
        FAIL() << "a GIF without images probed";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.code, "internal");
        EXPECT_TRUE(error.hint.ends_with(" is not a readable GIF.")) << error.hint;
    }
}

// Each failure leaves no partial GIF and the earlier GIF at the location untouched.
TEST_F(GIFMovieWriterTest, FailuresKeepTheEarlierGIFAndLeaveNoTemporaryFile) {
    const fs::path location = folder.path() / "readme_gif.gif";
    // Puts a good GIF at the location first, so that each case below tries to replace an existing
    // file.
    GIFMovieWriter::write(source(48, 32, 15, 6), gifFps, location)->commit();
    const std::string earlier = clipmoor::testing::readBytes(location);

    // A system_error keeps its errno, from which the disk_full code is derived; the plain
    // runtime_error beneath it becomes an internal error whose hint carries its text.
    const auto diskFull = [] { throw std::system_error(ENOSPC, std::generic_category(), "write"); };
    const auto broken = [] { throw std::runtime_error("decoder gave up"); };
    struct Case {
        const char* name;
        FaultyFrames::Faults faults;
        GIFMovieWriter::SinkFactory sink;
        std::string code;
        std::string hint;  // empty: not checked
    };
    // Passes everything on to a real descriptor sink but refuses a write that would end past byte
    // 2000. Errors come back as negative errno values, as the sink interface expects. The limit
    // lies beyond the 800-byte header, so that part alone would still fit.
    class FullDisk final : public ByteSink {
      public:
        explicit FullDisk(int descriptor) : real_(makeDescriptorSink(descriptor)) {}
        int writeAt(std::int64_t offset, const std::uint8_t* data, int size) override {
            return offset + size > 2000 ? -ENOSPC : real_->writeAt(offset, data, size);
        }
        int readAt(std::int64_t offset, std::uint8_t* data, int size) override {
            return real_->readAt(offset, data, size);
        }
        int close() override { return real_->close(); }

      private:
        std::unique_ptr<ByteSink> real_;
    };
    // The wrong size is half the width, hence 24×32 against 48×32. Since wrongSizeAt holds in
    // every pass, the sampling pass is the first to meet it. An empty sink factory leaves the
    // writer with its own sink.
    const std::vector<Case> cases{
        {"a frame of another size", {.wrongSizeAt = 3}, {}, "internal", "Frame is 24×32, expected 48×32."},
        {"the reader runs out of disk while writing",
         {.pass = 1, .atFrame = 2, .fail = diskFull},
         {},
         "disk_full",
         ""},
        {"the reader fails while writing",
         {.pass = 1, .atFrame = 4, .fail = broken},
         {},
         "internal",
         "Export failed: decoder gave up"},
        {"the reader fails while sampling",
         {.pass = 0, .atFrame = 0, .fail = broken},
         {},
         "internal",
         "Export failed: decoder gave up"},
        {"the GIF file meets a full disk",
         {},
         [](int d) { return std::make_unique<FullDisk>(d); },
         "disk_full",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            auto pending =
                GIFMovieWriter::write(source(48, 32, 15, 6, c.faults), gifFps, location, {}, c.sink);
            // ADD_FAILURE records the miss and goes on, so the file checks and the remaining cases
            // still run; FAIL would return from the test.
            ADD_FAILURE() << "no error";
        } catch (...) {
            // Has to be called inside the handler, where the exception is still current. Catching
            // everything lets ToolErrors and standard exceptions go through the same conversion.
            const ToolError error = ToolError::fromCurrentException();
            EXPECT_EQ(error.code, c.code);
            if (!c.hint.empty()) {
                EXPECT_EQ(error.hint, c.hint);
            }
        }
        EXPECT_EQ(clipmoor::testing::readBytes(location), earlier);
        // The one file left is the earlier GIF; a second entry would be a temporary file that was
        // not removed.
        EXPECT_EQ(filesIn(folder.path()), 1u);
    }
}

// ---- The probe on files made elsewhere --------------------------------------------------------

TEST_F(GIFMovieWriterTest, TheProbeSumsStoredDelaysAndReadsOtherStillsAsOneFrame) {
    const fs::path ours = folder.path() / "ours.gif";
    GIFMovieWriter::write(source(48, 32, 15, 5), gifFps, ours)->commit();

    // Delays of 1 cs are read as stored, not raised to a viewer's minimum.
    const fs::path fast = folder.path() / "fast.gif";
    clipmoor::testing::runTool("gifsicle", {"--delay", "1", ours.string(), "-o", fast.string()});
    const MediaInfo fastInfo = GIFMovieWriter::probe(fast, 15);
    EXPECT_EQ(fastInfo.frames, 5);
    EXPECT_DOUBLE_EQ(fastInfo.durationSeconds, 0.05);

    // Without graphic control extensions: frames, but no duration and no bitrate.
    std::string bytes = clipmoor::testing::readBytes(ours);
    std::string stripped = bytes.substr(0, 800);
    // Starts behind the 800-byte header so that palette bytes are not searched. A graphic control
    // extension is 8 bytes long: the three matched here, four of flags, delay and transparent
    // index, and a terminator. All other bytes are copied unchanged.
    for (std::size_t at = 800; at < bytes.size();) {
        if (bytes.compare(at, 3, "\x21\xF9\x04") == 0) {
            at += 8;
            continue;
        }
        stripped.push_back(bytes[at++]);
    }
    const fs::path plain = folder.path() / "plain.gif";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the probe opens it.
    std::ofstream(plain, std::ios::binary) << stripped;
    const MediaInfo plainInfo = GIFMovieWriter::probe(plain, 15);
    EXPECT_EQ(plainInfo.frames, 5);
    // With no delays stored the duration is 0, and the bitrate must then be 0 rather than the
    // result of a division by zero.
    EXPECT_EQ(plainInfo.durationSeconds, 0);
    EXPECT_EQ(plainInfo.videoBitrate, 0);

    Bitmap picture(7, 5);
    const fs::path png = folder.path() / "still.png";
    Stills::write(picture.view(), StillFormat::png, std::nullopt, png);
    const MediaInfo still = GIFMovieWriter::probe(png, 15);
    EXPECT_EQ(still.width, 7);
    EXPECT_EQ(still.height, 5);
    EXPECT_EQ(still.frames, 1);
    EXPECT_EQ(still.durationSeconds, 0);
    EXPECT_EQ(still.videoBitrate, 0);
    // The probe accepts a PNG as one frame and still reports the codec as gif.
    EXPECT_EQ(still.videoCodec, "gif");

    const fs::path truncated = folder.path() / "truncated.gif";
    // The cut takes the trailer and the data bytes just before it, so the file begins as a proper
    // GIF and breaks off later.
    std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() - 40);
    const fs::path text = folder.path() / "notes.gif";
    std::ofstream(text) << "not a picture";
    // The last two are a path that does not exist and a folder; both must give the same message as
    // damaged content.
    for (const fs::path& file : {truncated, text, folder.path() / "missing.gif", folder.path()}) {
        SCOPED_TRACE(file.filename().string());
        try {
            GIFMovieWriter::probe(file, 15);
            ADD_FAILURE() << "probed";
        } catch (const ToolError& error) {
            EXPECT_EQ(error.code, "internal");
            EXPECT_EQ(error.hint, file.filename().string() + " is not a readable GIF.");
        }
    }
}

}  // namespace
}  // namespace clipmoor
