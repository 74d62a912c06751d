#include <gtest/gtest.h>

#include "DemoCore/JSONValue.h"

using clipmoor::JSONValue;

TEST(JSONValue, SmokeRoundTrip) {
    auto value = JSONValue::parse(R"({"b":[1,2.5,true,null],"a":"x/y"})");
    EXPECT_EQ(value.encode(), R"({"a":"x/y","b":[1,2.5,true,null]})");
}
