#include <gtest/gtest.h>

#include "AppModels/text/FormattedDay.h"

using namespace clipmoor;

namespace {

TEST(FormattedDay, TheSameMomentWithOrWithoutFractionsReadsAsOneDay) {
    EXPECT_EQ(formattedDay("2025-03-04T10:20:30Z", "en_US", "UTC"), "Mar 4, 2025");
    EXPECT_EQ(formattedDay("2025-03-04T10:20:30.250Z", "en_US", "UTC"), "Mar 4, 2025");
    EXPECT_EQ(formattedDay("2025-03-04T10:20:30+0000", "en_US", "UTC"), "Mar 4, 2025");
}

TEST(FormattedDay, TheDayIsTheViewersNotUTCs) {
    // Late in the evening in UTC is already the next day two hours east.
    EXPECT_EQ(formattedDay("2025-03-04T23:30:00Z", "en_US", "Etc/GMT-2"), "Mar 5, 2025");
    EXPECT_EQ(formattedDay("2025-03-04T23:30:00Z", "en_US", "UTC"), "Mar 4, 2025");
    // An offset in the stamp moves the moment: 01:00 two hours east is 23:00 the day before in UTC.
    EXPECT_EQ(formattedDay("2025-03-05T01:00:00+02:00", "en_US", "UTC"), "Mar 4, 2025");
}

TEST(FormattedDay, TextThatIsNoTimeStampComesBackAsItIs) {
    for (const char* text : {"", "yesterday", "2025-03-04", "2025-13-04T10:20:30Z", "2025-02-30T10:20:30Z",
                             "2025-03-04T10:20:30", "2025-03-04T10:20:30Zjunk", "2025-03-04T10:20:30.Z"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(formattedDay(text, "en_US", "UTC"), text);
    }
}

TEST(ShortDateTime, AbbreviatedDateAndShortTimeInTheGivenZone) {
    const auto moment = std::chrono::sys_days(std::chrono::year(2025) / 3 / 4) + std::chrono::hours(23) +
                        std::chrono::minutes(30);
    const std::string text = shortDateTime(moment, "en_US", "Etc/GMT-2");
    EXPECT_EQ(text.substr(0, 12), "Mar 5, 2025,") << text;
    EXPECT_NE(text.find("1:30"), std::string::npos) << text;
}

}  // namespace
