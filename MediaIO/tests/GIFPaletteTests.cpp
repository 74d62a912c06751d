#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "MediaIO/GIF.h"

namespace clipmoor {
namespace {

using GIF::RGB;

std::size_t bucket(int r5, int g5, int b5) {
    return static_cast<std::size_t>(r5 * 1024 + g5 * 32 + b5);
}

RGB cell(int r5, int g5, int b5) {
    return {GIF::widen(r5), GIF::widen(g5), GIF::widen(b5)};
}

std::vector<RGB> greys() {
    std::vector<RGB> out;
    for (int i = 0; i < 32; ++i)
        out.push_back(cell(i, i, i));
    return out;
}

TEST(GIFPaletteTests, WideningMapsFiveBitEndsToEightBitEnds) {
    EXPECT_EQ(GIF::widen(0), 0);
    EXPECT_EQ(GIF::widen(16), 132);
    EXPECT_EQ(GIF::widen(31), 255);
}

// Catches a wrong bucket formula, a skipped pixel or a stride taken as width × 4.
TEST(GIFPaletteTests, AccumulateCountsEveryPixelByItsFiveBitCellIgnoringAlphaAndRowPadding) {
    // 2 × 2 BGRA with 4 bytes of padding per row.
    const std::uint8_t pixels[] = {
        0x08, 0x10, 0xFF, 0x00, /* */ 0x08, 0x10, 0xFF, 0xFF, 0xEE, 0xEE, 0xEE, 0xEE,
        0x00, 0x00, 0x00, 0x7F, /* */ 0x07, 0x07, 0x07, 0x00, 0xEE, 0xEE, 0xEE, 0xEE,
    };
    GIF::Histogram histogram = GIF::emptyHistogram();
    GIF::accumulate(pixels, 2, 2, 12, histogram);
    GIF::accumulate(pixels, 2, 2, 12, histogram);
    EXPECT_EQ(histogram[bucket(31, 2, 1)], 4u);  // R 0xFF, G 0x10, B 0x08
    EXPECT_EQ(histogram[bucket(0, 0, 0)], 4u);   // black and (7, 7, 7) share a cell
    std::uint64_t total = 0;
    for (auto count : histogram)
        total += count;
    EXPECT_EQ(total, 8u);
}

TEST(GIFPaletteTests, CountersWrapAtTwoToTheThirtyTwo) {
    GIF::Histogram histogram = GIF::emptyHistogram();
    histogram[0] = 0xFFFFFFFFu;
    const std::uint8_t black[4] = {0, 0, 0, 255};
    GIF::accumulate(black, 1, 1, 4, histogram);
    EXPECT_EQ(histogram[0], 0u);
}

struct PaletteCase {
    const char* name;
    std::vector<std::pair<std::size_t, std::uint32_t>> counts;
    int maxColors;
    std::vector<RGB> expected;
};

std::vector<RGB> join(std::vector<RGB> a, const std::vector<RGB>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<RGB> greysWithout(int skipped) {
    std::vector<RGB> out;
    for (int i = 0; i < 32; ++i) {
        if (i != skipped)
            out.push_back(cell(i, i, i));
    }
    return out;
}

std::vector<PaletteCase> paletteCases() {
    std::vector<PaletteCase> cases;
    cases.push_back(
        {"one colour, then the grey ramp", {{bucket(31, 0, 0), 1000}}, 255, join({cell(31, 0, 0)}, greys())});
    // A frequent grey keeps its place among the candidates and is not repeated.
    cases.push_back({"one grey colour stays first",
                     {{bucket(16, 16, 16), 1000}},
                     255,
                     join({cell(16, 16, 16)}, greysWithout(16))});
    cases.push_back({"empty histogram", {}, 255, {}});
    cases.push_back({"budget 0", {{bucket(3, 4, 5), 10}}, 0, {}});
    // Budget 1: no kept colours; median cut gives the count-weighted mean of every cell.
    cases.push_back({"budget 1 is the weighted mean",
                     {{bucket(0, 0, 0), 3}, {bucket(31, 0, 0), 1}},
                     1,
                     {{64, 0, 0}}});  // (0 × 3 + 255) / 4 = 63.75
    // Below 64 colours no greys are added: 3 cells, budget 4, keep min(2, 3) = 2.
    cases.push_back({"no greys below 64",
                     {{bucket(1, 2, 3), 50}, {bucket(9, 2, 3), 30}, {bucket(20, 2, 3), 20}},
                     4,
                     {cell(1, 2, 3), cell(9, 2, 3), cell(20, 2, 3)}});
    // A cell with exactly total ÷ 2000 pixels is a candidate: B, then A and C (equal counts in
    // bucket order), keep 2 → B, A fixed, C by median cut.
    cases.push_back({"a cell at exactly total / 2000 is kept",
                     {{bucket(1, 0, 0), 2}, {bucket(2, 0, 0), 2}, {bucket(30, 30, 0), 3996}},
                     4,
                     {cell(30, 30, 0), cell(1, 0, 0), cell(2, 0, 0)}});
    // One pixel fewer: A drops out of the candidates; C is kept and A comes from median cut.
    cases.push_back({"one pixel fewer is not",
                     {{bucket(1, 0, 0), 1}, {bucket(2, 0, 0), 2}, {bucket(30, 30, 0), 3997}},
                     4,
                     {cell(30, 30, 0), cell(2, 0, 0), cell(1, 0, 0)}});
    return cases;
}

TEST(GIFPaletteTests, PaletteCases) {
    for (const auto& c : paletteCases()) {
        SCOPED_TRACE(c.name);
        GIF::Histogram histogram = GIF::emptyHistogram();
        for (const auto& [b, count] : c.counts)
            histogram[b] = count;
        const GIF::Histogram before = histogram;
        EXPECT_EQ(GIF::palette(histogram, c.maxColors), c.expected);
        EXPECT_EQ(histogram, before);
    }
}

// Catches keeping more than half the budget or more than 96 cells, greys left out or repeated, and
// a palette longer than asked.
TEST(GIFPaletteTests, KeepsTheMostFrequentCellsUpToHalfTheBudgetAndAtMost96) {
    // Distinct non-grey cells, cell i more frequent than cell i + 1.
    const auto cellOf = [](int i) { return std::array<int, 3>{1 + i % 31, i / 31, 0}; };
    const auto histogramOf = [&](int cells) {
        GIF::Histogram histogram = GIF::emptyHistogram();
        for (int i = 0; i < cells; ++i) {
            const auto c = cellOf(i);
            histogram[bucket(c[0], c[1], c[2])] = static_cast<std::uint32_t>(10000 - i);
        }
        return histogram;
    };

    // Budget 63: keep 31, no greys, the other 9 cells from median cut.
    const auto small = GIF::palette(histogramOf(40), 63);
    ASSERT_EQ(small.size(), 40u);
    for (int i = 0; i < 31; ++i) {
        const auto c = cellOf(i);
        EXPECT_EQ(small[static_cast<std::size_t>(i)], cell(c[0], c[1], c[2])) << i;
    }

    // Budget 255: keep 96, then the 32 greys, then median cut over the 104 cells left.
    const auto full = GIF::palette(histogramOf(200), GIF::colorLimit);
    ASSERT_EQ(full.size(), 96u + 32u + 104u);
    for (int i = 0; i < 96; ++i) {
        const auto c = cellOf(i);
        EXPECT_EQ(full[static_cast<std::size_t>(i)], cell(c[0], c[1], c[2])) << i;
    }
    EXPECT_EQ(std::vector<RGB>(full.begin() + 96, full.begin() + 128), greys());

    // Never more than asked.
    GIF::Histogram rich = GIF::emptyHistogram();
    for (std::size_t b = 0; b < GIF::bucketCount; b += 7)
        rich[b] = static_cast<std::uint32_t>(1000 + b % 997);
    EXPECT_EQ(GIF::palette(rich, GIF::colorLimit).size(), 255u);
    EXPECT_EQ(GIF::palette(rich, 100).size(), 100u);
}

TEST(GIFPaletteTests, EqualScoresSplitTheEarlierBox) {
    // Red 0, 1, 30, 31: the first cut gives {0, 1} and {30, 31}, both of score √2 × 1.
    GIF::Histogram histogram = GIF::emptyHistogram();
    for (int r : {0, 1, 30, 31})
        histogram[bucket(r, 0, 0)] = 1;
    const std::vector<RGB> expected{{0, 0, 0}, {251, 0, 0}, {8, 0, 0}};
    EXPECT_EQ(GIF::medianCut(histogram, 3), expected);
}

TEST(GIFPaletteTests, ABoxOfOneCellIsNeverSplitSoThePaletteMayBeShort) {
    GIF::Histogram histogram = GIF::emptyHistogram();
    histogram[bucket(5, 6, 7)] = 1000;
    EXPECT_EQ(GIF::medianCut(histogram, 5), std::vector<RGB>{cell(5, 6, 7)});
}

TEST(GIFPaletteTests, AveragesRoundHalvesAwayFromZero) {
    GIF::Histogram histogram = GIF::emptyHistogram();
    histogram[bucket(0, 31, 0)] = 7;
    histogram[bucket(31, 31, 0)] = 7;
    EXPECT_EQ(GIF::medianCut(histogram, 1), (std::vector<RGB>{{128, 255, 0}}));
}

TEST(GIFPaletteTests, BoxAxisPrefersRedThenGreenOnEqualWidths) {
    std::vector<GIF::Entry> entries{{{0, 0, 0}, 4}, {{3, 3, 3}, 5}};
    const GIF::Box box = GIF::makeBox(0, 2, entries);
    EXPECT_EQ(box.axis, 0);
    EXPECT_DOUBLE_EQ(box.score, 3 * 3.0);  // √9 × 3
    entries[1].channels = {1, 3, 3};
    EXPECT_EQ(GIF::makeBox(0, 2, entries).axis, 1);
    EXPECT_EQ(GIF::makeBox(0, 1, entries).score, 0);
}

}  // namespace
}  // namespace clipmoor
