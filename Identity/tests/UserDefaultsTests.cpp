#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "Identity/UserDefaults.h"
#include "TestSupport/TemporaryFolder.h"

using namespace clipmoor;

namespace {
// A store's file in a folder not made yet, inside a temporary folder.
struct TempDefaults {
    clipmoor::testing::TemporaryFolder folder{"user-defaults"};
    std::filesystem::path file = folder / "nested" / "defaults.json";
};
}  // namespace

// A value written by one store is read by another on the same file (the two programs).
TEST(UserDefaults, SharedBetweenStoresAndTyped) {
    const TempDefaults temp;
    const auto& file = temp.file;
    UserDefaults writer(file), reader(file);
    EXPECT_FALSE(reader.value("ShowMenuBarExtra"));
    writer.set("ShowMenuBarExtra", JSONValue(false));
    writer.set("UpdateChannel", JSONValue("beta"));
    EXPECT_EQ(reader.boolean("ShowMenuBarExtra"), false);
    EXPECT_EQ(reader.string("UpdateChannel"), "beta");
    EXPECT_FALSE(reader.string("ShowMenuBarExtra")) << "wrong type reads as none";
    writer.remove("UpdateChannel");
    EXPECT_FALSE(reader.value("UpdateChannel"));
}

// Concurrent writers of different keys must lose nothing; a damaged file reads as empty.
TEST(UserDefaults, ConcurrentWritersLoseNothingAndDamageReadsEmpty) {
    const TempDefaults temp;
    const auto& file = temp.file;
    {
        std::vector<std::jthread> writers;
        for (int i = 0; i < 4; ++i)
            writers.emplace_back([&, i] {
                UserDefaults own(file);
                for (int j = 0; j < 20; ++j)
                    own.set("K" + std::to_string(i) + "_" + std::to_string(j), JSONValue(j));
            });
    }
    UserDefaults check(file);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(check.value("K" + std::to_string(i) + "_19"), JSONValue(19));
    std::ofstream(file) << "{not json";
    EXPECT_FALSE(check.value("K0_0"));
    check.set("A", JSONValue(1));
    EXPECT_EQ(check.value("A"), JSONValue(1));
    EXPECT_EQ(UserDefaults::standardFile(AppIdentity::release(), "/home/me", {{"XDG_CONFIG_HOME", "rel"}}),
              std::filesystem::path("/home/me/.config/app.clipmoor.Clipmoor/defaults.json"));
}
