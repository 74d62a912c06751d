#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "DemoCore/documents/ISO8601.h"

namespace clipmoor {
namespace {

using namespace std::chrono;

const system_clock::time_point march4 = sys_days(year(2025) / 3 / 4) + hours(10) + minutes(20) + seconds(30);

struct Case {
    const char* text;
    std::optional<system_clock::time_point> moment;
};

// Catches the stored-time reader taking any other form than the one Clipmoor writes, or an
// impossible date rolled over into a real one.
TEST(ISO8601, StoredTimesReadOnlyInTheirOwnForm) {
    const Case cases[] = {
        {"2025-03-04T10:20:30Z", march4},           {"2024-02-29T00:00:00Z", sys_days(year(2024) / 2 / 29)},
        {"2025-03-04T10:20:30.250Z", std::nullopt}, {"2025-03-04T10:20:30+00:00", std::nullopt},
        {"2025-02-29T00:00:00Z", std::nullopt},     {"2025-03-04T24:00:00Z", std::nullopt},
        {"2025-03-04T10:20:60Z", std::nullopt},     {"2025-03-04 10:20:30Z", std::nullopt},
        {"2025-3-04T10:20:30Z", std::nullopt},      {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseISO8601(c.text), c.moment);
    }
    EXPECT_EQ(parseISO8601(iso8601String(march4)), march4);
}

// Catches a date-time from another program read at the wrong moment: a fraction dropped, an
// offset applied the wrong way, a truncated stamp read past its end.
TEST(ISO8601, DateTimesOfOtherProgramsReadWithFractionAndOffset) {
    const Case cases[] = {
        {"2025-03-04T10:20:30Z", march4},
        {"2025-03-04T10:20:30.25Z", march4 + milliseconds(250)},
        {"2025-03-04T10:20:30.000000001Z", march4 + nanoseconds(1)},
        {"2025-03-04T12:20:30+02:00", march4},
        {"2025-03-04T08:50:30-0130", march4},
        {"2025-03-04T10:20:60Z", march4 + seconds(30)},
        {"2025-03-04T10:20:30", std::nullopt},
        {"2025-03-04T10:20:30.Z", std::nullopt},
        {"2025-03-04T10:20:30+2:00", std::nullopt},
        {"2025-03-04T10:20:30+24:00", std::nullopt},
        {"2025-03-04T10:20:30Zjunk", std::nullopt},
        {"2025-02-30T10:20:30Z", std::nullopt},
        {"2025-03-04T10:20", std::nullopt},
        {"2025-03-04", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseDateTime(c.text), c.moment);
    }
    EXPECT_EQ(parseDateTime(iso8601Milliseconds(march4 + milliseconds(7))), march4 + milliseconds(7));
}

}  // namespace
}  // namespace clipmoor
