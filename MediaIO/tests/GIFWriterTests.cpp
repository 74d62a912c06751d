/*
 * Checks the GIF encoder byte by byte: frame delays, sub-blocks, LZW codes, and the writer that
 * turns frames into image blocks. Small cases send the writer's output to an in-memory sink and
 * compare it with blocks assembled by hand; the LZW stream goes through a separate decoder that
 * also records code widths. The writer puts out its header on construction and holds each picture
 * back until a different one arrives or finish is called, because a repeated frame lengthens the
 * delay of the one held. So finish has to follow the last add before the bytes are complete. The
 * last test writes a real file and has outside decoders rebuild every frame.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <regex>
#include <sstream>
#include <system_error>

#include "DemoCore/documents/PendingFile.h"
#include "DemoCore/errors/ToolError.h"
#include "MediaIO/GIFWriter.h"
#include "MediaIOTesting/GIFDecode.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

using GIF::RGB;
using namespace std::string_literals;

// Collects what the writer writes, in order.
class MemorySink final : public ByteSink {
  public:
    // Grows strictly at its end, so its size doubles as the offset the next write must have.
    std::string bytes;
    bool closed = false;
    int writeAt(std::int64_t offset, const std::uint8_t* data, int size) override {
        // A gap, an overlap or a step back to patch earlier bytes is refused, which proves that
        // the writer streams from start to end.
        if (static_cast<std::size_t>(offset) != bytes.size())
            return -EINVAL;
        bytes.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
        return size;
    }
    // Reading back is refused too, so a writer that relied on it would fail here.
    int readAt(std::int64_t, std::uint8_t*, int) override { return -EINVAL; }
    int close() override {
        closed = true;
        return 0;
    }
};

// A frame of BGRA pixels given as colours.
struct Frame {
    int width, height;
    std::vector<std::uint8_t> bgra;
    // Fills through set, so the byte order is written down in one place; i runs row by row, with
    // column i % w and row i / w.
    Frame(int w, int h, RGB fill) : width(w), height(h), bgra(static_cast<std::size_t>(w * h * 4)) {
        for (int i = 0; i < w * h; ++i)
            set(i % w, i / w, fill);
    }
    void set(int x, int y, RGB c) {
        std::uint8_t* p = &bgra[static_cast<std::size_t>((y * width + x) * 4)];
        p[0] = c.blue;
        p[1] = c.green;
        p[2] = c.red;
        p[3] = 255;
    }
    RGB at(int x, int y) const {
        const std::uint8_t* p = &bgra[static_cast<std::size_t>((y * width + x) * 4)];
        return {p[2], p[1], p[0]};
    }
};

// GIF stores its 16-bit numbers low byte first: 300 is 0x012C and becomes 2C 01.
std::string le16(int v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

// The bytes expected for one image: graphic control extension, image descriptor, then LZW data.
// Flag byte 05 combines disposal 1 (leave the picture in place) with the transparency bit, and FF
// names index 255 as transparent. The zero after the size means there is no local colour table.
// The s suffix matters: a plain literal would end at its first zero byte.
std::string imageBlock(int delay, int x, int y, int w, int h, const std::vector<std::uint8_t>& indices) {
    return "\x21\xF9\x04\x05"s + le16(delay) + "\xFF\x00\x2C"s + le16(x) + le16(y) + le16(w) + le16(h) +
           "\x00"s + GIF::lzw(indices);
}

// 6 bytes of signature, 7 of screen descriptor, 256 × 3 of colour table and 19 of loop extension;
// the first image block starts here.
constexpr std::size_t headerSize = 800;

// ---- Frame delays, sub-blocks, LZW -------------------------------------------------------------

TEST(GIFBytesTests, FrameDelaysAddUpToTheVideoLength) {
    struct Case {
        std::int64_t fps;
        std::vector<std::int64_t> delays;
    };
    // The delay of frame n is the end time of frame n less that of frame n - 1, both cut to
    // centiseconds. At 30 fps the ends are 3, 6 and 10, so the delays are 3, 3 and 4. Rates of
    // zero and below behave as 1 fps.
    for (const Case& c : {Case{30, {3, 3, 4, 3, 3, 4}}, Case{60, {1, 2, 2, 1, 2, 2}}, Case{25, {4, 4, 4}},
                          Case{1, {100, 100}}, Case{0, {100, 100}}, Case{-5, {100}}}) {
        SCOPED_TRACE(c.fps);
        for (std::size_t n = 0; n < c.delays.size(); ++n)
            EXPECT_EQ(GIF::frameDelay(static_cast<std::int64_t>(n), c.fps), c.delays[n]) << n;
    }
    std::int64_t sum = 0;
    for (std::int64_t n = 0; n < 1000; ++n) {
        sum += GIF::frameDelay(n, 24);
        // The running sum must match the cut end time after every frame, so rounding errors cannot
        // build up. Once it is off, later sums would mostly be off as well, hence ASSERT.
        ASSERT_EQ(sum, (n + 1) * 100 / 24);
    }
}

TEST(GIFBytesTests, SubBlocksSplitAt255Bytes) {
    struct Case {
        std::size_t size;
        std::vector<std::size_t> lengths;
    };
    // Each block is a length byte and up to 255 data bytes, and a zero length ends the list. Sizes
    // that are exact multiples of 255 must not gain an empty block before the terminator, and
    // empty input gives the terminator alone.
    for (const Case& c : {Case{0, {}}, Case{1, {1}}, Case{255, {255}}, Case{256, {255, 1}},
                          Case{510, {255, 255}}, Case{511, {255, 255, 1}}}) {
        SCOPED_TRACE(c.size);
        std::string input(c.size, '\0');
        // Neighbouring bytes differ, so a block copied from a shifted position would show.
        for (std::size_t i = 0; i < c.size; ++i)
            input[i] = static_cast<char>(i * 7);
        const std::string out = GIF::subBlocks(input);
        std::string expected;
        std::size_t at = 0;
        for (std::size_t length : c.lengths) {
            expected.push_back(static_cast<char>(length));
            expected += input.substr(at, length);
            at += length;
        }
        expected.push_back('\0');
        EXPECT_EQ(out, expected);
    }
}

// A plain GIF LZW decoder, written from the format, that also reports the width of every code read.
struct DecodedCodes {
    std::vector<std::uint8_t> indices;
    std::vector<std::pair<unsigned, unsigned>> codes;  // (code, width)
};

// First joins the sub-blocks into one bit stream, then decodes it code by code. Codes 256 (clear)
// and 257 (end) are recorded along with the data codes, which lets a test count positions in the
// stream.
DecodedCodes lzwDecode(const std::string& data) {
    EXPECT_EQ(data.at(0), '\x08');
    std::string packed;
    std::size_t at = 1;
    // The checked at() throws if the terminator is missing, instead of reading past the end.
    while (data.at(at) != '\0') {
        const auto length = static_cast<unsigned char>(data[at]);
        packed += data.substr(at + 1, length);
        at += 1 + length;
    }
    EXPECT_EQ(at + 1, data.size()) << "bytes after the terminator";
    DecodedCodes out;
    std::vector<std::vector<std::uint8_t>> table;
    const auto reset = [&] {
        // 258 entries, although just 256 hold a byte: the empty places for clear and end make the
        // first learned entry number 258.
        table.assign(258, {});
        for (unsigned i = 0; i < 256; ++i)
            table[i] = {static_cast<std::uint8_t>(i)};
    };
    reset();
    unsigned width = 9;
    std::size_t bit = 0;
    // -1 means that no code has come since the last clear. The first code after a clear adds no
    // entry, as there is no earlier string to extend.
    int previous = -1;
    while (bit + width <= packed.size() * 8) {
        unsigned code = 0;
        // Codes are packed from the least significant bit up and may cross byte borders, so they
        // are gathered one bit at a time.
        for (unsigned i = 0; i < width; ++i, ++bit)
            code |= ((static_cast<unsigned char>(packed[bit / 8]) >> (bit % 8)) & 1u) << i;
        out.codes.emplace_back(code, width);
        if (code == 256) {
            reset();
            width = 9;
            previous = -1;
            continue;
        }
        if (code == 257)
            break;
        std::vector<std::uint8_t> entry;
        if (previous < 0) {
            entry = table.at(code);
        } else {
            if (code < table.size()) {
                entry = table[code];
            } else {
                // The encoder may use an entry the decoder is only about to add. For 5, 5, 5 it
                // sends 5 and then 258 while the table has 258 entries; the string must be the
                // previous one plus its own first byte, here 5, 5.
                EXPECT_EQ(code, table.size()) << "code beyond the next free one";
                entry = table[static_cast<std::size_t>(previous)];
                entry.push_back(entry[0]);
            }
            // At 4096 entries the table is full and stays as it is until a clear code arrives.
            if (table.size() < 4096) {
                // A copy, because the previous entry itself must stay unchanged while its
                // extension is stored under the next number.
                auto added = table[static_cast<std::size_t>(previous)];
                added.push_back(entry[0]);
                table.push_back(added);
                // When entry 511 has been added the table has 512 entries, the next free number
                // needs 10 bits, and so the next code is read at that width. Twelve bits is the
                // largest width GIF allows.
                if (table.size() == (1u << width) && width < 12)
                    ++width;
            }
        }
        out.indices.insert(out.indices.end(), entry.begin(), entry.end());
        previous = static_cast<int>(code);
    }
    return out;
}

// A linear congruential generator with a fixed seed, so each run sees the same data. Unsigned
// arithmetic wraps by definition. The higher bits are used because the lowest ones repeat after
// short periods. A range of 1 gives zeros throughout.
std::vector<std::uint8_t> noise(std::size_t size, unsigned range, unsigned seed) {
    std::vector<std::uint8_t> out(size);
    for (auto& v : out) {
        seed = seed * 1103515245u + 12345u;
        v = static_cast<std::uint8_t>((seed >> 16) % range);
    }
    return out;
}

// Codes are 9 bits wide here: two codes make 18 bits, padded to 3 bytes, and three make 27 bits,
// padded to 4.
TEST(GIFBytesTests, LZWOfTinyInputsIsExact) {
    // Clear and end code only.
    EXPECT_EQ(GIF::lzw({}), "\x08\x03\x00\x03\x02\x00"s);
    // Clear, index 5, end: 256 | 5 << 9 | 257 << 18, least significant bit first.
    EXPECT_EQ(GIF::lzw({5}), "\x08\x04\x00\x0B\x04\x04\x00"s);
}

// Catches a dictionary that is not emptied on a clear, a width change one code early or late, and a
// reset that does not fall back to 9 bits.
TEST(GIFBytesTests, LZWRoundTripsAndResetsAfterCode4095) {
    // Few colours give long repeated strings, many colours fill the table quickly, and a range of
    // 1 brings up the code that is used before the decoder has it.
    for (const auto& [size, range] : std::vector<std::pair<std::size_t, unsigned>>{
             {1, 256}, {2, 1}, {300, 2}, {5000, 3}, {20000, 256}, {70000, 255}, {100000, 1}}) {
        SCOPED_TRACE(std::to_string(size) + " of " + std::to_string(range));
        const auto input = noise(size, range, static_cast<unsigned>(size));
        const auto decoded = lzwDecode(GIF::lzw(input));
        EXPECT_EQ(decoded.indices, input);
    }
    const auto decoded = lzwDecode(GIF::lzw(noise(20000, 256, 1)));
    // The first clear after the opening one comes once code 4095 is entered: at width 12, and the
    // code after it is at width 9.
    std::size_t clears = 0;
    // Starts at 1 to pass over the opening clear code, which is sent at 9 bits and not 12.
    for (std::size_t i = 1; i < decoded.codes.size(); ++i) {
        if (decoded.codes[i].first != 256)
            continue;
        ++clears;
        EXPECT_EQ(decoded.codes[i].second, 12u);
        EXPECT_EQ(decoded.codes[i - 1].second, 12u);
        // Stops the test before the next line would read beyond the last code.
        ASSERT_LT(i + 1, decoded.codes.size());
        EXPECT_EQ(decoded.codes[i + 1].second, 9u);
        if (clears == 1) {
            // Codes 258 … 4095 are entered after emitted codes 1 … 3838; one more code, then the clear.
            EXPECT_EQ(i, 2u + (4096 - 258));
        }
    }
    // A second clear shows that the table fills up again after the first reset.
    EXPECT_GE(clears, 2u);
}

// ---- The writer -------------------------------------------------------------------------------

TEST(GIFWriterTests, AWriterWithoutFramesWritesTheHeaderAndTheTrailer) {
    MemorySink sink;
    GIFWriter writer(sink, 300, 65535, 30, {{1, 2, 3}, {4, 5, 6}}, 0);
    // The header is already out before any frame or the call to finish.
    EXPECT_EQ(sink.bytes.size(), headerSize);
    writer.finish();
    EXPECT_TRUE(sink.closed);
    // finish must also close the sink, not merely write the trailer.
    std::string table(768, '\0');
    table.replace(0, 6, "\x01\x02\x03\x04\x05\x06");
    // F7 announces a global table of 256 colours, so the two given are followed by black up to 768
    // bytes. The loop count of 0 after NETSCAPE2.0 means repeat forever. 65535 is the largest size
    // that 16 bits can hold.
    const std::string expected = "GIF89a"s + le16(300) + le16(65535) + "\xF7\x00\x00"s + table +
                                 "\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00\x3B"s;
    EXPECT_EQ(sink.bytes, expected);
    EXPECT_EQ(writer.writtenFrames(), 0);
    EXPECT_EQ(writer.totalCentiseconds(), 0);

    MemorySink empty;
    GIFWriter blank(empty, 1, 1, 30, {}, 0);
    blank.finish();
    EXPECT_EQ(empty.bytes.substr(13, 768), std::string(768, '\0'));
}

TEST(GIFWriterTests, ASizeOutsideTheFormatIsAnInternalErrorNotAnAbort) {
    for (const auto& [w, h] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {0, 10}, {10, 0}, {-1, 10}, {65536, 10}, {10, 65536}, {1LL << 40, 1}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        MemorySink sink;
        try {
            GIFWriter writer(sink, w, h, 30, {}, 0);
            ADD_FAILURE() << "accepted";
        } catch (const ToolError& error) {
            EXPECT_EQ(error.code, "internal");
        }
        // The size is checked before the first write, so a refused picture leaves the sink
        // untouched.
        EXPECT_TRUE(sink.bytes.empty());
    }
}

TEST(GIFWriterTests, OneFrameIsOneFullImageWithAtLeastTwoCentiseconds) {
    const std::vector<RGB> palette{{2, 2, 2}, {250, 2, 2}};
    struct Case {
        std::int64_t fps;
        int delay;
    };
    // At 60 and 100 fps the first frame would last 1 centisecond, and it is written as 2.
    for (const Case& c : {Case{30, 3}, Case{60, 2}, Case{1, 100}, Case{100, 2}}) {
        SCOPED_TRACE(c.fps);
        MemorySink sink;
        GIFWriter writer(sink, 2, 1, c.fps, palette, 0);
        Frame frame(2, 1, palette[0]);
        frame.set(1, 0, palette[1]);
        writer.add(frame.bgra.data(), 8);
        writer.finish();
        EXPECT_EQ(sink.bytes.substr(headerSize), imageBlock(c.delay, 0, 0, 2, 1, {0, 1}) + "\x3B");
        EXPECT_EQ(writer.writtenFrames(), 1);
        // The total counts the delay as written, after it has been raised to the minimum.
        EXPECT_EQ(writer.totalCentiseconds(), c.delay);
    }
}

TEST(GIFWriterTests, IdenticalFramesMergeAndAChangedPixelIsAOnePixelImage) {
    const std::vector<RGB> palette{{2, 2, 2}, {250, 2, 2}};
    MemorySink sink;
    GIFWriter writer(sink, 3, 3, 30, palette, 0);
    Frame frame(3, 3, palette[0]);
    writer.add(frame.bgra.data(), 12);  // delay 3
    writer.add(frame.bgra.data(), 12);  // 3: merged
    frame.set(2, 1, palette[1]);
    writer.add(frame.bgra.data(), 12);  // 4: a 1 × 1 image at (2, 1)
    writer.finish();
    // The first two frames become one image lasting 3 + 3 = 6 centiseconds. The third differs at
    // (2, 1) alone, so its image is a single pixel there, with a delay of 4.
    EXPECT_EQ(sink.bytes.substr(headerSize), imageBlock(6, 0, 0, 3, 3, std::vector<std::uint8_t>(9, 0)) +
                                                 imageBlock(4, 2, 1, 1, 1, {1}) + "\x3B");
    EXPECT_EQ(writer.writtenFrames(), 2);
    EXPECT_EQ(writer.totalCentiseconds(), 10);
}

TEST(GIFWriterTests, TheChangedRectangleKeepsUnchangedPixelsTransparent) {
    const std::vector<RGB> palette{{2, 2, 2}, {250, 2, 2}};
    MemorySink sink;
    GIFWriter writer(sink, 4, 4, 60, palette, 0);
    Frame frame(4, 4, palette[0]);
    writer.add(frame.bgra.data(), 16);
    frame.set(1, 1, palette[1]);
    frame.set(3, 2, palette[1]);
    writer.add(frame.bgra.data(), 16);
    writer.finish();
    // Delays at 60 fps are 1, 2: the lone 1 is written as 2.
    EXPECT_EQ(sink.bytes.substr(headerSize), imageBlock(2, 0, 0, 4, 4, std::vector<std::uint8_t>(16, 0)) +
                                                 imageBlock(2, 1, 1, 3, 2, {1, 255, 255, 255, 255, 1}) +
                                                 "\x3B");
    // The raised delay counts in full: 2 + 2 = 4, although two frames at 60 fps last 3
    // centiseconds when cut.
    EXPECT_EQ(writer.totalCentiseconds(), 4);
}

// A pixel whose own colour is exactly the colour shown counts as unchanged even when its colour cell
// maps to another palette entry; a real change still shows.
TEST(GIFWriterTests, ToleranceComparesThePixelItselfWithTheShownColour) {
    const std::vector<RGB> palette{{9, 9, 9}, {10, 10, 10}};
    // Shows one pixel, then a second colour, and returns the number of images: 1 if the change was
    // within the tolerance and the frames merged, 2 if not.
    const auto run = [&](RGB second, std::int64_t tolerance) {
        MemorySink sink;
        GIFWriter writer(sink, 1, 1, 30, palette, tolerance);
        // The centre 6 is 3 away from 9 and 4 away from 10, so the colour on screen becomes (9, 9,
        // 9), and the second pixel is compared with that and not with the 5 first given.
        Frame frame(1, 1, {5, 5, 5});  // cell centre 6 → entry 0
        writer.add(frame.bgra.data(), 4);
        frame.set(0, 0, second);
        writer.add(frame.bgra.data(), 4);
        writer.finish();
        return writer.writtenFrames();
    };
    EXPECT_EQ(run({9, 9, 9}, 0), 1);  // maps to entry 1, but is exactly entry 0's colour
    EXPECT_EQ(run({10, 10, 10}, 0), 2);
    // (12, 9, 9) against (9, 9, 9): 3 × 9 = 27.
    EXPECT_EQ(run({12, 12, 12}, 0), 2);
    // The limit is inclusive: a distance of 27 passes at a tolerance of 27 and counts as a change
    // at 26.
    EXPECT_EQ(run({12, 9, 9}, 27), 1);
    EXPECT_EQ(run({12, 9, 9}, 26), 2);
}

TEST(GIFWriterTests, OnlyTheFirst255PaletteColoursAreUsed) {
    std::vector<RGB> palette;
    for (int i = 0; i < 256; ++i)
        palette.push_back({static_cast<std::uint8_t>(i), 0, 0});
    // The last entry matches the test pixel exactly, so a writer that searched all 256 entries
    // would choose it. Index 255 is reserved for transparency.
    palette[255] = {2, 250, 2};
    MemorySink sink;
    GIFWriter writer(sink, 1, 1, 30, palette, 0);
    Frame frame(1, 1, {2, 250, 2});
    writer.add(frame.bgra.data(), 4);
    writer.finish();
    // The table slot of index 255 stays black, and the colour given for it is dropped.
    EXPECT_EQ(sink.bytes.substr(13 + 3 * 255, 3), "\x00\x00\x00"s);
    const std::string block = sink.bytes.substr(headerSize);
    ASSERT_GT(block.size(), 20u);
    // Control extension and descriptor take 18 bytes, code size and block length two more, so the
    // LZW data starts at byte 20. Byte 21 holds the top bit of the 9-bit clear code and then the
    // low seven bits of the first index. Index 255 would set all eight bits and give 255.
    EXPECT_NE(static_cast<unsigned char>(block[20 + 1]), 255u) << "index 255 is never drawn";
}

TEST(GIFWriterTests, AFailedWriteIsThrownWithItsErrno) {
    class FullSink final : public ByteSink {
      public:
        int writeAt(std::int64_t offset, const std::uint8_t*, int size) override {
            // The header fits exactly into the first 800 bytes, so the constructor succeeds and
            // the first image write is the one that fails.
            return offset >= 800 ? -ENOSPC : size;
        }
        int readAt(std::int64_t, std::uint8_t*, int) override { return -EINVAL; }
        int close() override { return 0; }
    } sink;
    GIFWriter writer(sink, 2, 2, 30, {{2, 2, 2}}, 0);
    Frame frame(2, 2, {2, 2, 2});
    writer.add(frame.bgra.data(), 8);  // held back
    try {
        writer.finish();
        FAIL() << "finished on a full disk";
    } catch (const std::system_error& error) {
        // The negative result of the sink comes back as a positive errno inside the exception, and
        // the conversion to disk_full depends on that value.
        EXPECT_EQ(error.code().value(), ENOSPC);
        EXPECT_EQ(ToolError::from(error).code, "disk_full");
    }
}

// ---- Read back by outside decoders ------------------------------------------------------------

// Palette colours at cell centres (every channel 2 mod 4), so each maps exactly to itself.
std::vector<RGB> centredPalette(int count) {
    std::vector<RGB> out;
    for (int i = 0; i < count; ++i)
        out.push_back({static_cast<std::uint8_t>(2 + 4 * (i % 64)),
                       static_cast<std::uint8_t>(2 + 4 * ((i * 7) % 64)),
                       static_cast<std::uint8_t>(2 + 4 * (i / 64 * 16))});
    return out;
}

TEST(GIFWriterTests, OutsideDecodersSeeEveryFrameAsItWasGiven) {
    clipmoor::testing::TemporaryFolder folder;
    const auto palette = centredPalette(200);
    const int width = 120, height = 80, fps = 30, count = 40;
    // Noise (long enough for LZW resets), a moving block, and every fifth frame repeated.
    std::vector<Frame> frames;
    Frame frame(width, height, palette[0]);
    const auto picks = noise(static_cast<std::size_t>(width * height), 200, 9);
    for (int i = 0; i < width * height; ++i)
        frame.set(i % width, i / width, palette[picks[static_cast<std::size_t>(i)]]);
    for (int n = 0; n < count; ++n) {
        // Frames 4, 9, 14 and so on repeat their predecessor, which makes 8 of the 40 frames merge
        // and leaves 32 images.
        if (n % 5 != 4) {
            for (int y = 30; y < 40; ++y)
                for (int x = 0; x < 10; ++x)
                    frame.set((n * 3 + x) % width, y, palette[static_cast<std::size_t>(n % 200)]);
            // Replaces the whole picture with the next palette colours, so a second large image
            // has to be encoded in mid-sequence.
            if (n == 20) {
                for (int i = 0; i < width * height; ++i)
                    frame.set(i % width, i / width,
                              palette[(picks[static_cast<std::size_t>(i)] + 1u) % 200u]);
            }
        }
        frames.push_back(frame);
    }

    const auto file = folder.path() / "moving.gif";
    {
        PendingFile pending(file);
        auto sink = makeDescriptorSink(pending.descriptor());
        GIFWriter writer(*sink, width, height, fps, palette, 0);
        for (const Frame& f : frames)
            writer.add(f.bgra.data(), width * 4);
        // finish writes the picture still held and closes the sink, so it comes before the commit
        // that gives the file its name. The braces end all three objects before the file is read
        // back.
        writer.finish();
        EXPECT_EQ(writer.writtenFrames(), count - count / 5);
        // 40 × 100 / 30 is cut to 133 centiseconds; the time of the merged frames is included.
        EXPECT_EQ(writer.totalCentiseconds(), count * 100 / fps);
        pending.commit();
    }

    const auto decoded = clipmoor::testing::decodeGIF(file);
    ASSERT_EQ(decoded.width, width);
    ASSERT_EQ(decoded.height, height);
    ASSERT_EQ(decoded.images.size(), static_cast<std::size_t>(count - count / 5));
    // Moves on for kept frames alone, so image numbers and frame numbers drift apart by one after
    // each repeat.
    std::size_t image = 0;
    int delaySum = 0;
    for (int n = 0; n < count; ++n) {
        if (n % 5 == 4)
            continue;
        SCOPED_TRACE(n);
        const auto& d = decoded.images[image++];
        // Partial images compose correctly because index 255 is transparent and disposal 1 keeps
        // the earlier picture on the canvas.
        EXPECT_EQ(d.transparent, 255);
        EXPECT_EQ(d.disposal, 1);
        delaySum += d.delay;
        // Stops comparing at the first differing pixel, so a bad frame gives one message and not
        // thousands.
        bool same = true;
        for (int y = 0; y < height && same; ++y)
            for (int x = 0; x < width && same; ++x)
                same = d.canvas[static_cast<std::size_t>(y * width + x)] ==
                       frames[static_cast<std::size_t>(n)].at(x, y);
        EXPECT_TRUE(same) << "the composed picture differs from the frame";
    }
    EXPECT_EQ(delaySum, count * 100 / fps);

    const std::string info = clipmoor::testing::runTool("gifsicle", {"--info", file.string()});
    EXPECT_NE(info.find(std::to_string(count - count / 5) + " images"), std::string::npos) << info;
    const std::regex delay("delay ([0-9.]+)s");
    double seconds = 0;
    for (auto it = std::sregex_iterator(info.begin(), info.end(), delay); it != std::sregex_iterator(); ++it)
        seconds += std::stod((*it)[1]);
    // The stored length is 1.33 s against 1.3333 s of video. Cutting loses less than one
    // centisecond, and 0.011 allows for that.
    EXPECT_NEAR(seconds, count / double(fps), 0.011);
    EXPECT_NE(info.find("loop forever"), std::string::npos) << info;

    const std::string identify =
        clipmoor::testing::runTool("identify", {"-format", "%m %W %H %T\n", file.string()});
    std::istringstream lines(identify);
    std::string format;
    int w = 0, h = 0, t = 0, frameCount = 0, ticks = 0;
    // Each line describes one image. %T is its delay in centiseconds, so the sum is compared with
    // 133 directly.
    while (lines >> format >> w >> h >> t) {
        EXPECT_EQ(format, "GIF");
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        ticks += t;
        ++frameCount;
    }
    EXPECT_EQ(frameCount, count - count / 5);
    EXPECT_EQ(ticks, count * 100 / fps);
}

}  // namespace
}  // namespace clipmoor
