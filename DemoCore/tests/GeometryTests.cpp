/*
 * Checks how points, sizes and rects travel through JSON, how rects behave at their edges, and how
 * the schema version reads, writes and compares. Points and rects lose precision when written, so
 * reading is tested from separate literal texts, not by a round trip. The tests share no state and
 * may run in any order.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "DemoCore/documents/SchemaVersion.h"
#include "DemoCore/geometry/Geometry.h"

namespace clipmoor {
namespace {

// Catches rounding toward even or truncation instead of halves away from zero, and rounding of sizes.
TEST(Geometry, PointsAndRectsAreWrittenRoundedToOneDecimalSizesAsHeld) {
    // 1.25 is exact in binary, so this is a true tie: rounding to even or truncating would both
    // give 1.2.
    EXPECT_EQ(json::encodeText(Point{1.25, -1.25}), "[1.3,-1.3]");
    EXPECT_EQ(json::encodeText(Rect{0.04, 10, 99.95, 0}), "[0,10,100,0]");
    EXPECT_EQ(json::encodeText(Size{1.25, 2}), "[1.25,2]");
    // Rounding -0.04 gives negative zero, which has to be written as plain 0.
    EXPECT_EQ(json::encodeText(Point{-0.04, 2}), "[0,2]");
}

// Catches objects or short arrays being accepted, and extra elements being refused.
TEST(Geometry, ReadsLeadingNumbersOfAnArrayOnly) {
    EXPECT_EQ(json::decodeText<Point>("[1, 2, 3]"), (Point{1, 2}));
    EXPECT_EQ(json::decodeText<Size>("[3.5, 4]"), (Size{3.5, 4}));
    EXPECT_EQ(json::decodeText<Rect>("[1, 2, 3, 4, 5]"), (Rect{1, 2, 3, 4}));
    for (const char* bad : {R"({"x":1,"y":2})", "[1]", R"([1,"2"])", "null"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(json::decodeText<Point>(bad), JSONDecodingError);
    }
    EXPECT_THROW(json::decodeText<Rect>("[1, 2, 3]"), JSONDecodingError);
}

TEST(Geometry, RectContainmentAndIntersectionAtTheEdges) {
    Rect square{0, 0, 10, 10};
    EXPECT_TRUE(square.contains(Point{10, 10}));
    EXPECT_FALSE(square.contains(Point{10.01, 5}));
    EXPECT_FALSE(square.intersects(Rect{10, 0, 5, 5})) << "touching edges do not intersect";
    EXPECT_FALSE((Rect{0, 0, 0, 10}).intersects(Rect{-5, -5, 20, 20}))
        << "an empty receiver intersects nothing";
    // A zero-sized argument still intersects here because its origin (5, 5) lies inside the
    // square.
    EXPECT_TRUE(square.intersects(Rect{5, 5, 0, 0})) << "only the receiver's extent is tested";
    EXPECT_EQ(square.center(), (Point{5, 5}));
    // The 4 is the sum of the differences of x, y, width and height: 1 + 1 + 2 + 0.
    EXPECT_EQ(square.distance(Rect{1, -1, 12, 10}), 4);
    EXPECT_EQ(Rect(Size{3, 4}), (Rect{0, 0, 3, 4}));
    EXPECT_TRUE((Rect{0, 0, -1, 5}).isEmpty());
}

TEST(Geometry, NegativeZeroEqualsZeroAndHashesAlike) {
    EXPECT_EQ((Point{-0.0, 1}), (Point{0.0, 1}));
    // Equal keys must hash alike, yet -0.0 and 0.0 differ in their bits, so hashing the raw bytes
    // would lose entries in the set below.
    EXPECT_EQ(std::hash<Point>{}(Point{-0.0, 1}), std::hash<Point>{}(Point{0.0, 1}));
    std::unordered_set<Rect> rects{Rect{-0.0, 0, 1, 1}};
    EXPECT_TRUE(rects.count(Rect{0, 0, 1, 1}));
}

TEST(SchemaVersion, IsABareIntegerAndSupportedUpToFour) {
    EXPECT_EQ(SchemaVersion::current().rawValue, 4);
    EXPECT_TRUE(SchemaVersion{4}.isSupported());
    // There is no lower bound: a negative version counts as supported, and only numbers above 4
    // are refused.
    EXPECT_TRUE(SchemaVersion{-3}.isSupported());
    EXPECT_FALSE(SchemaVersion{5}.isSupported());
    EXPECT_EQ(json::encodeText(SchemaVersion{4}), "4");
    EXPECT_EQ(json::decodeText<SchemaVersion>("3").rawValue, 3);
    EXPECT_THROW(json::decodeText<SchemaVersion>("3.5"), JSONDecodingError);
    EXPECT_LT(SchemaVersion{2}, SchemaVersion{4});
}

}  // namespace
}  // namespace clipmoor
