// The desktop app's C library follows the user's locale (Qt sets it from the environment). These
// tests run under a German one, with its decimal comma and translated system messages, to catch
// numbers written with the locale and errors recognised by their (translated) text.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <system_error>

#include "DemoCore/doctor/EnvironmentChecks.h"
#include "DemoCore/documents/YAML.h"
#include "DemoCore/errors/ToolError.h"
#include "DemoCore/json/JSONValue.h"
#include "DoctorTestSupport.h"
#include "TestSupport/GermanLocale.h"

namespace clipmoor {
namespace {

using namespace doctortest;

// Catches "5,0 GB" and "0,5 s" in the doctor's rows, and numbers in documents that follow the
// locale on the way out or in.
TEST(LocaleIndependence, NumbersInTextsAndDocumentsIgnoreTheLocale) {
    testing::GermanLocale german;
    CLIPMOOR_REQUIRE_GERMAN_LOCALE(german);

    EnvironmentChecks disk(
        [](const std::string&, const std::vector<std::string>&, double) -> std::optional<Shell::Result> {
            return std::nullopt;
        },
        OSVersion{26, 0, 0}, {}, {"/data"},
        [](const std::string&) -> std::optional<std::int64_t> { return std::int64_t{5} << 30; },
        std::nullopt);
    EXPECT_EQ(
        disk.diskCheck().detail,
        "5.0 GB free on the volume of /data; 10 GB or more is safer for builds, simulators and exports.");

    Scenario scenario;
    scenario.runtimes = Answer::hanging();
    FakeToolchain toolchain(scenario);
    EnvironmentChecks checks = checksWith(toolchain, {});
    checks.timeouts.simctl = 0.5;
    const std::vector<DoctorCheck> rows = checks.simulatorChecks();
    ASSERT_FALSE(rows.empty());
    ASSERT_TRUE(rows.front().error);
    EXPECT_EQ(rows.front().error->hint,
              "xcrun simctl did not answer within 0.5 s: the CoreSimulator service is stuck.");

    EXPECT_EQ(JSONValue(1.5).encode(), "1.5");
    EXPECT_EQ(JSONValue::parse("[2.25]").asArray()->front().numberValue(), 2.25);
    EXPECT_EQ(yaml::parse("x: 2.25")->get("x")->numberValue(), 2.25);
}

// Catches a full disk recognised only by the English text of the system's message: under the
// German locale that text is translated, so only the error number can tell.
TEST(LocaleIndependence, FullDiskIsRecognisedByItsErrorNumber) {
    testing::GermanLocale german;
    CLIPMOOR_REQUIRE_GERMAN_LOCALE(german);

    const std::error_code noSpace = std::make_error_code(std::errc::no_space_on_device);
    std::filesystem::filesystem_error written("cannot write", "/data/take.mov", noSpace);
    if (std::string(written.what()).find("No space left") != std::string::npos)
        GTEST_SKIP() << "the C library's messages are not translated here: " << written.what();
    EXPECT_EQ(ToolError::from(written).code, "disk_full") << written.what();
    EXPECT_EQ(ToolError::from(std::system_error(noSpace, "write take")).code, "disk_full");
    EXPECT_EQ(
        ToolError::from(std::system_error(std::make_error_code(std::errc::permission_denied), "open")).code,
        "internal");
}

}  // namespace
}  // namespace clipmoor
