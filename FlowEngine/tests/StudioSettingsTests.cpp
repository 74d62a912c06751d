#include <gtest/gtest.h>

#include "FlowEngine/StudioSettings.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

TEST(StudioSettingsTests, DefaultsAndStoredValues) {
    testing::TemporaryFolder folder;
    UserDefaults defaults(folder / "defaults.json");
    const AppIdentity identity = AppIdentity::release();
    const EnvironmentMap environment;
    const std::filesystem::path home = "/home/ada";
    StudioSettings settings = StudioSettings::fromDefaults(defaults, identity, home, environment);
    EXPECT_EQ(settings.libraryRoot, identity.moviesDirectory(home, environment));
    EXPECT_EQ(settings.derivedDataRoot, identity.cachesDirectory(home, environment) / "DerivedData");
    EXPECT_EQ(settings.devicePrefix, "clipmoor-");
    EXPECT_EQ(settings.stepSpacing.count(), 2.5);
    EXPECT_TRUE(settings.pointerMotion);

    defaults.set("LibraryRoot", JSONValue("/data/takes"));
    defaults.set("DerivedDataRoot", JSONValue("/data/derived"));
    defaults.set("DevicePrefix", JSONValue("demo-"));
    defaults.set("PointerMotion", JSONValue(false));
    settings = StudioSettings::fromDefaults(defaults, identity, home, environment);
    EXPECT_EQ(settings.libraryRoot, "/data/takes");
    EXPECT_EQ(settings.derivedDataRoot, "/data/derived");
    EXPECT_EQ(settings.devicePrefix, "demo-");
    EXPECT_FALSE(settings.pointerMotion);
}

TEST(StudioSettingsTests, BlankPrefixAndRelativeFoldersCountAsUnset) {
    testing::TemporaryFolder folder;
    UserDefaults defaults(folder / "defaults.json");
    const AppIdentity identity = AppIdentity::release();
    defaults.set("LibraryRoot", JSONValue("takes"));
    defaults.set("DerivedDataRoot", JSONValue(""));
    defaults.set("DevicePrefix", JSONValue("  "));
    defaults.set("PointerMotion", JSONValue("NO"));
    const StudioSettings settings = StudioSettings::fromDefaults(defaults, identity, "/home/ada", {});
    const StudioSettings plain =
        StudioSettings::fromDefaults(UserDefaults(folder / "none.json"), identity, "/home/ada", {});
    EXPECT_EQ(settings, plain);
}

}  // namespace
}  // namespace clipmoor
